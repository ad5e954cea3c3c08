/*
 * Converts points between real coordinates and an integer grid, set by an origin and a number of
 * cells per unit on each axis. Going there and back moves a point to the nearest grid node, unless
 * it was clamped.
 */
#include <norvia/geometry/StoreGrid.h>

#include <cmath>
#include <stdexcept>

namespace norvia::geometry {

namespace {

int toGrid(double value)
{
    // Clamped before the cast, because converting a double outside the range of int is undefined.
    constexpr double limit = 1000000000.0;
    if (!(value > -limit)) // NaN clamps too
        return -1000000000;
    if (value > limit)
        return 1000000000;
    return int(std::round(value));
}

} // namespace

StoreGrid::~StoreGrid() = default;

StoreGridInt::StoreGridInt(const QPointF &origin, const std::pair<double, double> &scale)
    : m_origin(origin), m_scale(scale)
{
    // from() divides by both scales; the negated tests also reject NaN.
    if (!(scale.first > 0) || !(scale.second > 0))
        throw std::invalid_argument("StoreGridInt: the grid scale must be positive");
}

utils::Point2D<int> StoreGridInt::to(const QPointF &point) const
{
    return {toGrid((point.x() - m_origin.x()) * m_scale.first), toGrid((point.y() - m_origin.y()) * m_scale.second)};
}

QPointF StoreGridInt::from(const utils::Point2D<int> &point) const
{
    return {m_origin.x() + point.x / m_scale.first, m_origin.y() + point.y / m_scale.second};
}

} // namespace norvia::geometry
