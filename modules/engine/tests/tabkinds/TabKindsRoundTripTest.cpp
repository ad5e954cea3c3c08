// The TAB family's geometry kinds through the engine's own blob, with and
// without a system, and as SpatiaLite blobs of their approximations.

#include "../support/EngineTestSupport.h"

#include <norvia/engine/EngineConversions.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/tab/geometry/ArcImpl.h>
#include <norvia/tab/geometry/EllipseImpl.h>
#include <norvia/tab/geometry/KindRegistration.h>
#include <norvia/tab/geometry/RectangleImpl.h>
#include <norvia/tab/geometry/TextImpl.h>

#include <gtest/gtest.h>

using namespace norvia;
using namespace norvia::engine;
using namespace norvia::engine::testing;

namespace {

// All the shapes share the given system, and a null one gives shapes without a system. QRectF
// takes x, y, width and height, so the first rectangle runs from (1, 2) to (31, 42).
std::vector<geometry::GeometryPtr> tabKinds(const cs::CoordSystemPtr &system)
{
    using namespace geometry;
    return {
        std::make_shared<RectangleImpl>(system, QRectF(1, 2, 30, 40)),
        std::make_shared<RoundRectangleImpl>(system, QRectF(-5, -5, 10, 20), 2, 3),
        std::make_shared<EllipseImpl>(system, QPointF(10, 20), 5, 2),
        std::make_shared<ArcImpl>(system, QRectF(0, 0, 10, 6), 30, 200),
        std::make_shared<TextImpl>(system, QStringLiteral("Река Нева"), QPointF(100, 200)),
    };
}

class TabKindsRoundTripTest : public ::testing::Test
{
protected:
    // Runs before each test, so the registration has to bear a second call when both tests share a
    // process.
    void SetUp() override
    {
        shippedFactory();
        geometry::registerTabGeometryKinds();
    }
    TestCache cache;
};

} // namespace

TEST_F(TabKindsRoundTripTest, EveryKindComesBackEqualWithItsSystem)
{
    const std::pair<const char *, cs::CoordSystemPtr> systems[] = {
        {"none", nullptr},
        {"EPSG:3857", shippedFactory()->createFromEpsg(3857)},
        {"non-earth plan", nonEarthPlan()},
    };
    for (const auto &[systemName, system] : systems) {
        for (const geometry::GeometryPtr &original : tabKinds(system)) {
            SCOPED_TRACE(original->class_id().toStdString() + " in " + systemName);
            const QByteArray blob = toNorGeo(original, &cache);
            // The same blob is read along two paths. The first goes through the cache object with
            // UseCache::No. The second gets a lookup that returns null whatever it is asked, so a
            // system found on that geometry did not come from the lookup.
            for (const auto &read : {cache.geometryInfo(blob, EngineGeometryBase::UseCache::No, 0),
                                     EngineGeometry::deserialize(blob, [](const void *, int) { return nullptr; })}) {
                ASSERT_TRUE(read);
                EXPECT_EQ(read.type(), EngineGeometry::NorGeo);
                EXPECT_EQ(read.geometry()->class_id(), original->class_id());
                EXPECT_TRUE(read.geometry()->isGeometryEqual(*original));
                // Presence is checked on its own, so the case without a system fails if one turns
                // up. The isEqual check below compares content, as the system read back need not
                // be the same object.
                EXPECT_EQ(bool(read.geometry()->coordSystem()), bool(system));
                if (system) {
                    EXPECT_TRUE(read.geometry()->coordSystem()->isEqual(system));
                }
            }
        }
    }
}

TEST_F(TabKindsRoundTripTest, SpatiaLiteReadsTheApproximations)
{
    SpatiaLiteDb spatialite;
    const cs::CoordSystemPtr mercator = cache.get(3857);
    for (const geometry::GeometryPtr &original : tabKinds(mercator)) {
        SCOPED_TRACE(original->class_id().toStdString());
        const QByteArray blob = toGaia(original, &cache);
        ASSERT_FALSE(blob.isEmpty());
        // A NULL answer becomes 0 in toLongLong, so it fails this check and the validity check
        // alike.
        EXPECT_EQ(spatialite.value("SELECT SRID(?1)", {blob}).toLongLong(), 3857);
        EXPECT_EQ(spatialite.value("SELECT ST_IsValid(?1)", {blob}).toLongLong(), 1);
        // The plain shape spans the kind's extent, up to the chords of curves.
        const QRectF extent(QPointF(spatialite.value("SELECT MbrMinX(?1)", {blob}).toDouble(),
                                    spatialite.value("SELECT MbrMinY(?1)", {blob}).toDouble()),
                            QPointF(spatialite.value("SELECT MbrMaxX(?1)", {blob}).toDouble(),
                                    spatialite.value("SELECT MbrMaxY(?1)", {blob}).toDouble()));
        const QRectF bounds = original->boundingRect();
        // A thousandth of the longer side: a box of 30 by 40 may be off by 0.04. For a box without
        // any size the edges must agree exactly.
        const double tolerance = 1e-3 * std::max(bounds.width(), bounds.height());
        EXPECT_NEAR(extent.left(), bounds.left(), tolerance);
        EXPECT_NEAR(extent.right(), bounds.right(), tolerance);
        // In a QRectF the top is the smaller y, so this compares MbrMinY, and the bottom compares
        // MbrMaxY.
        EXPECT_NEAR(extent.top(), bounds.top(), tolerance);
        EXPECT_NEAR(extent.bottom(), bounds.bottom(), tolerance);
    }
}
