/*
 * Checks the conversion of stored coordinates into a display unit and back. Each case goes through
 * tryConvertGeomToView, and its result through tryConvertGeomFromView with the same unit, which
 * must restore the stored values. Only the numbers change on the way: the geometry keeps its
 * coordinate system.
 */
#include "../../../../modules/coordinate-systems/tests/support/ShippedFactory.h"

#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/LinearUnit.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/geometry/ViewTransform.h>

#include <gtest/gtest.h>

using namespace norvia;

namespace {

class ViewTransform : public cs::testing::ShippedFactoryTest
{
protected:
    // The value 1 is a filler; only the unit made from the code is wanted.
    static cs::LinearUnit unit(cs::LinearUnit::MIUnitCode code) { return cs::LinearUnitValue(1, code).unit(); }
};

QPointF pointOf(const geometry::GeometryPtr &geometry)
{
    // NaN equals nothing, so a null or a geometry of another kind fails the comparison instead of
    // being dereferenced.
    auto point = std::dynamic_pointer_cast<geometry::PointImpl>(geometry);
    return point ? point->point() : QPointF(qQNaN(), qQNaN());
}

} // namespace

TEST_F(ViewTransform, ValuesScaleByTheRatioOfTheUnits)
{
    const cs::CoordSystemPtr mercator = factory().createFromEpsg(3857);
    const cs::CoordSystemPtr latLong = factory().createFromEpsg(4326);
    ASSERT_TRUE(mercator && latLong);

    struct Case { const char *name; cs::CoordSystemPtr system; cs::LinearUnit unit; QPointF stored; QPointF shown; };
    // From metres to kilometres the factor is 1/1000, so 1500 becomes 1.5. Without a length unit
    // on both sides there is no ratio, and the values pass unchanged.
    const Case cases[] = {
        {"metres shown in kilometres", mercator, unit(cs::LinearUnit::Kilometers), {1500, -2000}, {1.5, -2}},
        {"metres shown in metres", mercator, unit(cs::LinearUnit::Meters), {1500, -2000}, {1500, -2000}},
        {"degrees never scale into metres", latLong, unit(cs::LinearUnit::Kilometers), {37.5, 55.75}, {37.5, 55.75}},
        {"no display unit", mercator, cs::LinearUnit(), {1500, -2000}, {1500, -2000}},
        {"no system", nullptr, unit(cs::LinearUnit::Kilometers), {1500, -2000}, {1500, -2000}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto stored = std::make_shared<geometry::PointImpl>(c.system, c.stored);
        const geometry::GeometryPtr shown = geometry::tryConvertGeomToView(stored, c.unit);
        ASSERT_TRUE(shown);
        EXPECT_DOUBLE_EQ(pointOf(shown).x(), c.shown.x());
        EXPECT_DOUBLE_EQ(pointOf(shown).y(), c.shown.y());
        // The shown point still names the metre system although its numbers are kilometres, so it
        // must go back through the reverse call before it is used as a real position.
        EXPECT_EQ(shown->coordSystem(), c.system);
        const geometry::GeometryPtr back = geometry::tryConvertGeomFromView(shown, c.unit);
        EXPECT_DOUBLE_EQ(pointOf(back).x(), c.stored.x());
        EXPECT_DOUBLE_EQ(pointOf(back).y(), c.stored.y());
    }
    // A null geometry gives null, not an exception.
    EXPECT_FALSE(geometry::tryConvertGeomFromView(nullptr, unit(cs::LinearUnit::Meters)));
}
