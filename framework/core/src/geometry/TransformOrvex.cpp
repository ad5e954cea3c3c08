#include <norvia/geometry/TransformOrvex.h>

namespace norvia::geometry {

namespace {

// Points along the shorter side of a rectangle's mesh: enough to follow the
// curved edges of a projected rectangle.
constexpr int kMeshDensity = 100;

} // namespace

TransformOrvex::TransformOrvex(const cs::CoordSystemPtr &source, const cs::CoordSystemPtr &target)
    : m_transform(source, target)
{
}

bool TransformOrvex::mapPoint(QPointF &point) const
{
    const QPointF source = point;
    return m_transform.forward(source, point);
}

bool TransformOrvex::mapPoints(QPolygonF &points) const
{
    QVector<QPointF> mapped;
    if (!m_transform.forward(points, mapped))
        return false;
    points = QPolygonF(mapped);
    return true;
}

bool TransformOrvex::mapRect(const QRectF &rect, QRectF &result) const
{
    return m_transform.forwardMesh(rect, result, kMeshDensity);
}

cs::CoordSystemPtr TransformOrvex::coordSystem() const
{
    return m_transform.destinationCoordSystem();
}

} // namespace norvia::geometry
