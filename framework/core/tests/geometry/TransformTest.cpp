// Transforms of points and geometries, and their composition.

#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/geometry/StoreGrid.h>
#include <norvia/geometry/Transform.h>

#include <gtest/gtest.h>

#include <cmath>

#include <norvia/testing/QtPrinters.h>
#include "TestSystems.h"

using namespace norvia::geometry;

namespace {

// Checks point, rectangle and geometry transforms, alone and chained, including the cases that
// must fail. Plain Qt matrices are wrapped as shared transforms and joined into combinations,
// which map through their parts from first to last. Mapping works in place and reports success as
// a bool, while transforming a geometry returns a new object, or null on failure. Coordinate
// systems here are fake handles fit only for comparison, so nothing that needs a real projection
// is exercised.
TransformPtr qt(const QTransform &t)
{
    return std::make_shared<TransformQt>(t, nullptr);
}

// The point is taken by value, so the caller's stays unchanged. A failed mapping is recorded but
// does not stop the test, and the point is returned all the same.
QPointF mapped(const Transform &t, QPointF p)
{
    EXPECT_TRUE(t.mapPoint(p));
    return p;
}

TEST(CombinedTransform, AppliesItsPartsInOrder)
{
    const TransformPtr move = qt(QTransform::fromTranslate(10, 0));
    const TransformPtr scale = qt(QTransform::fromScale(2, 3));
    struct Case
    {
        std::vector<TransformPtr> parts;
        QPointF expected;
    };
    // Swapping move and scale changes x from 22 to 12, which is what pins down the order.
    const Case cases[] = {
        {{move, scale}, QPointF(22, 3)},       // (1 + 10) * 2, 1 * 3
        {{scale, move}, QPointF(12, 3)},       // 1 * 2 + 10
        {{move, move, scale}, QPointF(42, 3)}, // three parts
        {{scale}, QPointF(2, 3)},
    };
    for (const Case &c : cases) {
        CombinedTransform t(c.parts);
        EXPECT_EQ(mapped(t, QPointF(1, 1)), c.expected);
        // Mapping a list goes through a separate call and has to agree with mapping a single
        // point.
        QPolygonF points(QVector<QPointF>{{1, 1}, {0, 0}});
        ASSERT_TRUE(t.mapPoints(points));
        EXPECT_EQ(points[0], c.expected);
    }
    // An empty chain and a null part are refused on construction, before anything can be mapped
    // through them.
    EXPECT_THROW(CombinedTransform({}), std::invalid_argument);
    EXPECT_THROW(CombinedTransform(move, nullptr), std::invalid_argument);
}

TEST(CombinedTransform, KeepsRectanglesOnlyWhenEveryPartDoes)
{
    const TransformPtr scale = qt(QTransform::fromScale(2, -1));
    const TransformPtr turn = qt(QTransform().rotate(30));
    EXPECT_TRUE(CombinedTransform(scale, qt(QTransform::fromTranslate(1, 1))).isRectPreserving());
    // One part that turns by 30 degrees is enough to lose the property for the whole chain.
    EXPECT_FALSE(CombinedTransform(scale, turn).isRectPreserving());

    QRectF r;
    ASSERT_TRUE(CombinedTransform(scale, qt(QTransform::fromTranslate(1, 1))).mapRect(QRectF(0, 0, 2, 2), r));
    // Scaling gives x from 0 to 4 and y from -2 to 0; the move shifts that to 1 to 5 and -1 to 1.
    // The flipped result is returned with a positive height.
    EXPECT_EQ(r, QRectF(1, -1, 4, 2));
    // Turned: the bounding rectangle of the mapped corners.
    ASSERT_TRUE(TransformQt(QTransform().rotate(45), nullptr).mapRect(QRectF(0, 0, 1, 1), r));
    // A unit square turned by 45 degrees is as wide and as high as its diagonal.
    EXPECT_NEAR(r.width(), std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(r.height(), std::sqrt(2.0), 1e-12);
}

TEST(CombinedTransform, FailsWhenAPartFails)
{
    // The first part succeeds, so the failure of a later one has to reach the caller.
    CombinedTransform t(qt(QTransform::fromTranslate(1, 1)), std::make_shared<FailingTransform>());
    QPointF p(1, 1);
    EXPECT_FALSE(t.mapPoint(p));
    GeometryUPtr line = GeometryFactory::fromWkt(QStringLiteral("LINESTRING (0 0, 1 1)"));
    // The caller gets null, not a line that only the first part has moved.
    EXPECT_EQ(line->transformed(t), nullptr);
    // Infinite results count as failures too.
    QPointF huge(1e308, 0);
    // 1e308 * 10 exceeds the range of a double and becomes infinite.
    EXPECT_FALSE(TransformQt(QTransform::fromScale(10, 1), nullptr).mapPoint(huge));
}

TEST(TransformQt, TellsWhenTheOrdinateTurns)
{
    EXPECT_TRUE(TransformQt(QTransform::fromScale(1, -1), nullptr).isRevertOrdinate());
    EXPECT_FALSE(TransformQt(QTransform::fromScale(2, 2), nullptr).isRevertOrdinate());
    // A quarter turn moves the y axis but mirrors nothing, so it does not count as a reversal. It
    // still keeps rectangles parallel to the axes.
    EXPECT_FALSE(TransformQt(QTransform().rotate(90), nullptr).isRevertOrdinate());
    EXPECT_TRUE(TransformQt(QTransform().rotate(90), nullptr).isRectPreserving());
}

TEST(RoundAndSnapTransforms, MoveToTheNearestAllowedValue)
{
    RoundTransform round(QSizeF(0.01, -1), nullptr);
    EXPECT_EQ(mapped(round, QPointF(1.23456, 7.891)), QPointF(1.23, 7.891)); // y precision not positive: kept
    // 12.4 / 5 = 2.48 rounds to 2, giving 10; -12.6 / 5 = -2.52 rounds to -3, giving -15.
    EXPECT_EQ(mapped(RoundTransform(QSizeF(5, 5), nullptr), QPointF(12.4, -12.6)), QPointF(10, -15));

    // The origin is (100, 200), with 10 steps per unit in x and 4 in y.
    auto grid = std::make_shared<StoreGridInt>(QPointF(100, 200), std::make_pair(10.0, 4.0));
    // 0.26 * 10 = 2.6 rounds to 3, and -0.1 * 4 = -0.4 rounds to 0.
    EXPECT_EQ(grid->to(QPointF(100.26, 199.9)), (norvia::utils::Point2D<int>(3, 0)));
    // The way back divides by the steps: 100 + 3 / 10 and 200 - 2 / 4.
    EXPECT_EQ(grid->from({3, -2}), QPointF(100.3, 199.5));
    SnapGridTransform snap(grid, nullptr);
    // Snapping is the trip to the grid and back: in y, 0.3 * 4 = 1.2 rounds to 1, which returns as
    // 200.25.
    EXPECT_EQ(mapped(snap, QPointF(100.26, 200.3)), QPointF(100.3, 200.25));
    // Far outside the grid: clamped to its limits.
    EXPECT_EQ(grid->to(QPointF(1e300, -1e300)), (norvia::utils::Point2D<int>(1000000000, -1000000000)));
    // A step count of zero is refused, since the way back would divide by it.
    EXPECT_THROW(StoreGridInt(QPointF(), std::make_pair(0.0, 1.0)), std::invalid_argument);
}

TEST(RectToRectTransform, MapsCornersOntoCorners)
{
    const QRectF from(10, 20, 100, 50), to(0, 0, 200, 100);
    // Starts as false so that the first assertion passes only if the call sets it.
    bool ok = false;
    const QTransform keep = rectToRectTransform(from, to, RectTransformOrientation::Keep, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(keep.map(from.topLeft()), to.topLeft());
    EXPECT_EQ(keep.map(from.bottomRight()), to.bottomRight());
    const QTransform turn = rectToRectTransform(from, to, RectTransformOrientation::RevertOrdinate, &ok);
    // With the ordinate reversed, y = 20 goes to 100 and y = 70 to 0, while x is mapped as before.
    EXPECT_EQ(turn.map(from.topLeft()), to.bottomLeft());
    EXPECT_EQ(turn.map(from.bottomRight()), to.topRight());
    // A source of zero width has no scale to the target, so only the flag is checked and the
    // returned matrix is ignored.
    rectToRectTransform(QRectF(0, 0, 0, 5), to, RectTransformOrientation::Keep, &ok);
    EXPECT_FALSE(ok);
}

TEST(GeometryTransform, KindsKeepTheirShapeAndTakeTheTargetSystem)
{
    auto target = fakeSystem(0x10);
    const TransformQt move(QTransform::fromTranslate(1, 2), target);
    struct Case
    {
        const char *wkt;
        const char *expected;
    };
    // The list covers a hole as well as nested members, since inner rings and parts have to move
    // along with the outer shape.
    const Case cases[] = {
        {"POINT (1 1)", "POINT (2 3)"},
        {"LINESTRING (0 0, 1 1)", "LINESTRING (1 2, 2 3)"},
        {"POLYGON ((0 0, 4 0, 4 4, 0 0), (1 0.5, 2 0.5, 2 1, 1 0.5))", "POLYGON ((1 2, 5 2, 5 6, 1 2), (2 2.5, 3 2.5, 3 3, 2 2.5))"},
        {"MULTIPOINT (0 0, 1 1)", "MULTIPOINT (1 2, 2 3)"},
        {"MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)))", "MULTIPOLYGON (((1 2, 2 2, 2 3, 1 2)))"},
        {"GEOMETRYCOLLECTION (POINT (0 0), LINESTRING (0 0, 1 0))", "GEOMETRYCOLLECTION (POINT (1 2), LINESTRING (1 2, 2 2))"},
    };
    for (const Case &c : cases) {
        GeometryUPtr g = GeometryFactory::fromWkt(QString::fromLatin1(c.wkt));
        GeometryUPtr t = g->transformed(move);
        ASSERT_TRUE(t) << c.wkt;
        EXPECT_EQ(t->class_id(), g->class_id());
        EXPECT_EQ(GeometryFactory::toWkt(*t), QLatin1String(c.expected));
        EXPECT_EQ(t->coordSystem(), target);
        // Members carry a system of their own, so it is checked on them too; for other kinds the
        // cast gives null and the loop is skipped.
        if (auto *collection = dynamic_cast<GeometryCollection *>(t.get())) {
            for (int i = 0; i < collection->count(); ++i)
                EXPECT_EQ(collection->geometryAt(i)->coordSystem(), target);
        }
    }
}

TEST(GeometryTransform, TranslatedRotatedAndTheSetCentroid)
{
    PolygonImpl square(nullptr, QPolygonF(QRectF(0, 0, 2, 2)));
    // Deliberately not the computed centre (1, 1), so the checks below show that the set point
    // itself was moved and is still marked as set.
    square.setCentroid(QPointF(0.5, 0.5));
    GeometryUPtr moved = square.translated(10, 0);
    EXPECT_EQ(moved->boundingRect(), QRectF(10, 0, 2, 2));
    EXPECT_EQ(moved->centroidState(), CentroidState::Set);
    EXPECT_EQ(moved->centroid(), QPointF(10.5, 0.5));

    // The offset from the centre, (1, 0), becomes (0, 1) after a quarter turn, which puts the
    // point at (1, 2).
    GeometryUPtr turned = PointImpl(nullptr, 2, 1).rotated(QPointF(1, 1), 90);
    const QPointF p = dynamic_cast<PointImpl &>(*turned).point();
    EXPECT_NEAR(p.x(), 1, 1e-12); // counter-clockwise with y up
    EXPECT_NEAR(p.y(), 2, 1e-12);
}

TEST(GeometryTransform, BetweenCoordinateSystems)
{
    auto a = fakeSystem(0x20);
    auto b = fakeSystem(0x30);
    PointImpl p(a, 1, 1);
    // The same system, or a geometry without one: a copy in the target.
    EXPECT_EQ(GeometryFactory::toWkt(*p.transformed(a)), QStringLiteral("POINT (1 1)"));
    // Without a source system there is nothing to convert from, so the coordinates are taken as
    // they are and only the target is assigned.
    EXPECT_EQ(PointImpl(nullptr, 1, 1).transformed(b)->coordSystem(), b);
    // Real systems, their transformation and their equality: geometry_cs tests.
    EXPECT_TRUE(Geometry::orvexEqual(a, a));
    // A missing system does not equal a present one.
    EXPECT_FALSE(Geometry::orvexEqual(a, nullptr));
}

} // namespace
