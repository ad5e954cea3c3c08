/*
 * Shows a geometry as a tree of labelled values and lets them be edited in place. setMapGeometry()
 * keeps the map geometry, converts it into the view's system and unit and has the model set up
 * again; ItemNodesModel presents a GeometryTree, and ItemNodesDelegate moves values between its
 * cells and the nodes' editors. viewToMap() goes the other way, converting the view geometry back
 * into the map one. The model's indexes point at Ref records, which point into the tree, so tree,
 * records and indexes are replaced together in setTree().
 */
#include <norvia/gui/GeometryEditorWidget.h>

#include <norvia/gui/CoordinateLineEdit.h>
#include <norvia/gui/PointEdit.h>
#include <norvia/gui/SpinBox.h>

#include <norvia/geometry/ViewTransform.h>
#include <norvia/utils/Numbers.h>

#include <QHeaderView>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTreeView>
#include <QVBoxLayout>

#include <functional>

namespace norvia::gui {

ItemNodesModel::ItemNodesModel(QObject *parent)
    : QAbstractItemModel(parent)
{
}

ItemNodesModel::~ItemNodesModel() = default;

// Records an entry and everything below it, depth first. A leaf with several values gets one more
// record for each, so three values make four records; a leaf with a single value shows it in its
// own row. Each Ref is allocated separately because indexes keep its address, which must not move
// when the vector grows.
void ItemNodesModel::collect(const GeometryTree::Entry &entry)
{
    m_refs.push_back(std::make_unique<Ref>(Ref{&entry, -1}));
    if (entry.children.empty() && entry.node->rowCount() > 1)
        for (int row = 0; row < entry.node->rowCount(); ++row)
            m_refs.push_back(std::make_unique<Ref>(Ref{&entry, row}));
    for (const auto &child : entry.children)
        collect(*child);
}

void ItemNodesModel::setTree(std::unique_ptr<GeometryTree> tree)
{
    beginResetModel();
    // The records point into the old tree, so they go before it does.
    m_refs.clear();
    m_tree = std::move(tree);
    if (m_tree && m_tree->root())
        collect(m_tree->rootEntry());
    endResetModel();
}

void ItemNodesModel::refresh()
{
    // Value rows of a node follow its current row count only through a new tree.
    std::function<void(const QModelIndex &)> deeper = [&](const QModelIndex &parentIndex) {
        const int rows = rowCount(parentIndex);
        if (rows == 0)
            return;
        // dataChanged covers cells of one parent only, hence one signal for each parent that has
        // rows.
        emit dataChanged(index(0, 0, parentIndex), index(rows - 1, ValueColumn, parentIndex));
        for (int row = 0; row < rows; ++row)
            deeper(index(row, 0, parentIndex));
    };
    deeper(QModelIndex());
}

const ItemNodesModel::Ref *ItemNodesModel::refOf(const GeometryTree::Entry *entry, int valueRow) const
{
    for (const auto &ref : m_refs)
        if (ref->entry == entry && ref->valueRow == valueRow)
            return ref.get();
    return nullptr;
}

const ItemNodesModel::Ref *ItemNodesModel::refAt(const QModelIndex &index) const
{
    // The invalid index stands for the hidden root, as Qt views ask for the top-level rows with
    // it; null when there is no tree.
    if (!index.isValid() || index.model() != this)
        return m_tree && m_tree->root() ? refOf(&m_tree->rootEntry(), -1) : nullptr;
    return static_cast<const Ref *>(index.internalPointer());
}

int ItemNodesModel::childCount(const Ref *ref) const
{
    if (!ref || ref->valueRow >= 0)
        return 0;
    if (!ref->entry->children.empty())
        return int(ref->entry->children.size());
    const int values = ref->entry->node->rowCount();
    // The root shows its rows only through children.
    return values > 1 && ref->entry->parent ? values : 0;
}

QModelIndex ItemNodesModel::index(int row, int column, const QModelIndex &parentIndex) const
{
    const Ref *parentRef = refAt(parentIndex);
    // childCount() of a null record is 0, so an empty model returns here before parentRef is
    // followed.
    if (row < 0 || column < 0 || column > ValueColumn || row >= childCount(parentRef))
        return QModelIndex();
    const Ref *ref = parentRef->entry->children.empty() ? refOf(parentRef->entry, row)
                                                         : refOf(parentRef->entry->children[size_t(row)].get(), -1);
    return createIndex(row, column, const_cast<Ref *>(ref));
}

QModelIndex ItemNodesModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return QModelIndex();
    const Ref *ref = refAt(child);
    // A value row hangs under its own entry, an entry under its parent entry.
    const GeometryTree::Entry *parentEntry = ref->valueRow >= 0 ? ref->entry : ref->entry->parent;
    // Entries right under the root are top-level rows, and their parent must be the invalid index.
    if (!parentEntry || !parentEntry->parent)
        return QModelIndex();
    return createIndex(parentEntry->row(), 0, const_cast<Ref *>(refOf(parentEntry, -1)));
}

int ItemNodesModel::rowCount(const QModelIndex &parentIndex) const
{
    // Only first-column cells have children, the convention Qt's tree views rely on.
    if (parentIndex.isValid() && parentIndex.column() != 0)
        return 0;
    return childCount(refAt(parentIndex));
}

int ItemNodesModel::columnCount(const QModelIndex &) const
{
    return 2;
}

// Finds the node and row behind a value cell: either a value row or a leaf whose only value sits
// beside its label. Groups and leaves with several values have no value of their own; node and row
// are then left untouched.
bool ItemNodesModel::valueAt(const QModelIndex &index, GeometryTreeNode *&node, unsigned &row) const
{
    if (!index.isValid() || index.column() != ValueColumn)
        return false;
    const Ref *ref = refAt(index);
    if (ref->valueRow >= 0) {
        node = ref->entry->node.get();
        row = unsigned(ref->valueRow);
        return true;
    }
    if (!ref->entry->children.empty() || ref->entry->node->rowCount() != 1)
        return false;
    node = ref->entry->node.get();
    row = 0;
    return true;
}

QVariant ItemNodesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const Ref *ref = refAt(index);
    if (index.column() == LabelColumn) {
        if (role != Qt::DisplayRole)
            return QVariant();
        if (ref->valueRow >= 0)
            return QString::number(ref->valueRow + 1);
        // An entry is named by its parent's node, whose row numbers therefore have to follow the
        // order of the child entries. The parent exists, since the root itself never gets an
        // index.
        return ref->entry->parent->node->displayText(unsigned(ref->entry->row()));
    }
    GeometryTreeNode *node = nullptr;
    unsigned row = 0;
    if (!valueAt(index, node, row))
        return QVariant();
    switch (role) {
    case Qt::DisplayRole: return node->displayText(row);
    case Qt::EditRole: return node->item(row);
    default: return QVariant();
    }
}

bool ItemNodesModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    GeometryTreeNode *node = nullptr;
    unsigned row = 0;
    if (role != Qt::EditRole || m_readOnly || !valueAt(index, node, row) || node->isReadonly(row))
        return false;
    node->setValue(row, value);
    return true;
}

Qt::ItemFlags ItemNodesModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    GeometryTreeNode *node = nullptr;
    unsigned row = 0;
    // The conditions match those of setData(), so a cell that opens for editing also accepts the
    // value.
    if (!m_readOnly && valueAt(index, node, row) && !node->isReadonly(row))
        result |= Qt::ItemIsEditable;
    return result;
}

QVariant ItemNodesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    return section == LabelColumn ? tr("Параметр") : tr("Значение");
}

QWidget *ItemNodesDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                         const QModelIndex &index) const
{
    const auto *model = qobject_cast<const ItemNodesModel *>(index.model());
    GeometryTreeNode *node = nullptr;
    unsigned row = 0;
    if (!model || !model->valueAt(index, node, row))
        return nullptr;
    QWidget *editor = node->editor(parent, option, row);
    // An editor made of several fields reports its end through its own signal. The value is
    // committed before the editor is closed, since the view releases the editor on closeEditor.
    if (auto *coordinates = qobject_cast<CoordinateEditImpl *>(editor)) {
        auto *self = const_cast<ItemNodesDelegate *>(this);
        connect(coordinates, &CoordinateEditImpl::editingFinished, self, [self, coordinates] {
            emit self->commitData(coordinates);
            emit self->closeEditor(coordinates);
        });
    }
    return editor;
}

void ItemNodesDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QVariant value = index.data(Qt::EditRole);
    // A row without a value keeps what the node's editor starts with.
    if (!value.isValid())
        return;
    if (auto *point = qobject_cast<PointEdit *>(editor))
        point->setValue(value.toPointF());
    else if (auto *line = qobject_cast<CoordinateLineEdit *>(editor))
        line->setValue(value.toDouble());
    else if (auto *spin = qobject_cast<DoubleSpinBox *>(editor))
        spin->setValue(value.toDouble());
    else if (auto *text = qobject_cast<QPlainTextEdit *>(editor))
        text->setPlainText(value.toString());
    else
        QStyledItemDelegate::setEditorData(editor, index);
}

// CoordinateLineEdit returns the exact number while its text is untouched, so opening 1.23456 with
// three decimals and closing it again stores 1.23456, not 1.235.
void ItemNodesDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *point = qobject_cast<PointEdit *>(editor))
        model->setData(index, point->value());
    else if (auto *line = qobject_cast<CoordinateLineEdit *>(editor))
        model->setData(index, line->value());
    else if (auto *spin = qobject_cast<DoubleSpinBox *>(editor))
        model->setData(index, spin->value());
    else if (auto *text = qobject_cast<QPlainTextEdit *>(editor))
        model->setData(index, text->toPlainText());
    else
        QStyledItemDelegate::setModelData(editor, model, index);
}

GeometryEditorWidget::GeometryEditorWidget(QWidget *parent)
    : QWidget(parent)
    , m_model(new ItemNodesModel(this))
    , m_tree(new QTreeView(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);
    m_tree->setModel(m_model);
    // setItemDelegate() takes no ownership, so the tree is made the delegate's parent and they go
    // together.
    m_tree->setItemDelegate(new ItemNodesDelegate(m_tree));
    m_tree->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                            | QAbstractItemView::SelectedClicked);
    m_tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

GeometryEditorWidget::~GeometryEditorWidget()
{
    // The view and the nodes read the geometries, which go before the children do.
    delete m_tree;
    m_tree = nullptr;
    if (m_model)
        m_model->setTree(nullptr);
}

void GeometryEditorWidget::setMapGeometry(const geometry::GeometryPtr &geometry)
{
    // The object is shared, not cloned: viewToMap() writes into it.
    m_map = geometry;
    m_view = geometry::tryConvertGeomToView(m_map, m_viewSystem, m_unit);
    if (m_model)
        setupModel();
    // A model reset collapses the tree view, so it is opened again.
    if (m_tree)
        m_tree->expandAll();
}

// The view geometry is derived again from the map one, so edits not yet passed through viewToMap()
// are lost here and in setViewCoordSystem().
void GeometryEditorWidget::setViewUnit(const cs::LinearUnit &unit)
{
    m_unit = unit;
    if (m_map)
        setMapGeometry(m_map);
}

void GeometryEditorWidget::setViewCoordSystem(const cs::CoordSystemPtr &coordSystem)
{
    m_viewSystem = coordSystem;
    if (m_map)
        setMapGeometry(m_map);
}

void GeometryEditorWidget::setPrecision(int decimals)
{
    // Open editors keep the decimals they were made with; the texts in the tree are read again at
    // once.
    m_precision = std::clamp(decimals, 0, 15);
    if (m_model)
        m_model->refresh();
}

void GeometryEditorWidget::viewToMap()
{
    if (!m_view)
        return;
    // The result goes into the map geometry's own system; without a map geometry the view's system
    // serves.
    geometry::GeometryPtr converted =
        geometry::tryConvertGeomFromView(m_view, m_map ? m_map->coordSystem() : m_view->coordSystem(), m_unit);
    if (!converted)
        return;
    if (!m_map) {
        m_map = converted;
        return;
    }
    // The content is replaced inside the existing object, so that every holder of the pointer sees
    // the edit.
    m_map->copyFrom(converted->clone());
}

void GeometryEditorWidget::dataChanged()
{
    if (m_model)
        m_model->refresh();
    emit geometryEdited();
}

PointEdit *GeometryEditorWidget::pointEditor(QWidget *parent, const QStyleOptionViewItem &) const
{
    auto *editor = new PointEdit(parent);
    editor->setDecimals(m_precision);
    return editor;
}

CoordinateLineEdit *GeometryEditorWidget::coordinateEditor(QWidget *parent, const QStyleOptionViewItem &) const
{
    auto *editor = new CoordinateLineEdit(parent);
    editor->setDecimals(m_precision);
    return editor;
}

// Written in the default locale with the group separators removed, so 1234.5 at two decimals gives
// 1234,50 where the comma is the decimal sign.
QString GeometryEditorWidget::toString(double value) const
{
    QString text = QLocale().toString(value, 'f', m_precision);
    text.remove(QLocale().groupSeparator());
    return text;
}

QString GeometryEditorWidget::toString(const QPointF &point) const
{
    if (utils::isIncorrect(point))
        return QString();
    // The semicolon keeps the two numbers apart where the comma is the decimal sign.
    return toString(point.x()) + QStringLiteral("; ") + toString(point.y());
}

QStringList GeometryEditorWidget::toArray(const QPointF &point) const
{
    if (utils::isIncorrect(point))
        return {};
    return {toString(point.x()), toString(point.y())};
}

QVariantList GeometryEditorWidget::toValues(const QPointF &point) const
{
    if (utils::isIncorrect(point))
        return {};
    return {point.x(), point.y()};
}

} // namespace norvia::gui
