/*
 * Checks the area measures of a set of rectangles against results obtained another way. Small
 * random sets are compared with a count of unit cells, and fixed sets with hand-worked areas and
 * the clustering class derived from them. Rectangles are added one by one, and the covered, total,
 * overlapping, bounding and free areas are then read from the same object. Two further tests cover
 * areas beyond 64 bits and the record sizes of object type codes.
 */
#include "MapFileAnalysis.h"
#include "RectangleUnion.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

using namespace norvia::dunmore;

namespace {

// The maxima are exclusive, so {7, 7, 8, 8} is a single cell.
struct Rect
{
    int64_t x0, y0, x1, y1;
};

TEST(RectangleUnionTest, AgreesWithCellCountOverRandomRectangles)
{
    // The fixed seed repeats the same rectangles on each run, so a round number in a failure can
    // be reproduced.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> coordinate(-8, 8), count(0, 12);
    for (int round = 0; round < 300; ++round) {
        RectangleUnion u;
        std::set<std::pair<int, int>> cells;
        Area total = 0;
        const int n = count(random);
        for (int i = 0; i < n; ++i) {
            // The corners are left unsorted on purpose: pairs with a >= c or b >= d reach add()
            // too and must change none of the measures.
            const int a = coordinate(random), b = coordinate(random), c = coordinate(random), d = coordinate(random);
            u.add(a, b, c, d);
            if (a >= c || b >= d)
                continue; // empty ones are ignored
            // Counts shared cells once per rectangle, while the set holds them once. The
            // difference is the overlap.
            total += Area(c - a) * (d - b);
            for (int x = a; x < c; ++x)
                for (int y = b; y < d; ++y)
                    cells.insert({x, y});
        }
        ASSERT_EQ(u.coveredArea(), Area(cells.size())) << "round " << round;
        ASSERT_EQ(u.totalArea(), total);
        ASSERT_EQ(u.overlapArea(), total - Area(cells.size()));
        ASSERT_EQ(u.freeArea(), u.boundingArea() - Area(cells.size()));
    }
}

struct Case
{
    const char *name;
    std::vector<Rect> rects;
    int64_t covered, overlap, free;
    int cluster;
};

TEST(RectangleUnionTest, MeasuresAndClusteringOfTypicalChildren)
{
    // The class follows from free area over bounding area. "three quarters free" spans 8 by 2 = 16
    // cells and covers 4, so 12/16 gives class 3; "seven eighths free" has 14/16 and is still 3.
    // The empty set has no bounding area to divide by and must give 0.
    const Case cases[] = {
        {"empty set", {}, 0, 0, 0, 0},
        {"four quarters tile the box", {{0, 0, 5, 5}, {5, 0, 10, 5}, {0, 5, 5, 10}, {5, 5, 10, 10}}, 100, 0, 0, 0},
        {"two identical", {{0, 0, 4, 3}, {0, 0, 4, 3}}, 12, 12, 0, 0},
        {"a point covers one cell", {{7, 7, 8, 8}}, 1, 0, 0, 0},
        // free fraction exactly 1/4, 1/2 and 3/4: the class steps on the quarter
        {"quarter free", {{0, 0, 2, 1}, {0, 1, 1, 2}}, 3, 0, 1, 1},
        {"half free", {{0, 0, 1, 1}, {1, 1, 2, 2}}, 2, 0, 2, 2},
        {"three quarters free", {{0, 0, 1, 2}, {7, 0, 8, 2}}, 4, 0, 12, 3},
        {"seven eighths free", {{0, 0, 1, 1}, {3, 3, 4, 4}}, 2, 0, 14, 3},
        {"touching strips join", {{0, 0, 3, 1}, {0, 1, 3, 2}, {0, 2, 3, 3}}, 9, 0, 0, 0},
    };
    for (const Case &c : cases) {
        RectangleUnion u;
        for (const Rect &r : c.rects)
            u.add(r.x0, r.y0, r.x1, r.y1);
        EXPECT_EQ(u.coveredArea(), Area(c.covered)) << c.name;
        EXPECT_EQ(u.overlapArea(), Area(c.overlap)) << c.name;
        EXPECT_EQ(u.freeArea(), Area(c.free)) << c.name;
        EXPECT_EQ(clusteringClass(u), c.cluster) << c.name;
    }
}

TEST(RectangleUnionTest, AreasOfTheWholeGridDoNotOverflow)
{
    // Exclusive maxima of the full 32-bit grid, many times over.
    RectangleUnion u;
    // The sum is made in 64 bits because INT32_MAX + 1 does not fit an int. The side is then 2^32
    // and one square 2^64, already one more than an unsigned 64-bit integer holds; eight of them
    // make 2^67, so Area has to be wider than 64 bits.
    const int64_t lo = INT32_MIN, hi = int64_t(INT32_MAX) + 1;
    for (int i = 0; i < 8; ++i)
        u.add(lo, lo, hi, hi);
    const Area side = hi - lo;
    EXPECT_EQ(u.boundingArea(), side * side);
    EXPECT_EQ(u.coveredArea(), side * side);
    EXPECT_EQ(u.totalArea(), 8 * side * side);
    EXPECT_EQ(u.overlapArea(), 7 * side * side);
}

TEST(RectangleUnionTest, RecordSizesOfObjectTypes)
{
    // 0x81 and 0x8e are 1 and 14 with the high bit set and must give the same sizes, 10 and 41.
    const std::pair<int, int> cases[] = {{1, 10}, {0x81, 10}, {14, 41}, {0x8e, 41}, {0, 255}, {3, 255},
                                         {71, 66}, {72, 255}, {127, 255}, {57, 255}};
    for (const auto &c : cases)
        EXPECT_EQ(objectRecordSize(c.first), c.second) << c.first;
}

} // namespace
