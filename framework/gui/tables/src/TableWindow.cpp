/*
 * Shows a table's features in a grid and lets their values be edited. TableModel reads rows in
 * pages and keeps the latest used ones, while TableWindow puts a QTableView on top. A cell request
 * goes from data() through feature() to page(), so it may cause a query. Edits are written to a
 * transactional table, whose change signal brings them back through reload(). Features chosen in a
 * SelectionManager are kept as a set of ids and painted through the background role.
 */
#include <norvia/gui/TableWindow.h>

#include <norvia/dp/SelectionManager.h>

#include <norvia/dp/Cursor.h>
#include <norvia/dp/Query.h>
#include <norvia/dp/Table.h>
#include <norvia/dp/TransactionalTable.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/utils/ErrorTracer.h>

#include <QHeaderView>
#include <QTableView>
#include <QColor>
#include <QVBoxLayout>

#include <limits>

namespace norvia::gui {

namespace {

// Dates are written in ISO form whatever the locale, and booleans get translated words. An invalid
// value falls through to toString and gives an empty text.
QString displayText(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODate);
    case QMetaType::Bool:
        return value.toBool() ? TableModel::tr("Да") : TableModel::tr("Нет");
    default:
        return value.toString();
    }
}

} // namespace

// A null table gives a model without columns or connections, and a page size of 0 or less falls
// back to the default. Only simple attributes become columns.
TableModel::TableModel(const std::shared_ptr<dp::Table> &table, int pageSize, QObject *parent)
    : QAbstractTableModel(parent), m_table(table), m_pageSize(pageSize > 0 ? pageSize : DefaultPageSize)
{
    if (!table)
        return;
    const dp::TableSchema schema = table->tableSchema();
    for (int i = 0; i < schema.count(); ++i)
        if (dynamic_cast<const dp::SimpleAttributeDefinition *>(&schema.attribute(i)))
            m_columns.append(schema.attribute(i).name());
    countRows();
    // Edits, undos and saves of the table show at once.
    if (auto *editable = qobject_cast<dp::EditableTable *>(table.get()))
        connect(editable, &dp::EditableTable::dataChanged, this, &TableModel::reload);
    connect(table.get(), &dp::Table::dataWasReset, this, &TableModel::reload);
}

TableModel::~TableModel() = default;

// Qt counts rows in int, so a larger count is cut at the int maximum instead of wrapping round.
void TableModel::countRows()
{
    const quint64 count = m_table->count(dp::QuerySelectAll(m_columns));
    m_rows = int(std::min<quint64>(count, std::numeric_limits<int>::max()));
}

void TableModel::reload()
{
    beginResetModel();
    // The cached pages have to go too: their features may be outdated and their row positions
    // shifted.
    m_pages.clear();
    countRows();
    endResetModel();
}

// A small cache ordered by last use: a hit moves to the front, a miss is read and put there, and
// pages beyond KeptPages fall off the end. The returned reference lasts until the next call, which
// may reorder or drop pages.
const TableModel::Page &TableModel::page(int number) const
{
    for (int i = 0; i < m_pages.size(); ++i)
        if (m_pages[i].number == number) {
            m_pages.move(i, 0);
            return m_pages.constFirst();
        }
    Page fresh{number, {}};
    fresh.rows.reserve(m_pageSize);
    // The page number is widened before the multiplication, so the offset does not overflow int.
    // With pages of 100, page 2 starts at offset 200.
    const dp::CursorPtr cursor =
        m_table->select(dp::QuerySelectAll(m_columns), utils::PageRange(quint64(number) * m_pageSize, m_pageSize));
    while (fresh.rows.size() < m_pageSize && cursor->moveNext())
        fresh.rows.append(cursor->item());
    ++m_pagesRead;
    m_pages.prepend(std::move(fresh));
    while (m_pages.size() > KeptPages)
        m_pages.removeLast();
    return m_pages.constFirst();
}

dp::FeaturePtr TableModel::feature(int row) const
{
    if (row < 0 || row >= m_rows)
        return nullptr;
    // With pages of 100, row 250 is entry 50 of page 2. If the page came back shorter than
    // expected, value() gives a null pointer, which callers have to test.
    return page(row / m_pageSize).rows.value(row % m_pageSize);
}

int TableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int TableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns.size();
}

void TableModel::setSelectedIds(const QList<dp::FeatureId> &ids)
{
    std::set<dp::FeatureId, dp::FeatureIdLess> selected(ids.cbegin(), ids.cend());
    // An unchanged selection returns here and causes no repaint.
    if (selected == m_selected)
        return;
    m_selected.swap(selected);
    // One range covers the whole table with the background role alone; finding the affected rows
    // would mean reading features to compare their ids.
    if (m_rows > 0 && !m_columns.isEmpty())
        emit dataChanged(index(0, 0), index(m_rows - 1, int(m_columns.size()) - 1), {Qt::BackgroundRole});
}

bool TableModel::isSelected(int row) const
{
    // While nothing is selected, painting the background reads no page.
    if (m_selected.empty())
        return false;
    const dp::FeaturePtr shown = feature(row);
    return shown && m_selected.count(shown->id()) > 0;
}

// The row number fits the model as long as this query yields features in the same order as the
// paged one. The walk stops at the first hit, but passes over the whole table when no selected id
// is in it.
int TableModel::firstSelectedRow() const
{
    if (m_selected.empty())
        return -1;
    // The rows in the model's order, without reading their values.
    int row = 0;
    const dp::CursorPtr cursor = m_table->select(dp::QuerySelectAll(QStringList()));
    for (; cursor->moveNext(); ++row)
        if (const dp::FeaturePtr each = cursor->item(); each && m_selected.count(each->id()) > 0)
            return row;
    return -1;
}

QVariant TableModel::data(const QModelIndex &index, int role) const
{
    if (index.isValid() && role == Qt::BackgroundRole)
        return isSelected(index.row()) ? QVariant(QColor(0, 200, 255, 90)) : QVariant();
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const dp::FeaturePtr row = feature(index.row());
    if (!row)
        return {};
    // The column is looked up by name, because m_columns skips some attributes: for a geometry
    // followed by Name and Length, column 0 is Name, which may be index 1 in the feature.
    const int column = row->schema().tryIndexOf(m_columns.value(index.column()));
    if (column < 0)
        return {};
    const QVariant &value = row->getAttribute(column);
    // An editor gets the raw value with its type, the display the formatted text.
    return role == Qt::DisplayRole ? QVariant(displayText(value)) : value;
}

Qt::ItemFlags TableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && editableTable())
        flags |= Qt::ItemIsEditable;
    return flags;
}

// Gives null unless the table is transactional, not read-only and opened for reading and writing.
// Both flags() and setData() ask here, so they agree on what can be edited.
std::shared_ptr<dp::TransactionalTable> TableModel::editableTable() const
{
    auto table = std::dynamic_pointer_cast<dp::TransactionalTable>(m_table);
    return table && !table->isReadOnly() && table->accessMode() == dp::Access_ReadWrite ? table : nullptr;
}

// Cached features are read with the shown columns only, so the full feature is fetched again by
// id, changed as a copy and handed to the table. The model emits nothing itself: the table's own
// signal leads to reload().
bool TableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const auto table = editableTable();
    const dp::FeaturePtr row = index.isValid() && role == Qt::EditRole ? feature(index.row()) : nullptr;
    if (!table || !row)
        return false;
    const QString name = m_columns.value(index.column());
    try {
        // The whole feature: a change keeps the geometry and the other values.
        const dp::CursorPtr cursor = table->select(dp::QuerySelectById({row->id()}, table->tableSchema().names()));
        // The feature may be gone since its page was read.
        if (!cursor->moveNext() || !cursor->item())
            return false;
        // Earlier changes of the feature keep their marks.
        auto changed = std::make_shared<dp::Feature>(*cursor->item());
        // A value the attribute rejects gets a warning that names the field; other failures go to
        // the outer handler.
        try {
            changed->setAttribute(name, value);
        } catch (const std::exception &) {
            messageDlg(WarningMsg(tr("Изменение значения"),
                                  tr("Значение «%1» не подходит для поля %2").arg(value.toString(), name)));
            return false;
        }
        table->modifyFeature(changed);
    } catch (const std::exception &) {
        messageDlg(initErrorMessageBox(ErrorTracer::traceFatalError()));
        return false;
    }
    return true;
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return m_columns.value(section);
    return section + 1;
}

TableWindow::TableWindow(const std::shared_ptr<dp::Table> &table, QWidget *parent)
    : ItemView(parent), m_model(new TableModel(table, TableModel::DefaultPageSize, this)), m_view(new QTableView(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A double click or F2 edits a cell of a table that takes edits.
    m_view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // Rows of one height: the view then asks only for the rows it shows.
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    if (table)
        setWindowTitle(table->name());
}

TableWindow::~TableWindow() = default;

void TableWindow::followSelection(dp::SelectionManager *selection)
{
    if (!selection)
        return;
    const auto update = [this, selection] {
        if (table())
            m_model->setSelectedIds(selection->selection(table().get()));
    };
    // With this as context the connection ends with the window, so the lambda does not run on a
    // destroyed model.
    connect(selection, &dp::SelectionManager::changed, this, update);
    // Takes over the selection that already exists, since the signal reports later changes.
    update();
}

bool TableWindow::scrollToSelection()
{
    const int row = m_model->firstSelectedRow();
    if (row < 0)
        return false;
    m_view->scrollTo(m_model->index(row, 0), QAbstractItemView::PositionAtTop);
    return true;
}

QString TableWindow::defaultNameText()
{
    return tr("Список");
}

QString TableWindow::defaultName() const
{
    // Both parts go into one arg call, so a %2 inside the table's name is not taken for a
    // placeholder. A table named Roads gives "Roads Список".
    const std::shared_ptr<dp::Table> &shown = table();
    return shown && !shown->name().isEmpty() ? QStringLiteral("%1 %2").arg(shown->name(), defaultNameText())
                                             : defaultNameText();
}

const std::shared_ptr<dp::Table> &TableWindow::table() const
{
    return m_model->table();
}

} // namespace norvia::gui
