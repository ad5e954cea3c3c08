// The pole of inaccessibility: inside the shape even where the centroid is
// not, and none for what has no area.

#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/LineString.h>
#include <norvia/geometry/MaximumInscribedCircle.h>
#include <norvia/geometry/Operations.h>
#include <norvia/geometry/PolygonImpl.h>

#include <gtest/gtest.h>

using namespace norvia;
using namespace norvia::geometry;

// Checks that the circle search returns a centre inside the shape, even when the centroid lies
// outside it, and that it returns null for a line, an empty multipolygon and a point. The first
// test proves its own fixture before it relies on it.
TEST(MaximumInscribedCircle, LiesInsideAnLShape)
{
    const PolygonImpl shape(nullptr,
                            QPolygonF(QVector<QPointF>{{0, 0}, {10, 0}, {10, 1}, {1, 1}, {1, 10}, {0, 10}, {0, 0}}));
    // The arms have areas 10 and 9, so the centroid is at (10 * 5 + 9 * 0.5) / 19 = 2.87 on both
    // axes, beyond the arms' width of 1.
    const PointImpl centroid(nullptr, shape.centroid());
    ASSERT_FALSE(Contains(shape, centroid)) << "the centroid of the fixture lies outside it";
    // Zero and negative tolerances still have to yield a pole, not fail or search without end.
    for (const double tolerance : {0.0, -1.0, 0.01}) {
        SCOPED_TRACE(tolerance);
        const std::unique_ptr<PointImpl> pole = MaximumInscribedCircle(shape, tolerance);
        ASSERT_TRUE(pole);
        EXPECT_TRUE(Contains(shape, *pole)) << pole->point().x() << " " << pole->point().y();
    }
}

TEST(MaximumInscribedCircle, NoneWithoutAnArea)
{
    const LineStringImpl line(nullptr, QPolygonF(QVector<QPointF>{{0, 0}, {10, 0}}));
    EXPECT_EQ(MaximumInscribedCircle(line, 0.0), nullptr);
    const MultiPolygonImpl empty(nullptr);
    EXPECT_EQ(MaximumInscribedCircle(empty, 0.0), nullptr);
    const PointImpl point(nullptr, 1, 2);
    EXPECT_EQ(MaximumInscribedCircle(point, 0.0), nullptr);
}
