/*
 * Recognises rectangles, ellipses, arcs and rounded rectangles in plain polygons and lines and
 * returns them as objects of their own kind. Each resemblance method clones a geometry that
 * already is of its kind; otherwise it derives a candidate shape from the points and gives up with
 * null once a point disagrees. Ellipses and arcs get their candidate from a fit through five
 * sampled points, rounded rectangles from the bounding box and the straight runs on its sides. The
 * order of the points must follow the outline too, checked by sides for a rectangle and by steps
 * of angle for the rest.
 */
#include <norvia/tab/geometry/ResemblanceExtensions.h>

#include <norvia/tab/geometry/ArcImpl.h>
#include <norvia/tab/geometry/EllipseImpl.h>
#include <norvia/tab/geometry/RectangleImpl.h>

#include <norvia/geometry/Operations.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/utils/Numbers.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace norvia::geometry {

namespace {

constexpr double TwoPi = 6.283185307179586;
constexpr double RadToDeg = 57.29577951308232;
// With this scale fitEllipse accepts a cross term of at most a millionth of the larger square
// term.
constexpr double RecognisedScale = 1000000;

const QString RectangleKind = QStringLiteral("Rectangle");
const QString RoundRectangleKind = QStringLiteral("RoundRectangle");
const QString EllipseKind = QStringLiteral("Ellipse");
const QString ArcKind = QStringLiteral("Arc");

// The copy of a geometry that already is of the kind, the points of the
// ring of a polygon without holes, or nothing.
template <class Kind>
std::optional<QVector<QPointF>> ringOf(const GeometryConstPtr &g, GeometryPtr &copy)
{
    if (dynamic_cast<const Kind *>(g.get())) {
        copy = g->clone();
        return std::nullopt;
    }
    auto *polygon = dynamic_cast<const PolygonImpl *>(g.get());
    if (!polygon || polygon->interiorsCount() != 0)
        return std::nullopt;
    return QVector<QPointF>(polygon->exteriorPoints());
}

// The setup can raise the minimum but not push it below the floor. The floor guarantees fitSamples
// enough points and, where the result also divides TwoPi, keeps the step limit of AngleWalk at 60°
// or less.
int minPoints(const ResemblanceExtension::Setup &setup, const QString &kind, int floor)
{
    return qMax(setup.minPoints(kind), floor);
}

// An axis-parallel ellipse through five points: A x² + B x + C y² + D y + E xy = 1.
struct EllipseFit
{
    QPointF centre;
    double rx = 0, ry = 0;

    // The parametric angle, not the direction from the centre: multiplying by the opposite radius
    // equals dividing by the own one. With rx = 2, ry = 1 and the point (1.414, 0.707) about a
    // centre at 0 both arguments are 1.414, so the angle is 45° although the direction is about
    // 27°.
    double angle(const QPointF &p) const
    {
        return std::atan2((p.y() - centre.y()) * rx, (p.x() - centre.x()) * ry);
    }
    bool contains(const QPointF &p, double scale) const
    {
        const double u = (p.x() - centre.x()) / rx, v = (p.y() - centre.y()) / ry;
        return utils::fuzzyEq(u * u + v * v, 1, scale);
    }
};

// Gaussian elimination with partial pivoting; false for a singular system.
bool solve5(std::array<std::array<double, 6>, 5> &m, std::array<double, 5> &x)
{
    double largest = 0;
    for (const auto &row : m)
        for (size_t c = 0; c < 5; ++c)
            largest = qMax(largest, std::abs(row[c]));
    for (size_t col = 0; col < 5; ++col) {
        size_t pivot = col;
        for (size_t r = col + 1; r < 5; ++r)
            if (std::abs(m[r][col]) > std::abs(m[pivot][col]))
                pivot = r;
        // The bound is relative to the largest coefficient, so the test does not depend on the
        // size of the values. In the negated form a NaN pivot and an all-zero matrix also count as
        // singular.
        if (!(std::abs(m[pivot][col]) > 1e-12 * largest))
            return false;
        std::swap(m[col], m[pivot]);
        for (size_t r = col + 1; r < 5; ++r) {
            const double f = m[r][col] / m[col][col];
            for (size_t c = col; c < 6; ++c)
                m[r][c] -= f * m[col][c];
        }
    }
    // Each row now holds only its own unknown and later ones, so working upwards from the last row
    // finds every x[c] already solved.
    for (size_t i = 5; i-- > 0;) {
        double s = m[i][5];
        for (size_t c = i + 1; c < 5; ++c)
            s -= m[i][c] * x[c];
        x[i] = s / m[i][i];
    }
    return true;
}

// The points are taken relative to their mean and in units of their
// extent first: at map coordinates the squares would swamp the system.
std::optional<EllipseFit> fitEllipse(const std::array<QPointF, 5> &points, double scale)
{
    QPointF mean(0, 0);
    for (const QPointF &p : points)
        mean += p / 5.0;
    double extent = 0;
    for (const QPointF &p : points)
        extent = qMax(extent, qMax(std::abs(p.x() - mean.x()), std::abs(p.y() - mean.y())));
    // Five coinciding points have an extent of 0, by which the rows below would divide.
    if (!(extent > 0) || !std::isfinite(extent))
        return std::nullopt;
    std::array<std::array<double, 6>, 5> m{};
    for (size_t i = 0; i < 5; ++i) {
        const double x = (points[i].x() - mean.x()) / extent, y = (points[i].y() - mean.y()) / extent;
        // A right side of 1 can only describe a curve that misses the origin. The origin is the
        // mean of the points, which lies inside an ellipse that passes through distinct points, so
        // no ellipse is lost by this.
        m[i] = {x * x, x, y * y, y, x * y, 1.0};
    }
    std::array<double, 5> k{};
    if (!solve5(m, k))
        return std::nullopt;
    const double a = k[0], b = k[1], c = k[2], d = k[3], e = k[4];
    // A turned ellipse has an xy term; what the rounding of the points
    // leaves of it stays below the precision.
    if (a == 0 || c == 0 || std::abs(e) * scale > qMax(std::abs(a), std::abs(c)))
        return std::nullopt;
    const double cx = -b / (2 * a), cy = -d / (2 * c);
    const double x0 = (points[0].x() - mean.x()) / extent - cx, y0 = (points[0].y() - mean.y()) / extent - cy;
    // Completing the squares gives a·x0² + c·y0² the same value all along the curve; divided by c
    // it is ry², divided by a it is rx². With a = 1, c = 4 and the point (2, 0) from the centre,
    // ry2 = 4 · 1/4 = 1 and rx2 = 1 · 4/1 = 4.
    const double ry2 = y0 * y0 + x0 * x0 * a / c;
    const double rx2 = ry2 * c / a;
    // For a hyperbola a and c differ in sign, so one of the two squares cannot be positive.
    if (!(rx2 > 0) || !(ry2 > 0))
        return std::nullopt;
    EllipseFit fit;
    fit.centre = QPointF(mean.x() + cx * extent, mean.y() + cy * extent);
    fit.rx = std::sqrt(rx2) * extent;
    fit.ry = std::sqrt(ry2) * extent;
    return fit;
}

// Spreads the samples over the whole sequence, as neighbouring points would fix the curve poorly:
// 20 points give the indices 0, 4, 8, 12 and 16, and 6 points give 0 to 4. At least five points
// are needed for the indices to differ.
std::optional<EllipseFit> fitSamples(const QVector<QPointF> &points, double scale)
{
    const int n = points.size();
    std::array<QPointF, 5> samples;
    for (int k = 0; k < 5; ++k)
        samples[size_t(k)] = points[int(k * (n / 5.0))];
    return fitEllipse(samples, scale);
}

// Steps of the parametric angle along a closed shape: each at most `limit`
// in the one direction that the first step chose.
class AngleWalk
{
public:
    explicit AngleWalk(double limit) : m_limit(limit) {}

    bool step(double from, double to)
    {
        const double d = utils::normalizeAngle(to - from, TwoPi);
        // A small turn backwards shows up just below a full turn. With a limit of 18° a difference
        // of 350° is a step of -10° and allowed, while 90° fits neither direction and ends the
        // walk.
        const int dir = d <= m_limit ? 1 : d >= TwoPi - m_limit ? -1 : 0;
        if (dir == 0 || (m_dir != 0 && dir != m_dir))
            return false;
        m_dir = dir;
        return true;
    }

private:
    double m_limit;
    int m_dir = 0;
};

} // namespace

// Rectangle

GeometryPtr RectangleResemblanceExtension::resemblance(const GeometryConstPtr &g, const Setup &setup) const
{
    GeometryPtr copy;
    const auto ring = ringOf<RectangleImpl>(g, copy);
    if (!ring || ring->isEmpty())
        return copy;
    const double scale = setup.scale(RectangleKind);
    const auto eq = [scale](double a, double b) { return utils::fuzzyEq(a, b, scale); };
    const QRectF box = QPolygonF(*ring).boundingRect();
    const double minX = box.left(), maxX = box.right(), minY = box.top(), maxY = box.bottom();
    const std::array<QPointF, 4> corners{QPointF(minX, minY), QPointF(minX, maxY), QPointF(maxX, maxY),
                                         QPointF(maxX, minY)};
    std::array<bool, 4> met{};
    // Each corner must be matched by a point of its own. A further point at a corner already met,
    // such as a repeated closing point, has to pass the edge test instead.
    for (const QPointF &p : *ring) {
        bool marked = false;
        for (size_t i = 0; i < 4 && !marked; ++i)
            if (!met[i] && utils::fuzzyEq(p, corners[i], scale))
                met[i] = marked = true;
        if (!marked && !fuzzyOnEdge(p, box, scale))
            return nullptr;
    }
    if (!(met[0] && met[1] && met[2] && met[3]))
        return nullptr;
    // Points on the outline alone let a bow-tie or a notch through: every
    // segment must run along one side.
    for (int i = 0; i + 1 < ring->size(); ++i) {
        const QPointF a = ring->at(i), b = ring->at(i + 1);
        const bool alongSide = (eq(a.x(), minX) && eq(b.x(), minX)) || (eq(a.x(), maxX) && eq(b.x(), maxX))
                               || (eq(a.y(), minY) && eq(b.y(), minY)) || (eq(a.y(), maxY) && eq(b.y(), maxY));
        if (!alongSide)
            return nullptr;
    }
    // The result takes the exact bounding box, so vertices that were off by less than the
    // precision are straightened.
    return std::make_shared<RectangleImpl>(g->coordSystem(), box);
}

// Ellipse

void EllipseResemblanceExtension::setDefaults(Setup &setup) const
{
    setup.setScale(RecognisedScale, EllipseKind);
    // The minimum also sets the largest step between neighbouring points: 20 points allow 360° /
    // 20 = 18°.
    setup.setMinPoints(20, EllipseKind);
}

GeometryPtr EllipseResemblanceExtension::resemblance(const GeometryConstPtr &g, const Setup &setup) const
{
    GeometryPtr copy;
    const auto ring = ringOf<EllipseImpl>(g, copy);
    if (!ring)
        return copy;
    // Repeated points would count more than once towards the minimum and could put the same point
    // into the fit twice.
    const QVector<QPointF> points = removeDuplicates(*ring);
    // Five points determine the curve, so the sixth is the first one that can contradict it.
    const int n = points.size(), need = minPoints(setup, EllipseKind, 6);
    if (n < need)
        return nullptr;
    const double scale = setup.scale(EllipseKind);
    const auto fit = fitSamples(points, scale);
    if (!fit)
        return nullptr;
    AngleWalk walk(TwoPi / need);
    double previous = fit->angle(points[0]);
    const double first = previous;
    // The first point needs no test of its own, since the fit derived both radii from it.
    for (int i = 1; i < n; ++i) {
        const double t = fit->angle(points[i]);
        if (!fit->contains(points[i], scale) || !walk.step(previous, t))
            return nullptr;
        previous = t;
    }
    // The step from the last point back to the first has to obey the same limit, or an outline
    // with a wide gap would pass as a full ellipse.
    if (!walk.step(previous, first))
        return nullptr;
    return std::make_shared<EllipseImpl>(g->coordSystem(), fit->centre, fit->rx, fit->ry);
}

// Arc

void ArcResemblanceExtension::setDefaults(Setup &setup) const
{
    setup.setScale(RecognisedScale, ArcKind);
    setup.setMinPoints(6, ArcKind);
}

GeometryPtr ArcResemblanceExtension::resemblance(const GeometryConstPtr &g, const Setup &setup) const
{
    if (dynamic_cast<const ArcImpl *>(g.get()))
        return g->clone();
    auto *line = dynamic_cast<const LineString *>(g.get());
    if (!line)
        return nullptr;
    const QVector<QPointF> points = removeDuplicates(line->points());
    const int n = points.size();
    if (n < minPoints(setup, ArcKind, 6))
        return nullptr;
    const double scale = setup.scale(ArcKind);
    const auto fit = fitSamples(points, scale);
    if (!fit)
        return nullptr;
    // 45° in radians. The check below accepts forward steps only: a step back by 10° normalises to
    // 350° and is rejected, so the first and last angles can serve directly as the start and end
    // of the arc.
    constexpr double limit = 0.7853981633974483;
    const double first = fit->angle(points[0]);
    double previous = first;
    for (int i = 1; i < n; ++i) {
        const double t = fit->angle(points[i]);
        if (!fit->contains(points[i], scale) || utils::normalizeAngle(t - previous, TwoPi) > limit)
            return nullptr;
        previous = t;
    }
    return std::make_shared<ArcImpl>(g->coordSystem(), fit->centre, fit->rx, fit->ry, first * RadToDeg,
                                     previous * RadToDeg);
}

// Rounded rectangle

void RoundRectangleResemblanceExtension::setDefaults(Setup &setup) const
{
    setup.setScale(RecognisedScale, RoundRectangleKind);
    setup.setMinPoints(16, RoundRectangleKind);
}

namespace {

// The values one side of the bounding rectangle covers.
struct Run
{
    // The inverted start makes the first added value set both ends, and leaves hi below lo on a
    // side that no point touches.
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    void add(double v)
    {
        lo = qMin(lo, v);
        hi = qMax(hi, v);
    }
};

} // namespace

GeometryPtr RoundRectangleResemblanceExtension::resemblance(const GeometryConstPtr &g, const Setup &setup) const
{
    GeometryPtr copy;
    const auto ring = ringOf<RoundRectangleImpl>(g, copy);
    if (!ring)
        return copy;
    const QVector<QPointF> points = removeDuplicates(*ring);
    const int need = minPoints(setup, RoundRectangleKind, 16);
    if (points.size() < need)
        return nullptr;
    const double scale = setup.scale(RoundRectangleKind);
    const auto eq = [scale](double a, double b) { return utils::fuzzyEq(a, b, scale); };
    const QRectF box = QPolygonF(points).boundingRect();
    const double minX = box.left(), maxX = box.right(), minY = box.top(), maxY = box.bottom();

    // Bottom is the side of the smallest y here, as box.top() of a QRectF is its lower y value.
    Run left, right, bottom, top; // runs of y on the x sides, of x on the y sides
    for (const QPointF &p : points) {
        const bool l = eq(p.x(), minX), r = eq(p.x(), maxX), b = eq(p.y(), minY), t = eq(p.y(), maxY);
        // This also keeps both radii above zero: no point of the bottom or top run can lie at
        // minX, so x0 ends up greater than minX, and likewise y0 greater than minY.
        if (int(l) + int(r) + int(b) + int(t) > 1)
            return nullptr; // a sharp corner
        if (l)
            left.add(p.y());
        else if (r)
            right.add(p.y());
        else if (b)
            bottom.add(p.x());
        else if (t)
            top.add(p.x());
    }
    // A side needs two different values, so an untouched side fails here and so does one met at a
    // single point, as on an ellipse.
    for (const Run *run : {&left, &right, &bottom, &top})
        if (!(run->hi > run->lo))
            return nullptr;
    if (!eq(left.lo, right.lo) || !eq(left.hi, right.hi) || !eq(bottom.lo, top.lo) || !eq(bottom.hi, top.hi))
        return nullptr;
    // Where the straight runs end the corner arcs begin, so the run ends are the corner centres. A
    // box of 100 by 50 from the origin with runs 10 to 90 and 5 to 45 gives centres at x = 10 and
    // 90, y = 5 and 45, and radii rx = 10, ry = 5.
    const double x0 = (bottom.lo + top.lo) / 2, x1 = (bottom.hi + top.hi) / 2;
    const double y0 = (left.lo + right.lo) / 2, y1 = (left.hi + right.hi) / 2;
    const double rx = x0 - minX, ry = y0 - minY;

    // Angles are measured about the centre of each point's own corner, so the four quarter arcs
    // continue one another as if they formed a single ellipse, and one walk can follow all of
    // them.
    AngleWalk walk(TwoPi / need);
    int cornerPoints = 0;
    double first = 0, previous = 0;
    for (const QPointF &p : points) {
        // The low bounds are inclusive and the high ones strict. Both ends of a straight side have
        // the same angle; with exact coordinates only the low end enters the walk, which so gets
        // no step of zero between them.
        const bool lowX = p.x() <= x0, highX = p.x() > x1, lowY = p.y() <= y0, highY = p.y() > y1;
        if ((lowX || highX) && (lowY || highY)) {
            EllipseFit corner;
            corner.centre = QPointF(lowX ? x0 : x1, lowY ? y0 : y1);
            corner.rx = rx;
            corner.ry = ry;
            if (!corner.contains(p, scale))
                return nullptr;
            const double t = corner.angle(p);
            if (cornerPoints == 0)
                first = t;
            else if (!walk.step(previous, t))
                return nullptr;
            previous = t;
            ++cornerPoints;
            continue;
        }
        // Outside the corner areas at most one of the four flags is set, and it names the side the
        // point must lie on; a point with none is in the interior.
        const bool onSide = lowX ? eq(p.x(), minX) : highX ? eq(p.x(), maxX) : lowY ? eq(p.y(), minY)
                                                        : highY ? eq(p.y(), maxY) : false;
        if (!onSide)
            return nullptr;
    }
    // The count comes first: without corner points, first and previous would hold no angle. Points
    // on the straight sides do not count towards the minimum.
    if (cornerPoints < need || !walk.step(previous, first))
        return nullptr;
    return std::make_shared<RoundRectangleImpl>(g->coordSystem(), box, rx, ry);
}

} // namespace norvia::geometry
