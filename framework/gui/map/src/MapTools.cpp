/*
 * The map view's mouse tools for zooming, panning and selecting, the hit testing behind them, and
 * their registration as actions. Mouse positions arrive in pixels, the viewport turns them into
 * scene coordinates, and hit testing carries these on into the coordinate system of each table or
 * layer it asks. Selecting works on feature tables through the selection manager and then on
 * layers that keep objects of their own. Registration ties each action to a controller that acts
 * on the active map view, and skips names already taken.
 */
#include <norvia/gui/MapTools.h>

#include <norvia/gui/LabelTool.h>

#include <norvia/dp/GeoRect.h>
#include <norvia/dp/Query.h>
#include <norvia/dp/SelectionManager.h>
#include <norvia/dp/Table.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/DigitizeTools.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/Panels.h>
#include <norvia/gui/Ruler.h>
#include <norvia/gui/SelectionTools.h>
#include <norvia/gui/WidgetManagerService.h>
#include <norvia/render/LayerGroup.h>
#include <norvia/render/Map.h>
#include <norvia/render/RasterSelection.h>
#include <norvia/render/TableLayer.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace norvia::gui {

namespace {

// How far from the cursor a feature still counts as hit, in pixels.
constexpr int PickRadius = 3;
// A drag shorter than this is a click.
constexpr int DragThreshold = 4;

} // namespace

MapTool::MapTool(MapView *view) : Tool(view) {}

MapView *MapTool::mapView() const
{
    // The constructor takes nothing but a MapView, which is what makes this cast hold.
    return static_cast<MapView *>(view());
}

bool BandTool::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    m_start = event->pos();
    // A null band means nothing to draw, so a mere click never shows a frame.
    m_band = QRect();
    m_dragging = true;
    return true;
}

bool BandTool::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return false;
    // Normalized because a drag up or to the left would otherwise give negative sizes.
    m_band = QRect(m_start, event->pos()).normalized();
    mapView()->update();
    return true;
}

bool BandTool::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return false;
    m_dragging = false;
    // Cleared before bandReleased(), so a repaint caused there no longer shows the frame.
    m_band = QRect();
    // Built anew from the release point, as the last move may have ended elsewhere. QRectF also
    // measures differently from the QRect drawn: from x 10 to 20 it is 10 wide, the QRect 11.
    bandReleased(QRectF(QPointF(m_start), QPointF(event->pos())).normalized(), event);
    mapView()->update();
    return true;
}

void BandTool::paint(QPainter &painter)
{
    if (m_band.isNull())
        return;
    painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(m_band);
}

void ZoomInTool::bandReleased(const QRectF &band, QMouseEvent *event)
{
    // Both sides must exceed the threshold, since a thin band would zoom in absurdly far. A band
    // of 50 by 3 counts as a click and doubles the scale at the cursor.
    if (band.width() > DragThreshold && band.height() > DragThreshold)
        mapView()->showRect(mapView()->mapViewport().mapToScene(band));
    else
        mapView()->zoomAt(event->pos(), 2.0);
}

bool ZoomOutTool::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    // The inverse of the click in ZoomInTool, so one click of each cancels out in scale.
    mapView()->zoomAt(event->pos(), 0.5);
    return true;
}

bool PanTool::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    m_last = event->pos();
    m_dragging = true;
    return true;
}

bool PanTool::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return false;
    mapView()->panBy(event->pos() - m_last);
    // The next step is measured from here; without this the distance already covered would be
    // panned again. Moves from x 10 to 15 to 22 pan by 5 and then 7, 12 in all.
    m_last = event->pos();
    return true;
}

bool PanTool::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return false;
    // Covers whatever distance is left since the last move event.
    mapView()->panBy(event->pos() - m_last);
    m_dragging = false;
    return true;
}

// Finds the features near a widget point, layer by layer in the order of visibleLayers(). The
// limit holds for each layer, not for the whole list: with limit 1 and three layers hit, three
// entries come back. Callers wanting a single feature take the first. Without a map the list is
// empty.
QList<FeatureHit> featuresAt(const MapView &view, const QPoint &widgetPoint, int limit)
{
    QList<FeatureHit> hits;
    if (!view.map())
        return hits;
    const render::MapViewport &viewport = view.mapViewport();
    // A square reaching PickRadius to each side: for the point (100, 50) it spans 97 to 103 and 47
    // to 53.
    const QRectF pick(QPointF(widgetPoint) - QPointF(PickRadius, PickRadius), QSizeF(2 * PickRadius, 2 * PickRadius));
    const QRectF scene = viewport.mapToScene(pick);
    for (render::Layer *layer : view.map()->rootGroup()->visibleLayers()) {
        auto *tableLayer = qobject_cast<render::TableLayer *>(layer);
        if (!tableLayer || !tableLayer->table())
            continue;
        const std::shared_ptr<dp::Table> &table = tableLayer->table();
        // Each table is asked in its own coordinate system. A rectangle that cannot be expressed
        // there comes out unknown, and the layer is skipped.
        const dp::GeoRect rect = dp::GeoRect(scene, viewport.coordSystem()).transformedToCoordSystem(table->coordSystem());
        if (rect.isUnknown())
            continue;
        const dp::QuerySelectInMbr query(rect, {tableLayer->geometryAttributeName()});
        if (!table->isSupported(query))
            continue;
        const dp::CursorPtr cursor = table->select(query);
        int found = 0;
        // The last one drawn is on top.
        QList<FeatureHit> layerHits;
        // The cursor is read to its end even for limit 1, because the topmost feature is the last
        // one it gives; prepending turns the order round.
        while (cursor->moveNext())
            if (const dp::FeaturePtr feature = cursor->item())
                layerHits.prepend({tableLayer, table, feature->id()});
        for (const FeatureHit &hit : qAsConst(layerHits)) {
            if (found++ >= limit)
                break;
            hits.append(hit);
        }
    }
    return hits;
}

SelectTool::SelectTool(MapView *view, dp::SelectionManager *selection) : MapTool(view), m_selection(selection) {}

// The same square as in featuresAt(), left in the viewport's coordinate system for the caller to
// transform.
dp::GeoRect pickRect(const MapView &view, const QPoint &widgetPoint)
{
    const render::MapViewport &viewport = view.mapViewport();
    const QRectF pick(QPointF(widgetPoint) - QPointF(PickRadius, PickRadius), QSizeF(2 * PickRadius, 2 * PickRadius));
    return dp::GeoRect(viewport.mapToScene(pick), viewport.coordSystem());
}

// The pick square as a ring of corners in the layer's own coordinate system, in order around the
// edge and without repeating the first. Empty when the square cannot be transformed.
std::optional<QVector<QPointF>> pickPolygon(const MapView &view, const QPoint &widgetPoint, const render::Layer &layer)
{
    const dp::GeoRect rect = pickRect(view, widgetPoint).transformedToCoordSystem(layer.coordSystem());
    if (rect.isUnknown())
        return std::nullopt;
    const QRectF r = rect.rect();
    return QVector<QPointF>{r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
}

namespace {

// Layers keeping objects of their own select the top object under the
// click; once something was hit, the others let go of theirs (unless the
// selection is extended).
void selectRasterObjectsAt(const MapView &view, const QPoint &widgetPoint, bool extend, bool taken)
{
    for (render::Layer *layer : view.map()->rootGroup()->visibleLayers()) {
        // A layer takes part simply by inheriting this interface, whatever its layer class.
        auto *objects = dynamic_cast<render::RasterObjectSelection *>(layer);
        if (!objects)
            continue;
        // True from the start when a feature was hit, or from the first layer here that selected
        // something. Later layers are not searched, so one click picks objects in one layer at
        // most.
        if (taken) {
            if (!extend && objects->hasSelection())
                objects->clearSelection();
            continue;
        }
        const std::optional<QVector<QPointF>> polygon = pickPolygon(view, widgetPoint, *layer);
        if (!polygon)
            continue;
        // With Shift a second click on a chosen object lets go of it, unlike features, which
        // selectFeatureAt() only adds.
        taken = objects->selectInObject(*polygon, extend ? render::RasterSelectToggle : render::RasterSelectReplace);
    }
}

bool hasRasterObjectSelection(const MapView &view)
{
    // Tested because a double click may come while the view has no map.
    if (!view.map())
        return false;
    const QList<render::Layer *> layers = view.map()->rootGroup()->visibleLayers();
    return std::any_of(layers.cbegin(), layers.cend(), [](render::Layer *layer) {
        const auto *objects = dynamic_cast<render::RasterObjectSelection *>(layer);
        return objects && objects->hasSelection();
    });
}

} // namespace

// Selects the first feature hit, then gives layers with objects of their own their turn. Shift
// adds to the selection and never removes from it: with 4 and 7 selected, Shift and a click on 9
// gives 4, 7, 9, while a click on 7 changes nothing.
void selectFeatureAt(const MapView &view, dp::SelectionManager &selection, const QPoint &widgetPoint,
                     Qt::KeyboardModifiers modifiers)
{
    const QList<FeatureHit> hits = featuresAt(view, widgetPoint, 1);
    const bool extend = modifiers & Qt::ShiftModifier;
    // Done whether or not something was hit, so a plain click on empty ground drops the selection.
    if (!extend)
        selection.clearAll();
    if (!hits.isEmpty()) {
        const FeatureHit &hit = hits.constFirst();
        // Read back after the clearing above, so the same steps serve for replacing and for
        // extending.
        QList<dp::FeatureId> ids = selection.selection(hit.table.get());
        if (!ids.contains(hit.id))
            ids.append(hit.id);
        selection.setSelection(hit.table.get(), ids);
    }
    // featuresAt() copes with a view without a map, but selectRasterObjectsAt() does not.
    if (view.map())
        selectRasterObjectsAt(view, widgetPoint, extend, !hits.isEmpty());
}

// Gives other tools the select tool's click. The result is false, with nothing changed, when the
// view is no map view, has no selection manager, or there is no event.
bool selectForMouseEvent(ItemView *view, QMouseEvent *event)
{
    auto *map = qobject_cast<MapView *>(view);
    dp::SelectionManager *selection = map ? map->selectionManager() : nullptr;
    if (!selection || !event)
        return false;
    selectFeatureAt(*map, *selection, event->pos(), event->modifiers());
    return true;
}

bool SelectTool::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_selection)
        return false;
    selectFeatureAt(*mapView(), *m_selection, event->pos(), event->modifiers());
    return true;
}

bool SelectTool::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_selection)
        return false;
    const QList<FeatureHit> hits = featuresAt(*mapView(), event->pos(), 1);
    if (hits.isEmpty()) {
        // The click before selected a layer's own object under the pointer, if any.
        if (hasRasterObjectSelection(*mapView()))
            emit mapView()->featureDoubleClicked();
        // The event counts as handled even over empty ground, so ItemView::event() does not pass
        // it on to QWidget.
        return true;
    }
    // The feature becomes the only selection whatever keys are held, and does so before the
    // signal, so listeners find exactly the feature that was double-clicked.
    m_selection->clearAll();
    m_selection->setSelection(hits.constFirst().table.get(), {hits.constFirst().id});
    emit mapView()->featureDoubleClicked();
    return true;
}

SelectInRectTool::SelectInRectTool(MapView *view, dp::SelectionManager *selection)
    : BandTool(view), m_selection(selection)
{
}

void SelectInRectTool::bandReleased(const QRectF &band, QMouseEvent *event)
{
    if (!m_selection)
        return;
    // One long side is enough here, unlike in ZoomInTool: a band of 40 by 2 selects along a line,
    // while 3 by 2 is a click.
    if (band.width() > DragThreshold || band.height() > DragThreshold)
        selectFeaturesIn(*mapView(), *m_selection, mapView()->mapViewport().mapToScene(band), event->modifiers());
    else
        selectFeatureAt(*mapView(), *m_selection, event->pos(), event->modifiers());
}

// Selects everything the tables find in a rectangle given in the viewport's coordinates. Unlike a
// click it has no limit per layer, and a find in one layer does not keep the others from being
// searched. Shift extends the selection.
void selectFeaturesIn(const MapView &view, dp::SelectionManager &selection, const QRectF &scene,
                      Qt::KeyboardModifiers modifiers)
{
    const bool extend = modifiers & Qt::ShiftModifier;
    // Comes before the map check, so a view without a map still loses its former selection.
    if (!extend)
        selection.clearAll();
    if (!view.map())
        return;
    for (render::Layer *layer : view.map()->rootGroup()->visibleLayers()) {
        auto *tableLayer = qobject_cast<render::TableLayer *>(layer);
        if (!tableLayer || !tableLayer->table())
            continue;
        const std::shared_ptr<dp::Table> &table = tableLayer->table();
        // As in featuresAt(), each table is asked in its own coordinate system and skipped when
        // the rectangle has no equivalent there.
        const dp::GeoRect rect =
            dp::GeoRect(scene, view.mapViewport().coordSystem()).transformedToCoordSystem(table->coordSystem());
        const dp::QuerySelectInMbr query(rect, {tableLayer->geometryAttributeName()});
        if (rect.isUnknown() || !table->isSupported(query))
            continue;
        QList<dp::FeatureId> found;
        const dp::CursorPtr cursor = table->select(query);
        while (cursor->moveNext())
            if (const dp::FeaturePtr feature = cursor->item())
                found.append(feature->id());
        // Applied table by table; one without finds is left as the clearing above made it, or
        // untouched with Shift.
        if (!found.isEmpty())
            applySelection(selection, table.get(), found, extend ? SelectionMode::Extend : SelectionMode::Replace);
    }
    // Layers with objects of their own get the same rectangle as a polygon, whatever the tables
    // found.
    selectRasterObjectsIn(view, geometry::PolygonImpl(view.mapViewport().coordSystem(), QPolygonF(scene)),
                          extend ? SelectionMode::Extend : SelectionMode::Replace);
}

MapToolController::MapToolController(Kind kind, WidgetManagerService *widgets, dp::SelectionManager *selection,
                                     QObject *parent)
    : ToolController(widgets, parent), m_kind(kind), m_selection(selection)
{
    setObjectName(actionId(kind));
}

// These ids name both the controller and its action, and registerMapTools() uses them to see
// whether an action already exists.
QString MapToolController::actionId(Kind kind)
{
    switch (kind) {
    case ZoomIn:
        return QStringLiteral("ZoomIn");
    case ZoomOut:
        return QStringLiteral("ZoomOut");
    case Pan:
        return QStringLiteral("Pan");
    case SelectInRect:
        return QStringLiteral("SelectInRect");
    // Select leaves the switch for the shared return below. With no default label, compilers can
    // warn when a new kind is not handled here.
    case Select:
        break;
    }
    return QStringLiteral("Select");
}

bool MapToolController::accepts(ItemView *view) const
{
    return qobject_cast<MapView *>(view) != nullptr;
}

Tool *MapToolController::createTool(ItemView *view)
{
    // Relies on accepts() having let the view through.
    auto *map = static_cast<MapView *>(view);
    switch (m_kind) {
    case ZoomIn:
        return new ZoomInTool(map);
    case ZoomOut:
        return new ZoomOutTool(map);
    case Pan:
        return new PanTool(map);
    case SelectInRect:
        return new SelectInRectTool(map, m_selection);
    case Select:
        break;
    }
    return new SelectTool(map, m_selection);
}

MapCommandController::MapCommandController(WidgetManagerService *widgets, Command command, Condition condition,
                                           QObject *parent)
    : ActionController(parent), m_widgets(widgets), m_command(std::move(command)), m_condition(std::move(condition))
{
    if (!widgets)
        return;
    // The condition may change as the active view moves.
    connect(widgets, &WidgetManagerService::activeWidgetChanged, this, [this](QWidget *view) {
        // Only the active map's viewport is followed. Without this, views that were active earlier
        // would go on triggering updates, and their connections would pile up.
        disconnect(m_viewChanges);
        if (auto *map = qobject_cast<MapView *>(view))
            m_viewChanges = connect(map, &MapView::viewportChanged, this, &ActionController::updateEnabled);
        // Runs for other widgets and for null too, so the command goes grey when no map view is
        // active.
        updateEnabled();
    });
}

bool MapCommandController::enabled() const
{
    const MapView *view = m_widgets ? m_widgets->activeWidget<MapView>() : nullptr;
    // An empty condition means that an active map view is enough. A condition is called only with
    // an existing view, though that view may have no map.
    return view && (!m_condition || m_condition(*view));
}

void MapCommandController::triggered()
{
    // The view is looked up at the moment of the click, so the command acts on the map active then
    // and does nothing when there is none.
    if (MapView *view = m_widgets ? m_widgets->activeWidget<MapView>() : nullptr)
        m_command(*view);
}

namespace {

const RibbonActionInfo MapToolPlacement{{}, {}, RibbonId::Category::Maptool};

// A new map view starts on "Pan": the first time it becomes active, unless it is already a tool's view.
void startNewMapsOnPan(WidgetManagerService &widgets, QAction *pan)
{
    // Marks a map view when it is added; the handler below uses the mark up. The action is the
    // context of both connections, so they end with it.
    QObject::connect(&widgets, &WidgetManagerService::widgetAdded, pan, [](QWidget *view) {
        if (qobject_cast<MapView *>(view))
            view->setProperty("norviaFreshMap", true);
    });
    QObject::connect(&widgets, &WidgetManagerService::activeWidgetChanged, pan, [pan](QWidget *view) {
        if (!qobject_cast<MapView *>(view) || !view->property("norviaFreshMap").toBool())
            return;
        // An invalid QVariant removes the property, which makes this happen once per view. It goes
        // before the check below, so the chance is spent even if the action is disabled at that
        // moment.
        view->setProperty("norviaFreshMap", QVariant());
        if (pan->isEnabled())
            pan->setChecked(true);
    });
}

// The map command's action with its controller, once.
void addMapCommand(ActionManager &actions, WidgetManagerService &widgets, const QString &id, const char *icon,
                   const QString &text, MapCommandController::Command command,
                   MapCommandController::Condition condition = {})
{
    if (actions.actionByName(id))
        return;
    auto *action = new QAction(QIcon::fromTheme(QString::fromLatin1(icon)), text, actions.actionParent());
    action->setObjectName(id);
    // The action is the controller's parent, so the controller lives exactly as long as it is
    // needed.
    auto *controller = new MapCommandController(&widgets, std::move(command), std::move(condition), action);
    controller->connectAction(action);
    actions.addAction(action, nullptr, MapToolPlacement);
}

} // namespace

void registerMapTools(ActionManager &actions, ToolControllerManager &tools, WidgetManagerService &widgets,
                      dp::SelectionManager *selection)
{
    struct Entry
    {
        MapToolController::Kind kind;
        const char *icon;
        const char *text;
    };
    // The table is filled once, so its texts are only marked for translation here and translated
    // when an action is made.
    static const Entry Entries[] = {
        {MapToolController::ZoomIn, "zoom_in", QT_TRANSLATE_NOOP("norvia::gui::MapView", "Увеличить")},
        {MapToolController::ZoomOut, "zoom_out", QT_TRANSLATE_NOOP("norvia::gui::MapView", "Уменьшить")},
        {MapToolController::Pan, "pan", QT_TRANSLATE_NOOP("norvia::gui::MapView", "Сдвиг")},
        {MapToolController::Select, "select", QT_TRANSLATE_NOOP("norvia::gui::MapView", "Выбор")},
        {MapToolController::SelectInRect, "select_in_rect",
         QT_TRANSLATE_NOOP("norvia::gui::MapView", "Выбор в прямоугольнике")},
    };
    for (const Entry &entry : Entries) {
        const QString id = MapToolController::actionId(entry.kind);
        if (actions.actionByName(id))
            continue;
        auto *controller = new MapToolController(entry.kind, &widgets, selection);
        auto *action = new QAction(QIcon::fromTheme(QString::fromLatin1(entry.icon)),
                                   QCoreApplication::translate("norvia::gui::MapView", entry.text),
                                   actions.actionParent());
        action->setObjectName(id);
        controller->connectAction(action);
        tools.addController(controller);
        actions.addAction(action, nullptr, MapToolPlacement);
        // Tied to the creation of the action, so a second registration does not connect the
        // handlers again.
        if (entry.kind == MapToolController::Pan)
            startNewMapsOnPan(widgets, action);
    }
    addMapCommand(actions, widgets, QStringLiteral("ZoomExtend"), "zoom_extend", MapView::tr("Показать всё"),
                  [](MapView &view) { view.zoomExtend(); });
    // The condition is asked again after each viewport change, so the command wakes up as soon as
    // there is a view to return to.
    addMapCommand(actions, widgets, QStringLiteral("MapPreviousViewport"), "previous_view",
                  MapView::tr("Предыдущий вид"), [](MapView &view) { view.previousViewport(); },
                  [](const MapView &view) { return view.hasPreviousViewport(); });
    // The action may outlive the selection manager; the guarded pointer then reads null and the
    // command does nothing.
    const QPointer<dp::SelectionManager> selected = selection;
    addMapCommand(actions, widgets, QStringLiteral("UnselectAll"), "unselect_all", MapView::tr("Отменить выбор"),
                  [selected](MapView &) {
                      if (selected)
                          selected->clearAll();
                  });
    // The Map menu's roads to the layer control's entries.
    addMapCommand(actions, widgets, QStringLiteral("MapProjection"), "orvex_edit", ChangeCsActionExtension().text(),
                  [](MapView &view) { ChangeCsActionExtension().trigger(&view, nullptr); });
    addMapCommand(actions, widgets, QStringLiteral("MapClearCosmetic"), "clear_cosmetic",
                  ClearCosmeticActionExtension().text(),
                  [](MapView &view) {
                      ClearCosmeticActionExtension clear;
                      // Runs over the map's whole layer list, hidden layers included, and clears
                      // each one the extension accepts.
                      for (render::Layer *layer : view.map()->layers())
                          if (clear.accepts(&view, layer))
                              clear.trigger(&view, layer);
                  },
                  [](const MapView &view) {
                      ClearCosmeticActionExtension clear;
                      // An empty list stands in for a missing map; any_of over it is false, so the
                      // command stays disabled.
                      const QList<render::Layer *> layers = view.map() ? view.map()->layers() : QList<render::Layer *>();
                      return std::any_of(layers.cbegin(), layers.cend(), [&](render::Layer *layer) {
                          // accepts() takes a view it could change, while a condition gets a const
                          // one.
                          return clear.accepts(const_cast<MapView *>(&view), layer);
                      });
                  });
    const struct
    {
        const char *id;
        const char *toolTip;
    } tips[] = {
        {"MapProjection", QT_TRANSLATE_NOOP("norvia::gui::MapView", "Система координат, в которой показана карта")},
        {"MapClearCosmetic", QT_TRANSLATE_NOOP("norvia::gui::MapView", "Удаление всех объектов косметического слоя карты")},
    };
    // addMapCommand() takes no tool tip, so these are set afterwards by name. An action that was
    // there before registration gets its tip too.
    for (const auto &tip : tips)
        if (QAction *action = actions.actionByName(QString::fromLatin1(tip.id)))
            action->setToolTip(QCoreApplication::translate("norvia::gui::MapView", tip.toolTip));
    registerSelectionTools(actions, tools, widgets, selection);
    registerLabelTools(actions, tools, widgets);
    registerDigitizeTools(actions, tools, widgets);
    registerRuler(actions, tools, widgets);
}

} // namespace norvia::gui
