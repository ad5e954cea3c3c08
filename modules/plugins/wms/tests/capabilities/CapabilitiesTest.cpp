// The capabilities parser on small documents: bounds and their axis order,
// coordinate systems with their inheritance, formats, styles, versions and
// the documents it must refuse.

#include <norvia/wms/WmsCapabilitiesParams.h>

#include <norvia/testing/QtPrinters.h>

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <functional>

using norvia::WmsCapabilitiesParams;

namespace {

// Builds the smallest document the cases need. The Service section is always there because the
// parser refuses a document without it; an empty version leaves the attribute out altogether
// instead of writing an empty one.
QByteArray document(const QByteArray &version, const QByteArray &capability)
{
    return "<WMS_Capabilities" + (version.isEmpty() ? QByteArray() : " version=\"" + version + "\"") +
           "><Service><Name>WMS</Name><Title>Roads</Title></Service><Capability>" + capability +
           "</Capability></WMS_Capabilities>";
}

// Puts the given layers under a titled outer layer that has no name, so the cases look up its
// children.
QByteArray layers(const QByteArray &inner)
{
    return "<Layer><Title>Top</Title>" + inner + "</Layer>";
}

QByteArray formats(const QByteArray &inner)
{
    return "<Request><GetMap>" + inner + "</GetMap></Request>";
}

// One row of the table. The name becomes part of the test name, so it must be unique and use only
// characters that googletest accepts there.
struct Case
{
    const char *name;
    QByteArray body;
    std::function<void(const WmsCapabilitiesParams &)> check;
};

// googletest finds this by argument lookup and shows the case name, not the raw bytes of the
// structure.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class CapabilitiesCases : public ::testing::TestWithParam<Case>
{
};

// Each body has to parse without an exception before its own check runs.
TEST_P(CapabilitiesCases, Reads)
{
    WmsCapabilitiesParams params;
    params.parse(GetParam().body, QStringLiteral("http://host/wms"));
    EXPECT_TRUE(params.isParsed());
    GetParam().check(params);
}

// Two systems in one layer: the first is north first in version 1.3.0, the second is not, so the
// swap must depend on the system and not on the version alone.
const QByteArray box4326_130 = R"(<Layer><Name>a</Name><BoundingBox CRS="EPSG:4326" minx="40" miny="-10" maxx="60" maxy="30"/>
    <BoundingBox CRS="EPSG:3857" minx="1" miny="2" maxx="11" maxy="22"/></Layer>)";

INSTANTIATE_TEST_SUITE_P(
    Documents, CapabilitiesCases,
    ::testing::Values(
        Case{"NorthFirstBoxOf130IsSwappedBack", document("1.3.0", layers(box4326_130)),
             [](const WmsCapabilitiesParams &p) {
                 // In the document 40 to 60 is latitude and -10 to 30 is longitude. After the swap
                 // x starts at -10 with width 40 and y starts at 40 with height 20.
                 EXPECT_EQ(p.rectsLayer("a").value("EPSG:4326"), QRectF(-10, 40, 40, 20));
                 // Not swapped: the width is 11 - 1 = 10 and the height 22 - 2 = 20.
                 EXPECT_EQ(p.rectsLayer("a").value("EPSG:3857"), QRectF(1, 2, 10, 20));
             }},
        Case{"BoxOf111KeepsItsOrder",
             document("1.1.1", layers(R"(<Layer><Name>a</Name>
                 <BoundingBox SRS="EPSG:4326" minx="40" miny="-10" maxx="60" maxy="30"/></Layer>)")),
             [](const WmsCapabilitiesParams &p) {
                 // The same numbers under 1.1.1 are taken as x and y directly: 60 - 40 = 20 wide
                 // and 30 + 10 = 40 high.
                 EXPECT_EQ(p.rectsLayer("a").value("EPSG:4326"), QRectF(40, -10, 20, 40));
             }},
        Case{"GeographicBoxes",
             document("1.3.0", layers(R"(<Layer><Name>a</Name><EX_GeographicBoundingBox>
                 <westBoundLongitude>-5</westBoundLongitude><eastBoundLongitude>15</eastBoundLongitude>
                 <southBoundLatitude>40</southBoundLatitude><northBoundLatitude>50</northBoundLatitude>
                 </EX_GeographicBoundingBox></Layer><Layer><Name>b</Name>
                 <LatLonBoundingBox minx="1" miny="2" maxx="x" maxy="4"/></Layer>)")),
             [](const WmsCapabilitiesParams &p) {
                 // The bounds are named by compass side, so no axis swap applies even in 1.3.0: -5
                 // to 15 gives width 20 and 40 to 50 gives height 10. The box is filed under
                 // EPSG:4326.
                 EXPECT_EQ(p.rectsLayer("a").value("EPSG:4326"), QRectF(-5, 40, 20, 10));
                 // An unreadable number counts 0.
                 EXPECT_EQ(p.rectsLayer("b").value("EPSG:4326"), QRectF(1, 2, -1, 2));
             }},
        Case{"SystemTexts",
             document("1.1.1", layers(R"(<Layer><Name>a</Name><SRS>epsg:4326</SRS></Layer>
                 <Layer><Name>b</Name><SRS>EPSG:4326 epsg:3857</SRS></Layer>
                 <Layer><Name>c</Name><SRS>EPSG:4326  epsg:3857</SRS></Layer>)")),
             [](const WmsCapabilitiesParams &p) {
                 // A text holding a single system is put into upper case.
                 EXPECT_EQ(p.crsList("a"), QStringList{"EPSG:4326"});
                 // A text with a space is split into several systems, and these keep their case,
                 // so "epsg:3857" stays as written.
                 EXPECT_EQ(p.crsList("b"), (QStringList{"EPSG:4326", "epsg:3857"}));
                 // Splitting happens at each single space, so two in a row leave an empty entry
                 // between the systems.
                 EXPECT_EQ(p.crsList("c"), (QStringList{"EPSG:4326", "", "epsg:3857"}));
             }},
        Case{"SystemsAreInheritedNearestFirst",
             document("1.3.0", R"(<Layer><Title>Top</Title><CRS>EPSG:4326</CRS><CRS>EPSG:3857</CRS>
                 <Layer><Name>child</Name><CRS>EPSG:3857</CRS><Layer><Name>grandchild</Name></Layer></Layer>
                 </Layer>)"),
             [](const WmsCapabilitiesParams &p) {
                 // The child's own system comes first, then what the parent adds. EPSG:3857 occurs
                 // in both and is listed once.
                 EXPECT_EQ(p.crsList("child"), (QStringList{"EPSG:3857", "EPSG:4326"}));
                 // A layer without systems of its own takes them from its ancestors through both
                 // levels.
                 EXPECT_EQ(p.crsList("grandchild"), (QStringList{"EPSG:3857", "EPSG:4326"}));
                 // An unknown layer name gives an empty list, not an exception.
                 EXPECT_TRUE(p.crsList("absent").isEmpty());
                 // Bounds are not inherited.
                 EXPECT_TRUE(p.rectsLayer("grandchild").isEmpty());
             }},
        Case{"PngIsPreferred", document("1.3.0", formats("<Format>image/jpeg</Format><Format>image/png</Format>")),
             [](const WmsCapabilitiesParams &p) { EXPECT_EQ(p.bestImageFormat(), "image/png"); }},
        Case{"AnyOtherFormatComesFirst", document("1.3.0", formats("<Format>image/gif</Format>")),
             [](const WmsCapabilitiesParams &p) { EXPECT_EQ(p.bestImageFormat(), "image/gif"); }},
        Case{"FormatsCompareWithCase", document("1.3.0", formats("<Format>Image/PNG</Format>")),
             [](const WmsCapabilitiesParams &p) { EXPECT_EQ(p.bestImageFormat(), "Image/PNG"); }},
        Case{"LowerCaseFormatIsNotRead", document("1.3.0", formats("<format>image/png</format>")),
             [](const WmsCapabilitiesParams &p) { EXPECT_EQ(p.bestImageFormat(), ""); }},
        Case{"StylesByTitle",
             document("1.3.0", layers(R"(<Layer><Name>a</Name>
                 <Style><Name>default</Name><Title>Default style</Title></Style>
                 <Style><Name>untitled</Name></Style></Layer>)")),
             [](const WmsCapabilitiesParams &p) {
                 // Styles are kept in the item's user data as a map from title to name.
                 const QVariantMap styles =
                     p.itemLayer("a")->data(Qt::UserRole).toMap().value("style").toMap();
                 // The style without a title has no key to be filed under and is missing from the
                 // map.
                 EXPECT_EQ(styles, (QVariantMap{{"Default style", "default"}}));
             }},
        Case{"Version110", document("1.1.0", ""),
             [](const WmsCapabilitiesParams &p) { EXPECT_EQ(p.versionInt(), 110); }},
        Case{"NoVersion", document("", ""), [](const WmsCapabilitiesParams &p) { EXPECT_EQ(p.versionInt(), 0); }},
        Case{"LowerCaseLayerIsRead", document("1.3.0", layers("<layer><Name>low</Name></layer>")),
             [](const WmsCapabilitiesParams &p) { EXPECT_NE(p.itemLayer("low"), nullptr); }},
        Case{"BoundsOfLayersAreUnited",
             document("1.1.1", layers(R"(<Layer><Name>a</Name><BoundingBox SRS="EPSG:3857" minx="0" miny="0" maxx="10" maxy="10"/></Layer>
                 <Layer><Name>b</Name><BoundingBox SRS="EPSG:3857" minx="5" miny="5" maxx="15" maxy="15"/></Layer>)")),
             [](const WmsCapabilitiesParams &p) {
                 // The union of 0 to 10 and 5 to 15 runs from 0 to 15 on both axes. Only boxes
                 // under the same system are joined here.
                 EXPECT_EQ(p.rectsLayers({"a", "b"}).value("EPSG:3857"), QRectF(0, 0, 15, 15));
             }}),
    [](const ::testing::TestParamInfo<Case> &caseInfo) { return std::string(caseInfo.param.name); });

// Reads one fuller document and checks the parameter table first, then the tree of layers built
// from it.
TEST(Capabilities, ServiceAddressesAndTree)
{
    WmsCapabilitiesParams params;
    params.parse(R"(<?xml version="1.0"?>
<WMS_Capabilities version="1.3.0" xmlns:xlink="http://www.w3.org/1999/xlink">
 <Service><Name>WMS</Name><Title>Roads</Title><Abstract>All roads</Abstract></Service>
 <Capability>
  <Request>
   <GetCapabilities><DCPType><HTTP><Get><OnlineResource xlink:href="http://host/caps?"/></Get></HTTP></DCPType></GetCapabilities>
   <GetMap><Format>image/png</Format>
    <DCPType><HTTP><Get><OnlineResource xlink:href="http://first/map?"/></Get></HTTP></DCPType>
    <DCPType><HTTP><Post/></HTTP></DCPType>
    <DCPType><HTTP><Get><OnlineResource href="http://last/map?"/></Get></HTTP></DCPType>
   </GetMap>
  </Request>
  <Exception><Format>XML</Format><Format>INIMAGE</Format></Exception>
  <Layer><Title>Top</Title><Abstract>ignored at the top</Abstract>
   <Layer><Name>roads</Name><Title>Roads</Title><Abstract>Main roads</Abstract></Layer>
   <Layer><Title>Group</Title><Layer><Name>rivers</Name><Title>Rivers</Title></Layer></Layer>
  </Layer>
 </Capability>
</WMS_Capabilities>)",
                 "http://host/wms?SERVICE=WMS");
    EXPECT_EQ(params.param("version"), "1.3.0");
    // The address is the one handed to parse(), with its query intact, and not one found in the
    // document.
    EXPECT_EQ(params.param("url"), "http://host/wms?SERVICE=WMS");
    EXPECT_EQ(params.param("title"), "Roads");
    EXPECT_EQ(params.param("abstract"), "All roads");
    EXPECT_EQ(params.param("GetCapabilities"), "http://host/caps?");
    // Of several Get addresses the last one wins, and a plain href counts like xlink:href. The
    // block between them has only Post and contributes no address.
    EXPECT_EQ(params.param("GetMap"), "http://last/map?");
    // Of several exception formats the first is taken, unlike the GetMap address.
    EXPECT_EQ(params.param("Exception"), "XML");
    EXPECT_EQ(params.param("Formats").toStringList(), QStringList{"image/png"});
    // An unknown parameter is an invalid QVariant, which callers can tell from an empty text.
    EXPECT_FALSE(params.param("absent").isValid());

    QStandardItemModel *model = params.model();
    // An assertion that stops the test, because the lines below use the first item without
    // checking it.
    ASSERT_EQ(model->rowCount(), 1);
    const QStandardItem *top = model->item(0);
    EXPECT_EQ(top->text(), "Top");
    ASSERT_EQ(top->rowCount(), 2);
    EXPECT_EQ(top->child(0)->data(Qt::UserRole).toMap().value("Abstract"), "Main roads");
    EXPECT_FALSE(top->child(0)->isEditable());
    // A group without a name still has its place in the tree, and lookup by name reaches the layer
    // beneath it. The pointers are compared, so it must be the very same item.
    EXPECT_EQ(params.itemLayer("rivers"), top->child(1)->child(0));
    EXPECT_EQ(params.itemLayer("rivers")->text(), "Rivers");
}

TEST(Capabilities, RefusedDocuments)
{
    WmsCapabilitiesParams params;
    // A good document goes first, so that the refusals below have earlier contents to deal with.
    params.parse(document("1.3.0", layers("<Layer><Name>a</Name></Layer>")), "http://host/wms");

    try {
        // Service is missing here. The FAIL after the call is reached only if parse() returns
        // normally.
        params.parse("<WMS_Capabilities><Capability/></WMS_Capabilities>", "http://host/wms");
        FAIL() << "no Service was taken";
    } catch (const std::logic_error &error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), QString::fromUtf8("Отсутствует раздел SERVICE"));
    }
    // The layers of the earlier document are gone after a refusal, both from the tree and from
    // lookup by name.
    EXPECT_EQ(params.model()->rowCount(), 0);
    EXPECT_TRUE(params.crsList("a").isEmpty());
    // The table keeps what the earlier document wrote.
    EXPECT_EQ(params.param("title"), "Roads");

    try {
        params.parse("", "http://host/wms");
        FAIL() << "an empty body was taken";
    } catch (const std::logic_error &error) {
        // Only the presence of the address is checked, so the rest of the message may change
        // freely.
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains("http://host/wms"));
    }
    // The flag set by the first, successful parse does not survive a failed one.
    EXPECT_FALSE(params.isParsed());
}

// GetMap requests read the capabilities on their own threads while the
// GUI thread parses a newer answer: each read sees one whole document.
TEST(Capabilities, ReadersSeeWholeDocuments)
{
    // The two documents share the layer name x but differ in version and system, so a mixture of
    // them shows up in the values read.
    const QByteArray a = document("1.3.0", R"(<Layer><Title>T</Title><CRS>EPSG:4326</CRS><Layer><Name>x</Name></Layer></Layer>)");
    const QByteArray b = document("1.1.1", R"(<Layer><Title>T</Title><SRS>EPSG:3857</SRS><Layer><Name>x</Name></Layer></Layer>)");
    WmsCapabilitiesParams params;
    // Parsed before the reader starts; otherwise its first reads would find no systems and be
    // counted as torn.
    params.parse(a, "http://host/wms");
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    QThread *reader = QThread::create([&] {
        while (!stop) {
            // An empty list or one with both systems also counts as torn, which catches a reader
            // that sees the contents half cleared or half filled.
            const QStringList systems = params.crsList("x");
            if (systems != QStringList{"EPSG:4326"} && systems != QStringList{"EPSG:3857"})
                ++torn;
            // Checked on its own and not against the systems read above: a newer document may
            // arrive between the two calls, and only each single call promises a whole one.
            const int version = params.versionInt();
            if (version != 130 && version != 111)
                ++torn;
        }
    });
    reader->start();
    // Starts with b because a is already loaded, so every pass really changes the document.
    for (int i = 0; i < 300; ++i)
        params.parse(i % 2 ? a : b, "http://host/wms");
    // The order matters: the reader leaves its loop only after the flag is set, and a QThread must
    // have finished before it is deleted. After the wait the counter is final.
    stop = true;
    reader->wait();
    delete reader;
    EXPECT_EQ(torn, 0);
}

} // namespace
