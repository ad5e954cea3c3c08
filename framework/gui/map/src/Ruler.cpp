/*
 * Measures distances on a map view along a polyline clicked node by node. Mouse events turn widget
 * positions into scene points, show the lengths in a tooltip and request a repaint that draws the
 * same points. m_points holds the fixed nodes, m_cursor the moving end, and m_finished tells
 * whether that end still counts. registerRuler() offers the tool through an action and a
 * controller that creates it for map views.
 */
#include <norvia/gui/Ruler.h>

#include <norvia/DefaultSettingsList.h>
#include <norvia/geometry/GeoMeasures.h>
#include <norvia/geometry/LineString.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/SnapFilter.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace norvia::gui {

// Tries the asked mode first; if that throws a std::exception, measures again with no mode given,
// and if that throws too returns 0. So 0 can mean fewer than two points or a failed measure.
double rulerLength(const MapView &view, const QPolygonF &scene, bool spherical)
{
    if (scene.size() < 2)
        return 0;
    const cs::LinearUnit unit = view.distanceUnit();
    const geometry::LineStringImpl line(view.mapViewport().coordSystem(), scene);
    const QString name = unit.isValid() ? unit.name() : QString();
    try {
        return geometry::length(line, name, spherical ? core::SphericalMode : core::CartesianMode);
    } catch (const std::exception &) {
        // The plane of a system in degrees measures nothing: the system's own method does.
    }
    try {
        return geometry::length(line, name);
    } catch (const std::exception &) {
        return 0;
    }
}

QString rulerText(const MapView &view, const QPolygonF &scene)
{
    const bool spherical = typedSetting(DefaultSettingsList::RulerModeSpherical, true).toBool();
    const int precision = std::max(0, typedSetting(DefaultSettingsList::DistancePrecision, 2).toInt());
    const auto number = [precision](double value) {
        QString text = QLocale().toString(value, 'f', precision);
        text.remove(QLocale().groupSeparator());
        return text;
    };
    const cs::LinearUnit unit = view.distanceUnit();
    const QString name = unit.isValid() ? unit.localizedName() : QString();
    // The last two points make the current segment: with nodes A, B and the cursor at C, the
    // segment is B-C and the total A-B-C.
    const double segment = scene.size() >= 2 ? rulerLength(view, scene.mid(scene.size() - 2), spherical) : 0;
    // Without a valid unit the name is empty, and trimmed() drops the blank it leaves at the end.
    return QCoreApplication::translate("norvia::gui::Ruler", "Отрезок: %1 %3\nВсего: %2 %3")
        .arg(number(segment), number(rulerLength(view, scene, spherical)), name)
        .trimmed();
}

bool RulerTool::mouseMoveEvent(QMouseEvent *event)
{
    if (m_points.isEmpty() || m_finished)
        return false;
    m_cursor = mapView()->mapToScene(event->localPos());
    showLengths(event->pos());
    mapView()->update();
    return true;
}

bool RulerTool::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    // Qt sends a double click as press, release, double click, release. The first release has
    // already added the last node; the second is swallowed here, or it would start a new measure.
    if (m_afterDoubleClick) {
        m_afterDoubleClick = false;
        return true;
    }
    // A click after a finished measure starts a new one.
    if (m_finished)
        clear();
    m_cursor = mapView()->mapToScene(event->localPos());
    m_points.append(m_cursor);
    showLengths(event->pos());
    mapView()->update();
    return true;
}

bool RulerTool::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_points.isEmpty())
        return false;
    m_afterDoubleClick = true;
    m_finished = true;
    m_cursor = m_points.constLast();
    showLengths(event->pos());
    mapView()->update();
    return true;
}

bool RulerTool::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Escape || m_points.isEmpty())
        return false;
    clear();
    return true;
}

// While the measure is open the cursor counts as its last point; once finished, only the fixed
// nodes do.
void RulerTool::showLengths(const QPoint &at)
{
    QPolygonF measured = m_points;
    if (!m_finished)
        measured.append(m_cursor);
    QToolTip::showText(mapView()->mapToGlobal(at) + QPoint(16, 16), rulerText(*mapView(), measured), mapView());
}

// Leaves m_afterDoubleClick alone: if Escape comes between a double click and its release, that
// release is still swallowed.
void RulerTool::clear()
{
    m_points.clear();
    m_finished = false;
    QToolTip::hideText();
    mapView()->update();
}

void RulerTool::paint(QPainter &painter)
{
    if (m_points.isEmpty())
        return;
    // Nodes are kept in scene coordinates and mapped at each paint, so the line follows the map
    // when it is moved or zoomed.
    QPolygonF device;
    for (const QPointF &point : qAsConst(m_points))
        device.append(mapView()->mapViewport().mapToDevice(point));
    if (!m_finished)
        device.append(mapView()->mapViewport().mapToDevice(m_cursor));
    const QColor colour = typedSetting(DefaultSettingsList::RulerColorLine, QColor(Qt::red)).value<QColor>();
    painter.save();
    painter.setPen(QPen(colour, 2));
    painter.drawPolyline(device);
    painter.setBrush(colour);
    for (const QPointF &node : qAsConst(device))
        painter.drawEllipse(node, 2.5, 2.5);
    painter.restore();
}

// Unlike clear(), also drops m_afterDoubleClick, so that a release that never arrived does not eat
// the first click of the next use.
void RulerTool::deactivate()
{
    m_points.clear();
    m_finished = false;
    m_afterDoubleClick = false;
    QToolTip::hideText();
    MapTool::deactivate();
}

namespace {

class RulerController : public ToolController
{
public:
    using ToolController::ToolController;
    bool accepts(ItemView *view) const override { return qobject_cast<MapView *>(view) != nullptr; }

protected:
    Tool *createTool(ItemView *view) override { return new RulerTool(static_cast<MapView *>(view)); }
};

} // namespace

void registerRuler(ActionManager &actions, ToolControllerManager &tools, WidgetManagerService &widgets)
{
    const QString id = QStringLiteral("Ruler");
    // A repeated call finds the action under its name and adds nothing.
    if (actions.actionByName(id))
        return;
    auto *controller = new RulerController(&widgets);
    controller->setObjectName(id);
    auto *action = new QAction(QIcon::fromTheme(QStringLiteral("ruler")),
                               QCoreApplication::translate("norvia::gui::Ruler", "Линейка"), actions.actionParent());
    action->setObjectName(id);
    action->setToolTip(QCoreApplication::translate(
        "norvia::gui::Ruler", "Измерение расстояний: щелчками задайте точки, двойным щелчком закончите; ESCAPE - "
                              "очистить"));
    controller->connectAction(action);
    tools.addController(controller);
    actions.addAction(action, nullptr, RibbonActionInfo{{}, {}, RibbonId::Category::Maptool});
}

} // namespace norvia::gui
