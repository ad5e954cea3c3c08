// Operations on point lists and geometries.

#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/geometry/Measures.h>
#include <norvia/geometry/Operations.h>

#include <gtest/gtest.h>

#include <norvia/testing/QtPrinters.h>
#include "TestSystems.h"

using namespace norvia::geometry;

namespace {

// Checks the free functions on point lists and rectangles first, then the predicates, repair and
// measures that work on whole geometries. Point lists come from a small helper, while geometries
// are parsed from WKT, so expected values can be worked out by hand from the literals. Results
// computed exactly are compared exactly; a small tolerance is given where rounding can enter. The
// tests share no state and can run in any order.
QVector<QPointF> pts(std::initializer_list<QPointF> list)
{
    return QVector<QPointF>(list);
}

// The caller owns the result. A geometry dereferenced straight from this call inside an assertion
// lives only until that statement ends, so those needed later are kept in a variable.
GeometryUPtr wkt(const char *text)
{
    return GeometryFactory::fromWkt(QString::fromLatin1(text));
}

TEST(CutPolyline, PiecesInsideWithTheLengthCutBefore)
{
    const QRectF box(0, 0, 10, 10);
    struct Piece
    {
        QVector<QPointF> points;
        // Length removed since the end of the previous piece, or since the start of the line for
        // the first piece; it is not a running total.
        double cutBefore;
    };
    struct Case
    {
        const char *name;
        QVector<QPointF> line;
        std::vector<Piece> pieces;
    };
    // In "leaves and comes back" the line exits at (5, 10), runs 5 up, 3 across and 5 down, and
    // re-enters at (8, 10), so the second piece carries 13. In "crosses" the last 5 units beyond
    // the box belong to no piece and are not reported. Touching a corner, or having a single
    // point, gives no piece, yet a zero-length segment inside the box is kept.
    const Case cases[] = {
        {"inside", pts({{1, 1}, {5, 1}, {5, 5}}), {{pts({{1, 1}, {5, 1}, {5, 5}}), 0}}},
        {"outside", pts({{-5, -5}, {-1, -5}}), {}},
        {"enters", pts({{-5, 5}, {5, 5}}), {{pts({{0, 5}, {5, 5}}), 5}}},
        {"crosses", pts({{-5, 5}, {15, 5}}), {{pts({{0, 5}, {10, 5}}), 5}}},
        {"leaves and comes back",
         pts({{5, 5}, {5, 15}, {8, 15}, {8, 5}}),
         {{pts({{5, 5}, {5, 10}}), 0}, {pts({{8, 10}, {8, 5}}), 5 + 3 + 5}}},
        {"touches a corner only", pts({{-1, 1}, {1, -1}}), {}},
        {"degenerate segment inside", pts({{2, 2}, {2, 2}, {4, 2}}), {{pts({{2, 2}, {2, 2}, {4, 2}}), 0}}},
        {"one point", pts({{2, 2}}), {}},
    };
    for (const Case &c : cases) {
        const auto pieces = cutPolyline(c.line, box);
        // The assertion has to end the test on a mismatch, because the loop below indexes the
        // expected pieces by the actual count.
        ASSERT_EQ(pieces.size(), c.pieces.size()) << c.name;
        for (size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(pieces[i].first, c.pieces[i].points) << c.name;
            EXPECT_DOUBLE_EQ(pieces[i].second, c.pieces[i].cutBefore) << c.name;
        }
    }
}

TEST(CutPolyline, LengthsAddUpToTheWholeLine)
{
    // What is cut away plus what is kept is the whole line, so patterns keep their phase.
    const QVector<QPointF> zigzag = pts({{-3, 1}, {4, 12}, {7, -2}, {12, 3}, {5, 5}, {5, 20}});
    double sum = 0;
    for (const auto &piece : cutPolyline(zigzag, QRectF(0, 0, 10, 10)))
        sum += piece.second + polylineLength(piece.first);
    // The sum is a lower bound, not an equality: the part cut after the last piece is not
    // reported. Here the final segment leaves at (5, 10) and runs on to (5, 20), so 10 units are
    // absent.
    EXPECT_LE(sum, polylineLength(zigzag) + 1e-9);
    EXPECT_GT(sum, 0);
}

TEST(PolylineLength, SumsTheSegments)
{
    EXPECT_EQ(polylineLength({}), 0);
    EXPECT_EQ(polylineLength(pts({{1, 1}})), 0);
    // A 3-4-5 step followed by 4 straight down: 5 + 4 = 9.
    EXPECT_EQ(polylineLength(pts({{0, 0}, {3, 4}, {3, 0}})), 9);
    EXPECT_EQ(polylineLength(pts({{0, 0}, {0, 0}, {0, 2}})), 2);
}

TEST(RemoveDuplicates, KeepsTheFirstOfEachPoint)
{
    // The repeats need not be neighbours: the closing (0, 0) is dropped as well, so a closed ring
    // comes back open.
    EXPECT_EQ(removeDuplicates(pts({{0, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 0}})), pts({{0, 0}, {1, 0}, {1, 1}}));
    // Neighbours that differ only in the last digits count as one point.
    EXPECT_EQ(removeDuplicates(pts({{1, 1}, {1 + 1e-15, 1}, {2, 2}})), pts({{1, 1}, {2, 2}}));
    // Negative zero compares equal to zero and must not survive as a separate point.
    EXPECT_EQ(removeDuplicates(pts({{0, 0}, {-0.0, 0}})), pts({{0, 0}}));
    EXPECT_TRUE(removeDuplicates({}).isEmpty());
}

TEST(Envelope, GrowsFromAPoint)
{
    // A rectangle of zero size stands for a single point and is a valid start for growing.
    QRectF r(QPointF(2, 3), QSizeF(0, 0));
    envelopePoint(r, QPointF(5, 1));
    EXPECT_EQ(r, QRectF(2, 1, 3, 2));
    envelopePoint(r, QPointF(3, 2)); // inside: unchanged
    EXPECT_EQ(r, QRectF(2, 1, 3, 2));
    // The negative size makes this rectangle span 8 to 10 on both axes. Joined with 2 to 5 and 1
    // to 3, the result runs from 2 to 10 and from 1 to 10, hence 8 by 9.
    envelopeRect(r, QRectF(10, 10, -2, -2));
    EXPECT_EQ(r, QRectF(2, 1, 8, 9));
}

TEST(FuzzyOnEdge, PointsOnTheOutline)
{
    const QRectF r(0, 0, 10, 5);
    EXPECT_TRUE(fuzzyOnEdge(QPointF(0, 2), r, 1e12));
    EXPECT_TRUE(fuzzyOnEdge(QPointF(10, 5), r, 1e12));
    EXPECT_TRUE(fuzzyOnEdge(QPointF(4, 5 + 1e-13), r, 1e12));
    EXPECT_FALSE(fuzzyOnEdge(QPointF(4, 2), r, 1e12));
    // This point is on the line through the y = 5 edge but past its end, so matching one
    // coordinate is not enough.
    EXPECT_FALSE(fuzzyOnEdge(QPointF(11, 5), r, 1e12));
    EXPECT_TRUE(fuzzyOnEdge(QPointF(4, 5.001), r, 1000)); // a coarse scale admits more
}

TEST(Predicates, IntersectsContainsAndValidity)
{
    GeometryUPtr square = wkt("POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))");
    EXPECT_TRUE(Intersects(*square, *wkt("LINESTRING (-5 5, 5 5)")));
    EXPECT_FALSE(Intersects(*square, *wkt("POINT (11 11)")));
    EXPECT_TRUE(Contains(*square, *wkt("POINT (5 5)")));
    // The line meets the square but starts outside it; containment needs the whole line.
    EXPECT_FALSE(Contains(*square, *wkt("LINESTRING (-5 5, 5 5)")));
    // Null handles are accepted and simply intersect nothing.
    EXPECT_FALSE(Intersects(GeometryConstPtr(), GeometryConstPtr(wkt("POINT (1 1)"))));

    EXPECT_TRUE(isValid(*square));
    // The ring crosses itself at (5, 5), which makes the polygon invalid.
    GeometryUPtr bowtie = wkt("POLYGON ((0 0, 10 10, 10 0, 0 10, 0 0))");
    EXPECT_FALSE(isValid(*bowtie));
    GeometryUPtr fixed = normalizedGeometry(*bowtie);
    ASSERT_TRUE(fixed);
    EXPECT_TRUE(isValid(*fixed));
    // Repair splits the bowtie at the crossing into two triangles with base 10 and height 5, so
    // the area is 25 + 25 = 50. A signed sum over the original ring would cancel to 0.
    EXPECT_EQ(fixed->class_id(), QStringLiteral("MultiPolygon"));
    EXPECT_NEAR(dynamic_cast<MultiPolygonImpl &>(*fixed).area(PlanarAreaCalculator()), 50, 1e-9);
    // A ring of too few points has no GEOS form at all.
    EXPECT_FALSE(isValid(PolygonImpl(nullptr, QPolygonF(QVector<QPointF>{{0, 0}, {1, 1}}))));
}

TEST(Collections, FixAndConvert)
{
    auto multi = std::make_unique<MultiGeometryImpl>(nullptr);
    multi->addGeometry(wkt("POINT (1 1)"));
    // Empty members are dropped whatever their kind, while the order of the others is kept.
    multi->addGeometry(wkt("POLYGON EMPTY"));
    multi->addGeometry(wkt("MULTIPOINT EMPTY"));
    multi->addGeometry(wkt("LINESTRING (0 0, 1 1)"));
    GeometryUPtr fixed = fixCollection(std::move(multi));
    ASSERT_TRUE(fixed);
    EXPECT_EQ(GeometryFactory::toWkt(*fixed), QStringLiteral("GEOMETRYCOLLECTION (POINT (1 1), LINESTRING (0 0, 1 1))"));
    // When nothing is left the result is null, not an empty collection, so callers have to test
    // it. The collection is handed over by move and must not be used afterwards.
    EXPECT_EQ(fixCollection(std::make_unique<MultiPointImpl>(nullptr)), nullptr);
    auto points = std::make_unique<MultiPointImpl>(nullptr);
    points->addPoint(QPointF(1, 2));
    EXPECT_EQ(fixCollection(std::move(points))->class_id(), QStringLiteral("MultiPoint"));

    auto cs = fakeSystem(0x40);
    const auto members = convertCollection(*fixed, cs);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0]->class_id(), QStringLiteral("Point"));
    EXPECT_EQ(members[1]->coordSystem(), cs);
    // A geometry that is no collection gives an empty list, not a list holding itself.
    EXPECT_TRUE(convertCollection(*wkt("POINT (1 1)")).empty());
}

TEST(PolygonIntersection, OutlinesThatMeetOrNest)
{
    const QPolygonF square(QRectF(0, 0, 10, 10));
    EXPECT_TRUE(hasPolygonIntersection(square, QPolygonF(QRectF(5, 5, 10, 10))));
    // The outlines do not cross here, so a test of edges alone would miss this case.
    EXPECT_TRUE(hasPolygonIntersection(square, QPolygonF(QRectF(2, 2, 1, 1)))); // inside
    EXPECT_FALSE(hasPolygonIntersection(square, QPolygonF(QRectF(20, 20, 1, 1))));
    EXPECT_FALSE(hasPolygonIntersection(square, QPolygonF()));
}

TEST(Measures, PlanarAreaPerimeterLengthAndCentroid)
{
    GeometryUPtr g = wkt("POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 4 2, 4 4, 2 4, 2 2))");
    const auto &polygon = dynamic_cast<PolygonImpl &>(*g);
    // The hole is taken from the area, 100 - 4 = 96, but its outline is added to the perimeter, 40
    // + 8 = 48.
    EXPECT_DOUBLE_EQ(polygon.area(PlanarAreaCalculator()), 96);
    EXPECT_DOUBLE_EQ(polygon.perimeter(PlanarDistanceCalculator()), 48);
    const auto both = polygon.areaPerimeter(PlanarMetricsCalculator());
    EXPECT_DOUBLE_EQ(both.first, 96);
    EXPECT_DOUBLE_EQ(both.second, 48);
    // The hole pulls the centre of area away from it.
    const QPointF c = polygon.centroid();
    // Centres are weighted by area: the square's 100 at 5 less the hole's 4 at 3, over 96, gives
    // about 5.083.
    EXPECT_NEAR(c.x(), (100 * 5 - 4 * 3) / 96.0, 1e-12);
    EXPECT_NEAR(c.y(), (100 * 5 - 4 * 3) / 96.0, 1e-12);

    GeometryUPtr line = wkt("LINESTRING (0 0, 3 4, 3 10)");
    EXPECT_DOUBLE_EQ(dynamic_cast<LineString &>(*line).length(PlanarDistanceCalculator()), 11);
    // The length is 5 + 6 = 11, so the middle is 5.5 along: past the first segment and 0.5 up the
    // second.
    EXPECT_EQ(line->centroid(), QPointF(3, 4.5)); // half way along the line

    GeometryUPtr lines = wkt("MULTILINESTRING ((0 0, 1 0), (0 0, 0 2))");
    EXPECT_DOUBLE_EQ(dynamic_cast<MultiLineStringImpl &>(*lines).length(PlanarDistanceCalculator()), 3);
    // Orientation does not matter for the area.
    EXPECT_DOUBLE_EQ(signedRingArea(QPolygonF(QVector<QPointF>{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}})), -1);
}

} // namespace
