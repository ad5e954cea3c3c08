#pragma once
// A simple search among the records of one table: an attribute, a condition
// and a value. Accepted, it answers the table of the records found and how
// the caller is to show them. It starts on the first table among the
// catalog's selected objects, else on the catalog's first table.
//
// Numbers compare by value, dates and times by their ISO text (2024-05-31),
// other values as text; "содержит" looks for the text in any letter case.
// A record whose value is empty matches no condition.

#include <norvia/gui/OpenModeType.h>

#include <norvia/dp/Table.h>

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace norvia::dp {
class DataCatalogWithSelection;
}

namespace norvia::gui {

class SearchDialog : public QDialog
{
    Q_OBJECT
public:
    enum Condition { Equal, NotEqual, Less, Greater, LessOrEqual, GreaterOrEqual, Contains };

    explicit SearchDialog(QWidget *parent = nullptr);
    ~SearchDialog() override;

    void setCatalog(dp::DataCatalogWithSelection *catalog);
    QList<dp::TablePtr> tables() const { return m_tables; }

    // Shows the dialog (or asks the dialog answerer); Accepted only with a result.
    int run();
    dp::TablePtr resultTable() const { return m_result; }
    SelectionFlags selectionFlags() const;

    QComboBox *tableBox() const { return m_table; }
    QComboBox *fieldBox() const { return m_field; }
    QComboBox *conditionBox() const { return m_condition; }
    QLineEdit *valueEdit() const { return m_value; }

public slots:
    // Refuses a value the attribute cannot compare with (a warning says why).
    void accept() override;

private:
    void fillFields();
    // Searches; false after a warning about the value or a cancelled search.
    bool finish();

    QPointer<dp::DataCatalogWithSelection> m_catalog;
    QList<dp::TablePtr> m_tables;
    dp::TablePtr m_result;
    QComboBox *m_table;
    QComboBox *m_field;
    QComboBox *m_condition;
    QLineEdit *m_value;
    QCheckBox *m_showTable;
    QCheckBox *m_addLayer;
    QCheckBox *m_zoom;
};

// The records of a table with the given ids, in the table's order of ids
// given; it shows the base table's data and edits.
class SubsetTable : public dp::Table, public dp::TableImpl<SubsetTable, dp::QuerySelectAll, dp::QuerySelectById>
{
    Q_OBJECT
public:
    SubsetTable(dp::TablePtr base, QList<dp::FeatureId> ids, const QString &name);
    ~SubsetTable() override;

    dp::TableSchema tableSchema() const override { return m_base->tableSchema(); }
    const dp::Table *sourceOfChanges() const override { return m_base->sourceOfChanges(); }
    const QList<dp::FeatureId> &ids() const { return m_ids; }

    dp::CursorPtr select_impl(const dp::QuerySelectAll &query, const utils::PageRange &range) const;
    dp::CursorPtr select_impl(const dp::QuerySelectById &query, const utils::PageRange &range) const;
    quint64 count_impl(const dp::QuerySelectAll &) const { return quint64(m_ids.size()); }
    quint64 count_impl(const dp::QuerySelectById &query) const;

private:
    dp::TablePtr m_base;
    QList<dp::FeatureId> m_ids;
};

} // namespace norvia::gui
