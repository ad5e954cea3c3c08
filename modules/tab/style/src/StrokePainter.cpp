/*
 * Draws a polyline in a stroke pattern: as a line, dashed or outlined, or as marker figures at its
 * start, at its end or repeated along it. The entry point drops polylines of fewer than two points
 * and hidden patterns, shifts the rest sideways by the pattern's offset and hands the shifted
 * polyline to one routine picked by the pattern type. Opacity is restored after a drawing step,
 * while the pen and brush set on the painter stay. The free functions at the end build small
 * sample shapes and send them through the same route, except the marker sample, which draws the
 * path directly.
 */
#include <norvia/style/StrokePainter.h>

#include <norvia/geometry/Measures.h>
#include <norvia/utils/Numbers.h>

#include <QPainter>
#include <QPainterPathStroker>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace norvia {

namespace {

constexpr double Precision = 1e12;
constexpr double DegreesPerRadian = 57.29577951308232;

bool sameCoordinate(double a, double b)
{
    // Nothing but zero is relatively close to zero, so a zero on either side is compared by
    // absolute distance.
    if (a == 0.0 || b == 0.0)
        return std::abs(a - b) <= 1e-12;
    return utils::fuzzyEq(a, b, Precision);
}

bool samePoint(const QPointF &a, const QPointF &b)
{
    return sameCoordinate(a.x(), b.x()) && sameCoordinate(a.y(), b.y());
}

// Multiplies the painter's opacity for one drawing step and restores it,
// also when the step throws.
class OpacityScope
{
public:
    OpacityScope(QPainter *painter, double factor) : m_painter(painter), m_saved(painter->opacity())
    {
        // Scopes multiply: on a painter at 0.5 a factor of 0.4 draws at 0.2, and the destructor
        // puts 0.5 back.
        m_painter->setOpacity(m_saved * factor);
    }
    ~OpacityScope() { m_painter->setOpacity(m_saved); }
    // A copy would restore the opacity a second time, whenever it happened to die.
    OpacityScope(const OpacityScope &) = delete;
    OpacityScope &operator=(const OpacityScope &) = delete;

private:
    QPainter *m_painter;
    double m_saved;
};

// Walks a polyline by distance, forward only; the segment it stands on
// after a call orients what is placed there.
class PolylineWalker
{
public:
    // Keeps a reference, so the polyline must outlive the walker. It needs two points or more,
    // because segment() reads the point after m_index.
    explicit PolylineWalker(const QPolygonF &polyline) : m_polyline(polyline) {}

    QLineF segment() const { return QLineF(m_polyline.at(m_index), m_polyline.at(m_index + 1)); }

    // With segments of length 10 and 5, distance 12 leaves a rest of 12, steps over the first
    // segment, keeps a rest of 2 and returns the point at 2/5 of the second.
    QPointF pointAtLength(double distance)
    {
        double rest = distance - m_passed;
        // A distance at or before the start of the current segment yields that start. The walker
        // does not step back, so distances have to be asked for in ascending order.
        if (utils::fuzzyZeroSign(rest, Precision) <= 0)
            return m_polyline.at(m_index);
        // A rest equal to the segment's length does not step on, so a point exactly on a vertex
        // still belongs to the segment that ends there.
        while (rest > segment().length() && hasNext()) {
            rest -= segment().length();
            stepNext();
        }
        const QLineF s = segment();
        if (s.length() > rest) {
            if (samePoint(s.p1(), s.p2()))
                return s.p2();
            return s.pointAt(rest / s.length());
        }
        // Distances beyond the polyline stick to its last point.
        return s.p2();
    }

private:
    bool hasNext() const { return m_index + 2 < m_polyline.size(); }
    void stepNext()
    {
        if (!hasNext())
            return;
        // The length has to be added before the index moves, or m_passed would count the following
        // segment instead.
        m_passed += segment().length();
        ++m_index;
    }

    const QPolygonF &m_polyline;
    int m_index = 0;
    // Summed length of the segments before m_index.
    double m_passed = 0;
};

QPainterPath polylinePath(const QPolygonF &polyline)
{
    QPainterPath path;
    path.addPolygon(polyline);
    return path;
}

} // namespace

StrokePainter::StrokePainter(const StrokePainterContext &context) : m_context(context) {}

double StrokePainter::styleWidth() const
{
    return m_context.width.toDeviceUnits(m_context.dpi);
}

render::UnitValue StrokePainter::effectiveOffset() const
{
    // The pattern's offset is a multiple of the style width: 1.5 at a width of 2 pixels shifts by
    // 3 pixels.
    return m_context.width * m_context.pattern->offset();
}

QColor StrokePainter::componentColor(const BaseStrokePatternAttributes &attributes) const
{
    return attributes.useStyleColor ? m_context.color : attributes.defaultColor;
}

void StrokePainter::draw(const QPolygonF &polyline)
{
    if (polyline.size() < 2)
        return;
    const auto &current = m_context.pattern->currentAttr();
    // A disabled current component hides the whole pattern. With no current component drawing goes
    // on, at offset 0.
    if (current && !current->enabled)
        return;
    const double d = effectiveOffset().toDeviceUnits(m_context.dpi);
    drawByType_impl(m_context.pattern->type(), offsetPolyline(polyline, d));
}

void StrokePainter::drawByType_impl(StrokePattern::PatternTypes type, const QPolygonF &polyline)
{
    // The type has to equal one of these four values; zero or a combination draws nothing.
    switch (int(type)) {
    case StrokePattern::BeginMarkerType: drawBeginMarker(polyline); break;
    case StrokePattern::EndMarkerType: drawEndMarker(polyline); break;
    case StrokePattern::ContinuousMarkerType: drawContinuousMarkers(polyline); break;
    case StrokePattern::LineType: drawLine(polyline); break;
    default: break;
    }
}

void StrokePainter::drawLine(const QPolygonF &polyline)
{
    if (m_context.pattern->line->outline.enabled)
        drawOutlineAndMainLine(polyline);
    else
        drawMainLine(polyline);
}

QPen StrokePainter::basePen(const BaseStrokePatternAttributes &a) const
{
    QPen pen;
    pen.setCosmetic(m_context.cosmetic);
    pen.setColor(componentColor(a));
    pen.setCapStyle(a.capStyle);
    pen.setJoinStyle(a.joinStyle);
    pen.setMiterLimit(0.1);
    // baseWidth is a factor on the style width, defaultWidth an absolute width with its own unit.
    // A style width of 2 pixels and a baseWidth of 1.5 give a pen of 3 pixels.
    const render::UnitValue width = a.useStyleWidth ? m_context.width * a.baseWidth : a.defaultWidth;
    pen.setWidthF(width.toDeviceUnits(m_context.dpi));
    return pen;
}

QPen StrokePainter::mainLinePen(const Line &line) const
{
    QPen pen = basePen(line);
    if (line.dashPattern.isEmpty())
        return pen;
    pen.setStyle(Qt::CustomDashLine);
    // A width equal to 1 within Precision becomes 1.00001, so such a pen is stroked as a polyline
    // in drawMainLine, whose filled route ends at width 1.
    if (utils::fuzzyEq(pen.widthF(), 1.0, Precision))
        pen.setWidthF(1.00001);
    pen.setDashPattern(line.dashPattern);
    // Qt counts the dashes of a zero-width pen in single pixels.
    const double unit = pen.widthF() > 0 ? pen.widthF() : 1.0;
    // Qt measures dash offsets in pen widths, so the start distance is divided by the width, which
    // must be final by now. A start distance of 30, a width of 2 and a dashOffset of 1 give 16.
    pen.setDashOffset(m_context.startDistance / unit + line.dashOffset);
    return pen;
}

void StrokePainter::drawMainLine(const QPolygonF &polyline)
{
    const Line &line = *m_context.pattern->line;
    QPainter *painter = m_context.painter;
    OpacityScope opacity(painter, line.opacity);
    const QPen pen = mainLinePen(line);
    // A zero-width pen is kept out of this branch and drawn as a pen, which Qt renders one pixel
    // wide.
    if (!line.dashPattern.isEmpty() && pen.widthF() > 0 && pen.widthF() <= 1) {
        // Thin dashes come out more even as filled shapes than as pen strokes.
        const QPainterPath dashes = QPainterPathStroker(pen).createStroke(polylinePath(polyline));
        painter->fillPath(dashes, QBrush(pen.color(), Qt::SolidPattern));
        return;
    }
    painter->setPen(pen);
    painter->drawPolyline(polyline);
}

void StrokePainter::drawOutlineAndMainLine(const QPolygonF &polyline)
{
    const Line &line = *m_context.pattern->line;
    QPainter *painter = m_context.painter;
    // The contour of the stroked line, dashes included, becomes a shape. The outline pen traces
    // its edge, so half of the outline's width lies outside the line.
    const QPainterPath shape = QPainterPathStroker(mainLinePen(line)).createStroke(polylinePath(polyline));
    {
        // The inner block ends the outline's opacity before the line's begins; otherwise two
        // opacities of 0.5 would fill the line at 0.25.
        OpacityScope opacity(painter, line.outline.opacity);
        painter->setPen(outlinePen(line.outline));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(shape);
    }
    if (!line.enabled)
        return;
    // The fill covers the inner half of the outline pen.
    OpacityScope opacity(painter, line.opacity);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QBrush(componentColor(line), Qt::SolidPattern));
    painter->drawPath(shape);
}

// Has to run before the marker is drawn, as the drawing routines use whatever pen and brush the
// painter holds.
void StrokePainter::setPaintStyle(const Marker &marker)
{
    m_context.painter->setPen(markerPen(marker));
    m_context.painter->setBrush(QBrush(componentColor(marker), marker.brushStyle()));
}

void StrokePainter::drawMarker(const Marker &marker, const QPointF &point, double angleDegrees)
{
    OpacityScope opacity(m_context.painter, marker.opacity);
    const double w = styleWidth();
    // The calls act on the path in reverse: rotate, scale, then translate. At width 2, point (10,
    // 5) and 90 degrees, the path point (1, 0) becomes (0, 1), (0, 2) and finally (10, 7). Mapping
    // the path rather than the painter leaves the pen width unscaled.
    const QTransform transform = QTransform().translate(point.x(), point.y()).scale(w, w).rotate(angleDegrees, Qt::ZAxis);
    m_context.painter->drawPath(transform.map(marker.path));
}

void StrokePainter::drawBeginMarker(const QPolygonF &polyline)
{
    const Marker &marker = *m_context.pattern->beginMarker;
    if (marker.path.isEmpty())
        return;
    setPaintStyle(marker);
    // The first segment of the shifted polyline gives the direction, and its start is where the
    // path's origin lands.
    drawMarker(marker, polyline.first(), utils::pointsAngleDirect(polyline.at(0), polyline.at(1)) * DegreesPerRadian);
}

void StrokePainter::drawEndMarker(const QPolygonF &polyline)
{
    const Marker &marker = *m_context.pattern->endMarker;
    if (marker.path.isEmpty())
        return;
    setPaintStyle(marker);
    // draw() lets in only polylines of two points or more and offsetPolyline keeps at least two,
    // so n - 2 is valid.
    const int n = polyline.size();
    drawMarker(marker, polyline.last(), utils::pointsAngleDirect(polyline.at(n - 2), polyline.at(n - 1)) * DegreesPerRadian);
}

void StrokePainter::drawContinuousMarkers(const QPolygonF &polyline)
{
    const ContinuousMarker &marker = *m_context.pattern->continuousMarker;
    if (marker.path.isEmpty())
        return;
    setPaintStyle(marker);
    drawContinuousMarkers(marker, polyline);
}

void StrokePainter::drawContinuousMarkers(const ContinuousMarker &cm, const QPolygonF &polyline)
{
    // Figures do not shrink below their own path units, even when the style is thinner than one
    // device unit.
    const double t = std::max(1.0, styleWidth());
    const QPainterPath figure = QTransform::fromScale(t, t).map(cm.path);
    const double u = t * cm.path.boundingRect().width();
    const int n = cm.dashPattern.size();
    const int steps = std::max(n, 1);
    // One step is a figure's width plus the gap after it. Without a dash pattern the figures stand
    // back to back.
    const auto stepLength = [&](int i) { return n == 0 ? u : t * cm.dashPattern.at(i) + u; };
    const double period = t * std::accumulate(cm.dashPattern.begin(), cm.dashPattern.end(), 0.0) + steps * u;
    // Steps this short would make the loop below draw a vast number of figures, or never end at a
    // period of zero.
    if (100 * period <= 1)
        return;

    // Bring the phase into the first period and find the step that holds it.
    double phase = t * cm.dashOffset + m_context.startDistance;
    double start = 0;
    if (phase < 0)
        phase += period * std::ceil(-phase / period);
    else if (phase > period)
        start = period * std::floor(phase / period);
    int k = 0;
    while (phase > start + stepLength(k)) {
        start += stepLength(k);
        k = (k + 1) % steps;
    }
    double distance = 0;
    // A phase on a step boundary puts a figure right at the polyline's start. Otherwise the figure
    // already begun is left out and drawing starts with the next one.
    if (!utils::fuzzyEq(phase, start, Precision)) {
        distance = start + stepLength(k) - phase;
        k = (k + 1) % steps;
    }

    OpacityScope opacity(m_context.painter, cm.opacity);
    const double length = geometry::polylineLength(polyline);
    PolylineWalker walker(polyline);
    // Bent figures move element by element from the back of the figure to its front.
    QVector<int> order;
    // The walker cannot go back, so the elements are visited by ascending x, while each keeps its
    // own index in the path.
    if (cm.bend) {
        order.resize(figure.elementCount());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&figure](int a, int b) { return figure.elementAt(a).x < figure.elementAt(b).x; });
    }
    while (distance < length) {
        if (!cm.bend) {
            const QPointF p = walker.pointAtLength(distance);
            // The point is fetched first because that call moves the walker to the segment read
            // here. The sign flips since QLineF counts angles counter-clockwise and QTransform
            // turns clockwise on a y-down surface.
            const double angle = -walker.segment().angle();
            m_context.painter->drawPath(QTransform().translate(p.x(), p.y()).rotate(angle, Qt::ZAxis).map(figure));
        } else {
            // The copy keeps the element types and the fill rule; figure itself stays unbent as
            // the source for the next repetition.
            QPainterPath bent = figure;
            for (const int i : order) {
                const QPainterPath::Element e = figure.elementAt(i);
                const QLineF s = walker.segment();
                QPointF normal;
                if (!samePoint(s.p1(), s.p2()))
                    normal = QPointF(s.dy(), -s.dx()) / s.length();
                const QPointF p = walker.pointAtLength(e.x + distance) - e.y * normal;
                bent.setElementPositionAt(i, p.x(), p.y());
            }
            m_context.painter->drawPath(bent);
        }
        distance += stepLength(k);
        k = (k + 1) % steps;
    }
}

// Polyline geometry ---------------------------------------------------------------

QLineF parallel(const QLineF &line, double distance)
{
    if (samePoint(line.p1(), line.p2()))
        return line;
    // For a line running right the normal is (0, -1), so a positive distance moves it up on a
    // y-down surface: (0, 0)-(10, 0) at distance 2 becomes (0, -2)-(10, -2). A line without length
    // has no normal and is returned as it is above.
    const QPointF normal = QPointF(line.dy(), -line.dx()) / line.length();
    return line.translated(normal * distance);
}

// Shifts each segment by itself and then joins neighbours. For (0, 0), (10, 0), (10, 10), distance
// -2 makes the shifted segments cross at (8, 2), which replaces the corner. Distance 2 leaves them
// apart, so both ends, (10, -2) and (12, 0), are kept and a short edge links them.
QPolygonF offsetPolyline(const QPolygonF &polyline, double distance)
{
    if (polyline.size() < 2 || std::abs(distance) <= 1e-12)
        return polyline;
    QPolygonF result;
    result.reserve(polyline.size() * 2);
    QLineF previous = parallel(QLineF(polyline.at(0), polyline.at(1)), distance);
    result << previous.p1() << previous.p2();
    for (int i = 1; i + 1 < polyline.size(); ++i) {
        const QLineF current = parallel(QLineF(polyline.at(i), polyline.at(i + 1)), distance);
        QPointF crossing;
        if (current.intersects(previous, &crossing) == QLineF::BoundedIntersection)
            result.last() = crossing;
        else
            result << current.p1();
        result << current.p2();
        previous = current;
    }
    return result;
}

// Samples -------------------------------------------------------------------------

QVector<QPointF> formPoints(const QRectF &rect, StrokeForm form)
{
    QVector<QPointF> points;
    const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    if (form == StraightForm) {
        points << QPointF(x + 0.1 * w, y + 0.5 * h) << QPointF(x + 0.9 * w, y + 0.5 * h);
    } else if (form == WaveForm) {
        // The first half holds one and a half waves, the second half one longer wave. Both
        // formulas give sine zero at the middle, so the halves meet on the centre line. A
        // rectangle of zero width yields no points, and draw() then paints nothing.
        const double length = 0.8 * w, x0 = x + 0.1 * w, yc = y + 0.5 * h, amplitude = 0.7 * h * 0.5;
        for (double s = 0; s < 0.5 * length; s += w / 30)
            points << QPointF(x0 + s, yc + amplitude * std::sin(s * M_PI * 6 / length));
        for (double s = 0.5 * length; s < length; s += w / 50)
            points << QPointF(x0 + s, yc + amplitude * std::sin(s * M_PI * 4 / length));
    }
    return points;
}

void paintSample(StrokePainter *painter, const QRectF &rect, StrokeForm form)
{
    painter->draw(formPoints(rect, form));
}

void paintSample(QPainter *painter, const StrokePattern *pattern, const QRectF &rect, StrokeForm form)
{
    StrokePainterContext context;
    context.painter = painter;
    context.pattern = pattern;
    context.dpi = 96.0;
    context.color = Qt::black;
    // With a width of one pixel, the pattern's relative widths and offsets read directly as
    // pixels.
    context.width = render::UnitValue(render::Unit::pixel(), 1.0);
    context.clipRect = QRectF(painter->window());
    context.startDistance = 0;
    context.cosmetic = true;
    StrokePainter strokePainter(context);
    paintSample(&strokePainter, rect, form);
}

void paintSampleMarker(QPainter *painter, const Marker *marker, const QRectF &rect)
{
    painter->save();
    painter->setPen(QPen(QColor(Qt::black)));
    painter->setBrush(marker->brushStyle() == Qt::SolidPattern ? Qt::SolidPattern : Qt::NoBrush);
    // The path's origin goes to the centre of the rectangle, and the path keeps its own units
    // without scaling. save and restore undo the shift, the pen and the brush.
    painter->translate(rect.center());
    painter->drawPath(marker->path);
    painter->restore();
}

} // namespace norvia
