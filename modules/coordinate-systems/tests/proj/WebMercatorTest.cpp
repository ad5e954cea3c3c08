/*
 * Checks the rewriting of PROJ strings in two ways: as text, against a table of exact results, and
 * by effect, by letting PROJ transform the same points through the rewritten string and through
 * EPSG:3857. The table fixes which terms are dropped, replaced or kept, down to the blanks. The
 * second test shows that the result also means the right projection to PROJ.
 */
#include <norvia/testing/QtPrinters.h>

#include <norvia/handles/Handles.h>
#include <norvia/cs/WebMercator.h>

#include <gtest/gtest.h>

#include <proj.h>

using norvia::cs::webMercatorProjString;

TEST(WebMercator, RewritesTheSphericalMercatorAndOnlyNamesOtherSpheres)
{
    // In the +proj=merc rows the string is rebuilt: the projection becomes webmerc, the sphere
    // becomes +datum=WGS84, and terms such as +k, +units and +wktext go. The third row already has
    // an ellipsoid, so it keeps +ellps=WGS84 and gets no datum.
    const struct
    {
        const char *input;
        const char *expected;
    } cases[] = {
        {"+proj=merc +a=6378137 +b=6378137 +lat_ts=0 +lon_0=0 +x_0=0 +y_0=0 +k=1 +units=m +wktext +no_defs",
         "+proj=webmerc +datum=WGS84 +lon_0=0 +x_0=0 +y_0=0 +no_defs"},
        {"+proj=merc +R=6378137 +lon_0=0 +x_0=0 +y_0=0 +units=m +no_defs",
         "+proj=webmerc +datum=WGS84 +lon_0=0 +x_0=0 +y_0=0 +no_defs"},
        {"+proj=merc +lon_0=0 +k=1 +x_0=0 +y_0=0 +ellps=WGS84 +towgs84=0,0,0,0,0,0,0 +units=m +no_defs",
         "+proj=webmerc +lon_0=0 +x_0=0 +y_0=0 +ellps=WGS84 +no_defs"},
        // not a Mercator: named, no rebuild, blanks stay
        {"+proj=tmerc +a=6378137 +b=6378137 +lon_0=27 +units=m",
         "+proj=tmerc +datum=WGS84  +lon_0=27 +units=m"},
        // a without b: nothing
        {"+proj=tmerc +a=6378137 +rf=298.257223563 +lon_0=27", "+proj=tmerc +a=6378137 +rf=298.257223563 +lon_0=27"},
        // a value that only begins with the radius loses the matched part only
        {"+proj=tmerc +R=6378137.5 +lon_0=27", "+proj=tmerc +datum=WGS84.5 +lon_0=27"},
        // another projection word, also one beginning with merc
        {"+proj=mercx +R=6378137 +lon_0=0 +k=1", "+proj=mercx +datum=WGS84 +lon_0=0 +k=1"},
        {"+proj=omerc +lat_0=4 +lonc=115 +ellps=evrstSS", "+proj=omerc +lat_0=4 +lonc=115 +ellps=evrstSS"},
        // case matters
        {"+proj=MERC +R=6378137 +k=1", "+proj=MERC +datum=WGS84 +k=1"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(webMercatorProjString(QString::fromLatin1(c.input)), QString::fromLatin1(c.expected)) << c.input;
}

// What the rewriting is for: the clause-made sphere transforms like EPSG:3857.
TEST(WebMercator, RewrittenDefinitionTransformsLikeEpsg3857)
{
    const QString sphere = QStringLiteral("+proj=merc +a=6378137 +b=6378137 +lat_ts=0 +lon_0=0 +x_0=0 +y_0=0 +k=1 "
                                          "+units=m +no_defs +type=crs");
    // The +type=crs term tells PROJ to read the string as a coordinate reference system and not as
    // an operation.
    const QByteArray rewritten = (webMercatorProjString(sphere) + QStringLiteral(" +type=crs")).toUtf8();

    // Declared before the two objects made in it, so it is destroyed after them.
    const norvia::handles::ProjContext ctx(proj_context_create());
    const norvia::handles::ProjObject ours(
        proj_create_crs_to_crs(ctx.get(), "+proj=longlat +datum=WGS84 +type=crs", rewritten.constData(), nullptr));
    const norvia::handles::ProjObject peer(
        proj_create_crs_to_crs(ctx.get(), "+proj=longlat +datum=WGS84 +type=crs", "EPSG:3857", nullptr));
    ASSERT_TRUE(ours && peer);
    // Longitude comes first, in degrees, because that is the axis order of a +proj=longlat string.
    for (const PJ_COORD c : {proj_coord(37.62, 55.75, 0, 0), proj_coord(-120, -60, 0, 0), proj_coord(179, 85, 0, 0)}) {
        const PJ_COORD a = proj_trans(ours.get(), PJ_FWD, c);
        const PJ_COORD b = proj_trans(peer.get(), PJ_FWD, c);
        EXPECT_NEAR(a.xy.x, b.xy.x, 1e-6);
        EXPECT_NEAR(a.xy.y, b.xy.y, 1e-6);
    }
}
