/*
 * Checks the rectangle, rounded rectangle, ellipse and arc kinds: how they normalise their input,
 * what outline they produce, how they measure, transform, convert to GEOS and survive an archive.
 * Expected values come from closed formulas or from numbers worked out by hand. Calculators that
 * answer double the planar value reveal whether a measure came from the formula or from the
 * outline. An outline uses 100 segments a turn unless a test sets another count, and many expected
 * point counts follow from that.
 */
#include "KindsTestSupport.h"

#include <norvia/tab/geometry/ArcImpl.h>
#include <norvia/tab/geometry/EllipseImpl.h>
#include <norvia/tab/geometry/RectangleImpl.h>

#include <norvia/geometry/LineString.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/geometry/Transform.h>
#include <norvia/utils/Exceptions.h>

#include <geos_c.h>
#include <gtest/gtest.h>

#include <QtMath>

#include <cmath>
#include <limits>

using namespace norvia;
using namespace norvia::geometry;
using kinds_test::roundTrip;

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// Ramanujan's approximation of an ellipse's circumference. Equal radii give h = 0 and exactly 2 *
// pi * a; for 10 and 5, h is 1/3 and the result about 48.44. At least one radius must be non-zero,
// since the sum is a divisor.
double ramanujan(double a, double b)
{
    const double h = 3 * (a - b) * (a - b) / ((a + b) * (a + b));
    return M_PI * (a + b) * (1 + h / (10 + std::sqrt(4 - h)));
}

// Uses EXPECT, so a mismatch is reported and the calling test carries on. The tolerance applies to
// x and y separately.
void expectPoint(const QPointF &actual, const QPointF &expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

// A calculator that does not measure in the plane: it answers twice the
// planar values, so results that come from it are told apart.
struct CurvedArea : PolygonAreaCalculator
{
    double area(const QPolygonF &ring) const override { return 2 * PlanarAreaCalculator().area(ring); }
    // This answer is what sends a shape to its outline instead of its closed formula.
    bool isPlanar() const override { return false; }
};
struct CurvedDistance : DistanceCalculator
{
    double length(const QPolygonF &line) const override { return 2 * PlanarDistanceCalculator().length(line); }
    bool isPlanar() const override { return false; }
};

double geosArea(const GeosConvertable &g)
{
    double area = 0;
    // The converted geometry is a temporary that lives until the end of this full expression, so
    // the raw pointer must not be kept for later. GEOS returns 0 on failure and reports the area
    // through the last argument.
    EXPECT_TRUE(GEOSArea_r(geosHandle(), g.convertToGEOSGeometry().get(), &area));
    return area;
}

double geosLength(const GeosConvertable &g)
{
    double length = 0;
    EXPECT_TRUE(GEOSLength_r(geosHandle(), g.convertToGEOSGeometry().get(), &length));
    return length;
}

} // namespace

// Rectangle and rounded rectangle -------------------------------------------

TEST(RectangleKind, StoresTheNormalisedRectangle)
{
    // Negative sides are folded back: x runs from 10 - 4 = 6 to 10 and y from 10 - 2 = 8 to 10,
    // which gives the same area with positive width and height.
    RectangleImpl r(nullptr, QRectF(10, 10, -4, -2));
    EXPECT_EQ(r.boundingRect(), QRectF(6, 8, 4, 2));
    EXPECT_EQ(r.centroid(), QPointF(8, 9));
    // The setter normalises just as the constructor does, so the left edge moves to -1.
    r.setRect(QRectF(0, 0, -1, 3));
    EXPECT_EQ(r.rect(), QRectF(-1, 0, 1, 3));
    // The ring starts at the corner with the smallest x and y, goes along x first and repeats its
    // first point, hence five points.
    EXPECT_EQ(r.toPolygonF(), QPolygonF(QVector<QPointF>{{-1, 0}, {0, 0}, {0, 3}, {-1, 3}, {-1, 0}}));
}

TEST(RoundRectangleKind, NormalisesItsRadii)
{
    struct Case { QRectF rect; double rx, ry, wantX, wantY; };
    // A negative radius means "derive it". With both negative each is a quarter of its side: 100 /
    // 4 and 50 / 4. With one negative it follows the other in the proportion of the sides: 10 *
    // 100 / 50 = 20, or 10 * 50 / 100 = 5. A radius above half its side is cut to that half, so 80
    // becomes 50 and 30 becomes 25.
    const Case cases[] = {
        {{0, 0, 100, 50}, -1, -1, 25, 12.5},
        {{0, 0, 100, 50}, -1, 10, 20, 10},
        {{0, 0, 100, 50}, 10, -1, 10, 5},
        {{0, 0, 100, 50}, 80, 10, 50, 10},
        {{0, 0, 100, 50}, 10, 30, 10, 25},
        // A zero side gives no proportion to derive a radius from (it used
        // to divide by zero and leave NaN or infinity).
        {{0, 0, 100, 0}, -1, 0, 0, 0},
        {{0, 0, 100, 0}, -1, 10, 0, 0},
        {{0, 0, 0, 50}, 10, -1, 0, 0},
        {{0, 0, 0, 50}, 0, -1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.width() << "x" << c.rect.height() << " " << c.rx << "," << c.ry);
        RoundRectangleImpl r(nullptr, c.rect, c.rx, c.ry);
        EXPECT_DOUBLE_EQ(r.xRadius(), c.wantX);
        EXPECT_DOUBLE_EQ(r.yRadius(), c.wantY);
    }
}

TEST(RoundRectangleKind, OutlineIsAClosedRingOfFourQuarters)
{
    RoundRectangleImpl r(nullptr, QRectF(0, 0, 100, 50), 10, 5);
    QVector<QPointF> outline = r.toVector();
    // 100 segments a turn make 25 a quarter, so 26 points a corner, and the closing point makes 4
    // * 26 + 1 = 105.
    ASSERT_EQ(outline.size(), 105);
    // The outline begins at angle 0 of the first corner: its centre is (90, 45), and the x radius
    // of 10 leads to (100, 45).
    EXPECT_EQ(outline.front(), QPointF(100, 45));
    EXPECT_EQ(outline.back(), QPointF(100, 45));
    for (const QPointF &p : outline)
        EXPECT_TRUE(QRectF(0, 0, 100, 50).adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(p)) << p.x() << "," << p.y();

    // Zero radii: every quarter collapses onto its corner.
    RoundRectangleImpl sharp(nullptr, QRectF(0, 0, 100, 50), 0, 0);
    outline = sharp.toVector();
    ASSERT_EQ(outline.size(), 105);
    EXPECT_EQ(outline.count(QPointF(100, 50)), 27); // the first quarter and the closing point
    EXPECT_EQ(outline.count(QPointF(0, 0)), 26);

    // Coarser segments give fewer points per quarter: 2 segments, 3 points.
    r.setSegmentsCircle(8);
    // Four corners of 3 points and the closing point.
    EXPECT_EQ(r.toVector().size(), 13);
}

TEST(RoundRectangleKind, MeasuresByFormulaInThePlaneAndByOutlineOtherwise)
{
    RoundRectangleImpl r(nullptr, QRectF(0, 0, 100, 50), 10, 5);
    // Each corner loses the part of its radius box outside the quarter ellipse, together (4 - pi)
    // * rx * ry, here about 42.9 of 5000.
    EXPECT_DOUBLE_EQ(r.area(PlanarAreaCalculator()), 5000 - (4 - M_PI) * 50);
    // The straight perimeter is 2 * (100 + 50) = 300. The corners take away 4 * (10 + 5) = 60 of
    // it and put the circumference of one whole ellipse with radii 10 and 5 in its place.
    EXPECT_DOUBLE_EQ(r.perimeter(PlanarDistanceCalculator()), 300 + ramanujan(10, 5) - 60);
    const auto both = r.areaPerimeter(PlanarMetricsCalculator());
    EXPECT_DOUBLE_EQ(both.first, 5000 - (4 - M_PI) * 50);
    EXPECT_DOUBLE_EQ(both.second, 300 + ramanujan(10, 5) - 60);

    // With a calculator that is not planar the shape must hand over its outline. Applying the
    // formula, or ignoring the calculator, would miss the factor of two.
    EXPECT_DOUBLE_EQ(r.area(CurvedArea()), 2 * PlanarAreaCalculator().area(r.toVector()));
    EXPECT_DOUBLE_EQ(r.perimeter(CurvedDistance()), 2 * PlanarDistanceCalculator().length(r.toVector()));
    RectangleImpl plain(nullptr, QRectF(0, 0, 100, 50));
    EXPECT_DOUBLE_EQ(plain.area(CurvedArea()), 10000);
}

TEST(RectangleKinds, EqualityComparesTheRectangleOnly)
{
    struct Case { QRectF a, b; bool equal; };
    // The comparison is relative: 1e-13 on a side of 1 passes, while 1e-20 against 0 does not,
    // because a relative tolerance leaves no room around zero.
    const Case cases[] = {
        {{0, 0, 1, 1}, {0, 0, 1, 1 + 1e-13}, true},
        {{0, 0, 1, 1}, {1e-20, 0, 1, 1}, false},
        {{0, 0, 1, 1}, {0, 0, 1, 1.001}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RectangleImpl(nullptr, c.a).isEqual(RectangleImpl(nullptr, c.b)), c.equal) << c.b.y();
    // Different radii still compare equal, so code that cares about the corners has to compare the
    // radii itself.
    EXPECT_TRUE(RoundRectangleImpl(nullptr, QRectF(0, 0, 10, 10), 1, 1)
                    .isEqual(RoundRectangleImpl(nullptr, QRectF(0, 0, 10, 10), 3, 2)));
}

TEST(RectangleKinds, ReadWktAsTheirBoundingRectangle)
{
    const QString wkt = QStringLiteral("POLYGON((0 0,10 0,10 5,0 5,0 0))");
    RectangleImpl r(nullptr, QRectF());
    r.initCoordsFromWkt(wkt);
    EXPECT_EQ(r.rect(), QRectF(0, 0, 10, 5));
    // Starts with radii of 1 so that the zeros below show they are reset by reading, not left over
    // from construction.
    RoundRectangleImpl rr(nullptr, QRectF(0, 0, 4, 4), 1, 1);
    rr.initCoordsFromWkt(wkt);
    EXPECT_EQ(rr.rect(), QRectF(0, 0, 10, 5));
    EXPECT_EQ(rr.xRadius(), 0);
    EXPECT_EQ(rr.yRadius(), 0);
    // Text of another geometry type is refused by an exception, and the rectangle can still be
    // exported afterwards.
    EXPECT_THROW(r.initCoordsFromWkt("POINT(1 2)"), err::UnexpectedType);
    EXPECT_TRUE(r.exportToWkt().startsWith("POLYGON"));
}

// Ellipse and arc ----------------------------------------------------------------

TEST(EllipseKind, Construction)
{
    // A second axis that is not finite falls back to the first, so the shape becomes a circle of
    // radius 5.
    for (double minor : {NaN, Inf}) {
        EllipseImpl e(nullptr, QPointF(0, 0), 5, minor);
        EXPECT_EQ(e.majorSemiAxis(), 5);
        EXPECT_EQ(e.minorSemiAxis(), 5);
    }
    EllipseImpl e(nullptr, QRectF(0, 0, 10, 4));
    EXPECT_EQ(e.center(), QPointF(5, 2));
    EXPECT_EQ(e.majorSemiAxis(), 5);
    EXPECT_EQ(e.minorSemiAxis(), 2);
    const QVector<QPointF> outline = e.toVector();
    // 100 segments and the repeated first point; the outline begins at angle 0, the right end of
    // the horizontal axis.
    ASSERT_EQ(outline.size(), 101);
    EXPECT_EQ(outline.front(), QPointF(10, 2));
    EXPECT_EQ(outline.back(), QPointF(10, 2));

    // A rectangle with a negative side is taken as given.
    EllipseImpl negative(nullptr, QRectF(0, 4, 10, -4));
    // Unlike the rectangle kinds, nothing is folded back here: the centre is 4 + (-4) / 2 = 2 and
    // the half height stays -2. Code that uses the radii must therefore allow for negative values.
    EXPECT_EQ(negative.center(), QPointF(5, 2));
    EXPECT_EQ(negative.minorSemiAxis(), -2);
    EXPECT_EQ(negative.boundingRect().height(), -4);
    ArcImpl arc(nullptr, QRectF(0, 4, 10, -4), 0, 90);
    EXPECT_EQ(arc.yRadius(), -2);
}

TEST(EllipseKind, EqualityUsesAnAbsoluteBoundForTheAxes)
{
    const EllipseImpl base(nullptr, QPointF(1, 1), 1, 1);
    // The axes are compared far more strictly than the centre: a difference of about 1e-15 in an
    // axis is refused, while 1e-13 in the centre passes.
    EXPECT_FALSE(base.isEqual(EllipseImpl(nullptr, QPointF(1, 1), 1 + 1e-15, 1)));
    EXPECT_TRUE(base.isEqual(EllipseImpl(nullptr, QPointF(1 + 1e-13, 1), 1, 1)));
    EXPECT_FALSE(base.isEqual(EllipseImpl(nullptr, QPointF(1.001, 1), 1, 1)));
}

TEST(CircularImpl, ArcPointsHaveAtLeastTwoSegments)
{
    EllipseImpl e(nullptr, QRectF(0, 0, 2, 2));
    // The third argument is the span, not the end angle. 0.01 radians is less than one segment of
    // 2pi/100, yet two segments and so three points come back; a quarter turn gives 25 segments
    // and 26 points.
    EXPECT_EQ(e.convertArcToVector(QRectF(0, 0, 2, 2), 0, 0.01).size(), 3);
    EXPECT_EQ(e.convertArcToVector(QRectF(0, 0, 2, 2), 0, M_PI_2).size(), 26);
    // A negative span runs clockwise (in the fewest segments); the start
    // angle is brought into [0, 2pi).
    const QVector<QPointF> back = e.convertArcToVector(QRectF(0, 0, 2, 2), -M_PI_2, -M_PI_2);
    ASSERT_EQ(back.size(), 3);
    // Starting at -pi/2, that is 3pi/2, and going back by pi/2 ends at pi. On the circle about (1,
    // 1) these are (1, 0) and (0, 1).
    expectPoint(back.front(), QPointF(1, 0));
    expectPoint(back.back(), QPointF(0, 1));
}

TEST(ArcKind, AnglesComeIntoOneTurn)
{
    struct Case { double start, end, wantStart, wantEnd; };
    // Angles are brought into [0, 360), so 360 itself becomes 0. The third case lies a rounding
    // error away from a full turn on either side; both angles must come out as 0 and not as a
    // value just under 360. 45 and 405 fall together, which the arc treats as a whole turn.
    const Case cases[] = {
        {370, -90, 10, 270},
        {720, 360, 0, 0},
        {-360.0000000000001, 359.99999999999994, 0, 0},
        {45, 405, 45, 45},
    };
    for (const Case &c : cases) {
        ArcImpl a(nullptr, QPointF(0, 0), 2, 1, c.start, c.end);
        EXPECT_DOUBLE_EQ(a.startAngle(), c.wantStart) << c.start;
        EXPECT_DOUBLE_EQ(a.endAngle(), c.wantEnd) << c.end;
    }
    ArcImpl a;
    a.setStartAngle(-30);
    a.setEndAngle(450);
    EXPECT_DOUBLE_EQ(a.startAngle(), 330);
    EXPECT_DOUBLE_EQ(a.endAngle(), 90);
    // The quadrant index wraps round in steps of four, for negative values too: -1 is 3 and 6 is
    // 2.
    EXPECT_EQ(a.quadrantPoint(-1), a.quadrantPoint(3));
    EXPECT_EQ(a.quadrantPoint(6), a.quadrantPoint(2));
}

TEST(ArcKind, BoundingRectangleGrowsByTheQuadrantsPassed)
{
    struct Case { double start, end; QRectF want; };
    // The box starts from the two end points and is widened to the axis end of each quadrant
    // boundary the arc passes. From 350 to 10 it passes 0, so the right edge reaches 12 although
    // both ends stop at 10 + 2 * cos(10). From 100 to 80 it passes 180, 270 and 0 but not 90, so
    // the largest y is 20 + sin(80) and not 21. Equal angles give the box of the whole ellipse.
    const Case cases[] = {
        // Relative to centre (10, 20), radii (2, 1).
        {0, 90, QRectF(10, 20, 2, 1)},
        {350, 10, QRectF(10 + 2 * std::cos(qDegreesToRadians(10.0)), 20 - std::sin(qDegreesToRadians(10.0)),
                         2 - 2 * std::cos(qDegreesToRadians(10.0)), 2 * std::sin(qDegreesToRadians(10.0)))},
        {45, 135, QRectF(10 - std::sqrt(2.0), 20 + std::sqrt(0.5), 2 * std::sqrt(2.0), 1 - std::sqrt(0.5))},
        // Most of the turn, but not the top.
        {100, 80, QRectF(8, 19, 4, 1 + std::sin(qDegreesToRadians(80.0)))},
        {45, 45, QRectF(8, 19, 4, 2)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " to " << c.end);
        const QRectF r = ArcImpl(nullptr, QPointF(10, 20), 2, 1, c.start, c.end).boundingRect();
        EXPECT_NEAR(r.left(), c.want.left(), 1e-12);
        EXPECT_NEAR(r.right(), c.want.right(), 1e-12);
        EXPECT_NEAR(r.top(), c.want.top(), 1e-12);
        EXPECT_NEAR(r.bottom(), c.want.bottom(), 1e-12);
    }
    const ArcImpl across(nullptr, QPointF(10, 20), 2, 1, 350, 10);
    // An end below the start gets a full turn added, 10 + 360, so that end minus start is the true
    // span of 20 degrees.
    EXPECT_DOUBLE_EQ(across.fixedEndAngle(), 370);
    EXPECT_DOUBLE_EQ(across.boundingRect().right(), 12);
}

TEST(ArcKind, LengthOutlineAndCentroid)
{
    const ArcImpl quarter(nullptr, QPointF(0, 0), 2, 1, 0, 90);
    // In the plane the length is the span's share of the whole circumference, here 90 of 360. The
    // arc from 350 to 10 below counts as 20 degrees, not as -340.
    EXPECT_DOUBLE_EQ(quarter.length(PlanarDistanceCalculator()), ramanujan(2, 1) / 4);
    EXPECT_DOUBLE_EQ(quarter.length(CurvedDistance()), 2 * PlanarDistanceCalculator().length(quarter.toVector()));
    // The centroid of an open arc is the point on the curve at the middle angle, 45 degrees here,
    // not a centre of mass inside the bend.
    expectPoint(quarter.centroid(), QPointF(2 * std::cos(M_PI / 4), std::sin(M_PI / 4)));
    EXPECT_DOUBLE_EQ(ArcImpl(nullptr, QPointF(0, 0), 2, 1, 350, 10).length(PlanarDistanceCalculator()),
                     ramanujan(2, 1) * 20 / 360);

    const ArcImpl closed(nullptr, QPointF(0, 0), 2, 1, 45, 45);
    EXPECT_TRUE(closed.isClosed());
    EXPECT_DOUBLE_EQ(closed.length(PlanarDistanceCalculator()), ramanujan(2, 1));
    // For a closed arc it is the point at 180 degrees, whatever the start; half way round from 45
    // would be 225.
    EXPECT_EQ(closed.centroid(), QPointF(-2, 0));
    const QVector<QPointF> ring = closed.toVector();
    ASSERT_EQ(ring.size(), 101);
    // The angle getters and the constructor work in degrees but anglePoint takes radians. The ring
    // starts at the arc's own start angle, not at 0.
    expectPoint(ring.front(), closed.anglePoint(M_PI / 4));
    EXPECT_EQ(ring.front(), ring.back());
}

TEST(ArcKind, WktOutIsALineAndWktInIsRefused)
{
    ArcImpl arc(nullptr, QPointF(0, 0), 2, 1, 0, 90);
    EXPECT_TRUE(arc.exportToWkt().startsWith("LINESTRING"));
    // An arc can be written as a line but not read from one, since the text holds only points and
    // no centre, radii or angles.
    EXPECT_THROW(arc.initCoordsFromWkt("LINESTRING(0 0,1 1)"), err::UnsupportedOperation);
    // 90 + 1e-14 is stored as the next double above 90, so equality has to tolerate at least that
    // step.
    EXPECT_TRUE(arc.isEqual(ArcImpl(nullptr, QPointF(0, 0), 2, 1, 0, 90 + 1e-14)));
    EXPECT_FALSE(arc.isEqual(ArcImpl(nullptr, QPointF(0, 0), 2, 1, 0, 91)));
}

// Transforms ---------------------------------------------------------------------

TEST(CurvedKinds, MirroredAndTurnedArcsKeepTheirPoints)
{
    struct Case { const char *name; QTransform t; double start, end, wantStart, wantEnd; };
    // Turning y round maps an angle a to -a, and turning x round maps it to 180 - a. Either one
    // reverses the direction, so start and end change places to keep the arc counter-clockwise: 30
    // to 120 becomes -120 to -30, which is 240 to 330. Turning both round only adds 180, with no
    // exchange. The uneven scale leaves the angles alone because they are parameters of the
    // ellipse (x = rx * cos a, y = ry * sin a), not directions seen from the centre.
    const Case cases[] = {
        {"y turned round", QTransform::fromScale(1, -1), 30, 120, 240, 330},
        {"y turned round, end at 0", QTransform::fromScale(1, -1), 10, 0, 0, 350},
        {"x turned round", QTransform::fromScale(-1, 1), 30, 120, 60, 150},
        {"both turned round", QTransform::fromScale(-2, -2), 30, 120, 210, 300},
        {"quarter turn", QTransform().rotate(90), 30, 120, 120, 210},
        {"scaled", QTransform::fromScale(2, 3), 30, 120, 30, 120},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ArcImpl arc(nullptr, QPointF(1, 2), 4, 1, c.start, c.end);
        GeometryUPtr g = arc.transformed(c.t);
        auto *mapped = dynamic_cast<ArcImpl *>(g.get());
        ASSERT_TRUE(mapped);
        EXPECT_NEAR(mapped->startAngle(), c.wantStart, 1e-9);
        EXPECT_NEAR(mapped->endAngle(), c.wantEnd, 1e-9);
        // The end points of the arc are the mapped end points, perhaps swapped.
        const bool mirrored = c.t.determinant() < 0;
        const QPointF from = c.t.map(arc.anglePoint(qDegreesToRadians(mirrored ? c.end : c.start)));
        const QPointF to = c.t.map(arc.anglePoint(qDegreesToRadians(mirrored ? c.start : c.end)));
        expectPoint(mapped->anglePoint(qDegreesToRadians(mapped->startAngle())), from);
        expectPoint(mapped->anglePoint(qDegreesToRadians(mapped->endAngle())), to);
    }
    // A combined transform that turns the y axis round mirrors too.
    auto flip = std::make_shared<TransformQt>(QTransform::fromScale(1, -1), nullptr);
    auto move = std::make_shared<TransformQt>(QTransform::fromTranslate(5, 5), nullptr);
    // Shifting does not affect the angles, so the result must match the plain flip in the table.
    GeometryUPtr g = ArcImpl(nullptr, QPointF(0, 0), 2, 1, 30, 120).transformed(CombinedTransform(flip, move));
    auto *mapped = dynamic_cast<ArcImpl *>(g.get());
    ASSERT_TRUE(mapped);
    EXPECT_NEAR(mapped->startAngle(), 240, 1e-9);
    EXPECT_NEAR(mapped->endAngle(), 330, 1e-9);
}

TEST(ShapeKinds, RotationMakesAPlainShapeAndScalingKeepsTheKind)
{
    const RectangleImpl rect(nullptr, QRectF(0, 0, 100, 50));
    const RoundRectangleImpl round(nullptr, QRectF(0, 0, 100, 50), 10, 5);
    const EllipseImpl ellipse(nullptr, QPointF(0, 0), 20, 10);
    const ArcImpl arc(nullptr, QPointF(0, 0), 20, 10, 0, 90);

    // A rectangle, ellipse or arc of these kinds is parallel to the axes and cannot express a turn
    // of 30 degrees. The result is a polygon or line made of the outline points, so the counts
    // below are those of the outlines: 5, 105 and 26.
    const QTransform turn = QTransform().rotate(30);
    GeometryUPtr g = rect.transformed(turn);
    ASSERT_TRUE(dynamic_cast<PolygonImpl *>(g.get()));
    EXPECT_EQ(dynamic_cast<PolygonImpl &>(*g).constExteriorRing().pointCount(), 5);
    g = round.transformed(turn);
    ASSERT_TRUE(dynamic_cast<PolygonImpl *>(g.get()));
    EXPECT_EQ(dynamic_cast<PolygonImpl &>(*g).constExteriorRing().pointCount(), 105);
    g = ellipse.transformed(turn);
    ASSERT_TRUE(dynamic_cast<PolygonImpl *>(g.get()));
    // Turning does not change an area, so the polygon must match the inscribed outline, which is
    // slightly smaller than the true ellipse.
    EXPECT_NEAR(dynamic_cast<PolygonImpl &>(*g).area(PlanarAreaCalculator()),
                PlanarAreaCalculator().area(ellipse.toVector()), 1e-9);
    g = arc.transformed(turn);
    ASSERT_TRUE(dynamic_cast<LineStringImpl *>(g.get()));
    EXPECT_EQ(dynamic_cast<LineStringImpl &>(*g).pointCount(), 26);

    const QTransform scale = QTransform::fromScale(2, 3);
    g = rect.transformed(scale);
    ASSERT_TRUE(dynamic_cast<RectangleImpl *>(g.get()));
    EXPECT_EQ(g->boundingRect(), QRectF(0, 0, 200, 150));
    g = round.transformed(scale);
    auto *r = dynamic_cast<RoundRectangleImpl *>(g.get());
    ASSERT_TRUE(r);
    // Each radius follows the scale of its own axis: 10 * 2 and 5 * 3.
    EXPECT_DOUBLE_EQ(r->xRadius(), 20);
    EXPECT_DOUBLE_EQ(r->yRadius(), 15);
    g = ellipse.transformed(scale);
    auto *e = dynamic_cast<EllipseImpl *>(g.get());
    ASSERT_TRUE(e);
    EXPECT_DOUBLE_EQ(e->majorSemiAxis(), 40);
    EXPECT_DOUBLE_EQ(e->minorSemiAxis(), 30);

    // A quarter turn keeps rectangles; each corner radius goes along the other axis.
    const RoundRectangleImpl even(nullptr, QRectF(0, 0, 100, 50), 10, 10);
    g = even.transformed(QTransform().rotate(90));
    // Assigning to g destroyed the shape r pointed to, so r has to be fetched again before use.
    r = dynamic_cast<RoundRectangleImpl *>(g.get());
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->boundingRect().width(), 50, 1e-9);
    EXPECT_DOUBLE_EQ(r->xRadius(), 10);
    EXPECT_DOUBLE_EQ(r->yRadius(), 10);
}

TEST(CurvedKinds, SegmentCountIsLostByTransformsAndArchives)
{
    EllipseImpl e(nullptr, QPointF(0, 0), 2, 1);
    e.setSegmentsCircle(12);
    // The count is a setting of the object: a clone keeps it, while a transformed or reloaded
    // ellipse is back at 100.
    EXPECT_EQ(e.clone() ? dynamic_cast<EllipseImpl &>(*e.clone()).segmentsCircle() : 0, 12);
    EXPECT_EQ(dynamic_cast<EllipseImpl &>(*e.transformed(QTransform::fromScale(2, 2))).segmentsCircle(), 100);
    EXPECT_EQ(roundTrip(e)->segmentsCircle(), 100);
    // ... but it decides how finely a turned shape is bent.
    GeometryUPtr g = e.transformed(QTransform().rotate(30));
    // Turned by 30 degrees, the ellipse becomes a polygon of 12 segments plus the closing point.
    EXPECT_EQ(dynamic_cast<PolygonImpl &>(*g).constExteriorRing().pointCount(), 13);
}

TEST(ShapeKinds, AFailingTransformGivesNothing)
{
    // A transform that cannot map any point.
    struct Broken : Transform
    {
        // Chooses what isRectPreserving answers, so that both the path that keeps the kind and the
        // path through the outline meet the failing mapPoints.
        bool keep;
        explicit Broken(bool preserving) : keep(preserving) {}
        bool isRectPreserving() const override { return keep; }
        bool mapPoints(QPolygonF &) const override { return false; }
        cs::CoordSystemPtr coordSystem() const override { return nullptr; }
    };
    for (bool keep : {true, false}) {
        // Failure is reported as a null pointer and not as an exception, so callers of transformed
        // must check the result.
        EXPECT_FALSE(RectangleImpl(nullptr, QRectF(0, 0, 1, 1)).transformed(Broken(keep)));
        EXPECT_FALSE(RoundRectangleImpl(nullptr, QRectF(0, 0, 1, 1), 0.1, 0.1).transformed(Broken(keep)));
        EXPECT_FALSE(EllipseImpl(nullptr, QPointF(0, 0), 1, 1).transformed(Broken(keep)));
        EXPECT_FALSE(ArcImpl(nullptr, QPointF(0, 0), 1, 1, 0, 90).transformed(Broken(keep)));
    }
}

// GEOS forms against the closed formulas --------------------------------------------

TEST(ShapeKinds, GeosFormsMeasureAsTheFormulasSay)
{
    // The outlines are inscribed polygons of 100 segments per turn: their
    // area falls short of the curve's by about (2pi/100)^2/6.
    const double share = 7e-4;
    const RectangleImpl rect(nullptr, QRectF(-5, 3, 100, 50));
    // Straight sides lose nothing in the conversion, so these values need no tolerance beyond
    // rounding.
    EXPECT_DOUBLE_EQ(geosArea(rect), 5000);
    EXPECT_DOUBLE_EQ(geosLength(rect), 300);

    const RoundRectangleImpl round(nullptr, QRectF(-5, 3, 100, 50), 10, 5);
    // Only the corners are curved, so the tolerance is a share of the four quarters together, an
    // ellipse of area pi * 10 * 5, and not of the whole shape.
    EXPECT_NEAR(geosArea(round), round.area(PlanarAreaCalculator()), 50 * M_PI * share);
    EXPECT_NEAR(geosLength(round), round.perimeter(PlanarDistanceCalculator()), ramanujan(10, 5) * share);

    const EllipseImpl ellipse(nullptr, QPointF(1e5, 2e5), 20, 10);
    EXPECT_NEAR(geosArea(ellipse), M_PI * 200, M_PI * 200 * share);
    // The chords of 100 segments fall short in length by roughly (pi/100)^2/6, about 1.6e-4 for a
    // circle, so the bound for areas is wide enough for lengths too.
    EXPECT_NEAR(geosLength(ellipse), ramanujan(20, 10), ramanujan(20, 10) * share);

    const ArcImpl arc(nullptr, QPointF(0, 0), 10, 10, 0, 90);
    EXPECT_NEAR(geosLength(arc), 5 * M_PI, 5 * M_PI * share);

    // Built with a different centre and radii so that a read which changes nothing would fail the
    // checks below.
    EllipseImpl back(nullptr, QPointF(0, 0), 1, 1);
    back.initCoordFromGEOS(ellipse.convertToGEOSGeometry().get());
    expectPoint(back.center(), QPointF(1e5, 2e5), 1e-6);
    EXPECT_NEAR(back.majorSemiAxis(), 20, 1e-9);
    EXPECT_NEAR(back.minorSemiAxis(), 10, 1e-3);
}

// Archives --------------------------------------------------------------------------------

TEST(ShapeKinds, ArchiveRoundTrips)
{
    const RectangleImpl rect(nullptr, QRectF(1, 2, 3, 4));
    EXPECT_TRUE(roundTrip(rect)->isEqual(rect));
    EXPECT_EQ(roundTrip(rect)->rect(), rect.rect());

    const RoundRectangleImpl round(nullptr, QRectF(0, 0, 100, 50), 10, 5);
    auto r = roundTrip(round);
    EXPECT_EQ(r->rect(), round.rect());
    EXPECT_EQ(r->xRadius(), 10);
    EXPECT_EQ(r->yRadius(), 5);

    EllipseImpl ellipse(nullptr, QPointF(1.5, -2), 7, 3);
    // Deliberately not the centre (1.5, -2): a centroid recomputed on loading would differ from
    // the stored one and lose the Set state.
    ellipse.setCentroid(QPointF(1, 1));
    auto e = roundTrip(ellipse);
    EXPECT_TRUE(e->isEqual(ellipse));
    EXPECT_EQ(e->centroidState(), CentroidState::Set);
    EXPECT_EQ(e->centroid(), QPointF(1, 1));

    // The arc passes 0 degrees, so its end is smaller than its start; both must return as they
    // were, without being exchanged.
    const ArcImpl arc(nullptr, QPointF(3, 4), 2, 1, 350, 10);
    EXPECT_TRUE(roundTrip(arc)->isEqual(arc));
}

TEST(ShapeKinds, LoadingTakesWhatTheArchiveHolds)
{
    // Rectangles are stored as read; missing radii stay those of the factory.
    const QByteArray rectangle = kinds_test::saveText(RoundRectangleImpl(nullptr, QRectF(0, 0, 10, 10), 2, 2));
    QByteArray text = rectangle;
    // The constructor and setRect would fold a negative width back, but loading keeps it, so a
    // loaded rectangle may have a negative side.
    text.replace("width : 10", "width : -10");
    auto r = std::dynamic_pointer_cast<RoundRectangleImpl>(kinds_test::loadText(text));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->rect(), QRectF(0, 0, -10, 10));
    text = rectangle;
    // Renaming the fields makes them missing for the loader. The radii then read 0, not the 2 that
    // was saved.
    text.replace(QByteArray("XRadius : 2"), "Unknown : 2").replace(QByteArray("YRadius : 2"), "Unknown2 : 2");
    r = std::dynamic_pointer_cast<RoundRectangleImpl>(kinds_test::loadText(text));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->xRadius(), 0);
    EXPECT_EQ(r->yRadius(), 0);

    text = kinds_test::saveText(ArcImpl(nullptr, QPointF(0, 0), 1, 1, 0, 45));
    // Replacing text that is not found does nothing and gives no error, so the field is checked
    // first.
    ASSERT_TRUE(text.contains("EndAngle : 45"));
    text.replace("EndAngle : 45", "EndAngle : 450");
    auto a = std::dynamic_pointer_cast<ArcImpl>(kinds_test::loadText(text));
    ASSERT_TRUE(a);
    // Unlike the rectangle, the arc normalises what it reads: 450 - 360 = 90.
    EXPECT_DOUBLE_EQ(a->endAngle(), 90);
}

TEST(ShapeKinds, CopyFromTakesOverAGeometryOfTheSameKind)
{
    RoundRectangleImpl target(nullptr, QRectF(0, 0, 1, 1), 0.1, 0.1);
    // The source is handed over by unique_ptr, so the caller no longer owns it after the call.
    target.copyFrom(std::make_unique<RoundRectangleImpl>(nullptr, QRectF(2, 3, 40, 20), 5, 4));
    EXPECT_EQ(target.rect(), QRectF(2, 3, 40, 20));
    EXPECT_EQ(target.xRadius(), 5);
    ArcImpl arc;
    arc.copyFrom(std::make_unique<ArcImpl>(nullptr, QPointF(1, 1), 2, 3, 10, 20));
    EXPECT_TRUE(arc.isEqual(ArcImpl(nullptr, QPointF(1, 1), 2, 3, 10, 20)));
    // The source must be of the target's own kind; an ellipse is refused for an arc even though
    // both have a centre and two radii.
    EXPECT_THROW(arc.copyFrom(std::make_unique<EllipseImpl>(nullptr, QPointF(0, 0), 1, 1)), err::UnexpectedType);
    GeometryUPtr moved = ArcImpl(nullptr, QPointF(1, 1), 2, 3, 10, 20).translated(4, 5);
    // The shift is added to the centre, (1 + 4, 1 + 5), and the result is still an arc.
    EXPECT_EQ(dynamic_cast<ArcImpl &>(*moved).center(), QPointF(5, 6));
}
