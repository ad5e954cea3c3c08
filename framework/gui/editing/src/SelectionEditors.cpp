/*
 * Turns the features selected in a map's editable layer into items and gives them to at most one
 * editor. A change of selection, editable layer, tool or editor list schedules a deferred refresh,
 * which reads the features, picks an editor and detaches the others. Edits made through an item go
 * to its own feature copy first and then, if the table is transactional, to the table. A step
 * object held around several edits groups their writes per table.
 */
#include <norvia/gui/SelectionEditors.h>

#include <norvia/dp/AttributeDefinition.h>
#include <norvia/dp/Query.h>
#include <norvia/dp/SelectionManager.h>
#include <norvia/dp/Table.h>
#include <norvia/dp/TransactionalTable.h>
#include <norvia/geometry/StoreGrid.h>
#include <norvia/gui/ItemEditorExtensions.h>
#include <norvia/gui/MapTools.h>
#include <norvia/gui/MapView.h>
#include <norvia/render/Map.h>
#include <norvia/render/TableLayer.h>

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace norvia::gui {

namespace {

// Larger selections are not read into items: reading them would hold the
// interface, and no on-map editor works on that many.
constexpr int MaxItems = 10000;

// Gives null both for a negative index, as a failed lookup returns, and for a value that is not a
// T, so callers need no check of their own.
template <class T>
std::shared_ptr<T> attributeValue(const dp::Feature &feature, int index)
{
    return index < 0 ? nullptr
                     : std::dynamic_pointer_cast<T>(feature.getAttribute(index).value<serialization::SerializablePtr>());
}

int styleAttributeIndex(const dp::TableSchema &schema)
{
    for (int i = 0; i < schema.count(); ++i)
        if (dynamic_cast<const dp::RenditionAttributeDefinition *>(&schema.attribute(i)))
            return i;
    return -1;
}

} // namespace

FeatureItem::FeatureItem(std::shared_ptr<dp::Table> table, const dp::Feature &feature, const QString &geometryAttribute)
    : m_table(std::move(table)), m_feature(std::make_shared<dp::Feature>(feature)), m_geometryAttribute(geometryAttribute)
{
    const dp::TableSchema &schema = m_feature->schema();
    m_styleIndex = styleAttributeIndex(schema);
    // The base setters are named explicitly because this class's own would write the feature
    // straight back to the table while it is only being loaded.
    Item::setGeometry(attributeValue<geometry::Geometry>(*m_feature, schema.tryIndexOf(geometryAttribute)));
    Item::setStyle(attributeValue<render::Style>(*m_feature, m_styleIndex));
}

void FeatureItem::setGeometry(const geometry::GeometryPtr &geometry)
{
    putGeometry(geometry);
    store();
}

void FeatureItem::setStyle(const render::StylePtr &style)
{
    if (putStyle(style))
        store();
}

// Both parts are put into the feature before the single store, so the table gets one modification
// instead of two. A null argument leaves that part as it is.
void FeatureItem::change(const geometry::GeometryPtr &geometry, const render::StylePtr &style)
{
    if (geometry)
        putGeometry(geometry);
    const bool styled = style && putStyle(style);
    if (geometry || styled)
        store();
}

void FeatureItem::putGeometry(const geometry::GeometryPtr &geometry)
{
    Item::setGeometry(geometry);
    m_feature->setAttribute(m_geometryAttribute,
                            QVariant::fromValue(std::static_pointer_cast<serialization::Serializable>(geometry)), true);
}

// The item takes the style even when the schema has no style attribute; false then tells the
// caller that the feature did not change and needs no store.
bool FeatureItem::putStyle(const render::StylePtr &style)
{
    Item::setStyle(style);
    if (m_styleIndex < 0)
        return false;
    m_feature->setAttribute(m_styleIndex,
                            QVariant::fromValue(std::static_pointer_cast<serialization::Serializable>(style)), true);
    return true;
}

void FeatureItem::store()
{
    // One step of the table's history; the history keeps a copy of its own,
    // since the item goes on changing its feature.
    if (auto table = std::dynamic_pointer_cast<dp::TransactionalTable>(m_table))
        table->modifyFeature(std::make_shared<dp::Feature>(*m_feature));
}

// Opens one step per distinct transactional table: three items from the same table call beginStep
// once. Items of other kinds and tables without transactions are passed over.
ItemsEditStep::ItemsEditStep(const ItemList &items)
{
    for (const ItemPtr &item : items)
        if (const auto *feature = dynamic_cast<const FeatureItem *>(item.get()))
            if (auto table = std::dynamic_pointer_cast<dp::TransactionalTable>(feature->table());
                table && !m_tables.contains(feature->table())) {
                table->beginStep();
                m_tables.append(feature->table());
            }
}

ItemsEditStep::~ItemsEditStep()
{
    // The static cast holds because the constructor appends a table only after the dynamic cast to
    // TransactionalTable succeeded.
    for (const auto &table : qAsConst(m_tables))
        static_cast<dp::TransactionalTable &>(*table).endStep();
}

// Null when there is no table, the geometry attribute is not in its schema or is not a geometry
// definition, or the definition has no grid.
std::shared_ptr<const geometry::StoreGrid> FeatureItem::storeGrid() const
{
    if (!m_table)
        return nullptr;
    const dp::TableSchema schema = m_table->tableSchema();
    const int index = schema.tryIndexOf(m_geometryAttribute);
    const auto *definition =
        index < 0 ? nullptr : dynamic_cast<const dp::GeometryAttributeDefinition *>(&schema.attribute(index));
    return definition ? definition->storeGrid() : nullptr;
}

// The precision is the size of one grid step on each axis: a scale of 100 gives 0.01. The sign of
// the scale is dropped, and a zero, infinite or NaN scale returns false with the output untouched.
bool FeatureItem::storagePrecision(QSizeF &precision) const
{
    const auto grid = storeGrid();
    if (!grid)
        return false;
    const auto [sx, sy] = grid->gridScale();
    if (!(sx != 0 && sy != 0 && std::isfinite(sx) && std::isfinite(sy)))
        return false;
    precision = QSizeF(1 / std::abs(sx), 1 / std::abs(sy));
    return true;
}

MapSelectionEditors::MapSelectionEditors(MapView *view, dp::SelectionManager *selection)
    : QObject(view), m_view(view), m_selection(selection)
{
    // Without a view or a selection nothing is connected, so no signal starts a refresh.
    if (!view || !selection)
        return;
    if (view->selectionManager() != selection)
        view->followSelection(selection);
    connect(selection, &dp::SelectionManager::changed, this, &MapSelectionEditors::scheduleRefresh);
    if (view->map())
        connect(view->map(), &render::Map::editableLayerChanged, this, &MapSelectionEditors::scheduleRefresh);
    connect(view, &ItemView::toolChanged, this, &MapSelectionEditors::scheduleRefresh);
}

// The editors die with the host and leave the view on their own; the view
// itself may be on its way out, so nothing repaints it here.
MapSelectionEditors::~MapSelectionEditors() = default;

// The order of adding is the order of preference, since refresh takes the first editor that
// accepts the items. Adding the same editor again does nothing.
void MapSelectionEditors::addEditor(const std::shared_ptr<ItemEditor> &editor)
{
    if (!editor || std::find(m_editors.begin(), m_editors.end(), editor) != m_editors.end())
        return;
    m_editors.push_back(editor);
    scheduleRefresh();
}

void MapSelectionEditors::registerExtension(ItemEditorExtension *extension)
{
    if (extension)
        addEditor(extension->createEditor());
}

void MapSelectionEditors::scheduleRefresh()
{
    // The manager's writers may still hold its lock; the handlers of a
    // click may still run in the editor being replaced.
    if (m_scheduled)
        return;
    // Signals that arrive before the timer fires share one refresh. With this object as the
    // timer's context, the call is dropped if the object is destroyed first.
    m_scheduled = true;
    QTimer::singleShot(0, this, &MapSelectionEditors::refresh);
}

void MapSelectionEditors::refresh()
{
    // Cleared before any work, so a change signalled during the refresh schedules another one
    // instead of being lost.
    m_scheduled = false;
    if (!m_view)
        return;
    ItemList items;
    auto *layer = m_view->map() ? qobject_cast<render::TableLayer *>(m_view->map()->editableLayer()) : nullptr;
    if (layer && layer->table() && m_selection) {
        const std::shared_ptr<dp::Table> &table = layer->table();
        const QList<dp::FeatureId> ids = m_selection->selection(table.get());
        const dp::QuerySelectById query(ids, table->tableSchema().names());
        // A selection of 10000 ids is still read; with 10001 the item list stays empty, and no
        // editor is chosen.
        if (!ids.isEmpty() && ids.size() <= MaxItems && table->isSupported(query)) {
            const dp::CursorPtr cursor = table->select(query);
            while (cursor->moveNext())
                if (const dp::FeaturePtr feature = cursor->item())
                    items.append(std::make_shared<FeatureItem>(table, *feature, layer->geometryAttributeName()));
        }
    }
    // Runs for an empty list too, so the view's item selection does not keep items from an earlier
    // layer or selection.
    m_view->selectionModel()->select(items);

    // Drawing and navigation tools keep their presses: editors work beside selecting only.
    Tool *tool = m_view->tool();
    const bool editing = !tool || qobject_cast<SelectTool *>(tool);
    ItemEditor *chosen = nullptr;
    // Once an editor is chosen, the later ones are not asked.
    for (const auto &editor : m_editors)
        if (!chosen && editing && !items.isEmpty() && editor->canEdit(items))
            chosen = editor.get();
    // The others leave the view before the chosen one is attached, so two of these editors do not
    // share it. With none chosen, all are detached.
    for (const auto &editor : m_editors)
        if (editor.get() != chosen)
            editor->setView(nullptr);
    m_active = chosen;
    if (chosen) {
        chosen->setView(m_view);
        chosen->setItems(items);
    }
}

} // namespace norvia::gui
