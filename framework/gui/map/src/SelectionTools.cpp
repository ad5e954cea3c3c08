/*
 * Selects features on a map by shape and runs commands on the current selection. The polygon and
 * radius tools and marqueeSelection() each build a polygon in the scene's system and hand it to
 * selectIntersecting(), which asks the visible table layers for hits and merges them into the
 * SelectionManager by the mode taken from the keyboard modifiers. The commands work on the active
 * widget: a table window, or a map whose target table is looked up. registerSelectionTools()
 * creates the actions and controllers, which recheck their state as the active widget or the
 * selection changes.
 */
#include <norvia/gui/SelectionTools.h>

#include <norvia/dp/GeoRect.h>
#include <norvia/dp/Query.h>
#include <norvia/dp/SelectionManager.h>
#include <norvia/dp/Table.h>
#include <norvia/geometry/GeoBuffer.h>
#include <norvia/geometry/GeoMeasures.h>
#include <norvia/geometry/LineString.h>
#include <norvia/geometry/Operations.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/geometry/Transform.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/LayerControl.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/gui/TableWindow.h>
#include <norvia/gui/WidgetManagerService.h>
#include <norvia/render/LayerGroup.h>
#include <norvia/render/Map.h>
#include <norvia/render/RasterSelection.h>
#include <norvia/render/TableLayer.h>
#include <norvia/utils/ErrorTracer.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

namespace norvia::gui {

namespace {

using IdSet = std::set<dp::FeatureId, dp::FeatureIdLess>;

// Segments of the circle a radius selects in.
constexpr int CircleSegments = 72;
// A drag shorter than this (pixels) selects nothing.
constexpr double MinimumDrag = 3;

// Layers without a table are left out, so callers dereference layer->table() without a check. A
// view without a map gives an empty list.
QList<render::TableLayer *> visibleTableLayers(const MapView &view)
{
    QList<render::TableLayer *> layers;
    if (!view.map())
        return layers;
    for (render::Layer *layer : view.map()->rootGroup()->visibleLayers())
        if (auto *tableLayer = qobject_cast<render::TableLayer *>(layer); tableLayer && tableLayer->table())
            layers.append(tableLayer);
    return layers;
}

// Null when the attribute holds no geometry, since the dynamic cast then fails; callers have to
// test the result.
geometry::GeometryPtr geometryOf(const dp::Feature &feature, const QString &attribute)
{
    return std::dynamic_pointer_cast<geometry::Geometry>(
        feature.getAttribute(attribute).value<serialization::SerializablePtr>());
}

// The shape in the table's system; null when it cannot be carried there.
geometry::GeometryUPtr shapeInSystem(const geometry::Geometry &shape, const cs::CoordSystemPtr &system)
{
    // If either system is unknown, the coordinates are taken as they stand and only copied, with
    // no transformation.
    if (!system || !shape.coordSystem() || geometry::Geometry::orvexEqual(shape.coordSystem(), system))
        return shape.clone();
    try {
        return shape.transformed(system);
    } catch (const geometry::TransformError &) {
        return nullptr;
    }
}

// Works in two steps: the table narrows the candidates by the shape's bounding rectangle, then
// geometry::Intersects() tests each one exactly. For a round shape the rectangle's corners let in
// features the circle does not touch, and the second step drops them.
QList<dp::FeatureId> intersectingIds(const render::TableLayer &layer, const geometry::Geometry &shape)
{
    QList<dp::FeatureId> ids;
    const dp::Table &table = *layer.table();
    // The shape is carried into the table's system once, rather than each feature into the
    // scene's.
    const geometry::GeometryUPtr own = shapeInSystem(shape, table.coordSystem());
    if (!own)
        return ids;
    const QString attribute = layer.geometryAttributeName();
    const dp::QuerySelectInMbr query(dp::GeoRect(own->boundingRect(), table.coordSystem()), {attribute});
    // A table that cannot run this query yields no hits; it is not scanned row by row instead.
    if (!table.isSupported(query))
        return ids;
    const dp::CursorPtr cursor = table.select(query);
    while (cursor->moveNext())
        if (const dp::FeaturePtr feature = cursor->item())
            if (const geometry::GeometryPtr g = geometryOf(*feature, attribute); g && geometry::Intersects(*g, *own))
                ids.append(feature->id());
    return ids;
}

void paintSceneOutline(MapView &view, QPainter &painter, const QPolygonF &scene, bool closed)
{
    if (scene.isEmpty())
        return;
    QPolygonF device;
    for (const QPointF &point : scene)
        device.append(view.mapViewport().mapToDevice(point));
    painter.setPen(QPen(Qt::blue, 1.5, Qt::DashLine));
    // Alpha 40 of 255 keeps the map visible under the filled area; an open line gets no fill.
    painter.setBrush(closed ? QColor(0, 0, 255, 40) : QColor(Qt::transparent));
    if (closed)
        painter.drawPolygon(device);
    else
        painter.drawPolyline(device);
}

} // namespace

// Shift is tested first, so Shift and Ctrl held together extend the selection.
SelectionMode selectionModeOf(Qt::KeyboardModifiers modifiers)
{
    if (modifiers & Qt::ShiftModifier)
        return SelectionMode::Extend;
    if (modifiers & Qt::ControlModifier)
        return SelectionMode::Shrink;
    return SelectionMode::Replace;
}

// Combines the ids found with the table's present selection. With 1, 2 selected and 2, 3 found,
// Replace gives 2, 3, Extend gives 1, 2, 3 and Shrink gives 1. The result is written back in a
// single setSelection() call.
void applySelection(dp::SelectionManager &selection, const dp::Table *table, const QList<dp::FeatureId> &ids,
                    SelectionMode mode)
{
    if (mode == SelectionMode::Replace) {
        selection.setSelection(table, ids);
        return;
    }
    QList<dp::FeatureId> result = selection.selection(table);
    if (mode == SelectionMode::Extend) {
        // The set is only for lookup; the list keeps the old order with new ids behind it. As
        // insert() reports whether the id was new, an id repeated in the input is also added once.
        IdSet present(result.cbegin(), result.cend());
        for (const dp::FeatureId &id : ids)
            if (present.insert(id).second)
                result.append(id);
    } else {
        const IdSet removed(ids.cbegin(), ids.cend());
        result.erase(std::remove_if(result.begin(), result.end(),
                                    [&removed](const dp::FeatureId &id) { return removed.count(id) > 0; }),
                     result.end());
    }
    selection.setSelection(table, result);
}

// Applies one shape to the whole view: first the visible table layers, then the raster layers that
// can select objects. Extend and Shrink leave the tables the map does not show untouched.
void selectIntersecting(const MapView &view, dp::SelectionManager &selection, const geometry::Geometry &shape,
                        SelectionMode mode)
{
    const QList<render::TableLayer *> layers = visibleTableLayers(view);
    if (mode == SelectionMode::Replace) {
        // Tables the map does not show lose their selection too.
        QSet<const dp::Table *> shown;
        for (render::TableLayer *layer : layers)
            shown.insert(layer->table().get());
        for (const dp::Table *table : selection.tables())
            if (!shown.contains(table))
                selection.clear(table);
    }
    // Also runs for layers without hits: in Replace mode the empty list is what clears their old
    // selection.
    for (render::TableLayer *layer : layers)
        applySelection(selection, layer->table().get(), intersectingIds(*layer, shape), mode);
    selectRasterObjectsIn(view, shape, mode);
}

// Raster layers keep their own selection outside the SelectionManager, so they are served
// separately. Shrink does nothing here, and Extend is passed on as the toggle flag.
void selectRasterObjectsIn(const MapView &view, const geometry::Geometry &shape, SelectionMode mode)
{
    if (!view.map() || mode == SelectionMode::Shrink)
        return;
    bool changed = false;
    for (render::Layer *layer : view.map()->rootGroup()->visibleLayers()) {
        // RasterObjectSelection is an interface that some layers implement besides Layer, hence
        // the cross cast; other layers are skipped.
        auto *objects = dynamic_cast<render::RasterObjectSelection *>(layer);
        if (!objects)
            continue;
        const geometry::GeometryUPtr moved = shape.transformed(layer->coordSystem());
        const auto *polygon = dynamic_cast<const geometry::PolygonImpl *>(moved.get());
        if (!polygon || polygon->isEmpty())
            continue;
        // Only the outer ring is handed over, so holes in the polygon have no effect on raster
        // objects.
        const QPolygonF ring = polygon->exteriorPoints();
        try {
            objects->selectInObject(QVector<QPointF>(ring.begin(), ring.end()),
                                    mode == SelectionMode::Extend
                                        ? render::RasterSelectToggle | render::RasterSelectLayer
                                        : render::RasterSelectionMode(render::RasterSelectLayer));
            // Set after the call returned, so a view in which each layer failed is not redrawn.
            changed = true;
        } catch (...) {
            // A failure is reported for its layer and the loop goes on with the next one.
            messageDlg(initErrorMessageBox(ErrorTracer::traceFatalError(),
                                           QCoreApplication::translate("norvia::gui::SelectionTools", "Выбор объектов")),
                       const_cast<MapView *>(&view));
        }
    }
    // The layers draw their own selection.
    if (changed)
        const_cast<MapView &>(view).redraw();
}

namespace {

// Builds a closed ring of 73 points: 72 steps of 5 degrees and the first point again. Step 18, at
// 90 degrees, gives centre + (0, radius). The corners lie on the circle and the edges slightly
// inside it: for radius 100 an edge's middle is about 99.9 from the centre.
QPolygonF circleRing(const QPointF &centre, double radius)
{
    QPolygonF ring;
    for (int i = 0; i < CircleSegments; ++i) {
        const double angle = 2 * M_PI * i / CircleSegments;
        ring.append(centre + radius * QPointF(std::cos(angle), std::sin(angle)));
    }
    ring.append(ring.constFirst());
    return ring;
}

} // namespace

// The circle is round in the scene's plane, with the radius in scene units, not in the unit that
// radiusText() shows.
geometry::GeometryUPtr sceneCircle(const MapView &view, const QPointF &centre, double radius)
{
    return std::make_unique<geometry::PolygonImpl>(view.mapViewport().coordSystem(), circleRing(centre, radius));
}

// Measures a horizontal segment as long as the radius, whichever way the user drags. A drag from
// (0, 0) to (3, 4) has scene radius 5 and is measured from (0, 0) to (5, 0).
QString radiusText(const MapView &view, const QPointF &centre, double sceneRadius)
{
    const cs::LinearUnit unit = view.distanceUnit();
    const geometry::LineStringImpl line(view.mapViewport().coordSystem(),
                                        QPolygonF(QVector<QPointF>{centre, centre + QPointF(sceneRadius, 0)}));
    // Stays in use when the view has no valid unit or the measuring throws.
    double value = sceneRadius;
    try {
        if (unit.isValid())
            value = geometry::length(line, unit.name());
    } catch (const std::exception &) {
        // A system without a ground unit: the scene's own distance.
    }
    QString number = QLocale().toString(value, 'f', 2);
    number.remove(QLocale().groupSeparator());
    return QCoreApplication::translate("norvia::gui::SelectionTools", "Радиус: %1 %2")
        .arg(number, unit.isValid() ? unit.localizedName() : QString())
        .trimmed();
}

// The selection may be null: nodes can still be drawn, but finish() then selects nothing.
SelectInPolygonTool::SelectInPolygonTool(MapView *view, dp::SelectionManager *selection)
    : MapTool(view), m_selection(selection)
{
}

// Before the first node there is nothing to stretch, and the event is reported as not handled.
bool SelectInPolygonTool::mouseMoveEvent(QMouseEvent *event)
{
    if (m_clicks.isEmpty())
        return false;
    m_clicks.moveTo(mapView()->mapToScene(event->localPos()));
    mapView()->update();
    return true;
}

bool SelectInPolygonTool::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    m_clicks.release(mapView()->mapToScene(event->localPos()));
    mapView()->update();
    return true;
}

bool SelectInPolygonTool::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    // m_clicks learns of the double click before finish() empties it, because Qt sends one more
    // release afterwards and mouseReleaseEvent() passes that to m_clicks as well.
    m_clicks.doubleClicked();
    finish(event->modifiers());
    return true;
}

// m_clicks decides what a key means for the nodes, and this method carries out the answer. A key
// that finishes takes the same path as a double click, with the modifiers held at that key press.
bool SelectInPolygonTool::keyPressEvent(QKeyEvent *event)
{
    switch (m_clicks.key(event->key())) {
    case NodeClicks::KeyAnswer::Ignored:
        return false;
    case NodeClicks::KeyAnswer::Changed:
        mapView()->update();
        return true;
    case NodeClicks::KeyAnswer::Finish:
        finish(event->modifiers());
        return true;
    case NodeClicks::KeyAnswer::Cancel:
        cancel();
        return true;
    }
    return false;
}

// Takes a copy of the nodes and clears the sketch before anything else, so the outline goes away
// even if the polygon is too small to select with.
void SelectInPolygonTool::finish(Qt::KeyboardModifiers modifiers)
{
    // Must come before cancel(), which empties m_clicks. The size test below counts what is left
    // after duplicates are removed.
    QPolygonF ring = geometry::removeDuplicates(m_clicks.nodes());
    cancel();
    // Fewer than three nodes make no area.
    if (ring.size() < 3 || !m_selection)
        return;
    // The nodes come without a closing point, so A, B, C becomes A, B, C, A.
    ring.append(ring.constFirst());
    const geometry::PolygonImpl shape(mapView()->mapViewport().coordSystem(), ring);
    // Features are hit when they touch the polygon; they need not lie wholly inside it.
    selectIntersecting(*mapView(), *m_selection, shape, selectionModeOf(modifiers));
}

void SelectInPolygonTool::cancel()
{
    m_clicks.clearNodes();
    mapView()->update();
}

void SelectInPolygonTool::paint(QPainter &painter)
{
    if (m_clicks.isEmpty())
        return;
    // The cursor is shown as a provisional last node. One node and the cursor make a line; two
    // nodes and the cursor make three points, drawn as a filled area.
    QPolygonF shown = m_clicks.nodes();
    shown.append(m_clicks.cursor());
    paintSceneOutline(*mapView(), painter, shown, shown.size() > 2);
}

void SelectInPolygonTool::deactivate()
{
    // Uses reset() instead of the clearNodes() of cancel(), as the tool is being left and not just
    // its sketch.
    m_clicks.reset();
    MapTool::deactivate();
}

SelectInRadiusTool::SelectInRadiusTool(MapView *view, dp::SelectionManager *selection)
    : MapTool(view), m_selection(selection)
{
}

// Distance in scene units, so the same drag in pixels gives another value at another zoom.
double SelectInRadiusTool::sceneRadius() const
{
    const QPointF d = m_current - m_centre;
    return std::hypot(d.x(), d.y());
}

bool SelectInRadiusTool::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    // Both points start at the press, so the radius is 0 until the mouse moves and no end point of
    // an earlier drag is painted.
    m_centre = m_current = mapView()->mapToScene(event->localPos());
    m_dragging = true;
    return true;
}

bool SelectInRadiusTool::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return false;
    m_current = mapView()->mapToScene(event->localPos());
    QToolTip::showText(mapView()->mapToGlobal(event->pos()) + QPoint(16, 16),
                       radiusText(*mapView(), m_centre, sceneRadius()), mapView());
    mapView()->update();
    return true;
}

// Ends the drag and selects with the circle. The event counts as handled even when the drag was
// too short to select, and such a click leaves the old selection as it was.
bool SelectInRadiusTool::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return false;
    m_current = mapView()->mapToScene(event->localPos());
    const double radius = sceneRadius();
    // The length is taken in device pixels so that the threshold does not depend on the zoom.
    // manhattanLength() adds both axes: a move of 2 and 1 gives 3 and selects, a move of 1 and 1
    // gives 2 and does not.
    const double pixels = (mapView()->mapViewport().mapToDevice(m_current)
                           - mapView()->mapViewport().mapToDevice(m_centre))
                              .manhattanLength();
    // Ends the drag state but keeps m_centre, which the selection below still needs.
    cancel();
    if (m_selection && pixels >= MinimumDrag)
        selectIntersecting(*mapView(), *m_selection, *sceneCircle(*mapView(), m_centre, radius),
                           selectionModeOf(event->modifiers()));
    return true;
}

// After Escape m_dragging is false, so the release that follows is not handled and selects
// nothing.
bool SelectInRadiusTool::keyPressEvent(QKeyEvent *event)
{
    if (!m_dragging || event->key() != Qt::Key_Escape)
        return false;
    cancel();
    return true;
}

void SelectInRadiusTool::cancel()
{
    m_dragging = false;
    QToolTip::hideText();
    mapView()->update();
}

void SelectInRadiusTool::paint(QPainter &painter)
{
    if (!m_dragging)
        return;
    paintSceneOutline(*mapView(), painter, circleRing(m_centre, sceneRadius()), true);
}

// Does the work of cancel() without asking the view for a repaint, then lets the base class
// finish.
void SelectInRadiusTool::deactivate()
{
    m_dragging = false;
    QToolTip::hideText();
    MapTool::deactivate();
}

// Finds the table a command works on, in this order: the table of an active table window, the
// table layer chosen in the layer control, the single table of the map. Null means there is no
// clear target, and the commands are then disabled.
std::shared_ptr<dp::Table> selectionTargetTable(QWidget *active)
{
    if (auto *window = qobject_cast<TableWindow *>(active))
        return window->table();
    auto *view = qobject_cast<MapView *>(active);
    if (!view || !view->map())
        return nullptr;
    if (auto *chosen = qobject_cast<render::TableLayer *>(LayerControlWidget::chosenLayer(view)))
        return chosen->table();
    // A map of one table needs no choice.
    std::shared_ptr<dp::Table> only;
    for (render::Layer *layer : view->map()->layers())
        if (auto *tableLayer = qobject_cast<render::TableLayer *>(layer); tableLayer && tableLayer->table()) {
            // Several layers may show one table: tables A, A give A, while A, B are ambiguous and
            // give null.
            if (only && only != tableLayer->table())
                return nullptr;
            only = tableLayer->table();
        }
    return only;
}

namespace {

QList<dp::FeatureId> allIds(const dp::Table &table)
{
    QList<dp::FeatureId> ids;
    // Only the ids are read below, so the query names no attributes.
    const dp::CursorPtr cursor = table.select(dp::QuerySelectAll(QStringList()));
    while (cursor->moveNext())
        if (const dp::FeaturePtr feature = cursor->item())
            ids.append(feature->id());
    return ids;
}

} // namespace

// A null table is accepted and changes nothing.
void selectAllOf(dp::SelectionManager &selection, const std::shared_ptr<dp::Table> &table)
{
    if (table)
        selection.setSelection(table.get(), allIds(*table));
}

// Walks all ids of the table and keeps those not selected: of 1, 2, 3, 4 with 2 and 4 selected, 1
// and 3 remain. With nothing selected the result is the whole table.
void invertSelectionOf(dp::SelectionManager &selection, const std::shared_ptr<dp::Table> &table)
{
    if (!table)
        return;
    const QList<dp::FeatureId> selected = selection.selection(table.get());
    // A copy in a set makes each lookup logarithmic, which matters when both the table and the
    // selection are long.
    const IdSet before(selected.cbegin(), selected.cend());
    QList<dp::FeatureId> inverted;
    for (const dp::FeatureId &id : allIds(*table))
        if (before.count(id) == 0)
            inverted.append(id);
    selection.setSelection(table.get(), inverted);
}

namespace {

// Cheaper than the bounds: whether a visible layer has selected features at all.
bool hasShownSelection(const MapView &view, const dp::SelectionManager &selection)
{
    // Serves as the enabled check of the map commands, so it reads just the selection lists and
    // runs no table query.
    const QList<render::TableLayer *> layers = visibleTableLayers(view);
    return std::any_of(layers.cbegin(), layers.cend(), [&selection](render::TableLayer *layer) {
        return !selection.selection(layer->table().get()).isEmpty();
    });
}

} // namespace

// Joins the bounding rectangles of the selected features of visible layers, in the scene's system.
// Empty when there is no selection manager or no selected feature has a usable geometry, so
// callers must test it before use.
std::optional<QRectF> selectionBounds(const MapView &view)
{
    dp::SelectionManager *selection = view.selectionManager();
    std::optional<QRectF> bounds;
    if (!selection)
        return bounds;
    for (render::TableLayer *layer : visibleTableLayers(view)) {
        const dp::Table &table = *layer->table();
        const QList<dp::FeatureId> ids = selection->selection(&table);
        if (ids.isEmpty())
            continue;
        const QString attribute = layer->geometryAttributeName();
        const dp::CursorPtr cursor = table.select(dp::QuerySelectById(ids, {attribute}));
        while (cursor->moveNext()) {
            const dp::FeaturePtr feature = cursor->item();
            const geometry::GeometryPtr g = feature ? geometryOf(*feature, attribute) : nullptr;
            if (!g)
                continue;
            // Each table may have its own system, so the rectangle is moved to the scene's before
            // joining; one that cannot be placed there comes back unknown and is skipped.
            const dp::GeoRect rect = dp::GeoRect(g->boundingRect(), table.coordSystem())
                                         .transformedToCoordSystem(view.mapViewport().coordSystem());
            if (rect.isUnknown())
                continue;
            // The first rectangle becomes the bounds itself. Starting from an empty rectangle at
            // the origin would risk pulling (0, 0) into the result.
            if (!bounds)
                bounds = rect.rect().normalized();
            else
                geometry::envelopeRect(*bounds, rect.rect().normalized());
        }
    }
    return bounds;
}

// Uses the selected polygons of all visible table layers, the target's own included, as areas, and
// selects the target's features whose centroid lies in one of them. Selections of other tables
// stay as they are.
void selectInArea(MapView &view)
{
    dp::SelectionManager *selection = view.selectionManager();
    const std::shared_ptr<dp::Table> target = selectionTargetTable(&view);
    if (!selection || !target)
        return;
    // The shared pointers keep the geometries alive after the cursors that delivered them are
    // gone.
    QList<geometry::GeometryPtr> areas;
    render::TableLayer *targetLayer = nullptr;
    for (render::TableLayer *layer : visibleTableLayers(view)) {
        const dp::Table &table = *layer->table();
        if (layer->table() == target)
            targetLayer = layer;
        const QList<dp::FeatureId> ids = selection->selection(&table);
        if (ids.isEmpty())
            continue;
        const QString attribute = layer->geometryAttributeName();
        const dp::CursorPtr cursor = table.select(dp::QuerySelectById(ids, {attribute}));
        while (cursor->moveNext())
            if (const dp::FeaturePtr feature = cursor->item())
                if (geometry::GeometryPtr g = geometryOf(*feature, attribute);
                    g && geometry::PolygonalTypeChecker::isTyped(*g))
                    areas.append(g);
    }
    // A target whose layer is not visible, or a selection without polygons, ends the command with
    // the old selection intact.
    if (!targetLayer || areas.isEmpty())
        return;
    QList<dp::FeatureId> inside;
    const QString attribute = targetLayer->geometryAttributeName();
    for (const geometry::GeometryPtr &area : qAsConst(areas)) {
        const geometry::GeometryUPtr own = shapeInSystem(*area, target->coordSystem());
        // The query is built before the test for null, hence the empty rectangle as a filler; the
        // next check skips that area before the query is run.
        const dp::QuerySelectInMbr query(dp::GeoRect(own ? own->boundingRect() : QRectF(), target->coordSystem()),
                                         {attribute});
        if (!own || !target->isSupported(query))
            continue;
        const dp::CursorPtr cursor = target->select(query);
        // Areas may overlap: a feature whose centroid lies in two of them is found twice and added
        // once.
        while (cursor->moveNext())
            if (const dp::FeaturePtr feature = cursor->item())
                if (const geometry::GeometryPtr g = geometryOf(*feature, attribute);
                    g && geometry::ContainsCentroid(*own, *g) && !inside.contains(feature->id()))
                    inside.append(feature->id());
    }
    // From here the old selection is replaced even if no centroid matched, which leaves the target
    // with nothing selected.
    applySelection(*selection, target.get(), inside, SelectionMode::Replace);
}

// Sets only the centre of the view and does nothing when there are no bounds.
void showSelection(MapView &view)
{
    if (const std::optional<QRectF> bounds = selectionBounds(view))
        view.setCenter(bounds->center());
}

// A zero size in either direction is enough to fall back to centring, so an exactly horizontal
// line is not zoomed to either. Without bounds, showSelection() does nothing as well.
void zoomToSelection(MapView &view)
{
    const std::optional<QRectF> bounds = selectionBounds(view);
    // A lone point has no size to zoom to: it is only centred.
    if (bounds && bounds->width() > 0 && bounds->height() > 0)
        view.showRect(*bounds);
    else
        showSelection(view);
}

namespace {

const RibbonActionInfo SelectionPlacement{{}, {}, RibbonId::Category::Maptool};

// A selection command: enabled while it can run on the active widget,
// rechecked as the active widget or a selection changes.
class SelectionCommandController : public ActionController
{
public:
    using Run = std::function<void(QWidget *)>;
    using Can = std::function<bool(QWidget *)>;
    // The queued connection runs updateEnabled() from the event loop, after the code that changed
    // the selection has returned, so the check does not run in the middle of a change such as the
    // table by table loop of selectIntersecting().
    SelectionCommandController(WidgetManagerService *widgets, dp::SelectionManager *selection, Run run, Can can,
                               QObject *parent)
        : ActionController(parent), m_widgets(widgets), m_run(std::move(run)), m_can(std::move(can))
    {
        if (widgets)
            connect(widgets, &WidgetManagerService::activeWidgetChanged, this, &ActionController::updateEnabled);
        if (selection)
            connect(selection, &dp::SelectionManager::changed, this, &ActionController::updateEnabled,
                    Qt::QueuedConnection);
    }

protected:
    // The active widget may be null; the checks passed in use qobject_cast, which gives null for
    // null, and so answer false.
    bool enabled() const override { return m_widgets && m_can(m_widgets->activeWidget()); }
    void triggered() override
    {
        // Checked again because the queued update can lag behind, leaving the action enabled for a
        // moment after its selection is gone.
        if (m_widgets && enabled())
            m_run(m_widgets->activeWidget());
    }

private:
    QPointer<WidgetManagerService> m_widgets;
    Run m_run;
    Can m_can;
};

class SelectionToolController : public ToolController
{
public:
    // The order must match the Tools array in registerSelectionTools(), which converts the array
    // index to a Kind: 0 is Polygon, 1 is Radius.
    enum Kind { Polygon, Radius };
    SelectionToolController(Kind kind, WidgetManagerService *widgets, dp::SelectionManager *selection)
        : ToolController(widgets), m_kind(kind), m_selection(selection)
    {
    }
    bool accepts(ItemView *view) const override { return qobject_cast<MapView *>(view) != nullptr; }

protected:
    Tool *createTool(ItemView *view) override
    {
        // The unchecked cast relies on accepts(), which admits only map views.
        auto *map = static_cast<MapView *>(view);
        if (m_kind == Polygon)
            return new SelectInPolygonTool(map, m_selection);
        return new SelectInRadiusTool(map, m_selection);
    }

private:
    Kind m_kind;
    // Becomes null when the manager is destroyed; a tool created after that gets null and selects
    // nothing.
    QPointer<dp::SelectionManager> m_selection;
};

// Describes one action by string literals. The texts are only marked for translation where they
// are listed; newAction() looks up the translation, so the translator has to be installed before
// registration.
struct Entry
{
    const char *id;
    const char *icon;
    const char *text;
    const char *toolTip;
};

// The id becomes the object name, the same string the registration loops look for to find out
// whether an action already exists.
QAction *newAction(ActionManager &actions, const Entry &entry)
{
    auto *action = new QAction(QIcon::fromTheme(QString::fromLatin1(entry.icon)),
                               QCoreApplication::translate("norvia::gui::SelectionTools", entry.text),
                               actions.actionParent());
    action->setObjectName(QString::fromLatin1(entry.id));
    action->setToolTip(QCoreApplication::translate("norvia::gui::SelectionTools", entry.toolTip));
    return action;
}

} // namespace

// Registers two tools, whose controllers go to the ToolControllerManager, and then the commands.
// Each id is checked on its own, so a repeated call adds only what is not there yet.
void registerSelectionTools(ActionManager &actions, ToolControllerManager &tools, WidgetManagerService &widgets,
                            dp::SelectionManager *selection)
{
    static const Entry Tools[] = {
        {"SelectInPolygon", "select_in_polygon", QT_TRANSLATE_NOOP("norvia::gui::SelectionTools", "Выбор в полигоне"),
         QT_TRANSLATE_NOOP("norvia::gui::SelectionTools",
                           "Выбор объектов, пересекающих многоугольник: щелчками задайте узлы, двойным щелчком "
                           "закончите; Shift добавляет к выбору, Ctrl исключает из него")},
        {"SelectInRadius", "select_in_radius", QT_TRANSLATE_NOOP("norvia::gui::SelectionTools", "Выбор в радиусе"),
         QT_TRANSLATE_NOOP("norvia::gui::SelectionTools",
                           "Выбор объектов, пересекающих круг: протяните от центра; Shift добавляет к выбору, Ctrl "
                           "исключает из него")},
    };
    for (int i = 0; i < 2; ++i) {
        const Entry &entry = Tools[i];
        if (actions.actionByName(QString::fromLatin1(entry.id)))
            continue;
        auto *controller = new SelectionToolController(SelectionToolController::Kind(i), &widgets, selection);
        controller->setObjectName(QString::fromLatin1(entry.id));
        QAction *action = newAction(actions, entry);
        controller->connectAction(action);
        tools.addController(controller);
        actions.addAction(action, nullptr, SelectionPlacement);
    }

    // The lambdas below outlive this call, so they copy this guarded pointer; once the manager is
    // destroyed it reads null and the commands turn themselves off.
    const QPointer<dp::SelectionManager> selected = selection;
    // Makes the run and check pair for a command on one table. Both look up the target again from
    // the widget active at that moment, so nothing is remembered between check and run.
    const auto onTable = [selected](void (*run)(dp::SelectionManager &, const std::shared_ptr<dp::Table> &)) {
        return std::pair<SelectionCommandController::Run, SelectionCommandController::Can>{
            [selected, run](QWidget *active) {
                if (selected)
                    run(*selected, selectionTargetTable(active));
            },
            [selected](QWidget *active) { return selected && selectionTargetTable(active); }};
    };
    // Makes the pair for a command on a map. It is enabled only while a visible layer has selected
    // features, as these commands have nothing to start from otherwise.
    const auto onMap = [selected](void (*run)(MapView &)) {
        return std::pair<SelectionCommandController::Run, SelectionCommandController::Can>{
            [run](QWidget *active) {
                if (auto *view = qobject_cast<MapView *>(active))
                    run(*view);
            },
            [selected](QWidget *active) {
                auto *view = qobject_cast<MapView *>(active);
                return selected && view && hasShownSelection(*view, *selected);
            }};
    };
    // Not static like Tools, since the pairs hold the selection of this call. The controllers take
    // copies, so the array may go when the function ends.
    const struct
    {
        Entry entry;
        std::pair<SelectionCommandController::Run, SelectionCommandController::Can> command;
    } commands[] = {
        {{"SelectAll", "select_all", QT_TRANSLATE_NOOP("norvia::gui::SelectionTools", "Выбрать все"),
          QT_TRANSLATE_NOOP("norvia::gui::SelectionTools",
                            "Выбор всех объектов слоя, выбранного в управлении слоями, или таблицы окна списка")},
         onTable(&selectAllOf)},
        {{"InvertSelection", "invert_selection", QT_TRANSLATE_NOOP("norvia::gui::SelectionTools", "Обратить выбор"),
          QT_TRANSLATE_NOOP("norvia::gui::SelectionTools",
                            "Выбор невыбранных объектов слоя, выбранного в управлении слоями, или таблицы окна "
                            "списка вместо выбранных")},
         onTable(&invertSelectionOf)},
        {{"SelectInArea", "select_in_area", QT_TRANSLATE_NOOP("norvia::gui::SelectionTools", "Выбор в области"),
          QT_TRANSLATE_NOOP("norvia::gui::SelectionTools",
                            "Выбор объектов слоя, выбранного в управлении слоями, центроиды которых лежат в "
                            "выбранных полигонах")},
         onMap(&selectInArea)},
        {{"TableFindSelection", "table_find_selection",
          QT_TRANSLATE_NOOP("norvia::gui::SelectionTools", "Найти выбранное в списке"),
          QT_TRANSLATE_NOOP("norvia::gui::SelectionTools", "Прокрутка окна списка к первой выбранной строке")},
         {[](QWidget *active) {
              if (auto *window = qobject_cast<TableWindow *>(active))
                  window->scrollToSelection();
          },
          [selected](QWidget *active) {
              auto *window = qobject_cast<TableWindow *>(active);
              // Needs a selected row in the window's own table; a selection in another table does
              // not enable the command.
              return selected && window && window->table() && !selected->selection(window->table().get()).isEmpty();
          }}},
        {{"ShowSelection", "show_selection", QT_TRANSLATE_NOOP("norvia::gui::SelectionTools", "Показать выбранное"),
          QT_TRANSLATE_NOOP("norvia::gui::SelectionTools", "Выбранные объекты в центре карты, масштаб прежний")},
         onMap(&showSelection)},
        {{"CloserSelection", "closer_selection",
          QT_TRANSLATE_NOOP("norvia::gui::SelectionTools", "Приблизить выбранное"),
          QT_TRANSLATE_NOOP("norvia::gui::SelectionTools", "Карта во весь размер выбранных объектов")},
         onMap(&zoomToSelection)},
    };
    for (const auto &command : commands) {
        if (actions.actionByName(QString::fromLatin1(command.entry.id)))
            continue;
        QAction *action = newAction(actions, command.entry);
        // The action is the controller's parent, so Qt deletes the controller together with it.
        auto *controller =
            new SelectionCommandController(&widgets, selection, command.command.first, command.command.second, action);
        controller->connectAction(action);
        actions.addAction(action, nullptr, SelectionPlacement);
    }
}

// Selects by a rectangle dragged in a view. Returns false, changing nothing, when the view is not
// a map or has no selection manager, and true otherwise, even if nothing was hit.
bool marqueeSelection(ItemView *view, const QRectF &sceneRect, Qt::KeyboardModifiers modifiers)
{
    auto *map = qobject_cast<MapView *>(view);
    dp::SelectionManager *selection = map ? map->selectionManager() : nullptr;
    if (!selection)
        return false;
    // A drag up or to the left gives negative sizes: (10, 10) with size -4 by -6 is normalized to
    // (6, 4) with size 4 by 6. QPolygonF then makes a closed ring of five points from it.
    const geometry::PolygonImpl shape(map->mapViewport().coordSystem(), QPolygonF(sceneRect.normalized()));
    selectIntersecting(*map, *selection, shape, selectionModeOf(modifiers));
    return true;
}

} // namespace norvia::gui
