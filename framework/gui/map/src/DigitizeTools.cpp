/*
 * Draws new objects into the editable layer and changes the selected ones there. In the point and
 * node tools a mouse position is snapped in scene coordinates, and the finished shape goes to
 * insert() in the viewport's coordinate system. The reshaping tool gathers nodes the same way but
 * applies the line to the selected features, and the node tool splits the side nearest to a click.
 * Both write changed copies of features to the table and show an exception from it in a message
 * box. registerDigitizeTools() gives each tool a controller and an action.
 */
#include <norvia/gui/DigitizeTools.h>

#include <norvia/geometry/LineString.h>
#include <norvia/geometry/Operations.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/dp/Query.h>
#include <norvia/dp/SelectionManager.h>
#include <norvia/dp/TransactionalTable.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/EditableLayer.h>
#include <norvia/gui/GeometryReshape.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/gui/NodeEditor.h>
#include <norvia/render/Map.h>
#include <norvia/render/TableLayer.h>
#include <norvia/utils/ErrorTracer.h>
#include <norvia/gui/MapView.h>
#include <norvia/render/Viewport.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <iterator>

namespace norvia::gui {

SnappingTool::SnappingTool(ItemView *view, render::StyleService *styleService)
    : Tool(view), m_styleService(styleService)
{
}

// Besides answering the position it updates m_snap, which paint() reads for the marker. A move
// that does not come through here leaves the marker at its old place.
QPointF SnappingTool::snappedScene(const QMouseEvent *event)
{
    return m_snap.snap(view(), MousePressReleaseHandler::toScene(view(), event->localPos()));
}

// Without a viewport the scene point comes back unchanged.
QPointF SnappingTool::toDevice(const QPointF &scene) const
{
    const render::Viewport *viewport = view() ? view()->viewport() : nullptr;
    return viewport ? viewport->sceneToDevice().map(scene) : scene;
}

cs::CoordSystemPtr SnappingTool::sceneSystem() const
{
    const render::Viewport *viewport = view() ? view()->viewport() : nullptr;
    return viewport ? viewport->coordSystem() : nullptr;
}

// Null means nothing to insert: shapeOf() answers it for too few nodes, and callers pass the
// result on unchecked.
void SnappingTool::insert(const geometry::GeometryPtr &geometry)
{
    if (geometry)
        insertIntoEditableLayer(qobject_cast<MapView *>(view()), geometry, nullptr, m_styleService);
}

void SnappingTool::paint(QPainter &painter)
{
    if (m_snap.isSnapped())
        paintSnapMarker(painter, toDevice(m_snap.snapPoint()));
}

void SnappingTool::deactivate()
{
    m_snap.reset();
    Tool::deactivate();
}

// Claims the left press, although the point is made only on release.
bool PointDrawTool::mousePressEvent(QMouseEvent *event)
{
    return event->button() == Qt::LeftButton;
}

bool PointDrawTool::mouseMoveEvent(QMouseEvent *event)
{
    // Only the marker follows the pointer: nothing is drawn until the click.
    snappedScene(event);
    if (view())
        view()->update();
    return false;
}

bool PointDrawTool::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    // Snaps anew at the release position, so the point lands where the button went up and not
    // where it was pressed.
    insert(std::make_shared<geometry::PointImpl>(sceneSystem(), snappedScene(event)));
    return true;
}

void LineDrawTool::paint(QPainter *painter, MousePressReleaseHandler *handler, const QTransform &sceneToDevice) const
{
    // The line is mapped to device coordinates before drawing, so the scene's scale does not widen
    // the pen or stretch its dashes.
    painter->setPen(QPen(Qt::blue, 1.5, Qt::DashLine));
    painter->drawLine(sceneToDevice.map(handler->line()));
}

geometry::GeometryPtr LineDrawTool::createGeometry(const QLineF &line, Qt::KeyboardModifiers) const
{
    // A click without a drag gives equal ends; null then stands for no line.
    if (line.p1() == line.p2())
        return nullptr;
    return std::make_shared<geometry::LineImpl>(mapCS(), line);
}

NodeDrawTool::NodeDrawTool(Kind kind, ItemView *view, render::StyleService *styleService)
    : SnappingTool(view, styleService), m_kind(kind)
{
}

// Answers null when too few nodes are left after the duplicates are removed: fewer than two for a
// polyline, fewer than three for a polygon.
geometry::GeometryPtr NodeDrawTool::shapeOf(Kind kind, const QPolygonF &nodes, const cs::CoordSystemPtr &system)
{
    QPolygonF points = geometry::removeDuplicates(nodes);
    if (kind == Polyline)
        return points.size() >= 2 ? std::make_shared<geometry::LineStringImpl>(system, points) : nullptr;
    if (points.size() < 3)
        return nullptr;
    // The ring is closed by repeating its first node: A, B, C becomes A, B, C, A. The count is
    // checked before this, since two nodes would otherwise pass as the three points A, B, A.
    points.append(points.constFirst());
    return std::make_shared<geometry::PolygonImpl>(system, points);
}

bool NodeDrawTool::mouseMoveEvent(QMouseEvent *event)
{
    m_clicks.moveTo(snappedScene(event));
    if (view())
        view()->update();
    // The move counts as used only while a shape is being drawn; before the first node it is left
    // to others.
    return !m_clicks.isEmpty();
}

bool NodeDrawTool::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    m_clicks.release(snappedScene(event));
    if (view())
        view()->update();
    return true;
}

// Qt sends press, release, double click, release. The first release has already reached m_clicks
// when this runs, and another follows after finish(), so m_clicks is told of the double click
// before its nodes are cleared.
bool NodeDrawTool::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    m_clicks.doubleClicked();
    finish();
    return true;
}

bool NodeDrawTool::keyPressEvent(QKeyEvent *event)
{
    switch (m_clicks.key(event->key())) {
    case NodeClicks::KeyAnswer::Ignored:
        return false;
    case NodeClicks::KeyAnswer::Changed:
        if (view())
            view()->update();
        return true;
    case NodeClicks::KeyAnswer::Finish:
        finish();
        return true;
    case NodeClicks::KeyAnswer::Cancel:
        cancel();
        return true;
    }
    return false;
}

// The nodes are copied before cancel() clears them. Clearing comes before finished() because that
// may open a message box, and a repaint behind it must not show the old outline.
void NodeDrawTool::finish()
{
    const QPolygonF nodes = m_clicks.nodes();
    cancel();
    finished(nodes);
}

void NodeDrawTool::finished(const QPolygonF &nodes)
{
    insert(shapeOf(m_kind, nodes, sceneSystem()));
}

// The Polyline kind makes paint() show an open line; finished() is overridden, so the kind does
// not lead to a new object.
ShapeGeometryTool::ShapeGeometryTool(ItemView *view, render::StyleService *styleService)
    : NodeDrawTool(Polyline, view, styleService)
{
}

void ShapeGeometryTool::finished(const QPolygonF &nodes)
{
    auto *mapView = qobject_cast<MapView *>(view());
    const auto table = mapView ? editableTableOf(mapView->map()) : nullptr;
    auto *layer = table ? qobject_cast<render::TableLayer *>(mapView->map()->editableLayer()) : nullptr;
    dp::SelectionManager *selection = mapView ? mapView->selectionManager() : nullptr;
    // A missing map view, table, layer or selection manager gives an empty list too, so past the
    // check below table and layer are not null.
    const QList<dp::FeatureId> ids = layer && selection ? selection->selection(table.get()) : QList<dp::FeatureId>();
    if (ids.isEmpty()) {
        messageDlg(WarningMsg(tr("Изменить форму"), tr("Выберите объект изменяемого слоя")), view());
        return;
    }
    const geometry::LineStringImpl drawn(sceneSystem(), nodes);
    const QString attribute = layer->geometryAttributeName();
    QList<dp::FeaturePtr> changed;
    QString refusal;
    const dp::CursorPtr cursor = table->select(dp::QuerySelectById(ids, table->tableSchema().names()));
    while (cursor->moveNext()) {
        const dp::FeaturePtr feature = cursor->item();
        const auto g = feature ? std::dynamic_pointer_cast<geometry::Geometry>(
                                     feature->getAttribute(attribute).value<serialization::SerializablePtr>())
                               : nullptr;
        if (!g)
            continue;
        // The line was drawn in the scene's system, but each feature is reshaped in its own, so it
        // is carried over for each feature separately.
        const QList<QPolygonF> line = nodeParts(drawn, g->coordSystem());
        try {
            // Thrown inside the try so that this reason gets the same wording with the feature's
            // id as a refusal from the reshaping.
            if (line.isEmpty())
                throw std::invalid_argument(tr("линия вне системы координат объекта").toStdString());
            // The new geometry goes into a copy; the feature read from the cursor stays as it was
            // if the reshaping refuses.
            auto copy = std::make_shared<dp::Feature>(*feature);
            copy->setAttribute(attribute,
                               QVariant::fromValue(serialization::SerializablePtr(
                                   GeometryReshape::reshaped(*g, line.constFirst()))),
                               true);
            // Changes are only collected here and written after the loop, so the table is not
            // modified while the cursor reads it.
            changed.append(copy);
        } catch (const std::invalid_argument &reason) {
            // A refused feature does not stop the others. Each refusal replaces the one before,
            // and the last is shown only if no feature could be changed.
            refusal = tr("Объект %1: %2").arg(feature->id().toString(), QString::fromStdString(reason.what()));
        }
    }
    if (changed.isEmpty()) {
        messageDlg(WarningMsg(tr("Изменить форму"), refusal), view());
        return;
    }
    try {
        // One step holds the changes of the whole selection, so they are undone together. It is
        // begun outside the inner try: if beginStep() itself throws, there is no step to end.
        table->beginStep();
        try {
            for (const dp::FeaturePtr &feature : qAsConst(changed))
                table->modifyFeature(feature);
        } catch (...) {
            // The step is closed and then undone as a whole: if the third of three features fails,
            // the first two changes are taken back. The rethrow lets the outer handler show the
            // error.
            table->endStep();
            table->undo();
            throw;
        }
        table->endStep();
    } catch (const std::exception &) {
        messageDlg(initErrorMessageBox(ErrorTracer::traceFatalError()), view());
    }
}

// Drops the nodes but leaves the tool on, ready for the next shape; finish() uses it as well as
// the cancel key.
void NodeDrawTool::cancel()
{
    m_clicks.clearNodes();
    if (view())
        view()->update();
}

void NodeDrawTool::paint(QPainter &painter)
{
    // Comes before the empty check, so the snap marker shows even before the first node.
    SnappingTool::paint(painter);
    if (m_clicks.isEmpty())
        return;
    QPolygonF device;
    for (const QPointF &node : m_clicks.nodes())
        device.append(toDevice(node));
    // The pointer serves as a provisional last node, so the outline includes the side the next
    // click would add.
    device.append(toDevice(m_clicks.cursor()));
    painter.save();
    painter.setPen(QPen(Qt::blue, 1.5, Qt::DashLine));
    // The pointer counts here: one node and the pointer make two points and are drawn as a line,
    // two nodes and the pointer make a filled triangle.
    if (m_kind == Polygon && device.size() > 2) {
        painter.setBrush(QColor(0, 0, 255, 40));
        painter.drawPolygon(device);
    } else {
        painter.drawPolyline(device);
    }
    painter.restore();
}

void NodeDrawTool::deactivate()
{
    m_clicks.reset();
    SnappingTool::deactivate();
}

namespace {

// The point of the segment nearest p.
QPointF nearestOnSegment(const QPointF &p, const QPointF &a, const QPointF &b)
{
    const QPointF d = b - a;
    const double length = QPointF::dotProduct(d, d);
    // t is the place of p's projection along the segment, 0 at a and 1 at b, clamped so that the
    // answer stays between the ends. For a (0,0), b (10,0) and p (13,4), 130 / 100 = 1.3 becomes 1
    // and the answer is b. A segment of no length gives a, without dividing by zero.
    const double t = length > 0 ? std::clamp(QPointF::dotProduct(p - a, d) / length, 0.0, 1.0) : 0.0;
    return a + t * d;
}

} // namespace

// Finds the side of a selected feature nearest to the click and puts a node on it. A left click on
// a map counts as used even when it hits nothing.
bool AddNodeTool::mouseReleaseEvent(QMouseEvent *event)
{
    auto *mapView = qobject_cast<MapView *>(view());
    if (event->button() != Qt::LeftButton || !mapView || !mapView->map())
        return false;
    const auto table = editableTableOf(mapView->map());
    auto *layer = qobject_cast<render::TableLayer *>(mapView->map()->editableLayer());
    dp::SelectionManager *selection = mapView->selectionManager();
    if (!table || !layer || !selection)
        return true;
    const QList<dp::FeatureId> ids = selection->selection(table.get());
    if (ids.isEmpty())
        return true;
    const render::MapViewport &viewport = mapView->mapViewport();
    const QPointF device = event->localPos();
    // Measured in device pixels, so the reach on screen is the same at any zoom; it is never less
    // than 6.
    const double radius = std::max(6, SnapFilter::sensitiveRadius());
    const QString attribute = layer->geometryAttributeName();
    double best = radius;
    dp::FeaturePtr hit;
    QPointF after, before, sceneNode;
    const dp::CursorPtr cursor = table->select(dp::QuerySelectById(ids, table->tableSchema().names()));
    while (cursor->moveNext()) {
        const dp::FeaturePtr feature = cursor->item();
        const auto g = feature ? std::dynamic_pointer_cast<geometry::Geometry>(
                                     feature->getAttribute(attribute).value<serialization::SerializablePtr>())
                               : nullptr;
        if (!g)
            continue;
        // The same nodes are held twice: the scene copy is for measuring against the click, the
        // feature's own coordinates name the side to withNodeInserted().
        const QList<QPolygonF> own = nodeParts(*g, nullptr);
        const QList<QPolygonF> scene = nodeParts(*g, viewport.coordSystem());
        // Both lists are bounded, because the parts and nodes in the scene's system need not match
        // the feature's own in number.
        for (int part = 0; part < own.size() && part < scene.size(); ++part)
            for (int i = 0; i + 1 < own[part].size() && i + 1 < scene[part].size(); ++i) {
                const QPointF a = viewport.mapToDevice(scene[part][i]);
                const QPointF b = viewport.mapToDevice(scene[part][i + 1]);
                const QPointF nearest = nearestOnSegment(device, a, b);
                const double distance = QLineF(nearest, device).length();
                // best starts at the radius and shrinks with each hit. The strict comparison
                // leaves out a side exactly at the radius and lets the first of two equally near
                // sides win.
                if (distance < best) {
                    best = distance;
                    hit = feature;
                    after = own[part][i];
                    before = own[part][i + 1];
                    sceneNode = viewport.mapToScene(nearest);
                }
            }
    }
    if (!hit)
        return true;
    try {
        const auto g = std::dynamic_pointer_cast<geometry::Geometry>(
            hit->getAttribute(attribute).value<serialization::SerializablePtr>());
        // The node goes to the nearest point of the side, not to the click itself: from device to
        // scene coordinates, then into the geometry's system. If it cannot be carried there,
        // nothing is changed.
        const QList<QPolygonF> carried = nodeParts(geometry::PointImpl(viewport.coordSystem(), sceneNode), g->coordSystem());
        if (carried.isEmpty() || carried.first().isEmpty())
            return true;
        // A copy is changed, so the feature that was read keeps its old geometry if the insertion
        // or the table throws.
        auto changed = std::make_shared<dp::Feature>(*hit);
        changed->setAttribute(attribute,
                              QVariant::fromValue(serialization::SerializablePtr(
                                  withNodeInserted(*g, after, before, carried.first().first()))),
                              true);
        table->modifyFeature(changed);
    } catch (const std::exception &) {
        messageDlg(initErrorMessageBox(ErrorTracer::traceFatalError()), view());
    }
    return true;
}

namespace {

class DigitizeToolController : public DrawingToolController
{
public:
    // The order must match Entries in registerDigitizeTools(), which casts the row's index to
    // Kind.
    enum Kind { Point, Line, Polyline, Polygon, Node, Shape };
    explicit DigitizeToolController(Kind kind) : m_kind(kind) {}

protected:
    Tool *createTool(ItemView *view) override
    {
        switch (m_kind) {
        case Point:
            return new PointDrawTool(view, styleService());
        case Line:
            return new LineDrawTool(view, styleService());
        case Polyline:
            return new NodeDrawTool(NodeDrawTool::Polyline, view, styleService());
        case Node:
            return new AddNodeTool(view);
        case Shape:
            return new ShapeGeometryTool(view, styleService());
        // Polygon leaves the switch for the return below, so the function ends in a return for any
        // value of the kind.
        case Polygon:
            break;
        }
        return new NodeDrawTool(NodeDrawTool::Polygon, view, styleService());
    }

private:
    Kind m_kind;
};

} // namespace

void registerDigitizeTools(ActionManager &actions, ToolControllerManager &tools, WidgetManagerService &widgets)
{
    // QT_TRANSLATE_NOOP only marks the texts for translation; they are translated below when the
    // actions are made, so the context there must be the same as here.
    static const struct
    {
        const char *id;
        const char *icon;
        const char *text;
        const char *toolTip;
    } Entries[] = {
        {"PointDraw", "draw_point", QT_TRANSLATE_NOOP("norvia::gui::DigitizeTools", "Точка"),
         QT_TRANSLATE_NOOP("norvia::gui::DigitizeTools", "Добавление точечных объектов щелчком")},
        {"LineDraw", "draw_line", QT_TRANSLATE_NOOP("norvia::gui::DigitizeTools", "Линия"),
         QT_TRANSLATE_NOOP("norvia::gui::DigitizeTools", "Рисование отрезков: протяните от начала к концу")},
        {"PolylineDraw", "draw_polyline", QT_TRANSLATE_NOOP("norvia::gui::DigitizeTools", "Полилиния"),
         QT_TRANSLATE_NOOP("norvia::gui::DigitizeTools",
                           "Рисование полилиний: щелчками задайте узлы, двойным щелчком или Enter закончите.\n"
                           "BACKSPACE - удалить последний узел, ESCAPE - отменить.")},
        {"PolygonDraw", "draw_polygon", QT_TRANSLATE_NOOP("norvia::gui::DigitizeTools", "Полигон"),
         QT_TRANSLATE_NOOP("norvia::gui::DigitizeTools",
                           "Рисование полигонов: щелчками задайте узлы, двойным щелчком или Enter закончите.\n"
                           "BACKSPACE - удалить последний узел, ESCAPE - отменить.")},
        {"AddNode", "add_node", QT_TRANSLATE_NOOP("norvia::gui::DigitizeTools", "Добавить узел"),
         QT_TRANSLATE_NOOP("norvia::gui::DigitizeTools",
                           "Добавление узла щелчком по стороне выбранного объекта изменяемого слоя")},
        {"ShapeGeometry", "shape_geometry", QT_TRANSLATE_NOOP("norvia::gui::DigitizeTools", "Изменить форму"),
         QT_TRANSLATE_NOOP("norvia::gui::DigitizeTools",
                           "Изменение формы выбранного объекта: нарисуйте линию, дважды пересекающую его границу;\n"
                           "граница между пересечениями заменяется линией (у линейного объекта - часть между "
                           "ближайшими узлами)")},
    };
    for (int i = 0; i < int(std::size(Entries)); ++i) {
        const auto &entry = Entries[i];
        const QString id = QString::fromLatin1(entry.id);
        // An id already registered is skipped, so a repeated call adds no second action. The index
        // still advances, which keeps the later rows on their kinds.
        if (actions.actionByName(id))
            continue;
        // Made without a parent: addController() below takes it over. The action belongs to the
        // action manager's parent object instead.
        auto *controller = new DigitizeToolController(DigitizeToolController::Kind(i));
        controller->setObjectName(id);
        controller->setWidgetManagerService(&widgets);
        auto *action = new QAction(QIcon::fromTheme(QString::fromLatin1(entry.icon)),
                                   QCoreApplication::translate("norvia::gui::DigitizeTools", entry.text),
                                   actions.actionParent());
        action->setObjectName(id);
        action->setToolTip(QCoreApplication::translate("norvia::gui::DigitizeTools", entry.toolTip));
        controller->connectAction(action);
        tools.addController(controller);
        // The reshaping action works on an existing object and goes to the Element category; the
        // others, AddNode among them, go to Drawing.
        actions.addAction(action, nullptr,
                          RibbonActionInfo{{}, {}, i == DigitizeToolController::Shape ? RibbonId::Category::Element
                                                                                    : RibbonId::Category::Drawing});
    }
}

} // namespace norvia::gui
