/*
 * Checks the numeric helpers where doubles go wrong: fuzzy comparison of numbers, points and
 * rectangles, angles at the edge of a turn, decimal rounding and the union of degenerate
 * rectangles. The fuzzy functions take a precision, here 1e12, so differences of about one part in
 * 1e12 count as noise. Tables hold the expected values, and each test stands alone.
 */
#include "norvia/utils/Numbers.h"

#include <gtest/gtest.h>

#include <QLineF>

#include <cmath>
#include <limits>

using namespace norvia::utils;

TEST(FuzzyEq, EqualAndLastDigitValuesCompareEqual)
{
    struct Case { double a, b; bool equal; };
    // The very next double above 6378137; 1e9 only gives the direction.
    const double next = std::nextafter(6378137.0, 1e9);
    const Case cases[] = {
        {0, 0, true},
        {0, -0.0, true},
        {6378137.0, next, true},
        {0.1 + 0.2, 0.3, true},
        {1, 1.000001, false},
        {0, 1e-300, false}, // relative: nothing is near zero but zero
        {-5, 5, false},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fuzzyEq(c.a, c.b, 1e12), c.equal) << c.a << " " << c.b;
    // NaN equals nothing, itself included, so it cannot sit in the table as an equal pair.
    EXPECT_FALSE(fuzzyEq(std::nan(""), std::nan(""), 1e12));
    EXPECT_TRUE(fuzzyEq(QPointF(1, 0.3), QPointF(1, 0.1 + 0.2), 1e12));
}

TEST(FuzzyCompareRects, EdgesCompareRelativeToTheRectangle)
{
    const QSizeF p(1e12, 1e12);
    const QRectF world(-180, -90, 360, 180);
    EXPECT_TRUE(fuzzyCompareRects(world, world, p));
    // An edge on 0 that differs by noise still compares equal, as does a
    // rectangle given with negative size.
    EXPECT_TRUE(fuzzyCompareRects(QRectF(0, 0, 100, 100), QRectF(1e-14, 0, 100, 100), p));
    // A size of -100 from (100, 100) covers the same 0 to 100 square.
    EXPECT_TRUE(fuzzyCompareRects(QRectF(100, 100, -100, -100), QRectF(0, 0, 100, 100), p));
    EXPECT_FALSE(fuzzyCompareRects(QRectF(0, 0, 100, 100), QRectF(0, 0, 100, 100.001), p));
    EXPECT_FALSE(fuzzyCompareRects(world, QRectF(-180, -90, 360, 180.5), p));
}

TEST(FuzzyZeroSign, ClearlyPositiveOrNegativeOnly)
{
    // At precision 1e12 a value of 1e-13 counts as zero, while 1e-9 already has a sign.
    EXPECT_EQ(fuzzyZeroSign(1e-13, 1e12), 0);
    EXPECT_EQ(fuzzyZeroSign(-1e-13, 1e12), 0);
    EXPECT_EQ(fuzzyZeroSign(0, 1e12), 0);
    EXPECT_EQ(fuzzyZeroSign(1e-9, 1e12), 1);
    EXPECT_EQ(fuzzyZeroSign(-3, 1e12), -1);
}

TEST(IsIncorrect, OnlyUnusableCoordinates)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(isIncorrect(QPointF(inf, inf)));
    EXPECT_TRUE(isIncorrect(QPointF(1, std::nan(""))));
    EXPECT_FALSE(isIncorrect(QPointF(0, 0)));
    EXPECT_FALSE(isIncorrect(QPointF(-1e300, 1e300)));
}

TEST(Angles, BroughtIntoOneTurn)
{
    struct Case { double angle, period, normalized; };
    // The result lies in [0, period). Adding 360 to -1e-17 gives exactly 360 in a double, which is
    // outside, so 0 is expected.
    const Case cases[] = {
        {0, 360, 0}, {360, 360, 0}, {720, 360, 0}, {-90, 360, 270}, {450, 360, 90},
        {-1e-17, 360, 0}, // would round to 360 itself
        {-2 * M_PI, 2 * M_PI, 0}, {7, 2 * M_PI, 7 - 2 * M_PI},
    };
    for (const auto &c : cases) {
        const double n = normalizeAngle(c.angle, c.period);
        EXPECT_DOUBLE_EQ(n, c.normalized) << c.angle;
        EXPECT_GE(n, 0);
        EXPECT_LT(n, c.period);
    }
    // fixAngle takes an angle a hair below the full turn as 0, while normalizeAngle keeps it.
    EXPECT_EQ(fixAngle(359.99999999999994, 360), 0);
    EXPECT_GT(normalizeAngle(359.99999999999994, 360), 359);
    EXPECT_DOUBLE_EQ(fixAngle(-45, 360), 315);
}

TEST(Angles, DirectionMatchesNegatedLineAngle)
{
    const QPointF o(10, 20);
    for (const QPointF to : {QPointF(15, 20), QPointF(10, 30), QPointF(0, 20), QPointF(5, 11), QPointF(13, 24)}) {
        // QLineF measures counter-clockwise on a y axis pointing down, so its angle is negated.
        // From (10, 20) to (10, 30) it gives 270, which becomes 90.
        const double deg = pointsAngleDirect(o, to) * 180 / M_PI;
        EXPECT_NEAR(normalizeAngle(deg, 360), normalizeAngle(-QLineF(o, to).angle(), 360), 1e-9) << to.x() << "," << to.y();
    }
}

TEST(Rounding, DecimalDigitsAsWritten)
{
    struct Case { double value; int digits; double round, floor, ceiling; };
    // Values round as their decimal text reads: 2.675 is stored slightly below itself yet gives
    // 2.68. Halves go away from zero, and negative digits round left of the point: 1234.5 at -2
    // gives 1200. Since -0.0 == 0, the sign of a zero result is not checked.
    const Case cases[] = {
        {2.675, 2, 2.68, 2.67, 2.68},
        {-2.675, 2, -2.68, -2.68, -2.67},
        {1.005, 2, 1.01, 1, 1.01},
        {0.5, 0, 1, 0, 1},
        {-0.5, 0, -1, -1, -0.0},
        {9.995, 2, 10, 9.99, 10},
        {1234.5, -2, 1200, 1200, 1300},
        {0.004, 0, 0, 0, 1},
        {-0.004, 1, -0.0, -0.1, -0.0},
        {12, 3, 12, 12, 12},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(getRound(c.value, c.digits), c.round) << c.value << " " << c.digits;
        EXPECT_EQ(getFloor(c.value, c.digits), c.floor) << c.value << " " << c.digits;
        EXPECT_EQ(getCeiling(c.value, c.digits), c.ceiling) << c.value << " " << c.digits;
    }
    EXPECT_EQ(significantRound(123456, 2), 120000);
    EXPECT_EQ(significantRound(0.00123456, 3), 0.00123);
    // Rounding may carry into a new digit: -9.96 to two digits is -10.
    EXPECT_EQ(significantRound(-9.96, 2), -10);
    EXPECT_TRUE(std::isnan(getRound(std::nan(""), 2)));
}

TEST(RectUnion, KeepsPointsAndIgnoresOnlyTheZeroRectangle)
{
    QRectF r;
    // QRectF calls any rectangle of zero width and height null, and its own united() would drop
    // this point.
    r %= QRectF(10, 10, 0, 0); // a point still counts
    EXPECT_EQ(r, QRectF(10, 10, 0, 0));
    r %= QRectF(20, 5, 0, 10); // a vertical line
    EXPECT_EQ(r, QRectF(10, 5, 10, 10));
    r %= QRectF();
    EXPECT_EQ(r, QRectF(10, 5, 10, 10));
    // This covers x 0 to 5 and y 20 to 30; joined with x 10 to 20 and y 5 to 15 it spans 0 to 20
    // and 5 to 30.
    r %= QRectF(0, 30, 5, -10); // negative size is normalised
    EXPECT_EQ(r, QRectF(0, 5, 20, 25));
}
