#pragma once
// The application's selection of features as a read-only table: the
// selected features of one table, read at each query (a change of the
// selection shows at the next one), under the catalog's "Selection".

#include <norvia/dp/Table.h>

#include <QPointer>

namespace norvia::dp {

class SelectionManager;

class SelectionTable : public Table, public TableImpl<SelectionTable, QuerySelectAll, QuerySelectById>
{
    Q_OBJECT
public:
    SelectionTable(TablePtr base, SelectionManager *manager);

    // The table whose features are selected.
    const TablePtr &baseTable() const { return m_base; }
    // The selected ids, in selection order; none once the manager is gone.
    QList<FeatureId> ids() const;

    TableSchema tableSchema() const override { return m_base->tableSchema(); }
    cs::CoordSystemPtr coordSystem() const override { return m_base->coordSystem(); }
    FeatureIdComparator featureIdComparator() const override { return m_base->featureIdComparator(); }
    AccessMode accessMode() const override { return Access_ReadOnly; }

    CursorPtr select_impl(const QuerySelectAll &query, const utils::PageRange &range) const;
    CursorPtr select_impl(const QuerySelectById &query, const utils::PageRange &range) const;
    quint64 count_impl(const QuerySelectAll &query) const;
    quint64 count_impl(const QuerySelectById &query) const;

protected:
    QString defaultName_impl() const override;
    OperationFlags availableOperations() const override { return Read; }

private:
    // The asked ids that are selected, in the order asked.
    QList<FeatureId> selectedOf(const QList<FeatureId> &asked) const;

    TablePtr m_base;
    QPointer<SelectionManager> m_manager;
};

} // namespace norvia::dp
