// Turned rectangles held by three corners.

#include <norvia/geometry/RectRotated.h>
#include <norvia/geometry/Transform.h>

#include <gtest/gtest.h>

#include <cmath>

#include <norvia/testing/QtPrinters.h>
#include "TestSystems.h"

using namespace norvia::geometry;

namespace {

// Checks a rectangle that may be turned: its corners, its reconstruction from a bounding box, hit
// testing, resizing, transforming and fitting into a box. Corner names follow a y axis that points
// up, so "bottom" is the smaller y, unlike the naming in QRectF. Corners that went through
// trigonometry or scaling are compared within 1e-9 by the helper, whereas a rectangle that must
// stay untouched is compared exactly through its polygon.
void expectNear(const QPointF &a, const QPointF &b)
{
    EXPECT_NEAR(a.x(), b.x(), 1e-9) << "x of " << a.x() << "," << a.y();
    EXPECT_NEAR(a.y(), b.y(), 1e-9) << "y of " << a.x() << "," << a.y();
}

TEST(RectRotated, CornersOfAnAxisParallelRectangle)
{
    const RectRotated r(QRectF(1, 2, 4, 3));
    expectNear(r[RectRotated::BottomLeft], QPointF(1, 2));
    expectNear(r[RectRotated::BottomRight], QPointF(5, 2));
    expectNear(r[RectRotated::TopLeft], QPointF(1, 5));
    expectNear(r[RectRotated::TopRight], QPointF(5, 5));
    // An index beyond the corners falls back to the bottom-left one.
    EXPECT_EQ(r.at(7), r[RectRotated::BottomLeft]);
    EXPECT_DOUBLE_EQ(r.width(), 4);
    EXPECT_DOUBLE_EQ(r.height(), 3);
    EXPECT_EQ(r.boundingRect(), QRectF(1, 2, 4, 3));
    EXPECT_DOUBLE_EQ(r.angle(), 0);
    EXPECT_FALSE(r.isClockwise()); // 0 above 1, 2 to the right: counter-clockwise with y up
}

TEST(RectRotated, FromBoundingRectangle)
{
    struct Case
    {
        double angle;
        // The height is an input; the width is what has to be recovered from the box and the
        // angle.
        double height;
        QRectF mbr;
        double width;
    };
    const double s30 = std::sin(M_PI / 6), c30 = std::cos(M_PI / 6);
    // At 30 degrees the box is 4 * 0.866 + 0.5 = 3.964 wide; taking off the height's share of 0.5
    // and dividing by 0.866 returns 4. At 90 degrees the cosine vanishes, so the width can only be
    // read from the box's height of 10.
    const Case cases[] = {
        {0, 2, QRectF(0, 0, 10, 2), 10},
        {90, 2, QRectF(0, 0, 2, 10), 10},
        {30, 1, QRectF(5, 5, 4 * c30 + 1 * s30, 4 * s30 + 1 * c30), 4},
        {180, 3, QRectF(-1, -1, 6, 3), 6},
        {-30, 1, QRectF(0, 0, 4 * c30 + s30, 4 * s30 + c30), 4},
    };
    for (const Case &c : cases) {
        const RectRotated r = RectRotated::fromBoundingRect(c.mbr, c.angle, c.height);
        EXPECT_NEAR(r.width(), c.width, 1e-9) << c.angle;
        EXPECT_NEAR(r.height(), c.height, 1e-9) << c.angle;
        const QRectF bb = r.boundingRect();
        EXPECT_NEAR(bb.left(), c.mbr.left(), 1e-9) << c.angle;
        EXPECT_NEAR(bb.top(), c.mbr.top(), 1e-9) << c.angle;
        EXPECT_NEAR(bb.width(), c.mbr.width(), 1e-9) << c.angle;
        EXPECT_NEAR(bb.height(), c.mbr.height(), 1e-9) << c.angle;
        // Angles are compared modulo a full turn, so 330 and -30 count as equal.
        EXPECT_NEAR(std::remainder(r.angle() - c.angle, 360), 0, 1e-9);
        EXPECT_FALSE(r.isClockwise());
    }
    // Another corner at index 1: the top-left one, side 1-2 still along the base.
    const RectRotated topLeft = RectRotated::fromBoundingRect(QRectF(0, 0, 10, 2), 0, 2, Qt::TopLeftCorner);
    // The box and turn are unchanged; only the starting corner differs. Index 1 is now at the top
    // and index 2 below it.
    expectNear(topLeft[1], QPointF(0, 2));
    expectNear(topLeft[2], QPointF(0, 0));
}

TEST(RectRotated, ContainsIncludesTheOutline)
{
    // This gives a diamond with sides of 1.414 and corners at the middles of the box's sides. The
    // point (0.1, 0.1) lies in the corner that the diamond cuts off.
    const RectRotated turned = RectRotated::fromBoundingRect(QRectF(0, 0, 2, 2), 45, std::sqrt(2.0));
    EXPECT_TRUE(turned.contains(QPointF(1, 1)));
    EXPECT_TRUE(turned.contains(turned[RectRotated::TopRight]));
    EXPECT_FALSE(turned.contains(QPointF(0.1, 0.1))); // inside the bounding box only
    EXPECT_FALSE(turned.contains(QPointF(3, 1)));
    // The first two corners coincide, so the rectangle collapses to the segment from (0, 0) to (4,
    // 0). The zero-length side must not spoil the containment test.
    const RectRotated flat(QPointF(0, 0), QPointF(0, 0), QPointF(4, 0));
    EXPECT_TRUE(flat.contains(QPointF(2, 0)));
    EXPECT_FALSE(flat.contains(QPointF(2, 0.5)));
}

TEST(RectRotated, SetLengthMovesTheFarCorner)
{
    RectRotated r(QRectF(0, 0, 4, 2));
    // The first corner stays put and the second moves along the existing direction, so the side
    // grows from 4 to 8.
    r.setLength(RectRotated::BottomLeft, RectRotated::BottomRight, 8);
    expectNear(r[RectRotated::BottomRight], QPointF(8, 0));
    r.setLength(RectRotated::BottomLeft, RectRotated::TopLeft, 1);
    expectNear(r[RectRotated::TopLeft], QPointF(0, 1));
    const RectRotated before = r;
    r.setLength(RectRotated::BottomRight, RectRotated::TopRight, 5); // not a side from corner 1
    EXPECT_EQ(r.toPolygon(), before.toPolygon());
}

TEST(RectRotated, TransformsInPlace)
{
    RectRotated r(QRectF(0, 0, 4, 2));
    ASSERT_TRUE(r.tryTransform(TransformQt(QTransform::fromScale(1, -1), nullptr)));
    EXPECT_TRUE(r.isClockwise()); // mirrored
    expectNear(r[RectRotated::TopLeft], QPointF(0, -2));
    const RectRotated before = r;
    // A failed transform has to leave the rectangle as it was, with no corner already moved.
    EXPECT_FALSE(r.tryTransform(FailingTransform()));
    EXPECT_EQ(r.toPolygon(), before.toPolygon());
}

TEST(RectRotated, FitToMbrKeepsDirectionRatioAndSide)
{
    RectRotated r = RectRotated::fromBoundingRect(QRectF(0, 0, 100, 100), 30, 10);
    // Taken beforehand because fitting changes the rectangle in place.
    const double ratio = r.width() / r.height();
    const QRectF box(10, 10, 20, 20);
    fitToMbr(r, box);
    EXPECT_NEAR(r.width() / r.height(), ratio, 1e-9);
    EXPECT_NEAR(r.angle(), 30, 1e-9);
    EXPECT_FALSE(r.isClockwise());
    const QRectF bb = r.boundingRect();
    // The box is widened by 1e-9 because a fitted side may overshoot it by a rounding error.
    EXPECT_TRUE(box.adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(bb));
    // Keeping ratio and angle allows only one scale factor, so the larger extent fills the 20
    // units and the smaller one is centred.
    EXPECT_NEAR(qMax(bb.width(), bb.height()), 20, 1e-9); // touches two sides
    expectNear(bb.center(), box.center());
}

} // namespace
