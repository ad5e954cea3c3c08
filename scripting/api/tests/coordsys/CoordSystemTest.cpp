// Coordinate systems as scripts see them, against PROJ through GDAL's OSR.

#include <norvia/cs/api/ShadowCoordSystem.h>
#include <norvia/handles/Handles.h>
#include <norvia/testing/ShippedCoordSystems.h>

#include <gtest/gtest.h>

#include <ogr_srs_api.h>

using norvia::cs::api::ShadowCoordinateTransformer;
using norvia::cs::api::ShadowCoordSystem;
using norvia::cs::api::ShadowOrvexFactory;

namespace {

// Turns a call into its error text so that messages can be compared in one line. A call that does
// not throw gives "no error", which then shows in the failed comparison.
template <class Call>
std::string errorOf(Call &&call)
{
    try {
        call();
    } catch (const std::exception &e) {
        return e.what();
    }
    return "no error";
}

// The point in `to` as PROJ gives it for EPSG codes, longitude first.
QPointF peer(int from, int to, const QPointF &point)
{
    const norvia::handles::OgrSpatialReference source(OSRNewSpatialReference(nullptr));
    const norvia::handles::OgrSpatialReference target(OSRNewSpatialReference(nullptr));
    OSRImportFromEPSG(source.get(), from);
    OSRImportFromEPSG(target.get(), to);
    // Since GDAL 3 a system follows the axis order of its authority, which for EPSG:4326 is
    // latitude first. Without this on both sides x and y would be swapped.
    OSRSetAxisMappingStrategy(source.get(), OAMS_TRADITIONAL_GIS_ORDER);
    OSRSetAxisMappingStrategy(target.get(), OAMS_TRADITIONAL_GIS_ORDER);
    OGRCoordinateTransformationH transform = OCTNewCoordinateTransformation(source.get(), target.get());
    double x = point.x();
    double y = point.y();
    const bool ok = transform && OCTTransform(transform, 1, &x, &y, nullptr);
    OCTDestroyCoordinateTransformation(transform);
    // NaN is near nothing, so a transformation that fails in PROJ fails the test instead of
    // passing as a point.
    return ok ? QPointF(x, y) : QPointF(qQNaN(), qQNaN());
}

class ScriptCoordSystems : public ::testing::Test
{
protected:
    // A new factory for each test. The fixture keeps it, since the script-side factory gets only a
    // plain pointer and must not outlive it.
    void SetUp() override { m_factory = norvia::testing::shippedFactory(); }
    ShadowOrvexFactory factory() const { return ShadowOrvexFactory(m_factory.get()); }

    std::shared_ptr<norvia::cs::OrvexFactory> m_factory;
};

} // namespace

TEST_F(ScriptCoordSystems, ConvertLikeProjWithinAMicrometre)
{
    const ShadowCoordinateTransformer mercator(factory().fromEpsg(4326), factory().fromEpsg(3857));
    const ShadowCoordSystem krueger = factory().fromEpsg(28406);
    // The last point lies west of Greenwich, so negative longitudes are covered too.
    const QVector<QPointF> degrees{{37.6173, 55.7558}, {33.5, 44.6}, {30.3, 59.9}, {-0.1276, 51.5072}};
    for (const QPointF &point : degrees) {
        SCOPED_TRACE(point.x());
        const QPointF expected = peer(4326, 3857, point);
        const QPointF got = mercator.transform(point);
        EXPECT_NEAR(got.x(), expected.x(), 1e-6);
        EXPECT_NEAR(got.y(), expected.y(), 1e-6);
    }
    const QVector<QPointF> zoneSix{{33.2, 55.1}, {36.0, 56.0}, {34.7, 50.2}};
    const QVector<QPointF> projected = krueger.from_degree(zoneSix);
    ASSERT_EQ(projected.size(), zoneSix.size());
    for (int i = 0; i < zoneSix.size(); ++i) {
        // 4284 is the geographic system that 28406 is projected from. Degrees are therefore taken
        // on the system's own datum; comparing from 4326 would bring in a datum shift.
        const QPointF expected = peer(4284, 28406, zoneSix[i]);
        EXPECT_NEAR(projected[i].x(), expected.x(), 1e-6) << i;
        EXPECT_NEAR(projected[i].y(), expected.y(), 1e-6) << i;
        const QPointF back = krueger.to_degree(projected[i]);
        // This tolerance is in degrees: 1e-9 of a degree is about a tenth of a millimetre on the
        // ground.
        EXPECT_NEAR(back.x(), zoneSix[i].x(), 1e-9) << i;
        EXPECT_NEAR(back.y(), zoneSix[i].y(), 1e-9) << i;
    }
    // The rectangle runs from 30 to 40 in longitude and 50 to 55 in latitude. QRectF calls the
    // smaller y its top, so the corner to compare is (30, 50), the south-western one.
    const QRectF rect = mercator.transform(QRectF(30, 50, 10, 5));
    const QPointF corner = peer(4326, 3857, {30, 50});
    EXPECT_NEAR(rect.left(), corner.x(), 1e-6);
    EXPECT_NEAR(rect.top(), corner.y(), 1e-6);
}

TEST_F(ScriptCoordSystems, TextFormsComeBackToTheSameSystem)
{
    const ShadowCoordSystem pulkovo = factory().fromEpsg(28406);
    EXPECT_EQ(factory().toEpsg(pulkovo), 28406);
    EXPECT_EQ(pulkovo.name(), pulkovo.description());
    // WKT, PRJ and the system's own string are each written and read back. The results are
    // compared by their PROJ text, so names or other details may differ between the forms.
    for (const ShadowCoordSystem &again :
         {factory().fromWkt(factory().toWkt(pulkovo)), factory().fromPrj(factory().toPrj(pulkovo)),
          factory().fromString(pulkovo.get_str())})
        EXPECT_EQ(factory().toProj(again), factory().toProj(pulkovo));
    EXPECT_TRUE(factory().fromString(QStringLiteral("EPSG:4326")).isEqual(factory().fromString(QStringLiteral("epsg:4326"))));
    EXPECT_TRUE(factory().fromEpsg(4326).is_lat_lon());
    // Comparing with an empty system simply gives false, while most uses of one in the next test
    // throw.
    EXPECT_FALSE(pulkovo.isEqual(ShadowCoordSystem()));
}

TEST_F(ScriptCoordSystems, EmptySystemsAndBadTextsAreRefusedWithTheirMessages)
{
    const ShadowCoordSystem empty;
    // The type appears under its mangled name, as GCC and Clang give it for
    // norvia::cs::CoordSystem; a compiler with another scheme would give another text.
    const std::string inner = "Internal object of type 'N6norvia2cs11CoordSystemE' does not exist";
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(errorOf([&] { empty.name(); }), inner);
    EXPECT_EQ(errorOf([&] { empty.rect(); }), inner);
    EXPECT_EQ(errorOf([&] { empty.to_degree(QPointF(1, 1)); }), inner);
    EXPECT_EQ(errorOf([&] { factory().toWkt(empty); }), inner);
    const ShadowCoordSystem wgs = factory().fromEpsg(4326);
    EXPECT_EQ(errorOf([&] { ShadowCoordinateTransformer(wgs, empty); }), "Invalid cs_to CoordSystem");
    // With both ends empty the message names cs_from, so the source is checked before the target.
    EXPECT_EQ(errorOf([&] { ShadowCoordinateTransformer(empty, empty); }), "Invalid cs_from CoordSystem");
    EXPECT_EQ(errorOf([&] { factory().fromString(QString()); }), "Value is empty");
    // A script factory can be made around null; it is the use of it that throws.
    EXPECT_EQ(errorOf([] { ShadowOrvexFactory(nullptr).fromEpsg(4326); }), "No coordinate-system factory is set up");
    const QPointF metres = wgs.from_degree(QPointF(1, 0));
    // On a longitude and latitude system from_degree gives metres. One degree on the equator comes
    // to 6370997 × π / 180 = 111194.874, so a sphere of that radius is used; the WGS 84 equatorial
    // radius of 6378137 would give about 111319.49.
    EXPECT_DOUBLE_EQ(metres.x(), 111194.87428468118);
    EXPECT_DOUBLE_EQ(metres.y(), 0);
}
