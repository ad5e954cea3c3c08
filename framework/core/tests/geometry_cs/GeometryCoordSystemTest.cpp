/*
 * Checks coordinate transformations against PROJ called directly, and how a geometry's system
 * takes part in equality and EWKT. ProjMercator supplies the expected coordinates, the fixture
 * makes systems through the shipped factory, and expectNear compares the two within a micrometre.
 * The remaining tests use exact values: equal systems held by distinct objects, the cause nested
 * in a transformation error, and the code written as SRID.
 */
#include "../../../../modules/coordinate-systems/tests/support/ShippedFactory.h"

#include <norvia/cs/CoordSystem.h>
#include <norvia/dp/GeoRect.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/geometry/LineString.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/geometry/Transform.h>
#include <norvia/geometry/TransformOrvex.h>
#include <norvia/handles/Handles.h>

#include <proj.h>

#include <gtest/gtest.h>

#include <memory>

using namespace norvia::geometry;
using norvia::cs::CoordSystemPtr;

namespace {

constexpr double kTolerance = 1e-6; // metres

// PROJ's own 4326 -> 3857, longitude first.
class ProjMercator
{
public:
    // EPSG:4326 is defined latitude first, so the normalised transformation is needed to pass x as
    // longitude. Normalising returns a new object, so raw is only needed inside this constructor.
    // If either step fails, m_pj stays empty and valid() is false.
    ProjMercator()
    {
        const norvia::handles::ProjObject raw(proj_create_crs_to_crs(m_ctx.get(), "EPSG:4326", "EPSG:3857", nullptr));
        m_pj.reset(raw ? proj_normalize_for_visualization(m_ctx.get(), raw.get()) : nullptr);
    }
    bool valid() const { return m_pj != nullptr; }

    QPointF point(const QPointF &p) const
    {
        const PJ_COORD c = proj_trans(m_pj.get(), PJ_FWD, proj_coord(p.x(), p.y(), 0, 0));
        return QPointF(c.xy.x, c.xy.y);
    }

    QRectF rect(const QRectF &r) const
    {
        // The edges are sampled at 21 points between the corners, since a transformed edge may
        // bulge beyond them. QRectF's top is its smaller y, so left, top, right, bottom arrive as
        // the minimum x and y, then the maximum x and y.
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        proj_trans_bounds(m_ctx.get(), m_pj.get(), PJ_FWD, r.left(), r.top(), r.right(), r.bottom(), &x1, &y1, &x2, &y2,
                          21);
        return QRectF(QPointF(x1, y1), QPointF(x2, y2));
    }

private:
    // Declared before m_pj so that it is destroyed after it: the transformation was made in this
    // context.
    norvia::handles::ProjContext m_ctx{proj_context_create()};
    norvia::handles::ProjObject m_pj;
};

void expectNear(const QPointF &actual, const QPointF &expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), kTolerance);
    EXPECT_NEAR(actual.y(), expected.y(), kTolerance);
}

class GeometryCoordSystem : public norvia::cs::testing::ShippedFactoryTest
{
protected:
    CoordSystemPtr epsg(int code) const { return factory().createFromEpsg(code); }
    // GoogleTest builds a fresh fixture for each test, so no PROJ state passes from one to the
    // next.
    const ProjMercator proj;
};

TEST_F(GeometryCoordSystem, PointLineAndRectangleMatchProj)
{
    // Has to come first, as the methods of proj use the transformation without checking it.
    ASSERT_TRUE(proj.valid());
    const CoordSystemPtr wgs = epsg(4326);
    const CoordSystemPtr mercator = epsg(3857);

    GeometryUPtr point = PointImpl(wgs, 37.6173, 55.7558).transformed(mercator);
    EXPECT_EQ(point->coordSystem(), mercator);
    expectNear(dynamic_cast<PointImpl &>(*point).point(), proj.point(QPointF(37.6173, 55.7558)));

    // The vertices cover both hemispheres and run close to the antimeridian and to high latitudes,
    // where Mercator stretches most.
    const QPolygonF vertices(QVector<QPointF>{{-179.5, -80}, {0, 0}, {12.5, 41.9}, {179.5, 80}});
    GeometryUPtr line = LineStringImpl(wgs, vertices).transformed(mercator);
    EXPECT_EQ(line->coordSystem(), mercator);
    const QPolygonF mapped = dynamic_cast<LineString &>(*line).points();
    ASSERT_EQ(mapped.size(), vertices.size());
    for (int i = 0; i < vertices.size(); ++i)
        expectNear(mapped[i], proj.point(vertices[i]));

    // The rectangle by the data model's rectangle, through the same transform.
    const QRectF box(QPointF(20, 40), QPointF(60, 70));
    const norvia::dp::GeoRect rect = norvia::dp::GeoRect(box, wgs).transformedToCoordSystem(mercator);
    ASSERT_FALSE(rect.isUnknown());
    EXPECT_EQ(rect.coordSystem(), mercator);
    const QRectF expected = proj.rect(box);
    // Two opposite corners fix the whole rectangle, as its sides are parallel to the axes.
    expectNear(rect.rect().topLeft(), expected.topLeft());
    expectNear(rect.rect().bottomRight(), expected.bottomRight());

    const TransformOrvex transform(wgs, mercator);
    EXPECT_FALSE(transform.isRectPreserving());
    EXPECT_EQ(transform.coordSystem(), mercator);
}

TEST_F(GeometryCoordSystem, EqualSystemsOfDistinctObjectsAreTheSameSystem)
{
    const CoordSystemPtr a = epsg(4326);
    const CoordSystemPtr b = factory().createFromPrj(QStringLiteral("CoordSys Earth Projection 1, 104"));
    // Guards the test itself: with one shared object, a mere comparison of pointers would pass as
    // well.
    ASSERT_NE(a.get(), b.get());
    EXPECT_TRUE(Geometry::orvexEqual(a, b));
    EXPECT_FALSE(Geometry::orvexEqual(a, epsg(3857)));

    const QString wkt = QStringLiteral("POLYGON ((0 0, 10 0, 10 10, 0 0))");
    EXPECT_TRUE(GeometryFactory::fromWkt(wkt, a)->isGeometryEqual(*GeometryFactory::fromWkt(wkt, b)));
    EXPECT_FALSE(GeometryFactory::fromWkt(wkt, a)->isGeometryEqual(*GeometryFactory::fromWkt(wkt, epsg(3857))));
    // Into an equal system the coordinates stay exactly as they are.
    GeometryUPtr moved = PointImpl(a, 37.5, 55.25).transformed(b);
    EXPECT_EQ(moved->coordSystem(), b);
    EXPECT_EQ(dynamic_cast<PointImpl &>(*moved).point(), QPointF(37.5, 55.25));
}

TEST_F(GeometryCoordSystem, AMissingTransformationCarriesItsCause)
{
    // The exception is caught by hand because its nested cause is examined too. rethrow_if_nested
    // does nothing when there is no cause, so EXPECT_THROW then fails.
    try {
        coordTransform(epsg(4326), nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const TransformError &e) {
        EXPECT_STREQ(e.what(), "No transformation between the coordinate systems is available");
        EXPECT_THROW(std::rethrow_if_nested(e), std::invalid_argument);
    }
}

TEST_F(GeometryCoordSystem, EwktCarriesTheSystemsCode)
{
    EXPECT_EQ(PointImpl(epsg(4326), 1, 2).exportToEwkt(), QStringLiteral("SRID=4326;POINT (1 2)"));
    // The text does not contain 3857, so the code has to be found from the system's definition.
    // The non-earth system below has no such code, and its prefix is left out.
    EXPECT_EQ(PointImpl(factory().createFromPrj(QStringLiteral("Earth Projection 10, 157, \"m\", 0")), 1, 2).exportToEwkt(),
              QStringLiteral("SRID=3857;POINT (1 2)"));
    EXPECT_EQ(PointImpl(factory().createNonEarth(7, QRectF(0, 0, 100, 50)), 1, 2).exportToEwkt(),
              QStringLiteral("POINT (1 2)"));
}

} // namespace
