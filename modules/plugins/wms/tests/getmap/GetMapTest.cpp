// The GetMap request of a layer set for a view: the system it names, the
// clip, the nine pairs in order with their number texts, the box's axis
// order by version and override.

#include <norvia/cs/CoordSystem.h>
#include <norvia/testing/QtPrinters.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/wms/WmsGetMap.h>

#include <gtest/gtest.h>

using namespace norvia;

namespace {

// Checks how a layer definition, parsed capabilities and a view become one GetMap address, without
// a server. The capabilities are built as text here and parsed, the supported systems are worked
// out from them, and the request builder combines both with the view; the resulting query is
// compared as a whole string, so the order of its items counts too. Two further tests cover the
// steps around it: which systems a set of layers shares, and how a coordinate system is written as
// text.
QByteArray capabilities(const char *version, const char *systemTag)
{
    const QByteArray tag(systemTag);
    const QByteArray box = tag == "CRS" ? "CRS" : "SRS";
    // The three systems stand on the unnamed top layer, so a and b both inherit them, while a
    // alone declares boxes and EPSG:3035 has none. The EPSG:4326 box covers the same ground in
    // both versions: with CRS its minx is the latitude 50, with SRS the longitude 30.
    return "<WMS_Capabilities version=\"" + QByteArray(version) + "\"><Service><Title>t</Title></Service><Capability>"
           "<Layer><Title>Top</Title><" + tag + ">EPSG:3857</" + tag + "><" + tag + ">EPSG:4326</" + tag + "><" + tag +
           ">EPSG:3035</" + tag + ">"
           "<Layer><Name>a</Name><BoundingBox " + box + "=\"EPSG:3857\" minx=\"0\" miny=\"0\" maxx=\"1000\" maxy=\"1000\"/>"
           "<BoundingBox " + box + "=\"EPSG:4326\" " +
           (tag == "CRS" ? "minx=\"50\" miny=\"30\" maxx=\"60\" maxy=\"40\"" : "minx=\"30\" miny=\"50\" maxx=\"40\" maxy=\"60\"") +
           "/></Layer><Layer><Name>b</Name></Layer></Layer></Capability></WMS_Capabilities>";
}

struct Case
{
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must differ from case to case.
    const char *name;
    const char *version;
    bool override;
    QString viewCrs;
    QRectF scene;
    // The picture size follows from it, rounded and at least one pixel: 4 by 25 units at 0.1 are
    // 0.4 by 2.5 pixels and are asked for as 1 by 3.
    double scale; // device pixels per scene unit
    const char *query; // null: nothing is sent
};

// GoogleTest finds this overload by the type's namespace and prints the name in failure messages
// instead of the bytes of the struct.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class GetMapCases : public ::testing::TestWithParam<Case>
{
};

TEST_P(GetMapCases, Query)
{
    const Case &c = GetParam();
    WmsCapabilitiesParams params;
    params.parse(capabilities(c.version, QByteArray(c.version) == "1.3.0" ? "CRS" : "SRS"), "http://h/wms");
    WmsObjectDefinition definition;
    definition.setImageFormat("image/png");
    definition.setCrs("EPSG:3857");
    definition.setLayers({{"a", {}, ""}, {"b", {}, "s"}});
    definition.setOverrideSwapAxis(c.override);
    // The device rectangle is derived from the scene, so both describe the same view at the given
    // scale: 2000 units at 0.1 make 200 pixels.
    const WmsView view{c.viewCrs, c.scene, QRectF(0, 0, c.scene.width() * c.scale, c.scene.height() * c.scale),
                       QTransform::fromScale(c.scale, c.scale), QRectF(-1e7, -1e7, 2e7, 2e7), "CoordSys Earth"};
    const auto request =
        buildGetMapRequest(definition, params, QUrl("http://h/wms?map=x"), supportedCrs(definition, params), view);
    if (!c.query) {
        EXPECT_FALSE(request);
        return;
    }
    ASSERT_TRUE(request);
    // The server address already has a query of its own; it has to stay, in front of the request's
    // items.
    EXPECT_EQ(request->url.query(QUrl::FullyEncoded), QStringLiteral("map=x&") + QString::fromLatin1(c.query));
    EXPECT_EQ(request->params.value("prj"), "CoordSys Earth");
    // The whole scene of the view is handed on, not the clipped part: the first case expects -500
    // … 1500 here although its BBOX is 0 … 1000.
    EXPECT_EQ(request->params.value("sceneSource").toRectF(), c.scene);
}

// Of the scene -500 … 1500 only 0 … 1000 lies in the box of layer a, and 1000 units at 0.1 give
// the 100 pixels.
const char *const full3857 =
    "FORMAT=image/png&LAYERS=a,b&CRS=EPSG:3857&WIDTH=100&HEIGHT=100&STYLES=,s&REQUEST=GetMap"
    "&BBOX=0.000000,0.000000,1000.000000,1000.000000&VERSION=1.3.0";

// QRectF takes a corner and a size, so (30, 50, 10, 10) is 30 … 40 east and 50 … 60 north. Version
// 1.3.0 writes that as 50,30,60,40 and the override turns it back; in 1.1.1 the override is what
// puts north first. EPSG:32637 is missing from the capabilities, so the definition's EPSG:3857 is
// named and the view's numbers go out unchanged.
INSTANTIATE_TEST_SUITE_P(
    Views, GetMapCases,
    ::testing::Values(
        Case{"ClippedToTheLayersBox", "1.3.0", false, "EPSG:3857", QRectF(-500, -500, 2000, 2000), 0.1, full3857},
        Case{"NorthFirstIsSwappedIn130", "1.3.0", false, "EPSG:4326", QRectF(30, 50, 10, 10), 10,
             "FORMAT=image/png&LAYERS=a,b&CRS=EPSG:4326&WIDTH=100&HEIGHT=100&STYLES=,s&REQUEST=GetMap"
             "&BBOX=50.000000,30.000000,60.000000,40.000000&VERSION=1.3.0"},
        Case{"OverrideTurnsItBack", "1.3.0", true, "EPSG:4326", QRectF(30, 50, 10, 10), 10,
             "FORMAT=image/png&LAYERS=a,b&CRS=EPSG:4326&WIDTH=100&HEIGHT=100&STYLES=,s&REQUEST=GetMap"
             "&BBOX=30.000000,50.000000,40.000000,60.000000&VERSION=1.3.0"},
        Case{"In111TheOverrideAloneDecides", "1.1.1", true, "EPSG:4326", QRectF(30, 50, 10, 10), 10,
             "FORMAT=image/png&LAYERS=a,b&SRS=EPSG:4326&WIDTH=100&HEIGHT=100&STYLES=,s&REQUEST=GetMap"
             "&BBOX=50.000000,30.000000,60.000000,40.000000&VERSION=1.1.1"},
        // Served by every layer, no box declared: its own text, limited by the system's bounds.
        Case{"ServedWithoutABox", "1.3.0", false, "EPSG:3035", QRectF(4000000, 3000000, 1000, 500), 0.1,
             "FORMAT=image/png&LAYERS=a,b&CRS=EPSG:3035&WIDTH=100&HEIGHT=50&STYLES=,s&REQUEST=GetMap"
             "&BBOX=3000000.000000,4000000.000000,3000500.000000,4001000.000000&VERSION=1.3.0"},
        Case{"NotServedNamesTheDefinitionsSystem", "1.3.0", false, "EPSG:32637", QRectF(100, 200, 10, 10), 1,
             "FORMAT=image/png&LAYERS=a,b&CRS=EPSG:3857&WIDTH=10&HEIGHT=10&STYLES=,s&REQUEST=GetMap"
             "&BBOX=100.000000,200.000000,110.000000,210.000000&VERSION=1.3.0"},
        Case{"ATenthOfAPixelIsOne", "1.3.0", false, "EPSG:3857", QRectF(0, 0, 4, 25), 0.1,
             "FORMAT=image/png&LAYERS=a,b&CRS=EPSG:3857&WIDTH=1&HEIGHT=3&STYLES=,s&REQUEST=GetMap"
             "&BBOX=0.000000,0.000000,4.000000,25.000000&VERSION=1.3.0"},
        Case{"OutsideSendsNothing", "1.3.0", false, "EPSG:3857", QRectF(2000, 2000, 10, 10), 1, nullptr}),
    [](const ::testing::TestParamInfo<Case> &caseInfo) { return std::string(caseInfo.param.name); });

TEST(GetMap, SupportedSystemsAreThoseOfEveryLayer)
{
    WmsCapabilitiesParams params;
    params.parse(R"(<WMS_Capabilities version="1.3.0"><Service/><Capability><Layer><CRS>EPSG:4326</CRS>
        <Layer><Name>a</Name><CRS>EPSG:3857</CRS><CRS>EPSG:3035</CRS></Layer>
        <Layer><Name>b</Name><CRS>EPSG:3035</CRS></Layer></Layer></Capability></WMS_Capabilities>)",
                 "http://h/wms");
    WmsObjectDefinition definition;
    definition.setLayers({{"a", {}, ""}, {"b", {}, ""}});
    // Layer a has its own two systems and the inherited EPSG:4326, b has EPSG:3035 and the
    // inherited one; EPSG:3857 drops out because b lacks it. The list comparison also fixes the
    // order.
    EXPECT_EQ(supportedCrs(definition, params), (QStringList{"EPSG:3035", "EPSG:4326"}));
    definition.setLayers({{"a", {}, ""}, {"b", {}, ""}, {"c", {}, ""}});
    // The capabilities do not know layer c, and one layer without systems leaves nothing in
    // common.
    EXPECT_TRUE(supportedCrs(definition, params).isEmpty());
    // Three empty styles: two commas.
    EXPECT_EQ(definition.listStyleNames().join(','), ",,");
}

TEST(GetMap, SystemTexts)
{
    const auto factory = norvia::testing::shippedFactory();
    EXPECT_EQ(crsForCoordSystem(factory->createFromEpsg(3857)), "EPSG:3857");
    EXPECT_EQ(crsForCoordSystem(factory->createFromTaggedString("epsg:4326")), "EPSG:4326");
    const cs::CoordSystemPtr fromClause = factory->createFromPrj(factory->createFromEpsg(3035)->prjStr());
    ASSERT_TRUE(fromClause);
    // The expected text is built from the code the re-read system reports itself, so the test does
    // not demand that 3035 survives the way through the clause.
    EXPECT_EQ(crsForCoordSystem(fromClause), QStringLiteral("EPSG:%1").arg(fromClause->epsg()));
    EXPECT_EQ(crsForCoordSystem(nullptr), "");
}

} // namespace
