/*
 * Keeps a rotated rectangle as three corners: m_p[1] is the base corner, m_p[0] and m_p[2] are its
 * neighbours, and at() derives the fourth. Width and angle are read from the edge 1 to 2, height
 * from the edge 1 to 0. Setting or transforming corners can skew the shape into a parallelogram,
 * which contains() handles by solving in the basis of the two edges. fromBoundingRect and fitToMbr
 * go the other way, from an upright box to a turned rectangle.
 */
#include <norvia/geometry/RectRotated.h>

#include <norvia/geometry/Transform.h>
#include <norvia/utils/Numbers.h>

#include <QLineF>
#include <QtMath>

#include <cmath>

namespace norvia::geometry {

namespace {

double cross(const QPointF &a, const QPointF &b)
{
    return a.x() * b.y() - a.y() * b.x();
}

double dot(const QPointF &a, const QPointF &b)
{
    return a.x() * b.x() + a.y() * b.y();
}

double length(const QPointF &v)
{
    return std::hypot(v.x(), v.y());
}

} // namespace

RectRotated::RectRotated(const QPointF &p0, const QPointF &p1, const QPointF &p2) : m_p{p0, p1, p2} {}

RectRotated::RectRotated(const QRectF &r)
    : m_p{QPointF(r.x(), r.y() + r.height()), QPointF(r.x(), r.y()), QPointF(r.x() + r.width(), r.y())}
{
}

RectRotated RectRotated::fromBoundingRect(const QRectF &mbr, double angle, double height, Qt::Corner corner)
{
    const double rad = qDegreesToRadians(angle);
    const double c = std::cos(rad), s = std::sin(rad);
    // The larger of the two is at least about 0.707, so dividing by it stays well conditioned. At
    // 90 degrees a box 4 wide and 10 high with height 4 takes the second branch and gives a width
    // of 10.
    const double ac = std::abs(c), as = std::abs(s);
    // Bounding width = W|cos| + H|sin|, height = W|sin| + H|cos|: solve the better conditioned one.
    double w = ac >= as ? (mbr.width() - height * as) / ac : (mbr.height() - height * ac) / as;
    // A box too small for the height would give a negative width; the negated test turns NaN into
    // 0 as well.
    if (!(w > 0))
        w = 0;
    const QPointF u(c, s), v(-s, c);
    // Corners counter-clockwise from the start of the base line.
    const std::array<QPointF, 4> local{QPointF(0, 0), u * w, u * w + v * height, v * height};
    double minX = local[0].x(), minY = local[0].y();
    for (const QPointF &p : local) {
        minX = qMin(minX, p.x());
        minY = qMin(minY, p.y());
    }
    // Moves the lowest x and y of the turned corners onto the left and top of the box.
    const QPointF shift(mbr.left() - minX, mbr.top() - minY);
    // k is the local corner that becomes the base corner; its predecessor becomes m_p[0] and its
    // successor m_p[2]. For TopLeftCorner, k = 3 picks the local corners 2, 3 and 0.
    int k = 0;
    switch (corner) {
    case Qt::BottomLeftCorner: k = 0; break;
    case Qt::BottomRightCorner: k = 1; break;
    case Qt::TopRightCorner: k = 2; break;
    case Qt::TopLeftCorner: k = 3; break;
    }
    return RectRotated(local[(k + 3) % 4] + shift, local[k] + shift, local[(k + 1) % 4] + shift);
}

QPointF RectRotated::at(int index) const
{
    // The fourth corner completes the parallelogram. An index outside the known corners falls back
    // to the base corner.
    if (index == TopRight)
        return m_p[0] + m_p[2] - m_p[1];
    if (index < 0 || index > 2)
        return m_p[1];
    return m_p[size_t(index)];
}

void RectRotated::setPoint(int index, const QPointF &point)
{
    // The fourth corner cannot be set, as it follows from the others. Nothing restores a right
    // angle after a change here.
    if (index >= 0 && index <= 2)
        m_p[size_t(index)] = point;
}

double RectRotated::width() const { return length(m_p[2] - m_p[1]); }
double RectRotated::height() const { return length(m_p[0] - m_p[1]); }

double RectRotated::angle() const
{
    return utils::normalizeAngle(qRadiansToDegrees(utils::pointsAngleDirect(m_p[1], m_p[2])), 360);
}

void RectRotated::setLength(Index fixed, Index moved, double len)
{
    // Only the two sides that start at the base corner can be resized; it stays in place.
    if (fixed != BottomLeft || (moved != TopLeft && moved != BottomRight))
        return;
    const QPointF side = m_p[size_t(moved)] - m_p[1];
    const double l = length(side);
    // A side without length has no direction to stretch along.
    if (l == 0)
        return;
    m_p[size_t(moved)] = m_p[1] + side * (len / l);
}

QPolygonF RectRotated::toPolygon() const
{
    return QPolygonF(QVector<QPointF>{at(0), at(1), at(2), at(3), at(0)});
}

QRectF RectRotated::boundingRect() const
{
    return toPolygon().boundingRect();
}

bool RectRotated::contains(const QPointF &point) const
{
    // Solve point - p1 = a * (p2 - p1) + b * (p0 - p1).
    const QPointF e1 = m_p[2] - m_p[1], e2 = m_p[0] - m_p[1], d = point - m_p[1];
    const double det = cross(e1, e2);
    if (det == 0) {
        // Degenerate: on the segment(s) through the corners.
        const QPointF e = length(e1) >= length(e2) ? e1 : e2;
        const double ll = dot(e, e);
        if (ll == 0)
            return point == m_p[1];
        const double t = dot(d, e) / ll;
        // The cross product is the distance from the line times the length of e, so the bound
        // allows a distance of 1e-12 of that length.
        return t >= 0 && t <= 1 && std::abs(cross(e, d)) <= 1e-12 * ll;
    }
    // Cramer's rule: edges (4,0) and (0,2) with d = (1,1) give a = 2/8 and b = 4/8. Inside means
    // both lie between 0 and 1.
    const double a = cross(d, e2) / det, b = cross(e1, d) / det;
    constexpr double eps = 1e-12;
    return a >= -eps && a <= 1 + eps && b >= -eps && b <= 1 + eps;
}

bool RectRotated::isClockwise() const
{
    double sum = 0;
    // The triangle of the stored corners turns the same way as the whole shape. With y pointing up
    // a positive sum is clockwise; a degenerate shape counts as clockwise too.
    for (size_t i = 0; i < 3; ++i) {
        const QPointF &a = m_p[i], &b = m_p[(i + 1) % 3];
        sum += (b.x() - a.x()) * (b.y() + a.y());
    }
    return sum >= 0;
}

bool RectRotated::tryTransform(const Transform &transform)
{
    QPolygonF points(QVector<QPointF>{m_p[0], m_p[1], m_p[2]});
    // Works on a copy, so a failed mapping leaves the corners untouched.
    if (!transform.mapPoints(points))
        return false;
    m_p = {points[0], points[1], points[2]};
    return true;
}

void RectRotated::transform(const QTransform &t)
{
    for (QPointF &p : m_p)
        p = t.map(p);
}

void fitToMbr(RectRotated &r, const QRectF &mbr)
{
    const QPointF along = r[2] - r[1], across = r[0] - r[1];
    const double w = length(along), h = length(across);
    // Without both sides there is no aspect ratio to keep, so the rectangle stays as it is.
    if (w == 0 || h == 0)
        return;
    const QPointF u = along / w;
    // Across the base line, on the side the rectangle had.
    const QPointF v = cross(u, across) >= 0 ? QPointF(-u.y(), u.x()) : QPointF(u.y(), -u.x());
    const double aspect = w / h, c = std::abs(u.x()), s = std::abs(u.y());
    // The bounding box of the turned shape is height * (aspect * c + s) wide and height * (aspect
    // * s + c) high; the tighter limit wins. An unturned 4 by 2 in a 10 by 10 box gets min(10/2,
    // 10/1) = 5 as height and 10 as width.
    const double height = qMin(mbr.width() / (aspect * c + s), mbr.height() / (aspect * s + c));
    const double width = aspect * height;
    const QPointF p1 = mbr.center() - (u * width + v * height) / 2;
    r = RectRotated(p1 + v * height, p1, p1 + u * width);
}

} // namespace norvia::geometry
