// The integer grid of a MAP header: axis reversal by quadrant, clamping,
// neat decimal rounding on the way back, and grid distances.

#include <norvia/map/MapStoreGrid.h>
#include <norvia/mimap/HeaderBlock.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>
#include <memory>

namespace norvia {
namespace {

std::unique_ptr<mimap::HeaderBlock> header(int quadrant, double scale, double displacement = 0)
{
    auto h = std::make_unique<mimap::HeaderBlock>(QIODevice::ReadOnly);
    h->initNewBlock(nullptr, 512, 0);
    h->originQuadrant = uint8_t(quadrant);
    h->xScale = h->yScale = scale;
    h->xDisplacement = h->yDisplacement = displacement;
    return h;
}

TEST(MapStoreGrid, QuadrantsReverseAxes)
{
    const struct
    {
        int quadrant;
        int sx;
        int sy;
    } cases[] = {{1, 1, 1}, {2, -1, 1}, {3, -1, -1}, {0, -1, -1}, {4, 1, -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.quadrant);
        const auto h = header(c.quadrant, 1000);
        const map::MapStoreGrid grid(h.get());
        const auto p = grid.to(QPointF(1.5, -2.25));
        EXPECT_EQ(p.x, c.sx * 1500);
        EXPECT_EQ(p.y, c.sy * -2250);
        // Snapping lands on the grid on the same side of the origin.
        EXPECT_EQ(grid.snap(QPointF(1.23456, -2.0004)), QPointF(1.235, -2));
    }
}

TEST(MapStoreGrid, NeatRoundingAndLimits)
{
    const auto h = header(1, 1000, 123.456);
    const map::MapStoreGrid grid(h.get());
    double x = 0;
    double y = 0;
    grid.int2Orvex(1, 7, x, y);
    // At most three decimals on a grid of 1000 units per unit.
    EXPECT_EQ(x, -0.122);
    EXPECT_EQ(y, -0.116);
    // The limits convert plainly.
    grid.int2Orvex(1000000000, -1000000000, x, y);
    EXPECT_EQ(x, -0.123456 + 1e6);
    EXPECT_EQ(y, -0.123456 - 1e6);
    int ix = 0;
    int iy = 0;
    grid.orvex2Int(1e9, -1e9, ix, iy);
    EXPECT_EQ(ix, 1000000000);
    EXPECT_EQ(iy, -1000000000);
    grid.orvex2Int(0.0005 - 0.123456, -0.0005 - 0.123456, ix, iy);
    EXPECT_EQ(ix, 1); // halves away from zero
    EXPECT_EQ(iy, -1);

    // A grid of 2e9 over 3 units: the coarsest decimal that lands on the same integer.
    const auto fine = header(1, 2e9 / 3);
    const map::MapStoreGrid fineGrid(fine.get());
    for (int n : {1, 12345, 666666667, -999999999}) {
        fineGrid.int2Orvex(n, n, x, y);
        EXPECT_EQ(std::llround(x * 2e9 / 3), n) << n;
    }
}

// Every grid integer comes back as a value that lands on it again, halves and
// the sign of zero included, on the grids GDAL and we write and on odd ones.
TEST(MapStoreGrid, ValuesReadBackLandOnTheirIntegers)
{
    const struct
    {
        int quadrant;
        double scale;
        double displacement;
    } grids[] = {{1, 1e6, 0}, {3, 1e6, 0}, {1, 1e8, 12345.678}, {2, 2e9 / 3, 0}, {4, 3, 0.5}, {0, 1000, -7}};
    for (const auto &g : grids) {
        SCOPED_TRACE(g.scale);
        SCOPED_TRACE(g.quadrant);
        const auto h = header(g.quadrant, g.scale, g.displacement);
        const map::MapStoreGrid grid(h.get());
        for (int n : {0, 1, -1, 2, -2, 5, -5, 499999, -500001, 123456789, -987654321, 999999999, -999999999}) {
            double x = 0;
            double y = 0;
            grid.int2Orvex(n, -n, x, y);
            int ix = 0;
            int iy = 0;
            grid.orvex2Int(x, y, ix, iy);
            EXPECT_EQ(ix, n);
            EXPECT_EQ(iy, -n);
        }
    }
    // Grid 0 on a reversed axis through origin 0 reads as -0, as the plain formula gives.
    const auto reversed = header(3, 1e6);
    double x = 1;
    double y = 1;
    map::MapStoreGrid(reversed.get()).int2Orvex(0, 0, x, y);
    EXPECT_TRUE(std::signbit(x));
    EXPECT_TRUE(std::signbit(y));
    const auto plain = header(1, 1e6);
    map::MapStoreGrid(plain.get()).int2Orvex(0, 0, x, y);
    EXPECT_FALSE(std::signbit(x));
    EXPECT_FALSE(std::signbit(y));
}

// Points converted many at once equal, bit for bit (signs of zero included),
// the one-point conversion: every grid integer of a wide band around zero,
// the limits and past them, and spread values, on grids of every kind of
// decimal step (equal to the scale, finer, coarser) and every quadrant.
TEST(MapStoreGrid, ManyPointsConvertAsOneAtATime)
{
    const double scales[] = {1, 3, 7.5, 10, 1000, 1e6, 2e9 / 360, 2e9 / 3, 1e8, 123456.789, 0.25};
    const double displacements[] = {0, 0.5, -7, 12345.678, -4.2e8};
    std::vector<int> values;
    for (int n = -40000; n <= 40000; ++n)
        values.push_back(n);
    for (int limit : {1000000000, -1000000000})
        for (int d = -3; d <= 3; ++d)
            values.push_back(limit + d);
    values.insert(values.end(), {std::numeric_limits<int>::max(), std::numeric_limits<int>::min(),
                                 std::numeric_limits<int>::min() + 1, 499999, -500001, 123456789, -987654321});
    std::mt19937 random(28);
    std::uniform_int_distribution<int> any(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    for (int i = 0; i < 40000; ++i)
        values.push_back(any(random));
    std::vector<mimap::Point2D<int>> points;
    for (size_t i = 0; i < values.size(); ++i)
        points.push_back({values[i], values[values.size() - 1 - i]});

    const auto sameBits = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    std::vector<QPointF> many(points.size());
    for (double scale : scales) {
        for (double displacement : displacements) {
            for (int quadrant = 0; quadrant <= 4; ++quadrant) {
                const auto h = header(quadrant, scale, displacement);
                const map::MapStoreGrid grid(h.get());
                grid.toOrvexMany(points.data(), int(points.size()), many.data());
                int differences = 0;
                for (size_t i = 0; i < points.size(); ++i) {
                    double x = 0;
                    double y = 0;
                    grid.int2Orvex(points[i].x, points[i].y, x, y);
                    if (!sameBits(x, many[i].x()) || !sameBits(y, many[i].y())) {
                        if (++differences <= 3)
                            ADD_FAILURE() << "scale " << scale << " displacement " << displacement << " quadrant "
                                          << quadrant << " point " << points[i].x << ' ' << points[i].y;
                    }
                }
                EXPECT_EQ(differences, 0);
            }
        }
    }
}

TEST(MapStoreGrid, DistancesAndMissingHeader)
{
    const auto h = header(3, 100);
    const map::MapStoreGrid grid(h.get());
    double dx = 0;
    double dy = 0;
    grid.int2OrvexDist(400, 250, dx, dy);
    EXPECT_EQ(dx, 4);
    EXPECT_EQ(dy, 2.5);
    EXPECT_EQ(grid.gridScale(), std::make_pair(100.0, 100.0));

    const map::MapStoreGrid none(nullptr);
    EXPECT_EQ(none.gridScale(), std::make_pair(1.0, 1.0));
    EXPECT_EQ(none.from({3, -4}), QPointF(3, -4));
}

} // namespace
} // namespace norvia
