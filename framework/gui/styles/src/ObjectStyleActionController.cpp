/*
 * Edits the style of the selected objects of one geometry class together with the style that new
 * objects of the class get. A trigger collects the matching items, picks a starting style, runs
 * the dialog and, once accepted, hands out clones of the result. Items whose table has no
 * rendition attribute are not restyled themselves; the user is asked whether the layers showing
 * that table should use the style instead. The subclasses differ only in the class id they pass.
 */
#include <norvia/gui/ObjectStyleActionController.h>

#include <norvia/ServiceLocator.h>
#include <norvia/dp/AttributeDefinition.h>
#include <norvia/dp/Table.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/gui/SelectionEditors.h>
#include <norvia/gui/StyleEditorDialog.h>
#include <norvia/render/CollectionStyle.h>
#include <norvia/render/GeometryStyleClass.h>
#include <norvia/render/Map.h>
#include <norvia/render/StyleService.h>
#include <norvia/render/TableLayer.h>

#include <QSet>

namespace norvia::gui {

namespace {

// The read lock covers just the lookup and is released on return. The result may be null, so
// callers test it.
render::StyleService *styleService()
{
    QReadLocker lock(&serviceLocator.lock());
    return serviceLocator.get<render::StyleService>();
}

bool keepsStyles(const dp::Table &table)
{
    // One rendition attribute in the schema is enough for the table to count as keeping a style
    // per object.
    for (const auto &attribute : table.tableSchema().attributes())
        if (dynamic_cast<const dp::RenditionAttributeDefinition *>(attribute.constData()))
            return true;
    return false;
}

// The map's layers that show the table.
QList<render::TableLayer *> layersOf(ItemView *view, const dp::Table *table)
{
    QList<render::TableLayer *> layers;
    // A view that is not a map view, or has no map, gives an empty list. Several layers may show
    // the same table, and all of them are returned.
    auto *map = qobject_cast<MapView *>(view);
    if (!map || !map->map())
        return layers;
    for (render::Layer *layer : map->map()->layers())
        if (auto *tableLayer = qobject_cast<render::TableLayer *>(layer);
            tableLayer && tableLayer->table().get() == table)
            layers.append(tableLayer);
    return layers;
}

// The layer's one style with the class's entry replaced, shown.
void giveLayerStyle(render::TableLayer &layer, const QString &classId, const render::StylePtr &style)
{
    const std::shared_ptr<render::FeatureLayerProperties> properties = layer.featureLayerProperties();
    std::shared_ptr<render::CollectionStyle> uniform = properties->uniformStyleProvider()->collectionStyle();
    // Working on a clone leaves other holders of the collection unaffected and keeps its entries
    // for other geometry classes; a layer without a collection starts with an empty one.
    uniform = uniform ? std::shared_ptr<render::CollectionStyle>(uniform->clone()) : std::make_shared<render::CollectionStyle>();
    uniform->setStyle(classId, render::StylePtr(style->clone()));
    properties->setUniformStyle(uniform);
    properties->setShowUniformly(true);
    layer.setProperties(properties);
    layer.needRedraw(1);
}

} // namespace

ObjectStyleActionController::ObjectStyleActionController(const QString &geometryClassId, QObject *parent)
    : WidgetActionController(parent), m_classId(geometryClassId)
{
}

ObjectStyleActionController::~ObjectStyleActionController() = default;

ItemList ObjectStyleActionController::classItems(ItemView *view) const
{
    ItemList items;
    if (!view || !view->selectionModel())
        return items;
    const render::GeometryStyleManager &manager = render::GeometryStyleManager::instance();
    for (const ItemPtr &item : view->selectionModel()->selectedItems()) {
        // A null item, an item without geometry and a geometry without a style class all end in a
        // null cls and are skipped, so a mixed selection yields just the items of this class.
        const geometry::GeometryPtr geometry = item ? item->geometry() : nullptr;
        const render::GeometryStyleClassPtr cls = geometry ? manager.geometryStyleClass(*geometry) : nullptr;
        if (cls && cls->id() == m_classId)
            items.append(item);
    }
    return items;
}

render::StylePtr ObjectStyleActionController::startStyle(const ItemList &items) const
{
    // Takes the first style that has an editor page, not simply the first item's, because the
    // dialog could not show the others. typeid(*style) looks at the actual class of the object,
    // not at the pointer's type.
    for (const ItemPtr &item : items)
        if (const render::StylePtr style = item->style(); style && StyleEditorDialog::pageFactory(typeid(*style)))
            return style;
    if (render::StyleService *service = styleService())
        if (const auto collection = service->newObjectStyle())
            if (const render::StylePtr style = collection->style(m_classId))
                return style;
    return render::GeometryStyleManager::instance().defaultStyle(m_classId);
}

void ObjectStyleActionController::apply(ItemView *view, const ItemList &items, const render::StylePtr &style) const
{
    if (!style)
        return;
    // This condition guards only the selected items. The style for new objects is set further down
    // even with nothing selected or in a view that does not allow changes.
    if (!items.isEmpty() && view && view->canEdit(DrawingToolController::ChangeObjects)) {
        // Every object restyled is one step of its table's history.
        const ItemsEditStep step(items);
        ItemList kept;
        QSet<const dp::Table *> asked;
        for (const ItemPtr &item : items) {
            const auto *feature = dynamic_cast<const FeatureItem *>(item.get());
            const dp::Table *table = feature ? feature->table().get() : nullptr;
            // An item that is not a FeatureItem has no table to consult and takes the style
            // directly.
            if (!table || keepsStyles(*table)) {
                // Each item gets its own clone, so a later edit in place of one object's style
                // cannot reach the others.
                item->setStyle(render::StylePtr(style->clone()));
                kept.append(item);
                continue;
            }
            if (asked.contains(table))
                continue;
            // Recorded before the question, so either answer holds for the rest of the loop: five
            // selected objects of one such table ask once.
            asked.insert(table);
            const QuestionMsg question(
                tr("Стиль объектов"),
                tr("Таблица «%1» не хранит стиль каждого объекта: стиль выбранных объектов не сохранится. Показать "
                   "этим стилем все объекты слоя?")
                    .arg(table->name()));
            if (messageDlg(question, view) == QMessageBox::Yes)
                for (render::TableLayer *layer : layersOf(view, table))
                    giveLayerStyle(*layer, m_classId, style);
        }
        // Only items that were restyled are updated here; layers changed through giveLayerStyle()
        // request their own redraw.
        if (!kept.isEmpty())
            view->updateItems(kept, 0);
    }
    // The service hands out copies: the edited collection goes back whole.
    if (render::StyleService *service = styleService()) {
        const std::shared_ptr<render::CollectionStyle> collection = service->newObjectStyle();
        collection->setStyle(m_classId, render::StylePtr(style->clone()));
        service->setNewObjectStyle(*collection);
    }
}

void ObjectStyleActionController::onTriggered(ItemView *view)
{
    // The items are fixed before the dialog opens, and apply() works on this list instead of
    // reading the selection again.
    const ItemList items = classItems(view);
    StyleEditorDialog dialog(startStyle(items), m_classId, view);
    // Without a page for the starting style there is nothing to edit, so the dialog is not run.
    if (!dialog.page())
        return;
    if (execDialog(dialog) == QDialog::Accepted)
        apply(view, items, dialog.style());
}

LineStyleActionController::LineStyleActionController(QObject *parent)
    : ObjectStyleActionController(QString::fromLatin1(render::LinearGeometryClass::Id), parent)
{
}

PolygonStyleActionController::PolygonStyleActionController(QObject *parent)
    : ObjectStyleActionController(QString::fromLatin1(render::PolygonalGeometryClass::Id), parent)
{
}

SymbolStyleActionController::SymbolStyleActionController(QObject *parent)
    : ObjectStyleActionController(QString::fromLatin1(render::PointGeometryClass::Id), parent)
{
}

} // namespace norvia::gui
