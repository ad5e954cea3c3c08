#include <norvia/map/MapStoreGrid.h>

#include <norvia/mimap/SpatialFile.h>

#include <cmath>

namespace norvia::map {

namespace {

constexpr int GridLimit = 1000000000;

double decimalStep(double scale) { return std::pow(10.0, std::round(std::log10(scale))); }

int toGrid(double c, double origin, double scale, bool reversed)
{
    const double v = (reversed ? origin - c : c - origin) * scale;
    if (v > 1e9)
        return GridLimit;
    if (v <= -1e9)
        return -GridLimit;
    return int(std::round(v));
}

double roundTo(double v, double q) { return std::round(v * q) / q; }

// The coarsest decimal value near v (step p of a grid of scale s around
// origin o) that still lands on grid integer n.
double neat(double v, double p, double s, double o, int n)
{
    if (p <= 0)
        return v;
    const auto fits = [&](double r) {
        const double g = std::round((r - o) * s);
        return g == double(n) || g == -double(n);
    };
    if (p > s) {
        const double r = roundTo(v, p / 5);
        return fits(r) ? r : roundTo(v, p);
    }
    double r = roundTo(v, p);
    if (p >= s || fits(r))
        return r;
    r = roundTo(v, 2 * p);
    if (2 * p >= s || fits(r))
        return r;
    return roundTo(v, 10 * p);
}

} // namespace

MapStoreGrid::MapStoreGrid(const mimap::SpatialFile &file) : MapStoreGrid(file.headerBlock()) {}

MapStoreGrid::MapStoreGrid(const mimap::HeaderBlock *header) : geometry::StoreGridInt(QPointF(), {1.0, 1.0})
{
    if (!header)
        return;
    const int q = header->originQuadrant;
    m_scaleX = header->xScale;
    m_scaleY = header->yScale;
    m_axisFlags = uint8_t(((q == 0 || q == 2 || q == 3) ? 1 : 0) | ((q == 0 || q == 3 || q == 4) ? 2 : 0));
    m_originX = -header->xDisplacement / m_scaleX;
    m_originY = -header->yDisplacement / m_scaleY;
    m_stepX = decimalStep(m_scaleX);
    m_stepY = decimalStep(m_scaleY);
}

void MapStoreGrid::orvex2Int(double x, double y, int &ix, int &iy) const
{
    ix = toGrid(x, m_originX, m_scaleX, m_axisFlags & 1);
    iy = toGrid(y, m_originY, m_scaleY, m_axisFlags & 2);
}

utils::Point2D<int> MapStoreGrid::to(const QPointF &point) const
{
    utils::Point2D<int> p;
    orvex2Int(point.x(), point.y(), p.x, p.y);
    return p;
}

void MapStoreGrid::int2Orvex(int ix, int iy, double &x, double &y) const
{
    const auto axis = [](int n, double origin, double scale, bool reversed, double step) {
        const double c = reversed ? origin - n / scale : origin + n / scale;
        return (n == GridLimit || n == -GridLimit) ? c : neat(c, step, scale, origin, n);
    };
    x = axis(ix, m_originX, m_scaleX, m_axisFlags & 1, m_stepX);
    y = axis(iy, m_originY, m_scaleY, m_axisFlags & 2, m_stepY);
}

QPointF MapStoreGrid::from(const utils::Point2D<int> &point) const
{
    double x = 0;
    double y = 0;
    int2Orvex(point.x, point.y, x, y);
    return {x, y};
}

void MapStoreGrid::int2OrvexDist(int ix, int iy, double &dx, double &dy) const
{
    dx = neat(ix / m_scaleX, m_stepX, m_scaleX, 0, ix);
    dy = neat(iy / m_scaleY, m_stepY, m_scaleY, 0, iy);
}

int MapStoreGrid::toOrvex(const mimap::Point2D<int> &p, mimap::Point2D<double> &out) const
{
    int2Orvex(p.x, p.y, out.x, out.y);
    return 0;
}

int MapStoreGrid::toOrvexDist(int dx, int dy, double &x, double &y) const
{
    int2OrvexDist(dx, dy, x, y);
    return 0;
}

} // namespace norvia::map
