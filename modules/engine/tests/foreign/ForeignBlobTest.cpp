// Blobs of other programs: SpatiaLite makes SpatiaLite, GeoPackage, WKB and
// FGF blobs of sample geometries, the cache decodes them; the other way,
// SpatiaLite and GDAL read what toGaia writes.

#include "../support/EngineTestSupport.h"

#include <norvia/engine/EngineConversions.h>

#include <norvia/cs/CoordSystem.h>

#include <gtest/gtest.h>

#include <ogr_api.h>

using namespace norvia;
using namespace norvia::engine;
using namespace norvia::engine::testing;

namespace {

using UseCache = EngineGeometryBase::UseCache;

// Passes blobs between the engine and other libraries: SpatiaLite's SQL makes or reads one side,
// the cache and toGaia the other, and results are compared as geometries, not as bytes. Googletest
// builds the fixture anew for each test, so each starts with its own database and cache object.
class ForeignBlobTest : public ::testing::Test
{
protected:
    void SetUp() override { shippedFactory(); }

    // The function name is pasted into the SQL because only values can be bound. An empty name
    // leaves SELECT (ST_GeomFromText(?1, ?2)), whose result is SpatiaLite's own blob.
    QByteArray made(const char *function, const QString &wkt, int srid) const
    {
        const QByteArray sql = QByteArray("SELECT ") + function + "(ST_GeomFromText(?1, ?2))";
        return spatialite.value(sql.constData(), {wkt, srid}).toByteArray();
    }

    SpatiaLiteDb spatialite;
    TestCache cache;
};

} // namespace

// The expected geometry comes from SpatiaLite's text of the same blob and not from the sample, so
// whatever an encoding drops is missing on both sides and only the decoding is judged.
TEST_F(ForeignBlobTest, SpatiaLiteBlobsDecodeToWhatSpatiaLiteShows)
{
    struct Kind
    {
        const char *name;
        const char *make;  // ?1 the WKT, ?2 the SRID
        const char *shown; // SpatiaLite's text of the blob ?1
        // Handed to geometryInfo. It also affects how the result is labelled: the same SpatiaLite
        // blob is SpatiaLiteOrGpb with 427 but SpatiaLite with 3412.
        unsigned kinds;
        EngineGeometry::GeoType found;
        // False where the decoded geometry must have no coordinate system, whatever SRID went in.
        bool keepsSrid;
    };
    const Kind kinds[] = {
        {"SpatiaLite", "SELECT ST_GeomFromText(?1, ?2)", "SELECT AsText(?1)", 427, EngineGeometry::SpatiaLiteOrGpb, true},
        {"SpatiaLite", "SELECT ST_GeomFromText(?1, ?2)", "SELECT AsText(?1)", 3412, EngineGeometry::SpatiaLite, true},
        {"GeoPackage", "SELECT AsGPB(ST_GeomFromText(?1, ?2))", "SELECT AsText(GeomFromGPB(?1))", 427, EngineGeometry::SpatiaLiteOrGpb, true},
        {"GeoPackage", "SELECT AsGPB(ST_GeomFromText(?1, ?2))", "SELECT AsText(GeomFromGPB(?1))", 3412, EngineGeometry::Gpb, true},
        {"WKB", "SELECT AsBinary(ST_GeomFromText(?1, ?2))", "SELECT AsText(GeomFromWKB(?1))", 427, EngineGeometry::Wkb, false},
        {"FGF", "SELECT AsFGF(ST_GeomFromText(?1, ?2), 0)", "SELECT AsText(GeomFromFGF(?1))", 6, EngineGeometry::Fgf, false},
    };
    int fgfSpatiaLiteCannotRead = 0;
    for (const int srid : {4326, 3857, 0}) {
        const cs::CoordSystemPtr system = srid > 0 ? cache.get(srid) : nullptr;
        // Without this stop a failed lookup would leave system null, and the checks below would
        // then expect no system.
        ASSERT_TRUE(srid == 0 || system);
        for (const SampleGeometry &sample : sampleGeometries()) {
            for (const Kind &kind : kinds) {
                SCOPED_TRACE(std::string(sample.name) + " as " + kind.name + " with " + std::to_string(kind.kinds) +
                             ", SRID " + std::to_string(srid));
                const QByteArray blob = spatialite.value(kind.make, {sample.wkt, srid}).toByteArray();
                ASSERT_FALSE(blob.isEmpty());
                const QString shown = spatialite.value(kind.shown, {blob}).toString();
                const EngineGeometry value = cache.geometryInfo(blob, UseCache::No, kind.kinds);
                if (shown.isEmpty()) {
                    // SpatiaLite writes FGF multi-kinds it does not read back itself.
                    EXPECT_FALSE(value);
                    ++fgfSpatiaLiteCannotRead;
                    continue;
                }
                EXPECT_EQ(value.type(), kind.found);
                // Stops before geometry() is used on an empty value; the type is checked first so
                // that a failed decode still reports it.
                ASSERT_TRUE(value);
                const cs::CoordSystemPtr expected = kind.keepsSrid ? system : nullptr;
                EXPECT_EQ(value.geometry()->coordSystem(), expected);
                EXPECT_TRUE(value.geometry()->isGeometryEqual(*fromWkt(shown, expected)));
            }
        }
    }
    // A sample that cannot be read back adds one for each of the three SRIDs, so three such
    // samples give 9 and pass, while four give 12 and fail. This keeps the early continue from
    // hiding a wider failure.
    EXPECT_LT(fgfSpatiaLiteCannotRead, 3 * 4);
}

TEST_F(ForeignBlobTest, KindListsChooseWhatIsTried)
{
    const QString wkt = QStringLiteral("POINT (1 2)");
    const QByteArray gpb = made("AsGPB", wkt, 4326);
    const QByteArray spatialiteBlob = made("", wkt, 4326);
    for (const auto &[blob, kinds, found] : {std::tuple{gpb, 0u, EngineGeometry::Unknown},
                                             std::tuple{gpb, 3412u, EngineGeometry::Gpb},
                                             std::tuple{gpb, 2u, EngineGeometry::Unknown},
                                             std::tuple{spatialiteBlob, 4u, EngineGeometry::Unknown},
                                             std::tuple{spatialiteBlob, 0x3fu, EngineGeometry::Unknown},
                                             std::tuple{spatialiteBlob, 0x1c2u, EngineGeometry::SpatiaLite}}) {
        SCOPED_TRACE(kinds);
        // Starts as a value no row expects, so Unknown afterwards shows that toGaia wrote it.
        EngineGeometry::GeoType kind = EngineGeometry::NorGeo;
        const handles::GaiaGeometry g(EngineGeometry::toGaia(reinterpret_cast<const unsigned char *>(blob.constData()),
                                                             blob.size(), kinds, &kind));
        EXPECT_EQ(kind, found);
        EXPECT_EQ(bool(g), found != EngineGeometry::Unknown);
    }
}

TEST_F(ForeignBlobTest, SpatiaLiteAndGdalReadWhatToGaiaWrites)
{
    GDALAllRegister();
    const cs::CoordSystemPtr wgs = cache.get(4326);
    for (const SampleGeometry &sample : sampleGeometries()) {
        SCOPED_TRACE(sample.name);
        const QByteArray blob = toGaia(fromWkt(sample.wkt, wgs), &cache);
        ASSERT_FALSE(blob.isEmpty());
        EXPECT_EQ(spatialite.value("SELECT SRID(?1)", {blob}).toLongLong(), 4326);
        EXPECT_EQ(spatialite.value("SELECT ST_IsValid(?1)", {blob}).toLongLong(), 1);
        EXPECT_TRUE(fromWkt(spatialite.value("SELECT AsText(?1)", {blob}).toString())->isGeometryEqual(*fromWkt(sample.wkt)));

        // GDAL gets the WKB that SpatiaLite derives from the blob, not the blob itself, so a
        // mismatch here can come from either step.
        const QByteArray wkb = spatialite.value("SELECT AsBinary(?1)", {blob}).toByteArray();
        OGRGeometryH read = nullptr, expected = nullptr;
        ASSERT_EQ(OGR_G_CreateFromWkb(wkb.constData(), nullptr, &read, wkb.size()), OGRERR_NONE);
        const handles::OgrGeometry readOwner(read);
        QByteArray text = sample.wkt.toLatin1();
        // OGR_G_CreateFromWkt moves the pointer it is given past the text it has read, so it gets
        // a separate cursor into a modifiable copy.
        char *cursor = text.data();
        ASSERT_EQ(OGR_G_CreateFromWkt(&cursor, nullptr, &expected), OGRERR_NONE);
        const handles::OgrGeometry expectedOwner(expected);
        EXPECT_TRUE(OGR_G_Equals(read, expected));
    }
}

TEST_F(ForeignBlobTest, SystemsWithoutACodeWriteSridZeroAndCacheNothing)
{
    const cs::CoordSystemPtr plan = nonEarthPlan();
    ASSERT_LE(plan->epsg(), 0);
    // Writes through the same cache that decodes afterwards, so a plan remembered under an
    // undefined SRID would show up in the reads below.
    const QByteArray planned = toGaia(fromWkt(QStringLiteral("POINT (10 20)"), plan), &cache);
    ASSERT_FALSE(planned.isEmpty());
    EXPECT_EQ(spatialite.value("SELECT SRID(?1)", {planned}).toLongLong(), 0);
    EXPECT_FALSE(cache.geometryInfo(planned, UseCache::No, 427).geometry()->coordSystem());

    // A blob of another table with an undefined SRID must not take the plan's system.
    for (const int srid : {-2, -1, 0}) {
        const QByteArray other = made("", QStringLiteral("POINT (1 1)"), srid);
        const EngineGeometry value = cache.geometryInfo(other, UseCache::No, 427);
        ASSERT_TRUE(value) << srid;
        EXPECT_FALSE(value.geometry()->coordSystem()) << srid;
    }
}

TEST_F(ForeignBlobTest, ToGaiaOfNothingOrAnEmptyShapeIsEmpty)
{
    EXPECT_TRUE(toGaia(nullptr, &cache).isEmpty());
    // A multipoint with no points added must give an empty byte array, like a null geometry, and
    // not a blob of an empty shape.
    EXPECT_TRUE(toGaia(std::make_shared<geometry::MultiPointImpl>(nullptr), &cache).isEmpty());
}
