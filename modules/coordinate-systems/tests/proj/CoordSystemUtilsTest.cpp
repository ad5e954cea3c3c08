/*
 * Checks the helpers that rewrite PROJ.4 strings, build descriptors and exceptions, name the info
 * keys, compare numbers and look up EPSG codes. Several tests are tables of inputs with exact
 * expected text, so one blank more or less in a result fails them. The exception and lookup tests
 * read the error left by the latest pool query, so the order of the pool calls inside them
 * matters. Lookups through GDAL get their handle from Srs.
 */
#include <norvia/testing/QtPrinters.h>

#include <norvia/handles/Handles.h>
#include <norvia/concurrent/ProgressHandler.h>
#include <norvia/cs/CoordSystemUtils.h>
#include <norvia/cs/Exceptions.h>
#include <norvia/cs/ProjPool.h>

#include <gtest/gtest.h>

#include <ogr_srs_api.h>
#include <proj.h>

#include <cmath>
#include <memory>

using namespace norvia::cs;

namespace {

// The order of the members matters: owned is built before handle, which takes its pointer from it,
// and it keeps the reference system alive while the handle is in use.
struct Srs
{
    explicit Srs(const char *proj4) : owned(OSRNewSpatialReference(nullptr)), handle(owned.get())
    {
        // Keeps longitude or easting first, whatever axis order the authority behind the
        // definition prescribes.
        OSRSetAxisMappingStrategy(handle, OAMS_TRADITIONAL_GIS_ORDER);
        // A fatal assertion returns from its function and cannot be used in a constructor, so a
        // bad string is reported here and the test goes on.
        EXPECT_EQ(OSRImportFromProj4(handle, proj4), OGRERR_NONE) << proj4;
    }
    norvia::handles::OgrSpatialReference owned;
    OGRSpatialReferenceH handle;
};

} // namespace

TEST(ProjStringFixes, DatumShiftAndWGS84AndRA)
{
    const struct
    {
        const char *input;
        // True leaves a projected string without a shift alone, false gives it the default shift.
        // A geographic string gets the default shift in true mode as well.
        bool keepProjected;
        const char *expected;
    } cases[] = {
        // geographic on WGS 84 with the default shift: the ellipsoid becomes the datum
        {"+proj=longlat +ellps=WGS84 +towgs84=0,0,0,0,0,0,0 +no_defs", true,
         "+proj=longlat +datum=WGS84 +towgs84=0,0,0,0,0,0,0 +no_defs"},
        // geographic without a shift: inserted before +no_defs, or appended
        {"+proj=longlat +ellps=krass +no_defs", true, "+proj=longlat +ellps=krass +towgs84=0,0,0,0,0,0,0 +no_defs"},
        {"+proj=latlong +ellps=krass", true, "+proj=latlong +ellps=krass +towgs84=0,0,0,0,0,0,0"},
        // a non-default shift stays as it is, the ellipsoid too
        {"+proj=lonlat +ellps=WGS84 +towgs84=1,2,3,0,0,0,0 +no_defs", false,
         "+proj=lonlat +ellps=WGS84 +towgs84=1,2,3,0,0,0,0 +no_defs"},
        // projected: kept, or given the default shift
        {"+proj=tmerc +lon_0=27 +ellps=krass +no_defs", true, "+proj=tmerc +lon_0=27 +ellps=krass +no_defs"},
        {"+proj=tmerc +lon_0=27 +ellps=krass +no_defs", false,
         "+proj=tmerc +lon_0=27 +ellps=krass +towgs84=0,0,0,0,0,0,0 +no_defs"},
        // +R_A goes in both modes, its blanks stay
        {"+proj=merc +R_A +ellps=GRS80 +no_defs", true, "+proj=merc  +ellps=GRS80 +no_defs"},
        {"+proj=longlat +R_A +ellps=GRS80", true, "+proj=longlat  +ellps=GRS80 +towgs84=0,0,0,0,0,0,0"},
        {"+proj=merc +R_A +ellps=GRS80", false, "+proj=merc  +ellps=GRS80 +towgs84=0,0,0,0,0,0,0"},
        // the words are case-sensitive
        {"+proj=LONGLAT +ellps=krass", true, "+proj=LONGLAT +ellps=krass"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fixedProjString(QString::fromLatin1(c.input), c.keepProjected), QString::fromLatin1(c.expected))
            << c.input << " keepProjected=" << c.keepProjected;
}

TEST(ProjStringFixes, HelmertRemoval)
{
    const struct
    {
        // Only the parameters go, the blanks around them stay: +towgs84 and +nadgrids side by side
        // leave three blanks before +no_defs in the first case.
        const char *input;
        const char *expected;
        // Expected value of the output flag. The last case shows that it follows the presence of
        // the word and not a change of the text.
        bool removed;
    } cases[] = {
        {"+proj=longlat +ellps=krass +towgs84=23.92,-141.27,-80.9,0,0.35,0.82,-0.12 +nadgrids=@null +no_defs",
         "+proj=longlat +ellps=krass   +no_defs", true},
        {"+proj=tmerc +geoidgrids=egm96_15.gtx +ellps=WGS84", "+proj=tmerc  +ellps=WGS84", true},
        {"+proj=tmerc +ellps=WGS84 +no_defs", "+proj=tmerc +ellps=WGS84 +no_defs", false},
        // the word alone, outside a parameter, counts but removes nothing
        {"+proj=tmerc +title=towgs84", "+proj=tmerc +title=towgs84", true},
    };
    for (const auto &c : cases) {
        // Starts as the opposite of the expected value, so a function that never writes the flag
        // fails the test.
        bool removed = !c.removed;
        EXPECT_EQ(removeHelmertFromProjString(QString::fromLatin1(c.input), removed), QString::fromLatin1(c.expected))
            << c.input;
        EXPECT_EQ(removed, c.removed) << c.input;
    }
}

TEST(ProjStringFixes, DescriptorOfTheFixedStringOrProjException)
{
    // The string has neither a datum nor a shift, so the default shift must turn up in the text
    // read back from the pool object.
    pool::Descriptor d = createDescriptor(QStringLiteral("+proj=longlat +ellps=krass +no_defs"));
    ASSERT_NE(d.id(), pool::ObjectId::None);
    EXPECT_EQ(pool::asProjString(d.id(), PJ_PROJ_4),
              QStringLiteral("+proj=longlat +ellps=krass +towgs84=0,0,0,0,0,0,0 +no_defs"));

    try {
        createDescriptor(QStringLiteral("+proj=no_such"));
        // Ends the test at once if nothing is thrown, as there is no message to check then.
        FAIL() << "no exception";
    } catch (const ProjException &e) {
        // The message joins a prefix, the definition, a colon and PROJ's error text, encoded as
        // UTF-8.
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("Ошибка инициализации проекции: +proj=no_such:Invalid value for an argument"));
    }
    // The inner parentheses keep the comma between the template arguments from splitting the
    // macro's argument.
    EXPECT_TRUE((std::is_base_of_v<std::logic_error, ProjException>));
}

TEST(ProjStringFixes, ProjExceptionMessageCarriesThePoolError)
{
    pool::Descriptor merc = pool::create(QStringLiteral("+proj=merc"));
    pool::Descriptor odd = pool::create(QStringLiteral("+proj=tmerc +lat_0=1.234 +lon_0=5.678 +k=0.9 +a=6000000 +b=5990000 +type=crs"));
    // The result is dropped on purpose: the call is here to fail and leave its error in the pool
    // for the exceptions below.
    pool::epsg(odd.id(), QStringLiteral("EPSG"), nullptr);
    EXPECT_STREQ(ProjException(QStringLiteral("text")).what(), "text:EPSG has not been found");
    // Building the previous exception did not clear the pool error, and an empty text drops the
    // colon too.
    EXPECT_STREQ(ProjException(QString()).what(), "EPSG has not been found");
    // A query that succeeds clears the pool error, so the next exception falls back to its fixed
    // text.
    pool::isRadian(merc.id(), pool::Side::Input, PJ_FWD);
    EXPECT_STREQ(ProjException(QStringLiteral("text")).what(), "text:Undefined error");
}

TEST(ProjInfoKeys, FixedTextsAndInvalidValuesAreNotStored)
{
    QHash<QString, QVariant> h;
    info::setTransformValue(h, info::Id, QStringLiteral("merc"));
    // An invalid value neither adds a key nor wipes the "merc" stored just before.
    info::setTransformValue(h, info::Id, QVariant());
    EXPECT_EQ(h.value(QStringLiteral("id")).toString(), QStringLiteral("merc"));
    EXPECT_FALSE(info::transformValue(h, info::Accuracy).isValid());
    info::setProjectionValue(h, info::ObjCode, QStringLiteral("4326"));
    EXPECT_EQ(info::projectionValue(h, info::ObjCode).toString(), QStringLiteral("4326"));
    // Just "id" and "objCode": asking for the missing accuracy must not have added an entry.
    EXPECT_EQ(h.size(), 2);

    // The index is cast to the enumeration, so this list must follow the order of the enumerators;
    // a field added or moved there needs the same change here.
    const QStringList transformKeys{"id", "description", "definition", "inverse", "accuracy"};
    for (int i = 0; i < transformKeys.size(); ++i)
        EXPECT_EQ(info::key(static_cast<info::TransformField>(i)), transformKeys[i]);
    const QStringList projectionKeys{"authority", "objCode", "objName", "objType", "deprecated",
                                     "bbox",      "area",    "method",  "celestial"};
    for (int i = 0; i < projectionKeys.size(); ++i)
        EXPECT_EQ(info::key(static_cast<info::ProjectionField>(i)), projectionKeys[i]);
}

TEST(CoordSystemNumbers, NearlyEqualCornersAndTheUnboundedRectangle)
{
    // The limit of the comparison near 1.0 lies between 9e-7 and 1.1e-6.
    EXPECT_TRUE(nearlyEqual(1.0, 1.0 + 9e-7));
    EXPECT_FALSE(nearlyEqual(1.0, 1.0 + 1.1e-6));
    EXPECT_TRUE(nearlyEqual(-0.0, 0.0));

    // The extremes sit in different corners: x runs from -1 to 5, y from -2 to 7. cornerBounds
    // gives origin and size, hence 6 by 9, while cornerExtent gives the two minima and then the
    // two maxima.
    const std::array<double, 4> x{3, -1, 2, 5};
    const std::array<double, 4> y{-2, 4, 7, 0};
    EXPECT_EQ(cornerBounds(x, y), QRectF(-1, -2, 6, 9));
    EXPECT_EQ(cornerExtent(x, y), (std::array<double, 4>{-1, -2, 5, 7}));

    const QRectF inf = infinityRect();
    // The origin is minus half the width, so right() is about -0.9e308 + 1.8e308 = 0.9e308 and
    // stays within the range of a double.
    EXPECT_EQ(inf.x(), -8.988465674311575e307);
    EXPECT_EQ(inf.y(), -8.988465674311575e307);
    EXPECT_EQ(inf.width(), 1.797693134862315e308);
    EXPECT_TRUE(std::isfinite(inf.right()));
    EXPECT_TRUE(inf.contains(QPointF(1e300, -1e300)));
}

TEST(EpsgSearch, PoolIdentificationTakesPROJsFirstCandidate)
{
    // With +type=crs PROJ reads the string as a reference system; without it the result would be a
    // plain coordinate operation.
    pool::Descriptor wgs = pool::create(QStringLiteral("+proj=longlat +datum=WGS84 +no_defs +type=crs"));
    EXPECT_EQ(pool::epsg(wgs.id(), QStringLiteral("EPSG"), nullptr), 4326);
    pool::Descriptor utm = pool::create(QStringLiteral("+proj=utm +zone=37 +datum=WGS84 +units=m +no_defs +type=crs"));
    // The northern UTM zones on WGS 84 are numbered 32600 plus the zone, here 32600 + 37.
    EXPECT_EQ(pool::epsg(utm.id(), QStringLiteral("EPSG"), nullptr), 32637);

    norvia::concurrent::ProgressHandler canceled;
    canceled.cancel();
    // The same object gave 4326 above, so the -2 comes from the cancelled handler. No match gives
    // -2 too; only the error text tells the two apart.
    EXPECT_EQ(pool::epsg(wgs.id(), QStringLiteral("EPSG"), &canceled), -2);
    EXPECT_EQ(pool::lastError(), QStringLiteral("EPSG lookup has been aborted"));

    pool::Descriptor odd = pool::create(QStringLiteral("+proj=tmerc +lat_0=1.234 +lon_0=5.678 +k=0.9 +a=6000000 +b=5990000 +type=crs"));
    EXPECT_EQ(pool::epsg(odd.id(), QStringLiteral("EPSG"), nullptr), -2);
    EXPECT_EQ(pool::lastError(), QStringLiteral("EPSG has not been found"));
}

TEST(EpsgSearch, GdalMatchesGiveTheFirstEpsgCode)
{
    Srs wgs("+proj=longlat +datum=WGS84 +no_defs");
    EXPECT_EQ(epsgByGdalMatches(wgs.handle), 4326);
    Srs pulkovo("+proj=tmerc +lat_0=0 +lon_0=39 +k=1 +x_0=7500000 +y_0=0 +ellps=krass "
                "+towgs84=23.92,-141.27,-80.9,0,0.35,0.82,-0.12 +units=m +no_defs");
    // Zone 7 of the Pulkovo 1942 Gauss-Kruger systems: the central meridian is 7 * 6 - 3 = 39 and
    // the false easting 7500000 starts with the zone number.
    EXPECT_EQ(epsgByGdalMatches(pulkovo.handle), 28407);
    Srs odd("+proj=tmerc +lat_0=1.234 +lon_0=5.678 +k=0.9 +a=6000000 +b=5990000");
    EXPECT_EQ(epsgByGdalMatches(odd.handle), -2);

    auto canceled = std::make_shared<norvia::concurrent::ProgressHandler>();
    canceled->cancel();
    // The overload with a handler also answers -2 once cancelled; a fresh handler below leaves the
    // result as it was.
    EXPECT_EQ(epsgByGdalMatches(canceled, wgs.handle), -2);
    EXPECT_EQ(epsgByGdalMatches(std::make_shared<norvia::concurrent::ProgressHandler>(), wgs.handle), 4326);
}
