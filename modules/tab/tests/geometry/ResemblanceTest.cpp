/*
 * Feeds plain polygons and lines to the resemblance extensions and checks whether a rectangle,
 * rounded rectangle, ellipse or arc comes back, and with which measures. Small helpers build the
 * input points, and one set-up is filled with the defaults of the four extensions. The
 * table-driven tests pair an input with the expected verdict: a refused input must give a null
 * geometry, and a recognised one is cast to its kind before its values are compared.
 */
#include <norvia/tab/geometry/ArcImpl.h>
#include <norvia/tab/geometry/EllipseImpl.h>
#include <norvia/tab/geometry/RectangleImpl.h>
#include <norvia/tab/geometry/ResemblanceExtensions.h>

#include <norvia/geometry/LineString.h>
#include <norvia/geometry/PolygonImpl.h>

#include <gtest/gtest.h>

#include <QtMath>

#include <cmath>

using namespace norvia::geometry;

namespace {

using KindSetup = ResemblanceExtension::Setup;

KindSetup defaults()
{
    // One set-up collects the defaults of the four kinds, kept apart by kind name, so a test can
    // hand the same object to whichever extension it tries.
    KindSetup setup;
    for (const ResemblanceExtension *e :
         std::initializer_list<const ResemblanceExtension *>{new RectangleResemblanceExtension,
                                                             new RoundRectangleResemblanceExtension,
                                                             new EllipseResemblanceExtension,
                                                             new ArcResemblanceExtension}) {
        e->setDefaults(setup);
        delete e;
    }
    return setup;
}

GeometryConstPtr polygon(const QVector<QPointF> &ring)
{
    return std::make_shared<PolygonImpl>(nullptr, QPolygonF(ring));
}

GeometryConstPtr line(const QVector<QPointF> &points)
{
    return std::make_shared<LineStringImpl>(nullptr, QPolygonF(points));
}

// n points of the ellipse, from angle `start` (degrees) by `step` degrees,
// optionally turned by `turn` degrees about the centre.
QVector<QPointF> ellipsePoints(QPointF c, double rx, double ry, int n, double start, double step, double turn = 0)
{
    QVector<QPointF> points;
    const double ct = std::cos(qDegreesToRadians(turn)), st = std::sin(qDegreesToRadians(turn));
    // The first point is not repeated at the end: 36 points from 0 by 10 degrees stop at 350. A
    // negative step runs the other way round.
    for (int i = 0; i < n; ++i) {
        const double t = qDegreesToRadians(start + i * step);
        const double x = rx * std::cos(t), y = ry * std::sin(t);
        // The offset is turned before the centre is added; in the other order the ellipse would
        // swing about the origin instead of its own centre.
        points.append(c + QPointF(x * ct - y * st, x * st + y * ct));
    }
    return points;
}

QVector<QPointF> reversed(QVector<QPointF> points)
{
    // The points came in by value, so the caller's outline keeps its direction.
    std::reverse(points.begin(), points.end());
    return points;
}

} // namespace

// Having the right bounding box is not enough: the triangle, the bow-tie and the notch all span 10
// x 5 and are refused because a segment leaves the sides. Direction, starting corner and extra
// points on a side do not matter, but a point 1e-6 off a side of length 10 already does.
TEST(RectangleResemblance, RecognisesOutlinesThatRunAlongTheBox)
{
    struct Case { const char *name; QVector<QPointF> ring; bool recognised; };
    const Case cases[] = {
        {"own outline", {{0, 0}, {10, 0}, {10, 5}, {0, 5}, {0, 0}}, true},
        {"clockwise from another corner", {{10, 5}, {10, 0}, {0, 0}, {0, 5}, {10, 5}}, true},
        {"extra point on an edge", {{0, 0}, {5, 0}, {10, 0}, {10, 5}, {0, 5}, {0, 0}}, true},
        {"triangle", {{0, 0}, {10, 0}, {10, 5}, {0, 0}}, false},
        {"point just off an edge", {{0, 0}, {5, 1e-6}, {10, 0}, {10, 5}, {0, 5}, {0, 0}}, false},
        // Every point lies on the box, but segments cut across it.
        {"bow-tie", {{0, 0}, {10, 5}, {0, 5}, {10, 0}, {0, 0}}, false},
        {"notch", {{0, 0}, {10, 0}, {10, 5}, {7, 5}, {5, 0}, {3, 5}, {0, 5}, {0, 0}}, false},
    };
    const KindSetup setup = defaults();
    RectangleResemblanceExtension ext;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const GeometryPtr g = ext.resemblance(polygon(c.ring), setup);
        // ASSERT leaves the whole test, so the cases after the first failing one are not run.
        ASSERT_EQ(bool(g), c.recognised);
        if (g) {
            auto *r = dynamic_cast<RectangleImpl *>(g.get());
            ASSERT_TRUE(r);
            EXPECT_EQ(r->rect(), QRectF(0, 0, 10, 5));
        }
    }
}

TEST(ShapeResemblance, AnswersOnlyForItsInputs)
{
    const KindSetup setup = defaults();
    auto holed = std::make_shared<PolygonImpl>(nullptr, QPolygonF(QVector<QPointF>{{0, 0}, {10, 0}, {10, 5}, {0, 5}}));
    holed->addInterior(QPolygonF(QVector<QPointF>{{1, 1}, {2, 1}, {2, 2}, {1, 2}}));
    auto ellipse = std::make_shared<EllipseImpl>(nullptr, QPointF(1, 1), 3, 2);
    // The outer ring alone would pass as an ellipse, so the hole added next is what makes the
    // extension refuse it.
    auto holedEllipse = std::make_shared<PolygonImpl>(nullptr, QPolygonF(ellipse->toVector()));
    holedEllipse->addInterior(QPolygonF(QVector<QPointF>{{1, 1}, {1.1, 1}, {1.1, 1.1}}));

    EXPECT_FALSE(RectangleResemblanceExtension().resemblance(nullptr, setup));
    EXPECT_FALSE(RectangleResemblanceExtension().resemblance(holed, setup));
    EXPECT_FALSE(EllipseResemblanceExtension().resemblance(holedEllipse, setup));
    // The geometry type counts as well as the points: an ellipse is looked for in polygons and an
    // arc in lines, so the same outline is refused when it arrives as the other type.
    EXPECT_FALSE(EllipseResemblanceExtension().resemblance(line(ellipse->toVector()), setup));
    EXPECT_FALSE(ArcResemblanceExtension().resemblance(polygon(ellipse->toVector()), setup));

    // A geometry that already is of the kind is answered with an equal but separate object, so
    // changing the result leaves the input alone.
    const GeometryPtr copy = EllipseResemblanceExtension().resemblance(ellipse, setup);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), ellipse.get());
    EXPECT_TRUE(dynamic_cast<EllipseImpl &>(*copy).isEqual(*ellipse));
    auto arc = std::make_shared<ArcImpl>(nullptr, QPointF(0, 0), 2, 1, 0, 90);
    EXPECT_TRUE(dynamic_cast<ArcImpl &>(*ArcResemblanceExtension().resemblance(arc, setup)).isEqual(*arc));
}

TEST(EllipseResemblance, RecognisesAxisParallelEllipses)
{
    struct Case { const char *name; QVector<QPointF> ring; bool recognised; QPointF centre; double rx, ry; };
    // The set-up asks for at least 20 points, which is why 18 exact points of the same ellipse are
    // refused. The map case samples 5, 14, ... 356 degrees and so misses all four axis ends (86
    // and 95 lie either side of 90); the radii 2000 and 1000 are therefore larger than half the
    // box of the points and cannot be read from it.
    const Case cases[] = {
        {"36 points counter-clockwise", ellipsePoints({0, 0}, 20, 10, 36, 0, 10), true, {0, 0}, 20, 10},
        {"clockwise", ellipsePoints({0, 0}, 20, 10, 36, 0, -10), true, {0, 0}, 20, 10},
        {"fewer points than asked", ellipsePoints({0, 0}, 20, 10, 18, 0, 20), false, {}, 0, 0},
        {"turned by 30 degrees", ellipsePoints({0, 0}, 20, 10, 36, 0, 10, 30), false, {}, 0, 0},
        // Far from the origin the plain 5 x 5 system loses the ellipse.
        {"at map coordinates", ellipsePoints({5e6, 6e6}, 2000, 1000, 40, 5, 9), true, {5e6, 6e6}, 2000, 1000},
        {"points out of order", [] {
             QVector<QPointF> p = ellipsePoints({0, 0}, 20, 10, 36, 0, 10);
             // Swaps the points at 100 and 200 degrees. Each still lies on the ellipse, so only a
             // check of the order can refuse this ring.
             std::swap(p[10], p[20]);
             return p;
         }(), false, {}, 0, 0},
        {"not on one ellipse", [] {
             QVector<QPointF> p = ellipsePoints({0, 0}, 20, 10, 36, 0, 10);
             // The centre is the origin, so this moves the point at 70 degrees outwards by one
             // percent and leaves its direction unchanged.
             p[7] *= 1.01;
             return p;
         }(), false, {}, 0, 0},
    };
    const KindSetup setup = defaults();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const GeometryPtr g = EllipseResemblanceExtension().resemblance(polygon(c.ring), setup);
        ASSERT_EQ(bool(g), c.recognised);
        if (!g)
            continue;
        auto *e = dynamic_cast<EllipseImpl *>(g.get());
        ASSERT_TRUE(e);
        // The bound is absolute for the map case too, where neighbouring doubles near 6e6 are
        // already about 1e-9 apart.
        EXPECT_NEAR(e->center().x(), c.centre.x(), 1e-6);
        EXPECT_NEAR(e->center().y(), c.centre.y(), 1e-6);
        EXPECT_NEAR(e->majorSemiAxis(), c.rx, 1e-6);
        EXPECT_NEAR(e->minorSemiAxis(), c.ry, 1e-6);
    }
    // An ellipse kind's own outline comes back as that ellipse.
    const EllipseImpl own(nullptr, QPointF(-3, 4), 7, 2);
    const GeometryPtr g = EllipseResemblanceExtension().resemblance(polygon(own.toVector()), setup);
    ASSERT_TRUE(g);
    EXPECT_NEAR(dynamic_cast<EllipseImpl &>(*g).minorSemiAxis(), 2, 1e-9);
}

TEST(ArcResemblance, RecognisesCounterClockwiseLines)
{
    struct Case { const char *name; QVector<QPointF> points; bool recognised; QPointF centre; double rx, ry, start, end; };
    // The last angle is start + (n - 1) * step: 300 + 9 * 12 = 408, which is reported as 48. Five
    // points fall below the default minimum of 6. The seven points 50 degrees apart are enough in
    // number, so there it is the step that is refused. An arc runs counter-clockwise from start to
    // end, and the line from 90 down to 0 is not turned round to fit.
    const Case cases[] = {
        {"quarter circle", ellipsePoints({0, 0}, 10, 10, 8, 0, 90.0 / 7), true, {0, 0}, 10, 10, 0, 90},
        {"across 0 degrees", ellipsePoints({100, 50}, 4, 2, 10, 300, 12), true, {100, 50}, 4, 2, 300, 48},
        {"at map coordinates", ellipsePoints({7e5, 6e6}, 300, 200, 12, 10, 15), true, {7e5, 6e6}, 300, 200, 10, 175},
        {"too few points", ellipsePoints({0, 0}, 10, 10, 5, 0, 20), false, {}, 0, 0, 0, 0},
        {"clockwise", ellipsePoints({0, 0}, 10, 10, 8, 90, -90.0 / 7), false, {}, 0, 0, 0, 0},
        {"steps too long", ellipsePoints({0, 0}, 10, 5, 7, 0, 50), false, {}, 0, 0, 0, 0},
    };
    const KindSetup setup = defaults();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const GeometryPtr g = ArcResemblanceExtension().resemblance(line(c.points), setup);
        ASSERT_EQ(bool(g), c.recognised);
        if (!g)
            continue;
        auto *a = dynamic_cast<ArcImpl *>(g.get());
        ASSERT_TRUE(a);
        EXPECT_NEAR(a->center().x(), c.centre.x(), 1e-6);
        EXPECT_NEAR(a->center().y(), c.centre.y(), 1e-6);
        EXPECT_NEAR(a->xRadius(), c.rx, 1e-6);
        EXPECT_NEAR(a->yRadius(), c.ry, 1e-6);
        EXPECT_NEAR(a->startAngle(), c.start, 1e-6);
        EXPECT_NEAR(a->endAngle(), c.end, 1e-6);
    }
}

TEST(RoundRectangleResemblance, RecognisesRoundedOutlinesEitherWay)
{
    const RoundRectangleImpl shape(nullptr, QRectF(-5, 3, 100, 50), 10, 5);
    RoundRectangleImpl coarse = shape;
    // 10 segments a corner; where a corner meets a side the step is doubled.
    coarse.setSegmentsCircle(40);
    RoundRectangleImpl tooCoarse = shape;
    tooCoarse.setSegmentsCircle(8); // 3 points a corner
    QVector<QPointF> inside = shape.toVector();
    // The outline has 26 points a corner, so index 30 falls within the second corner's run; (40,
    // 30) is well inside the box.
    inside.insert(30, QPointF(40, 30));

    struct Case { const char *name; QVector<QPointF> ring; bool recognised; };
    // With 8 segments a turn the outline has 13 points, under the default minimum of 16. The sharp
    // rectangle has all its points on the four corners and so no curve to take radii from.
    const Case cases[] = {
        {"own outline", shape.toVector(), true},
        {"clockwise outline", reversed(shape.toVector()), true},
        {"coarse outline", coarse.toVector(), true},
        {"too few corner points", tooCoarse.toVector(), false},
        {"sharp rectangle", RoundRectangleImpl(nullptr, QRectF(0, 0, 10, 5), 0, 0).toVector(), false},
        {"point inside", inside, false},
    };
    const ResemblanceExtension::Setup setup = defaults();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const GeometryPtr g = RoundRectangleResemblanceExtension().resemblance(polygon(c.ring), setup);
        ASSERT_EQ(bool(g), c.recognised);
        if (!g)
            continue;
        auto *r = dynamic_cast<RoundRectangleImpl *>(g.get());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->rect(), shape.rect());
        // The recognised outlines all come from the same shape, so the coarse one must give the
        // same radii as the fine one.
        EXPECT_NEAR(r->xRadius(), 10, 1e-9);
        EXPECT_NEAR(r->yRadius(), 5, 1e-9);
    }
}

TEST(ShapeResemblance, DefaultsPerKind)
{
    const KindSetup setup = defaults();
    // Scale and minimum are looked up by kind name; the rectangle reads the general default scale.
    EXPECT_EQ(setup.scale("Ellipse"), 1e6);
    EXPECT_EQ(setup.minPoints("Ellipse"), 20);
    EXPECT_EQ(setup.minPoints("Arc"), 6);
    EXPECT_EQ(setup.minPoints("RoundRectangle"), 16);
    EXPECT_EQ(setup.scale("Rectangle"), KindSetup::DefaultScale);

    // A set-up asking for fewer points than the floor still gets the floor.
    KindSetup lax;
    lax.setMinPoints(2, "Ellipse");
    // Some conic passes through any five points, so a match on five would prove little. With a
    // minimum of 2 asked for, five exact points are still refused while seven are accepted.
    EXPECT_FALSE(EllipseResemblanceExtension().resemblance(polygon(ellipsePoints({0, 0}, 2, 1, 5, 0, 72)), lax));
    EXPECT_TRUE(EllipseResemblanceExtension().resemblance(polygon(ellipsePoints({0, 0}, 2, 1, 7, 0, 360.0 / 7)), lax));
}
