/*
 * Maps points, polygons and rectangles through interchangeable transforms whose bool result tells
 * whether the output is usable. The base class builds single points and rectangles on mapPoints,
 * and subclasses override these where they have a more direct way. CombinedTransform feeds the
 * output of each member to the next, while RoundTransform and SnapGridTransform pull points onto a
 * grid. The free functions create transforms between coordinate systems, between rectangles and
 * around a centre.
 */
#include <norvia/geometry/StoreGrid.h>
#include <norvia/geometry/Transform.h>
#include <norvia/geometry/TransformOrvex.h>

#include <cmath>
#include <exception>

namespace norvia::geometry {

namespace {

bool finite(const QPointF &p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

bool allFinite(const QPolygonF &points)
{
    for (const QPointF &p : points)
        if (!finite(p))
            return false;
    return true;
}

QRectF boundsOf(const QPolygonF &points)
{
    return points.boundingRect();
}

} // namespace

Transform::~Transform() = default;

bool Transform::mapPoint(QPointF &point) const
{
    // Goes through a polygon of one point, so a subclass needs only mapPoints; the point keeps its
    // value on failure.
    QPolygonF one(QVector<QPointF>{point});
    if (!mapPoints(one))
        return false;
    point = one.front();
    return true;
}

bool Transform::mapRect(const QRectF &rect, QRectF &result) const
{
    QPolygonF corners(QVector<QPointF>{rect.topLeft(), rect.topRight(), rect.bottomRight(), rect.bottomLeft()});
    if (!mapPoints(corners))
        return false;
    // The bounds of the mapped corners enclose the result exactly only while straight edges stay
    // straight.
    result = boundsOf(corners);
    return true;
}

// TransformQt

TransformQt::TransformQt(const QTransform &t, cs::CoordSystemPtr cs) : m_t(t), m_cs(std::move(cs)) {}

bool TransformQt::isRevertOrdinate() const
{
    // A negative determinant means the mapping mirrors, which reverses the turning direction of
    // rings.
    return m_t.determinant() < 0;
}

bool TransformQt::isRectPreserving() const
{
    // Scaling and moving only (or a quarter turn, which swaps the axes).
    const bool axisAligned = m_t.m12() == 0 && m_t.m21() == 0;
    const bool swapped = m_t.m11() == 0 && m_t.m22() == 0;
    return m_t.type() != QTransform::TxProject && (axisAligned || swapped);
}

bool TransformQt::mapPoint(QPointF &point) const
{
    // The point is overwritten before the check, so after a failure it holds the unusable value.
    point = m_t.map(point);
    return finite(point);
}

bool TransformQt::mapPoints(QPolygonF &points) const
{
    for (QPointF &p : points)
        p = m_t.map(p);
    return allFinite(points);
}

bool TransformQt::mapRect(const QRectF &rect, QRectF &result) const
{
    if (!isRectPreserving())
        return Transform::mapRect(rect, result);
    // Keeps the orientation of width and height under mirroring.
    QPointF a = m_t.map(rect.topLeft());
    QPointF b = m_t.map(rect.bottomRight());
    // Mirroring can swap left with right or top with bottom; normalising makes width and height
    // positive again.
    result = QRectF(a, b).normalized();
    return finite(a) && finite(b);
}

// CombinedTransform

CombinedTransform::CombinedTransform(std::vector<TransformPtr> transforms) : m_transforms(std::move(transforms))
{
    // coordSystem() reads the last member and the mapping methods dereference each one unchecked,
    // so an empty list or a null entry is refused here.
    if (m_transforms.empty())
        throw std::invalid_argument("CombinedTransform: no transforms given");
    for (const auto &t : m_transforms)
        if (!t)
            throw std::invalid_argument("CombinedTransform: a transform is missing");
}

CombinedTransform::CombinedTransform(TransformPtr first, TransformPtr second)
    : CombinedTransform(std::vector<TransformPtr>{std::move(first), std::move(second)})
{
}

bool CombinedTransform::isRectPreserving() const
{
    // Judged member by member: two rotations that cancel each other out still count as not
    // preserving.
    for (const auto &t : m_transforms)
        if (!t->isRectPreserving())
            return false;
    return true;
}

bool CombinedTransform::mapPoint(QPointF &point) const
{
    // Stops at the first failure, and the point may then hold the outcome of an earlier step.
    for (const auto &t : m_transforms)
        if (!t->mapPoint(point))
            return false;
    return true;
}

bool CombinedTransform::mapPoints(QPolygonF &points) const
{
    for (const auto &t : m_transforms)
        if (!t->mapPoints(points))
            return false;
    return true;
}

bool CombinedTransform::mapRect(const QRectF &rect, QRectF &result) const
{
    // Boxing after each step would inflate the result: a unit square turned by 45 degrees and back
    // would become 2 by 2. The base version sends the corners through the whole chain and boxes
    // once.
    if (!isRectPreserving())
        return Transform::mapRect(rect, result);
    result = rect;
    for (const auto &t : m_transforms) {
        // A separate output keeps a member from reading its input while writing to it.
        QRectF next;
        if (!t->mapRect(result, next))
            return false;
        result = next;
    }
    return true;
}

cs::CoordSystemPtr CombinedTransform::coordSystem() const
{
    // The points leave in the system of the last transform.
    return m_transforms.back()->coordSystem();
}

// RoundTransform

RoundTransform::RoundTransform(const QSizeF &precision, cs::CoordSystemPtr cs)
    : m_precision(precision), m_cs(std::move(cs))
{
}

bool RoundTransform::mapPoint(QPointF &point) const
{
    // A step that is not positive leaves the axis alone. With step 0.5, 7.3 becomes round(14.6) *
    // 0.5 = 7.5.
    const auto round = [](double v, double step) { return step > 0 ? std::round(v / step) * step : v; };
    point = QPointF(round(point.x(), m_precision.width()), round(point.y(), m_precision.height()));
    return finite(point);
}

bool RoundTransform::mapPoints(QPolygonF &points) const
{
    bool ok = true;
    // mapPoint comes first in the condition, so the remaining points are still rounded after one
    // has failed.
    for (QPointF &p : points)
        ok = mapPoint(p) && ok;
    return ok;
}

// SnapGridTransform

SnapGridTransform::SnapGridTransform(std::shared_ptr<const StoreGrid> grid, cs::CoordSystemPtr cs)
    : m_grid(std::move(grid)), m_cs(std::move(cs))
{
    // The mapping methods use the grid without checking it.
    if (!m_grid)
        throw std::invalid_argument("SnapGridTransform: no store grid given");
}

bool SnapGridTransform::mapPoint(QPointF &point) const
{
    point = m_grid->snap(point);
    return finite(point);
}

bool SnapGridTransform::mapPoints(QPolygonF &points) const
{
    bool ok = true;
    for (QPointF &p : points)
        ok = mapPoint(p) && ok;
    return ok;
}

// Free functions

TransformPtr coordTransform(const cs::CoordSystemPtr &source, const cs::CoordSystemPtr &target)
{
    try {
        return std::make_shared<TransformOrvex>(source, target);
    } catch (const std::exception &) {
        // Callers need to catch only TransformError, while the original cause stays attached as
        // the nested exception.
        std::throw_with_nested(TransformError("No transformation between the coordinate systems is available"));
    }
}

QTransform rectToRectTransform(const QRectF &from, const QRectF &to, RectTransformOrientation orientation, bool *ok)
{
    // A source without width or height would divide by zero; the identity is returned and ok tells
    // it apart from a real result.
    const bool valid = from.width() != 0 && from.height() != 0;
    if (ok)
        *ok = valid;
    if (!valid)
        return QTransform();
    const double sx = to.width() / from.width();
    if (orientation == RectTransformOrientation::Keep) {
        const double sy = to.height() / from.height();
        // The offsets put the left and top edges onto their targets: x from 10..20 to 0..100 gives
        // sx = 10 and an offset of -100, so 10 maps to 0 and 20 to 100.
        return QTransform(sx, 0, 0, sy, to.left() - from.left() * sx, to.top() - from.top() * sy);
    }
    // y turns round: from.top() goes to to.bottom().
    const double sy = -to.height() / from.height();
    // With y from 0..10 to 0..50, sy is -5 and the offset 50, so 0 maps to 50 and 10 to 0.
    return QTransform(sx, 0, 0, sy, to.left() - from.left() * sx, to.bottom() - from.top() * sy);
}

QTransform rotationTransform(const QPointF &centre, double angle)
{
    QTransform t;
    // QTransform applies the last call first: the centre moves to the origin, the rotation
    // follows, and this line moves it back.
    t.translate(centre.x(), centre.y());
    t.rotate(angle);
    t.translate(-centre.x(), -centre.y());
    return t;
}

} // namespace norvia::geometry
