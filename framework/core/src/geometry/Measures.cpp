/*
 * Computes planar ring areas and polyline lengths straight from the coordinates, in the units of
 * the input. The Planar calculators are thin layers over the two free functions: area drops the
 * sign of signedRingArea, and the metrics variant pairs that value with the length of the same
 * points.
 */
#include <norvia/geometry/Measures.h>

#include <QLineF>

#include <cmath>

namespace norvia::geometry {

PolygonAreaCalculator::~PolygonAreaCalculator() = default;
DistanceCalculator::~DistanceCalculator() = default;
PolygonMetricsCalculator::~PolygonMetricsCalculator() = default;

double signedRingArea(const QVector<QPointF> &ring)
{
    const int n = ring.size();
    if (n < 3)
        return 0;
    // Relative to the first point, which keeps large coordinates precise.
    const QPointF o = ring.front();
    double sum = 0;
    // Fan of triangles around o: the ring (0,0), (2,0), (2,1), (0,1) sums 2 + 2 and gives 2. A
    // repeated closing point adds nothing.
    for (int i = 1; i + 1 < n; ++i) {
        const QPointF a = ring[i] - o;
        const QPointF b = ring[i + 1] - o;
        sum += a.x() * b.y() - b.x() * a.y();
    }
    return sum / 2;
}

double polylineLength(const QVector<QPointF> &line)
{
    double length = 0;
    for (int i = 1; i < line.size(); ++i)
        length += std::hypot(line[i].x() - line[i - 1].x(), line[i].y() - line[i - 1].y());
    return length;
}

double PlanarAreaCalculator::area(const QPolygonF &ring) const
{
    return std::abs(signedRingArea(ring));
}

double PlanarDistanceCalculator::length(const QPolygonF &line) const
{
    return polylineLength(line);
}

std::pair<double, double> PlanarMetricsCalculator::areaPerimeter(const QPolygonF &ring) const
{
    // The closing edge counts towards the perimeter only when the ring repeats its first point at
    // the end.
    return {std::abs(signedRingArea(ring)), polylineLength(ring)};
}

} // namespace norvia::geometry
