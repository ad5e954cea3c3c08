// Geometries brought into the longitudes of their latitude/longitude system
// by whole turns, and what is left as it is.

#include "../../../../modules/coordinate-systems/tests/support/ShippedFactory.h"

#include <norvia/cs/CoordSystem.h>
#include <norvia/geometry/FitGeometry.h>
#include <norvia/geometry/GeometryFactory.h>

#include <gtest/gtest.h>

using namespace norvia::geometry;

namespace {

// Supplies factory(), from which the tests make real systems by EPSG code.
class FitGeometryTest : public norvia::cs::testing::ShippedFactoryTest
{
};

} // namespace

TEST_F(FitGeometryTest, ShiftsByWholeTurnsOnlyWhenTheShapeThenLiesInside)
{
    // Shifts are multiples of 360: 725 - 720 = 5 and -900 + 720 = -180. Both -180 and 180 count as
    // inside, so a point at 180 stays put. A shape that cannot fit keeps its coordinates, which is
    // why left is then the original value.
    struct Case
    {
        const char *wkt;
        int epsg; // 0: no system
        FitResult result;
        double left; // of the fitted shape
    } cases[] = {
        {"POINT(370 10)", 4326, FitResult::Shifted, 10},
        {"POINT(-190 10)", 4326, FitResult::Shifted, 170},
        {"POLYGON((725 0,730 0,730 5,725 5,725 0))", 4326, FitResult::Shifted, 5},
        {"POLYGON((-900 0,-895 0,-895 5,-900 5,-900 0))", 4284, FitResult::Shifted, -180},
        {"POINT(180 10)", 4326, FitResult::Fits, 180},
        {"LINESTRING(-180 0,180 0)", 4326, FitResult::Fits, -180},
        // Across the antimeridian or wider than a turn: no shift brings it inside.
        {"LINESTRING(170 0,190 0)", 4326, FitResult::CannotFit, 170},
        {"LINESTRING(-200 0,200 0)", 4326, FitResult::CannotFit, -200},
        // Only latitude/longitude systems are periodic.
        {"POINT(370 10)", 32637, FitResult::Fits, 370},
        {"POINT(370 10)", 0, FitResult::Fits, 370},
    };
    for (const Case &c : cases) {
        GeometryUPtr g = GeometryFactory::fromWkt(QString::fromLatin1(c.wkt));
        ASSERT_TRUE(g) << c.wkt;
        if (c.epsg)
            g->setCoordSystem(factory().createFromEpsg(c.epsg));
        FitResult result = FitResult::Fits;
        // A geometry comes back only when something moved; for Fits and CannotFit the pointer is
        // null and the caller goes on with its own.
        const GeometryUPtr shifted = fitGeometryByShift(*g, &result);
        EXPECT_EQ(result, c.result) << c.wkt;
        EXPECT_EQ(shifted != nullptr, c.result == FitResult::Shifted) << c.wkt;
        // fitGeometry takes ownership of its argument, so it gets a clone and g remains for the
        // comparisons below.
        const GeometryUPtr fitted = fitGeometry(g->clone());
        EXPECT_DOUBLE_EQ(fitted->boundingRect().left(), c.left) << c.wkt;
        EXPECT_EQ(fitted->coordSystem(), g->coordSystem()) << c.wkt;
        // A shift moves every point by the same amount, so the width must not change.
        EXPECT_DOUBLE_EQ(fitted->boundingRect().width(), g->boundingRect().width()) << c.wkt;
    }
}

TEST_F(FitGeometryTest, APairedCopyTakesTheSystemAndLeavesTheOriginal)
{
    const GeometryUPtr g = GeometryFactory::fromWkt(QStringLiteral("POINT(397.6 55.75)"));
    // Giving the copy a latitude/longitude system also fits it: 397.6 - 360 = 37.6. The original
    // has no system, hence no range to fit, and must keep 397.6.
    const GeometryUPtr copy = withCoordSystem(*g, factory().createFromEpsg(4326));
    EXPECT_FALSE(g->coordSystem());
    EXPECT_DOUBLE_EQ(g->boundingRect().left(), 397.6);
    ASSERT_TRUE(copy->coordSystem());
    EXPECT_DOUBLE_EQ(copy->boundingRect().left(), 37.6);
}
