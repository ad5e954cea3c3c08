/*
 * Checks how a coordinate system clause becomes a GDAL spatial reference and how finished readings
 * are kept. Clauses are first brought to a normal spelling, then read directly or through the
 * cache, and the results are compared as objects and as WKT1 text. Further tests compare the datum
 * name with GDAL's own attribute and follow the factory's well-known systems through start,
 * restart and clearing.
 */
#include <norvia/testing/QtPrinters.h>
#include "../support/ShippedFactory.h"

#include "../../src/GdalSpatialReference.h"
#include "norvia/cs/MapHeaderOrvexConverter.h"
#include "norvia/cs/ProjectionParamsManager.h"

#include <norvia/handles/Handles.h>

#include <cpl_conv.h>
#include <ogr_srs_api.h>

#include <memory>

using namespace norvia::cs;
using norvia::cs::testing::ShippedFactoryTest;

namespace {

// Text form used for comparing references. The format is named outright so that the result does
// not depend on the OSR_WKT_FORMAT option, which one of the tests changes.
QString wkt1(OGRSpatialReferenceH srs)
{
    char *raw = nullptr;
    const char *const options[] = {"FORMAT=WKT1", nullptr};
    EXPECT_EQ(OSRExportToWktEx(srs, &raw, options), OGRERR_NONE);
    return takeGdalText(raw, false);
}

// Clauses of every branch the reading takes: GDAL's own datum, datum 0, a
// datum GDAL lacks, a user datum, a projection, affine and Non-Earth.
const char *const kClauses[] = {
    "Earth Projection 1, 104",
    "Earth Projection 1, 0",
    "Earth Projection 1, 1001",
    "Earth Projection 1, 9999, 3, 24, -123, -94, -0.02, 0.25, 0.13, 1.1, 0",
    "Earth Projection 8, 104, \"m\", 39, 0, 0.9996, 500000, 0",
    "Earth Projection 8, 1001, \"m\", 39, 0, 1, 7500000, 0",
    "Earth Projection 3, 74, \"m\", -96, 23, 20, 60, 0, 0",
    "Earth Projection 1, 104 Affine Units \"m\", 1, 0, 10, 0, 1, 20",
    "NonEarth Units \"m\"",
};

class ClauseReferences : public ShippedFactoryTest
{
protected:
    // Parses the clause, writes it back and parses the result, so that the text and the record
    // returned describe the same system in the converter's own spelling.
    std::pair<QString, TABProjInfo_t> normalised(const QString &clause) const
    {
        const MapHeaderOrvexConverter converter;
        const QString text = converter.tabProjInfoToString(converter.prjStrToTABProjInfo(clause));
        return {text, converter.prjStrToTABProjInfo(text)};
    }
    const ProjectionParamsManager &catalogue() const { return *factory().projectionParamsManager(); }
};

} // namespace

TEST_F(ClauseReferences, KeptReadingsEqualAFreshReading)
{
    ClauseReferenceCache cache;
    for (const char *text : kClauses) {
        SCOPED_TRACE(text);
        const auto [clause, record] = normalised(QString::fromLatin1(text));
        // Read without the cache, as the yardstick. Of the two cache calls below, the first has to
        // read the clause and the second can use what was kept.
        const auto fresh = clauseSpatialReference(clause, record, catalogue());
        const auto first = cache.reference(clause, record, catalogue());
        const auto kept = cache.reference(clause, record, catalogue());
        ASSERT_TRUE(fresh && first && kept);
        EXPECT_NE(first.get(), kept.get()) << "each caller gets its own copy";
        for (const auto &srs : {first, kept}) {
            EXPECT_TRUE(OSRIsSame(srs.get(), fresh.get()));
            EXPECT_EQ(wkt1(srs.get()), wkt1(fresh.get()));
            // Coordinates keep their order through a copy.
            EXPECT_EQ(OSRGetAxisMappingStrategy(srs.get()), OSRGetAxisMappingStrategy(fresh.get()));
        }
    }
}

TEST_F(ClauseReferences, BoundsShareTheReadingAndCopiesStayApart)
{
    ClauseReferenceCache cache;
    const auto [plain, plainRecord] = normalised(QStringLiteral("Earth Projection 1, 104"));
    const auto [bounded, boundedRecord] = normalised(QStringLiteral("Earth Projection 1, 104 Bounds (-10, -20) (30, 40)"));
    // Makes sure that the two texts differ; otherwise finding the same reading for both would
    // prove nothing.
    ASSERT_NE(plain, bounded);
    // The clause with Bounds is read first. The plain one must then give the same WKT, since
    // Bounds do not belong to the reference.
    const auto first = cache.reference(bounded, boundedRecord, catalogue());
    const QString expected = wkt1(first.get());
    // A caller changing its copy must not change what the next one gets.
    ASSERT_EQ(OSRSetLinearUnits(first.get(), "foot", 0.3048), OGRERR_NONE);
    EXPECT_EQ(wkt1(cache.reference(plain, plainRecord, catalogue()).get()), expected);
    cache.clear();
    // After clearing, the clause is read afresh and has to give the same result.
    EXPECT_EQ(wkt1(cache.reference(plain, plainRecord, catalogue()).get()), expected);
}

TEST_F(ClauseReferences, ReadingLeavesTheThreadsWktFormatAsItWas)
{
    // Covers both starting states: a null value leaves the option unset, and the other sets a
    // format that the reading must put back when done.
    for (const char *inherited : {static_cast<const char *>(nullptr), "WKT1_ESRI"}) {
        CPLSetThreadLocalConfigOption("OSR_WKT_FORMAT", inherited);
        const auto [clause, record] = normalised(QStringLiteral("Earth Projection 8, 1001, \"m\", 39, 0, 1, 7500000, 0"));
        ASSERT_TRUE(clauseSpatialReference(clause, record, catalogue()));
        const char *after = CPLGetThreadLocalConfigOption("OSR_WKT_FORMAT", nullptr);
        if (inherited)
            EXPECT_STREQ(after, inherited);
        else
            EXPECT_EQ(after, nullptr);
    }
    // The last round leaves WKT1_ESRI set for this thread, which would affect later tests.
    CPLSetThreadLocalConfigOption("OSR_WKT_FORMAT", nullptr);
}

TEST_F(ClauseReferences, FailuresAreNotKept)
{
    ClauseReferenceCache cache;
    const auto [clause, record] = normalised(QStringLiteral("Earth Projection 1, 104"));
    // The record is valid, so it is the cut-off text that makes the reading throw. The cache must
    // remain usable for the next clause.
    EXPECT_THROW(cache.reference(QStringLiteral("Earth Projection"), record, catalogue()), std::exception);
    EXPECT_TRUE(cache.reference(clause, record, catalogue()));
}

// The datum name decides only whether a system is on datum 0 ("MIF 0") and
// compares against it: it must tell that as GDAL's WKT1 attribute does.
TEST(GeodeticDatumName, TellsDatumZeroAsGdalsAttributeDoes)
{
    struct Case
    {
        const char *name;
        const char *definition; // a clause, "EPSG:n" or WKT
    };
    const Case cases[] = {
        {"datum 0", "Earth Projection 1, 0"},
        {"datum 0, projected", "Earth Projection 8, 0, \"m\", 39, 0, 0.9996, 500000, 0"},
        {"WGS 84 clause", "Earth Projection 1, 104"},
        {"Pulkovo, projected", "Earth Projection 8, 1001, \"m\", 39, 0, 1, 7500000, 0"},
        {"Non-Earth", "NonEarth Units \"m\""},
        {"EPSG ensemble", "EPSG:4326"},
        {"EPSG projected", "EPSG:32637"},
        {"WKT named MIF 0", "GEOGCS[\"x\",DATUM[\"MIF 0\",SPHEROID[\"WGS 84\",6378137,298.257223563]],PRIMEM[\"Greenwich\",0],"
                            "UNIT[\"degree\",0.0174532925199433]]"},
        {"WKT lower-case", "GEOGCS[\"x\",DATUM[\"mif 0\",SPHEROID[\"WGS 84\",6378137,298.257223563]],PRIMEM[\"Greenwich\",0],"
                           "UNIT[\"degree\",0.0174532925199433]]"},
        {"WKT quoted name", "GEOGCS[\"x\",DATUM[\"My \"\"MIF 0\"\" datum\",SPHEROID[\"WGS 84\",6378137,298.257223563]],"
                            "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]]"},
        {"local", "LOCAL_CS[\"plan\",LOCAL_DATUM[\"MIF 0\",0],UNIT[\"metre\",1]]"},
        {"compound", "COMPD_CS[\"c\",GEOGCS[\"x\",DATUM[\"MIF 0\",SPHEROID[\"WGS 84\",6378137,298.257223563]],"
                     "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]],"
                     "VERT_CS[\"h\",VERT_DATUM[\"v\",2005],UNIT[\"metre\",1]]]"},
    };
    // The whole name is compared without regard to case, so "mif 0" counts, while a longer name
    // that merely contains MIF 0 in quotes does not.
    const auto isMif0 = [](const QString &name) { return name.compare(QLatin1String("MIF 0"), Qt::CaseInsensitive) == 0; };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const norvia::handles::OgrSpatialReference srs(OSRNewSpatialReference(nullptr));
        const QByteArray definition(c.definition);
        OGRErr read = OGRERR_NONE;
        // The form of the text picks the reader: an EPSG prefix, a bracket for WKT, and otherwise
        // a MapInfo clause, none of which contains a bracket here. Skipping five characters turns
        // EPSG:4326 into 4326.
        if (definition.startsWith("EPSG:"))
            read = OSRImportFromEPSG(srs.get(), definition.mid(5).toInt());
        else if (definition.contains('['))
            read = OSRSetFromUserInput(srs.get(), definition.constData());
        else
            read = OSRImportFromMICoordSys(srs.get(), definition.constData());
        ASSERT_EQ(read, OGRERR_NONE);
        const char *attribute = OSRGetAttrValue(srs.get(), "DATUM", 0);
        const QString gdal = attribute ? QString::fromUtf8(attribute) : QString();
        const QString ours = geodeticDatumName(srs.get());
        // The names themselves may differ. What must agree is whether there is one and whether it
        // means datum 0.
        EXPECT_EQ(ours.isEmpty(), gdal.isEmpty()) << ours.toStdString() << " / " << gdal.toStdString();
        EXPECT_EQ(isMif0(ours), isMif0(gdal)) << ours.toStdString() << " / " << gdal.toStdString();
    }
    EXPECT_TRUE(geodeticDatumName(nullptr).isEmpty());
}

TEST(WellKnownSystems, BuiltOnceWhenFirstAskedAndOnlyAfterAStart)
{
    norvia::cs::testing::DefaultFactoryRestorer restore;
    auto own = std::make_shared<OrvexFactory>(QStringLiteral(":/CoordSystem"), norvia::testing::newScratchDir(),
                                              QStringLiteral("en"));
    OrvexFactory::setDefaultOrvexFactory(own);
    // Before the start there is nothing to hand out, and asking does not trigger the start.
    EXPECT_FALSE(own->latLongWgs84CoordSystem());
    ASSERT_TRUE(own->initCoordSystemEnvironment());
    const CoordSystemPtr wgs84 = own->latLongWgs84CoordSystem();
    ASSERT_TRUE(wgs84);
    EXPECT_EQ(own->latLongWgs84CoordSystem(), wgs84) << "shared, not built again";
    EXPECT_TRUE(wgs84->isEqual(own->createFromPrj(QStringLiteral("Earth Projection 1, 104"))));

    // A program's own choice stands over the default it never asked for.
    const CoordSystemPtr chosen = own->createFromPrj(QStringLiteral("Earth Projection 8, 104, \"m\", 39, 0, 0.9996, 500000, 0"));
    // Set before the default current system was asked for, so building that default later must not
    // overwrite the choice.
    own->setCurrentCoordSystem(chosen);
    EXPECT_EQ(own->currentCoordSystem(), chosen);

    // Another start builds them again; after a clear, only what was built stays.
    ASSERT_TRUE(own->initCoordSystemEnvironment());
    // The old system is still held by this test, so its address cannot be reused and a different
    // pointer does mean a new object.
    EXPECT_NE(own->latLongWgs84CoordSystem(), wgs84);
    // The restart also drops the chosen system and returns to the default, EPSG 4326.
    EXPECT_EQ(own->currentCoordSystem()->epsg(), 4326);
    const CoordSystemPtr kept = own->latLongWgs84CoordSystem();
    // WGS 84 was asked for after the restart and survives. The two systems checked last were not
    // asked for, and after clearing they can no longer be built.
    own->clearEnvironment();
    EXPECT_EQ(own->latLongWgs84CoordSystem(), kept);
    EXPECT_FALSE(own->LatLongCoordSystem());
    EXPECT_FALSE(own->coordSystemEpsg3857());
}
