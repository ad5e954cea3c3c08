/*
 * Turns a left-button drag on a view into a geometry. Mouse points are converted to scene
 * coordinates, snapped and kept in m_handler; the release then builds the geometry, brings it into
 * the editable layer's coordinate system and inserts it there. The handler's active flag ties the
 * events together, so moves, painting and Escape have no effect without a press before them. Free
 * functions next to the tool insert a finished geometry with error reporting, draw the snap marker
 * and format a rectangle's size.
 */
#include <norvia/gui/DrawingTools.h>

#include <norvia/gui/EditableLayer.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/utils/ErrorTracer.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/render/Layer.h>
#include <norvia/render/Map.h>
#include <norvia/render/Viewport.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

namespace norvia::gui {

QPointF MousePressReleaseHandler::toScene(const ItemView *view, const QPointF &widgetPoint)
{
    // Without a viewport the widget point itself serves as the scene point, which matches the
    // identity transform paintEvent() uses in that case.
    const render::Viewport *viewport = view ? view->viewport() : nullptr;
    return viewport ? viewport->mapToScene(widgetPoint) : widgetPoint;
}

void MousePressReleaseHandler::press(const QPointF &scene, Qt::KeyboardModifiers modifiers)
{
    // Both ends start at the same point, so the drag has zero length until the first move.
    m_press = m_current = scene;
    m_modifiers = modifiers;
    m_active = true;
}

void MousePressReleaseHandler::move(const QPointF &scene, Qt::KeyboardModifiers modifiers)
{
    if (!m_active)
        return;
    m_current = scene;
    m_modifiers = modifiers;
}

bool MousePressReleaseHandler::release(const QPointF &scene, Qt::KeyboardModifiers modifiers)
{
    if (!m_active)
        return false;
    // Must run before m_active is cleared, because move() ignores calls on an inactive handler and
    // the final point would be lost.
    move(scene, modifiers);
    m_active = false;
    return true;
}

PressReleaseDrawingTool::PressReleaseDrawingTool(ItemView *view, render::StyleService *styleService)
    : Tool(view)
    , m_styleService(styleService)
{
    // Spied and queued connections need the type under the signal's spelling.
    qRegisterMetaType<geometry::GeometryPtr>("norvia::geometry::GeometryPtr");
}

PressReleaseDrawingTool::~PressReleaseDrawingTool() = default;

cs::CoordSystemPtr PressReleaseDrawingTool::mapCS() const
{
    const render::Viewport *viewport = view() ? view()->viewport() : nullptr;
    return viewport ? viewport->coordSystem() : nullptr;
}

cs::CoordSystemPtr PressReleaseDrawingTool::layerCS() const
{
    // A view that is not a MapView, or a map without an editable layer, falls back to the map's
    // own system.
    if (auto *map = qobject_cast<MapView *>(view()); map && map->map() && map->map()->editableLayer())
        return map->map()->editableLayer()->coordSystem();
    return mapCS();
}

bool PressReleaseDrawingTool::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    m_handler.press(snappedScene(event), event->modifiers());
    return true;
}

bool PressReleaseDrawingTool::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_handler.isActive())
        return false;
    m_handler.move(snappedScene(event), event->modifiers());
    showToolTip(event);
    if (view())
        view()->update();
    return true;
}

bool PressReleaseDrawingTool::mouseReleaseEvent(QMouseEvent *event)
{
    // The button test comes first, so letting go of another button does not end a left-button
    // drag.
    if (event->button() != Qt::LeftButton
        || !m_handler.release(snappedScene(event), event->modifiers()))
        return false;
    QToolTip::hideText();
    if (view())
        view()->update();
    // release() clears just the active flag, so the end points and modifiers can still be read
    // here.
    if (geometry::GeometryPtr created = createLayerGeometry(m_handler.line(), m_handler.modifiers()))
        insertGeometry(created);
    return true;
}

bool PressReleaseDrawingTool::keyPressEvent(QKeyEvent *event)
{
    // Escape is consumed during a drag; otherwise it is left for other handlers.
    if (event->key() != Qt::Key_Escape || !m_handler.isActive())
        return false;
    m_handler.cancel();
    QToolTip::hideText();
    if (view())
        view()->update();
    return true;
}

QPointF PressReleaseDrawingTool::snappedScene(const QMouseEvent *event)
{
    // Snapping also updates m_snap, which paintEvent() reads later to decide whether to draw the
    // marker.
    return m_snap.snap(view(), MousePressReleaseHandler::toScene(view(), event->localPos()));
}

void PressReleaseDrawingTool::paintEvent(QPaintEvent *, QPainter *painter)
{
    if (!painter || !m_handler.isActive())
        return;
    const render::Viewport *viewport = view() ? view()->viewport() : nullptr;
    const QTransform sceneToDevice = viewport ? viewport->sceneToDevice() : QTransform();
    paint(painter, &m_handler, sceneToDevice);
    if (m_snap.isSnapped())
        paintSnapMarker(*painter, sceneToDevice.map(m_snap.snapPoint()));
}

void paintSnapMarker(QPainter &painter, const QPointF &device)
{
    painter.save();
    painter.setPen(QPen(Qt::magenta, 2));
    painter.setBrush(Qt::NoBrush);
    // The size is in device pixels and so does not depend on the map scale: for a snap at (100,
    // 50) the square runs from (95, 45) to (105, 55).
    painter.drawRect(QRectF(device - QPointF(5, 5), QSizeF(10, 10)));
    painter.restore();
}

void PressReleaseDrawingTool::deactivate()
{
    m_handler.cancel();
    m_snap.reset();
    QToolTip::hideText();
    Tool::deactivate();
}

QString PressReleaseDrawingTool::toolTipText(MapView *, MousePressReleaseHandler *) const
{
    // Empty text makes showToolTip() hide the tip, so a tool without its own text shows none.
    return QString();
}

geometry::GeometryPtr PressReleaseDrawingTool::createLayerGeometry(const QLineF &line,
                                                                   Qt::KeyboardModifiers modifiers) const
{
    geometry::GeometryPtr inMap = createGeometry(line, modifiers);
    const cs::CoordSystemPtr layer = layerCS();
    // A null geometry, an unknown layer system or equal systems need no conversion, and the
    // geometry is passed on as it was built.
    if (!inMap || !layer || geometry::Geometry::orvexEqual(inMap->coordSystem(), layer))
        return inMap;
    return geometry::GeometryPtr(inMap->transformed(layer));
}

void PressReleaseDrawingTool::insertGeometry(const geometry::GeometryPtr &geometry)
{
    // The signal goes out before the insertion and does not depend on its result; for a view that
    // is not a MapView it is the sole outcome.
    emit geometryCreated(geometry);
    if (auto *mapView = qobject_cast<MapView *>(view()))
        insertIntoEditableLayer(mapView, geometry, nullptr, m_styleService);
}

bool insertIntoEditableLayer(MapView *view, const geometry::GeometryPtr &geometry, const render::StylePtr &style,
                             const render::StyleService *styles)
{
    if (!view || !view->map())
        return false;
    try {
        // A map without an editable table yields an invalid id and a quiet false, while a failure
        // during insertion arrives as an exception and is shown to the user.
        return EditableLayerInsert::insertSafely(view->map(), geometry, style, styles).isValid();
    } catch (const std::exception &) {
        messageDlg(initErrorMessageBox(ErrorTracer::traceFatalError()), view);
        return false;
    }
}

void PressReleaseDrawingTool::showToolTip(QMouseEvent *event)
{
    const QString text = toolTipText(qobject_cast<MapView *>(view()), &m_handler);
    if (text.isEmpty() || !view()) {
        QToolTip::hideText();
        return;
    }
    QToolTip::showText(view()->mapToGlobal(event->pos()) + QPoint(16, 16), text, view());
}

QString widthHeightToolTipRound(const QRectF &rect, const cs::CoordSystemPtr &coordSystem, const cs::LinearUnit &unit,
                                int precision)
{
    double width = std::fabs(rect.width());
    double height = std::fabs(rect.height());
    double metresPerUnit = 1.0; // of the rectangle's coordinates
    if (coordSystem) {
        const cs::LinearUnit own = coordSystem->unit();
        if (own.isDegree()) {
            // A degree of longitude shrinks with the cosine of the latitude, taken here at the
            // rectangle's centre: at 60 degrees a width of 2 counts as 1. The height needs no such
            // correction.
            const double latitude = rect.center().y() * cs::CoordSystem::DEGREES_TO_RADIANS;
            width *= std::cos(latitude);
            metresPerUnit = cs::CoordSystem::DEGREES_TO_METERS;
        } else if (own.isValid() && own.conversion() > 0) {
            metresPerUnit = own.conversion();
        }
    }
    const double toUnit = unit.isValid() && unit.conversion() > 0 ? metresPerUnit / unit.conversion() : 1.0;
    const QString name = unit.isValid() ? unit.localizedName() : QString();
    // Uses the locale's decimal sign but drops its digit grouping, so 1234.5 with precision 1 has
    // no separator after the 1. A negative precision is raised to 0.
    auto number = [precision](double v) {
        QString text = QLocale().toString(v, 'f', std::max(0, precision));
        text.remove(QLocale().groupSeparator());
        return text;
    };
    // All four strings go into one arg() call, so a percent sign in a unit name is not taken for a
    // placeholder.
    return QCoreApplication::translate("norvia::gui::DrawingTools", "Ширина: %1%2\r\nВысота: %3%4")
        .arg(number(width * toUnit), name, number(height * toUnit), name);
}

} // namespace norvia::gui
