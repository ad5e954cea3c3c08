/*
 * Checks the conversions inside one coordinate system: forward leads from longitude and latitude
 * in degrees to the system's plane, inverse leads back. Both exist for points, arrays and
 * rectangles, write to an output argument and report success as a bool. An affine transform
 * belongs to the plane side, so forward applies it last and inverse removes it first.
 */
#include "../support/ShippedFactory.h"

#include "norvia/cs/CoordSystem.h"

#include <cmath>

using namespace norvia::cs;
using norvia::cs::testing::ShippedFactoryTest;

namespace {

const QString kUtm37 = QStringLiteral("CoordSys Earth Projection 8, 104, \"m\", 39, 0, 0.9996, 500000, 0");
// 1008 is projection 8 with the flag for an Affine part. The six numbers mean x' = 2x + 0y + 0 and
// y' = 0x + 1y + 0, so only the easting is doubled.
const QString kUtm37Doubled = QStringLiteral(
    "CoordSys Earth Projection 1008, 104, \"m\", 39, 0, 0.9996, 500000, 0 Affine Units \"m\", 2, 0, 0, 0, 1, 0");

class Conversions : public ShippedFactoryTest
{
};

} // namespace

TEST_F(Conversions, LatLongIsAPlateCarree)
{
    const CoordSystemPtr ll = factory().LatLongCoordSystem();
    QPointF p, back;
    ASSERT_TRUE(ll->forward(QPointF(1, 1), p));
    // Both axes are scaled by the same constant and nothing else, so one degree gives the constant
    // itself and (2, 3) below gives two and three times it.
    EXPECT_EQ(p, QPointF(CoordSystem::DEGREES_TO_METERS, CoordSystem::DEGREES_TO_METERS));
    ASSERT_TRUE(ll->inverse(p, back));
    EXPECT_NEAR(back.x(), 1, 1e-15);
    EXPECT_NEAR(back.y(), 1, 1e-15);
    QRectF r;
    ASSERT_TRUE(ll->forward(QRectF(0, 0, 1, 1), r));
    EXPECT_DOUBLE_EQ(r.width(), CoordSystem::DEGREES_TO_METERS);
    EXPECT_DOUBLE_EQ(r.height(), CoordSystem::DEGREES_TO_METERS);
    QVector<QPointF> out;
    ASSERT_TRUE(ll->forward(QVector<QPointF>{{2, 3}}, out));
    EXPECT_EQ(out[0], QPointF(2 * CoordSystem::DEGREES_TO_METERS, 3 * CoordSystem::DEGREES_TO_METERS));
}

TEST_F(Conversions, PointArrayAndRectangleFormsAgree)
{
    const CoordSystemPtr utm = factory().createFromPrj(kUtm37);
    const QVector<QPointF> points{{36, 50}, {39, 55}, {42, 60}};
    QVector<QPointF> projected, back;
    ASSERT_TRUE(utm->forward(points, projected));
    ASSERT_TRUE(utm->inverse(projected, back));
    for (int i = 0; i < points.size(); ++i) {
        QPointF single;
        ASSERT_TRUE(utm->forward(points[i], single));
        EXPECT_EQ(single, projected[i]);
        EXPECT_NEAR(back[i].x(), points[i].x(), 1e-9);
        EXPECT_NEAR(back[i].y(), points[i].y(), 1e-9);
    }
    // Longitude 39 is the central meridian, so this point lands on the false easting.
    EXPECT_NEAR(projected[1].x(), 500000, 1e-6);
    QRectF r, rBack;
    ASSERT_TRUE(utm->forward(QRectF(36, 50, 6, 10), r));
    ASSERT_TRUE(utm->inverse(r, rBack));
    // The box around a projected box can be larger than the original, so the way back only has to
    // cover the left edge 36 and the bottom edge 50 + 10 = 60.
    EXPECT_LE(rBack.left(), 36 + 1e-9);
    EXPECT_GE(rBack.bottom(), 60 - 1e-9);
    QVector<QPointF> empty;
    EXPECT_TRUE(utm->forward(QVector<QPointF>(), empty));
    EXPECT_TRUE(empty.isEmpty());
    // A rectangle that collapses to a point.
    EXPECT_FALSE(utm->forward(QRectF(39, 50, 0, 0), r));
}

TEST_F(Conversions, AffineTransformOnTheSystemSide)
{
    const CoordSystemPtr plain = factory().createFromPrj(kUtm37);
    const CoordSystemPtr doubled = factory().createFromPrj(kUtm37Doubled);
    QPointF a, b, back;
    ASSERT_TRUE(plain->forward(QPointF(40, 55), a));
    ASSERT_TRUE(doubled->forward(QPointF(40, 55), b));
    EXPECT_DOUBLE_EQ(b.x(), 2 * a.x());
    ASSERT_TRUE(doubled->inverse(b, back));
    EXPECT_NEAR(back.x(), 40, 1e-9);
    EXPECT_NEAR(back.y(), 55, 1e-9);

    // Point and rectangle go opposite ways: x = 1 is doubled to 2, and the width 2 is halved to 1,
    // while y stays.
    EXPECT_EQ(applyAffine(doubled, QPointF(1, 1)), QPointF(2, 1));
    EXPECT_EQ(removeAffine(doubled, QRectF(0, 0, 2, 2)), QRectF(0, 0, 1, 2));
    EXPECT_EQ(applyAffine(plain, QPointF(1, 1)), QPointF(1, 1));
    // A null system counts as one without an affine transform. The cast gives the null pointer a
    // type for overload resolution.
    EXPECT_EQ(removeAffine(static_cast<const CoordSystem *>(nullptr), QPointF(3, 4)), QPointF(3, 4));

    // A transform that cannot be inverted counts as none on the way back.
    CoordSystem singular;
    // The linear part is all zero, so each point would land on (5, 5) and no inverse exists.
    singular.setAffineTransform(std::make_unique<QTransform>(0, 0, 0, 0, 0, 0, 5, 5, 1));
    EXPECT_EQ(removeAffine(singular, QPointF(3, 4)), QPointF(3, 4));
}

TEST_F(Conversions, UnusablePointFails)
{
    const CoordSystemPtr merc = factory().createFromEpsg(3857);
    // The 7s are markers: a failed inverse must leave its output untouched. For forward only the
    // result flag is checked.
    QPointF out(7, 7);
    EXPECT_FALSE(merc->forward(QPointF(0, 95), out));
    QPointF back(7, 7);
    EXPECT_FALSE(merc->inverse(QPointF(std::nan(""), 0), back));
    EXPECT_EQ(back, QPointF(7, 7));
}
