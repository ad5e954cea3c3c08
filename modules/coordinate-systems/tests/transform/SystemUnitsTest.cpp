/*
 * Checks two choices made per coordinate system: the default calculation mode and the list of
 * units to offer. The systems come from clause texts parsed by the fixture's factory, so the
 * expected values depend on its unit catalogue.
 */
#include "../support/ShippedFactory.h"

#include "norvia/cs/CoordSystemUtils.h"
#include "norvia/cs/ProjectionParamsManager.h"

using namespace norvia::cs;
using norvia::cs::testing::ShippedFactoryTest;

namespace {

class SystemUnits : public ShippedFactoryTest
{
};

} // namespace

TEST_F(SystemUnits, CalcModeOfTheProjection)
{
    // Mode 1 is expected for the longitude/latitude clause alone; the projected, affine and plane
    // clauses give 0.
    struct Case
    {
        const char *clause;
        int mode;
    } cases[] = {
        {"Earth Projection 1, 104", 1},
        {"Earth Projection 8, 104, \"m\", 39, 0, 0.9996, 500000, 0", 0},
        {"Earth Projection 1008, 104, \"m\", 39, 0, 0.9996, 500000, 0 Affine Units \"m\", 2, 0, 0, 0, 1, 0", 0},
        {"NonEarth Units \"m\"", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.clause);
        EXPECT_EQ(defaultCalcModeForCs(factory().createFromPrj(QString::fromUtf8(c.clause))), c.mode);
    }
    // A null system is accepted and gets the same 0 as a plane.
    EXPECT_EQ(defaultCalcModeForCs(nullptr), 0);
}

TEST_F(SystemUnits, UnitsOfferedPerKindOfSystem)
{
    const CoordSystemPtr ll = factory().LatLongCoordSystem();
    const CoordSystemPtr utm = factory().createFromPrj(QStringLiteral("Earth Projection 8, 104, \"km\", 39, 0, 0.9996, 500, 0"));
    const CoordSystemPtr plane = factory().createFromPrj(QStringLiteral("NonEarth Units \"m\""));
    ASSERT_EQ(getUnits(ll.get()).size(), 1);
    EXPECT_EQ(getUnits(ll.get())[0].unitCode(), 13);
    const QList<LinearUnit> projected = getUnits(utm.get());
    ASSERT_EQ(projected.size(), 2);
    EXPECT_EQ(projected[0].name(), QStringLiteral("km"));
    EXPECT_EQ(projected[1].unitCode(), 13);
    EXPECT_EQ(getUnitsDescriptions(utm.get()), QStringList({projected[0].description(), projected[1].description()}));
    // A plane is offered as many units as the catalogue has distance units, so the count follows
    // the catalogue instead of being fixed here.
    EXPECT_EQ(getUnits(plane.get()).size(), factory().projectionParamsManager()->distanceUnits().size());
    EXPECT_TRUE(getUnits(nullptr).isEmpty());
    EXPECT_EQ(findUnitByName(*utm, QStringLiteral("km")).name(), QStringLiteral("km"));
    // The look-up is case-sensitive, and a miss returns a unit with code -1 instead of throwing.
    EXPECT_EQ(findUnitByName(*utm, QStringLiteral("KM")).unitCode(), -1);
}
