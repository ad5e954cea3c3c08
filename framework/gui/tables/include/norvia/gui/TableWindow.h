#pragma once
// A table window: the rows of a table in the order the table delivers
// them, fetched a page at a time as the view scrolls down; the rows of the
// selected features are marked.

#include <norvia/gui/ItemView.h>

#include <norvia/dp/Feature.h>
#include <norvia/dp/TableSchema.h>

#include <QAbstractTableModel>
#include <QVector>

#include <memory>
#include <set>

class QTableView;

namespace norvia::dp {
class Table;
class TransactionalTable;
class SelectionManager;
} // namespace norvia::dp

namespace norvia::gui {

// The rows of a table: the row count is the table's, and a row's page
// (pageSize rows) is read from the table when a view first asks for one of
// its rows, so scrolling reads only the pages shown. A few recent pages are
// kept. Geometry and style columns are left out.
class TableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int DefaultPageSize = 256;
    static constexpr int KeptPages = 8;

    explicit TableModel(const std::shared_ptr<dp::Table> &table, int pageSize = DefaultPageSize,
                        QObject *parent = nullptr);
    ~TableModel() override;

    const std::shared_ptr<dp::Table> &table() const { return m_table; }
    int pageSize() const { return m_pageSize; }
    // Pages read from the table so far.
    int pagesRead() const { return m_pagesRead; }
    // The row's feature; null outside the rows.
    dp::FeaturePtr feature(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // The rows of these features are marked (their background), as the
    // selection of the table stands; the first such row, -1 for none.
    void setSelectedIds(const QList<dp::FeatureId> &ids);
    bool isSelected(int row) const;
    int firstSelectedRow() const;
    // Cells of a table that keeps an edit history take edits, each one step
    // of it; a value that does not fit the field is refused with a message.
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    std::shared_ptr<dp::TransactionalTable> editableTable() const;
    void countRows();
    // Reads the rows anew after the table changed.
    void reload();

    struct Page
    {
        int number;
        QVector<dp::FeaturePtr> rows;
    };
    const Page &page(int number) const;

    std::shared_ptr<dp::Table> m_table;
    int m_pageSize;
    QStringList m_columns;
    int m_rows = 0;
    mutable QList<Page> m_pages;
    mutable int m_pagesRead = 0;
    std::set<dp::FeatureId, dp::FeatureIdLess> m_selected;
};

class TableWindow : public ItemView
{
    Q_OBJECT
public:
    explicit TableWindow(const std::shared_ptr<dp::Table> &table, QWidget *parent = nullptr);
    ~TableWindow() override;

    static QString defaultNameText();
    // The table's name and the kind of window ("first_table Список"); just the kind without a table.
    QString defaultName() const override;
    const std::shared_ptr<dp::Table> &table() const;
    TableModel *model() const { return m_model; }
    QTableView *tableView() const { return m_view; }
    // The window marks the rows the manager selects in its table.
    void followSelection(dp::SelectionManager *selection);
    // Scrolls to the first selected row; false when none is.
    bool scrollToSelection();

private:
    TableModel *m_model;
    QTableView *m_view;
};

} // namespace norvia::gui
