/*
 * Shows the selected features of a base table as a table of its own. No rows or ids are kept here:
 * a query asks the manager for the current selection and goes on to the base table as a query by
 * id, so a changed selection shows at the next call.
 */
#include <norvia/dp/SelectionTable.h>

#include <norvia/dp/DataCatalog.h>
#include <norvia/dp/SelectionManager.h>

namespace norvia::dp {

SelectionTable::SelectionTable(TablePtr base, SelectionManager *manager) : m_base(std::move(base)), m_manager(manager)
{
    setName(DataCatalogWithSelection::selectionTableName());
}

QList<FeatureId> SelectionTable::ids() const
{
    // Without a manager the selection counts as empty.
    return m_manager ? m_manager->selection(m_base.get()) : QList<FeatureId>();
}

QList<FeatureId> SelectionTable::selectedOf(const QList<FeatureId> &asked) const
{
    const QList<FeatureId> selected = ids();
    QList<FeatureId> result;
    // Order and repeats follow the request: asked for 3, 7, 3 with 3 and 5 selected, the result is
    // 3, 3.
    for (const FeatureId &id : asked)
        if (selected.contains(id))
            result.append(id);
    return result;
}

CursorPtr SelectionTable::select_impl(const QuerySelectAll &query, const utils::PageRange &range) const
{
    return m_base->select(QuerySelectById(ids(), query.names()), range);
}

CursorPtr SelectionTable::select_impl(const QuerySelectById &query, const utils::PageRange &range) const
{
    return m_base->select(QuerySelectById(selectedOf(query.ids()), query.names()), range);
}

quint64 SelectionTable::count_impl(const QuerySelectAll &) const
{
    return quint64(ids().size());
}

quint64 SelectionTable::count_impl(const QuerySelectById &query) const
{
    return quint64(selectedOf(query.ids()).size());
}

QString SelectionTable::defaultName_impl() const
{
    return DataCatalogWithSelection::selectionTableName();
}

} // namespace norvia::dp
