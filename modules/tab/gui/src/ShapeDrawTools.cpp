/*
 * Turns a press-and-drag into a rectangle, ellipse, rounded rectangle or quarter-ellipse arc, with
 * a rubber band and a tool tip on the way. The first three shapes send the drag through makeRect
 * for the preview and the geometry alike, so both follow the same Shift and Ctrl rules; the arc
 * ignores these keys and goes by the drag's direction. For a layer, the drag's ends are first
 * carried into the layer's system and then given to createCSGeometry, which each tool defines for
 * its own shape.
 */
#include <norvia/tabgui/ShapeDrawTools.h>

#include "MapLengths.h"

#include <norvia/tab/geometry/ArcImpl.h>
#include <norvia/tab/geometry/EllipseImpl.h>
#include <norvia/tab/geometry/RectangleImpl.h>

#include <norvia/DefaultSettingsList.h>
#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/CoordTransform.h>
#include <norvia/gui/MapView.h>
#include <norvia/render/InverseColorPainterModifier.h>
#include <norvia/utils/Numbers.h>
#include <norvia/utils/ToString.h>

#include <QPainter>

#include <cmath>

namespace norvia::gui {

namespace {

const QString lineBreak = QStringLiteral("\r\n");

// The tool tips follow the setting; one that cannot be read as a boolean hides them.
bool toolTipsShown()
{
    TypedSettings *settings = nullptr;
    {
        QReadLocker lock(&serviceLocator.lock());
        settings = serviceLocator.get<TypedSettings>();
    }
    if (!settings)
        return false;
    const QString key = settings->list().name(DefaultSettingsList::ShowDrawingToolTip);
    // Calls the QSettings version by name to get the raw stored value; a missing key comes back
    // invalid, and the default is taken instead.
    const QVariant stored = settings->QSettings::value(key);
    if (!stored.isValid())
        return settings->defaultValue(DefaultSettingsList::ShowDrawingToolTip).toBool();
    if (stored.type() == QVariant::Bool)
        return stored.toBool();
    // A stored text or number is read as a flag only when it spells one.
    const QString text = stored.toString().trimmed().toLower();
    // So "true", " TRUE ", "1" and "2.5" show the tips, while "false", "0" and "yes" hide them.
    if (text == QLatin1String("true"))
        return true;
    bool isNumber = false;
    const double number = text.toDouble(&isNumber);
    return isNumber && number != 0;
}

// The drag's two ends carried from the map's system into the layer's.
bool toLayer(const cs::CoordSystemPtr &map, const cs::CoordSystemPtr &layer, QLineF &line)
{
    // With a system missing or both equal there is nothing to convert: the line stays as it is and
    // the call counts as a success.
    if (!map || !layer || cs::CoordSystem::testEqual(map, layer))
        return true;
    const QVector<QPointF> ends{line.p1(), line.p2()};
    QVector<QPointF> carried;
    // The result goes into a separate vector, so on failure the caller's line is unchanged.
    if (!cs::CoordTransform(map, layer).forward(ends, carried) || carried.size() != 2)
        return false;
    line = QLineF(carried[0], carried[1]);
    return true;
}

// The inverse-colour dashed pen of the rubber bands; the painter is restored when it goes.
class RubberBand
{
public:
    RubberBand(QPainter *painter, bool hollow) : m_painter(painter), m_modifier(painter)
    {
        m_modifier.setPen(0, Qt::DashLine);
        if (hollow)
            m_modifier.setBrush(Qt::NoBrush);
    }
    ~RubberBand() { m_painter->restore(); }
    RubberBand(const RubberBand &) = delete;
    RubberBand &operator=(const RubberBand &) = delete;

private:
    QPainter *m_painter;
    render::InverseColorPainterModifier m_modifier;
};

} // namespace

RectangleDrawTool::RectangleDrawTool(ItemView *view, render::StyleService *styleService)
    : PressReleaseDrawingTool(view, styleService)
{
    if (view)
        view->setCursor(Qt::CrossCursor);
}

// Shift makes a square from the longer side and Ctrl makes the press point the centre. A drag from
// (0, 0) to (10, 4) gives 10 x 4; with Shift the end becomes (10, 10); with Ctrl as well, the
// start becomes (-10, -10) and the square 20 x 20.
QRectF RectangleDrawTool::makeRect(QLineF line, Qt::KeyboardModifiers modifiers)
{
    double x1 = line.x1(), y1 = line.y1(), x2 = line.x2(), y2 = line.y2();
    if (modifiers & Qt::ShiftModifier) {
        const double dx = std::fabs(x2 - x1);
        const double dy = std::fabs(y2 - y1);
        // copysign keeps the drag's direction on the side that is stretched. On an exactly
        // vertical or horizontal drag the difference is +0, so that side grows towards smaller
        // coordinates: (0, 0) to (0, 5) ends at (-5, 5).
        if (dy > dx)
            x2 = x1 - std::copysign(dy, x1 - x2);
        else
            y2 = y1 - std::copysign(dx, y1 - y2);
    }
    // Must follow the Shift step, so that the mirrored start is taken from the squared end.
    if (modifiers & Qt::ControlModifier) {
        x1 = 2 * x1 - x2;
        y1 = 2 * y1 - y2;
    }
    // Drags to the left or towards smaller y give negative sizes; normalized() makes them
    // positive.
    return QRectF(x1, y1, x2 - x1, y2 - y1).normalized();
}

// Expects points already in the layer's system and uses just the first and the last; a single
// point gives a rectangle of size zero.
geometry::GeometryPtr RectangleDrawTool::createLayerGeometry(const QPolygonF &points,
                                                             Qt::KeyboardModifiers modifiers) const
{
    if (points.isEmpty())
        return nullptr;
    return createCSGeometry(QLineF(points.first(), points.last()), layerCS(), modifiers);
}

geometry::GeometryPtr RectangleDrawTool::createLayerGeometry(const QLineF &line, Qt::KeyboardModifiers modifiers) const
{
    QLineF inLayer = line;
    // The ends are converted before Shift and Ctrl are applied, so a square is square in the
    // layer's coordinates. A failed conversion yields no geometry.
    if (!toLayer(mapCS(), layerCS(), inLayer))
        return nullptr;
    return createLayerGeometry(QPolygonF(QVector<QPointF>{inLayer.p1(), inLayer.p2()}), modifiers);
}

geometry::GeometryPtr RectangleDrawTool::createGeometry(const QLineF &line, Qt::KeyboardModifiers modifiers) const
{
    return createCSGeometry(line, mapCS(), modifiers);
}

geometry::GeometryPtr RectangleDrawTool::createCSGeometry(const QLineF &line, cs::CoordSystemPtr system,
                                                          Qt::KeyboardModifiers modifiers) const
{
    return std::make_shared<geometry::RectangleImpl>(std::move(system), makeRect(line, modifiers));
}

void RectangleDrawTool::paint(QPainter *painter, MousePressReleaseHandler *handler,
                              const QTransform &sceneToDevice) const
{
    // Must be a named local: its destructor restores the painter, so a temporary would drop the
    // pen before the shape is drawn.
    const RubberBand band(painter, true);
    // The modifiers apply in scene coordinates, before the mapping to the device, as they do in
    // createGeometry.
    const QRectF r = sceneToDevice.mapRect(makeRect(handler->line(), handler->modifiers()));
    painter->drawRects(&r, 1);
}

// An empty result means no tip at all, and the toolTipText methods return it at once. This check
// also covers a null view, which they use without testing it again.
QString RectangleDrawTool::coordinateToolTip(MapView *view, MousePressReleaseHandler *handler) const
{
    if (!view || !toolTipsShown())
        return QString();
    return view->getSceneCoordString(handler->currentPoint());
}

QString RectangleDrawTool::toolTipText(MapView *view, MousePressReleaseHandler *handler) const
{
    QString text = coordinateToolTip(view, handler);
    // Before the drag starts, the tip holds the coordinates alone.
    if (text.isEmpty() || !handler->isActive())
        return text;
    return text + lineBreak
           + widthHeightToolTipRound(makeRect(handler->line(), handler->modifiers()),
                                     view->viewport()->coordSystem(), view->distanceUnit(), view->displayPrecision());
}

void EllipseDrawTool::paint(QPainter *painter, MousePressReleaseHandler *handler, const QTransform &sceneToDevice) const
{
    const RubberBand band(painter, true);
    painter->drawEllipse(sceneToDevice.mapRect(makeRect(handler->line(), handler->modifiers())));
}

geometry::GeometryPtr EllipseDrawTool::createCSGeometry(const QLineF &line, cs::CoordSystemPtr system,
                                                        Qt::KeyboardModifiers modifiers) const
{
    return std::make_shared<geometry::EllipseImpl>(std::move(system), makeRect(line, modifiers));
}

QString EllipseDrawTool::toolTipText(MapView *view, MousePressReleaseHandler *handler) const
{
    QString text = coordinateToolTip(view, handler);
    if (text.isEmpty() || !handler->isActive())
        return text;
    const QRectF r = makeRect(handler->line(), handler->modifiers());
    const cs::CoordSystemPtr system = view->viewport()->coordSystem();
    const cs::LinearUnit unit = view->distanceUnit();
    const int precision = view->displayPrecision();
    // Measures a whole side of the bounding rectangle from its top-left corner and halves it: a
    // side of 10 gives a semi-axis of 5. Halving comes before rounding, so the shown digits are
    // those of the semi-axis.
    auto semiAxis = [&](const QPointF &to) {
        const double length = curveLength(QPolygonF(QVector<QPointF>{r.topLeft(), to}), system, unit);
        return utils::toString(utils::getRound(0.5 * length, precision)) + unit.localizedName();
    };
    return text + lineBreak + tr("Полуось X:") + lineBreak + semiAxis(QPointF(r.right(), r.top())) + lineBreak
           + tr("Полуось Y:") + lineBreak + semiAxis(QPointF(r.left(), r.bottom()));
}

void RoundRectangleDrawTool::paint(QPainter *painter, MousePressReleaseHandler *handler,
                                   const QTransform &sceneToDevice) const
{
    const RubberBand band(painter, true);
    const QRectF r = sceneToDevice.mapRect(makeRect(handler->line(), handler->modifiers()));
    // The radii are a quarter of each side, the same as in createCSGeometry: 80 x 40 gives 20 and
    // 10. AbsoluteSize is needed because Qt would otherwise read them as percentages.
    painter->drawRoundedRect(r, 0.25 * r.width(), 0.25 * r.height(), Qt::AbsoluteSize);
}

geometry::GeometryPtr RoundRectangleDrawTool::createCSGeometry(const QLineF &line, cs::CoordSystemPtr system,
                                                               Qt::KeyboardModifiers modifiers) const
{
    const QRectF r = makeRect(line, modifiers);
    return std::make_shared<geometry::RoundRectangleImpl>(std::move(system), r, 0.25 * r.width(), 0.25 * r.height());
}

// Makes the quarter ellipse that joins the drag's ends. The rectangle is that of the full ellipse,
// twice the drag's extent each way, so that one end falls on its horizontal axis and the other on
// its vertical one. Taking 0 degrees at larger x and 90 at larger y, the arc starts at the first
// end if yUp, and at the second if not, which keeps the bulge on the same side on screen.
geometry::GeometryPtr ArcDrawTool::makeArc(const QLineF &line, const cs::CoordSystemPtr &system, bool yUp)
{
    const double x1 = line.x1(), y1 = line.y1(), x2 = line.x2(), y2 = line.y2();
    const double w = 2 * std::fabs(x2 - x1);
    const double h = 2 * std::fabs(y2 - y1);
    QRectF rect;
    double start = 0;
    if (x1 > x2 && y1 <= y2) {
        rect = yUp ? QRectF(x1 - w, y2 - h, w, h) : QRectF(x2, y1, w, h);
        start = yUp ? 0 : 180;
    } else if (x1 > x2) {
        rect = yUp ? QRectF(x2, y1 - h, w, h) : QRectF(x1 - w, y2, w, h);
        start = yUp ? 90 : 270;
    } else if (y1 > y2) {
        rect = yUp ? QRectF(x1, y2, w, h) : QRectF(x2 - w, y1 - h, w, h);
        start = yUp ? 180 : 0;
    } else {
        // For (0, 0) to (10, 5) with yUp, w = 20 and h = 10 give the rectangle (-10, 0, 20, 10)
        // with centre (0, 5). 270 degrees is then (0, 0) and 360 is (10, 5).
        rect = yUp ? QRectF(x2 - w, y1, w, h) : QRectF(x1, y2 - h, w, h);
        start = yUp ? 270 : 90;
    }
    return std::make_shared<geometry::ArcImpl>(system, rect, start, start + 90);
}

geometry::GeometryPtr ArcDrawTool::createGeometry(const QLineF &line, Qt::KeyboardModifiers) const
{
    // A map view has y growing upwards; in any other view y is taken to grow downwards, which
    // picks the second rectangle and angle in makeArc.
    return makeArc(line, mapCS(), qobject_cast<MapView *>(view()) != nullptr);
}

geometry::GeometryPtr ArcDrawTool::createCSGeometry(const QLineF &line, cs::CoordSystemPtr system,
                                                    Qt::KeyboardModifiers) const
{
    // Layer coordinates are taken with y upwards, whatever the view.
    return makeArc(line, system, true);
}

void ArcDrawTool::paint(QPainter *painter, MousePressReleaseHandler *handler, const QTransform &sceneToDevice) const
{
    const RubberBand band(painter, false);
    // The line is mapped first and the quarter chosen from the device ends, where y grows
    // downwards. The rectangles therefore match those of makeArc without yUp, but the angles are
    // Qt's, counter-clockwise on screen.
    const QLineF d = sceneToDevice.map(handler->line());
    const double x1 = d.x1(), y1 = d.y1(), x2 = d.x2(), y2 = d.y2();
    const double w = 2 * std::fabs(x2 - x1);
    const double h = 2 * std::fabs(y2 - y1);
    QRectF rect;
    int start = 0;
    if (x1 > x2 && y1 <= y2) {
        rect = QRectF(x2, y1, w, h);
        start = 90;
    } else if (x1 > x2) {
        rect = QRectF(x1 - w, y2, w, h);
        start = 0;
    } else if (y1 > y2) {
        rect = QRectF(x2 - w, y1 - h, w, h);
        start = 270;
    } else {
        // For device points (0, 0) to (10, 5) the rectangle is (0, -5, 20, 10) with centre (10,
        // 0): 180 degrees is the press point, and the quarter turn ends at (10, 5).
        rect = QRectF(x1, y2 - h, w, h);
        start = 180;
    }
    // Qt counts arc angles in sixteenths of a degree, so 1440 is 90 degrees.
    painter->drawArc(rect, start * 16, 1440);
}

QString ArcDrawTool::toolTipText(MapView *view, MousePressReleaseHandler *handler) const
{
    QString text = coordinateToolTip(view, handler);
    if (text.isEmpty() || !handler->isActive())
        return text;
    QLineF line = handler->line();
    // Ends the line at the point under the cursor, the same one whose coordinates the tip shows.
    line.setP2(handler->currentPoint());
    const auto arc = std::dynamic_pointer_cast<geometry::ArcImpl>(createGeometry(line, Qt::NoModifier));
    if (!arc)
        return text;
    const cs::CoordSystemPtr system = view->viewport()->coordSystem();
    arc->setCoordSystem(system);
    const cs::LinearUnit unit = view->distanceUnit();
    // The arc is measured as a polyline, so the length is the sum of its chords.
    const double length = curveLength(QPolygonF(arc->toVector()), system, unit);
    return text + lineBreak + tr("Начальный угол:") + lineBreak + utils::toString(arc->startAngle()) + lineBreak
           + tr("Конечный угол:") + lineBreak + utils::toString(arc->endAngle()) + lineBreak + tr("Длина:")
           + lineBreak + utils::toString(utils::getRound(length, view->displayPrecision())) + unit.localizedName();
}

} // namespace norvia::gui
