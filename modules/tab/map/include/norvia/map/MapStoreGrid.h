#pragma once
// The integer grid of a MAP file as a store grid: coordinates to grid
// integers and back, with the back conversion rounded to the coarsest
// decimal value that lands on the same grid point. Installed in the engine
// as the conversion of the objects it reads.

#include <norvia/geometry/StoreGrid.h>
#include <norvia/mimap/GridConversion.h>

#include <cstdint>

namespace norvia::mimap {
class HeaderBlock;
class SpatialFile;
} // namespace norvia::mimap

namespace norvia::map {

class MapStoreGrid : public geometry::StoreGridInt, public mimap::GridConversion
{
public:
    explicit MapStoreGrid(const mimap::SpatialFile &file);
    // Scales 1, origins 0 and no decimal steps without a header.
    explicit MapStoreGrid(const mimap::HeaderBlock *header);

    void orvex2Int(double x, double y, int &ix, int &iy) const;
    utils::Point2D<int> to(const QPointF &point) const override;
    void int2Orvex(int ix, int iy, double &x, double &y) const;
    QPointF from(const utils::Point2D<int> &point) const override;
    void int2OrvexDist(int ix, int iy, double &dx, double &dy) const;
    int toOrvex(const mimap::Point2D<int> &p, mimap::Point2D<double> &out) const override;
    int toOrvexDist(int dx, int dy, double &x, double &y) const override;
    // Equal, bit for bit, to int2Orvex of each point.
    void toOrvexMany(const mimap::Point2D<int> *in, int n, QPointF *out) const override;

    std::pair<double, double> gridScale() const override { return {m_scaleX, m_scaleY}; }

private:
    double m_scaleX = 1;
    double m_scaleY = 1;
    uint8_t m_axisFlags = 0; // bit 0: X reversed, bit 1: Y reversed
    double m_originX = 0;
    double m_originY = 0;
    double m_stepX = -1;
    double m_stepY = -1;
};

} // namespace norvia::map
