// WMS TAB files: the pair written for a layer set of the fixture server
// (MapServer), byte for byte, accepted by xmllint, its GetMap address read
// back by Python's ElementTree, reopened through the TAB path as the same
// definition; the reader's edge cases as a table of small XML files.

#include <norvia/dp/TabFileExtension.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/WmsServerFixture.h>
#include <norvia/wms/WmsDataProvider.h>
#include <norvia/wms/WmsTabFile.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTextStream>

using namespace norvia;
using norvia::testing::WmsServerFixture;

namespace {

// A file that cannot be opened reads as empty, so a missing output shows up as a mismatch in the
// caller's comparison.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Standard error is appended to standard output. That helps in failure messages, but a caller that
// compares the text exactly also fails on a mere warning.
std::pair<int, QString> run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())};
}

TEST(WmsTabFile, WrittenForAServerAndReopenedThroughTheTabPath)
{
    if (!WmsServerFixture::installed())
        GTEST_SKIP() << "mapserver-bin not installed (scripts/install-deps.sh)";
    norvia::testing::shippedFactory();
    WmsServerFixture server;
    ASSERT_GT(server.port(), 0);
    WmsDataProvider provider;
    // One layer with a rendition and one without, to cover both a filled and an empty Style
    // element in the XML. No system or format is given, so the EPSG:4326 and image/png expected
    // below were filled in on opening.
    const dp::JsonDefinition json(QJsonObject{{"source", server.url().toString()},
                                              {"openWith", "WmsDataProvider"},
                                              {"layers", QJsonArray{QJsonObject{{"name", "roads"}, {"rendition", "thick"}},
                                                                    QJsonObject{{"name", "places"}}}}});
    const auto source = std::dynamic_pointer_cast<WmsDataSource>(provider.openJson(json));
    ASSERT_TRUE(source);
    const auto object = std::dynamic_pointer_cast<WmsDataObject>(source->openJson(json));
    ASSERT_TRUE(object);

    const QDir dir(norvia::testing::newScratchDir());
    const QString tabPath = dir.filePath("roads.tab");
    {
        // The inner block matters: at its end the stream flushes into the file and the file
        // closes, before both are read back.
        QFile tab(tabPath);
        ASSERT_TRUE(tab.open(QIODevice::WriteOnly));
        QTextStream stream(&tab);
        // One call writes two files: the TAB text goes to the stream, and the XML goes to a path
        // derived from tabPath, "roads.tab" giving "roads.xml" in the same directory.
        WmsTabFileParser(tabPath).save(stream, object.get());
    }
    const QString tab = QString::fromUtf8(readAll(tabPath));
    // The version number after this prefix is left open.
    EXPECT_TRUE(tab.startsWith("!table\n!version ")) << tab.toStdString();
    EXPECT_TRUE(tab.contains("\n File \"roads.xml\"\n  Type \"WMS\"\n CoordSys Earth Projection 1, 104")) << tab.toStdString();

    const QString getMap = source->capabilitiesParams().param("GetMap").toString();
    // A bare ampersand is not allowed in an XML attribute: "x=1&y=2" has to be written as
    // "x=1&amp;y=2". replace() changes the string in place, so it works on a copy and getMap stays
    // as it was for the check on the parsed file.
    const QString address = QString(getMap).replace("&", "&amp;");
    // Both addresses go in through one arg() call with two arguments, which fills the places in a
    // single pass. With two chained calls, a percent sequence inside the first address could be
    // taken for a place marker.
    const QString expected =
        QStringLiteral("<MI_WMS_MapDefinition version=\"1.0\" wms_version=\"1.3.0\">\n"
                       "<HTTP GetCapabilities=\"%1\" GetMap=\"%2\"/>\n"
                       "<Exception format=\"XML\"/><Image format=\"image/png\"/>\n"
                       "<SRS>EPSG:4326</SRS>\n"
                       "<Layer><Name>roads</Name><Style>thick</Style><LatLonBoundingBox  minx=\"0.000000\" "
                       "miny=\"0.000000\" maxx=\"0.000000\" maxy=\"0.000000\"/></Layer>\n"
                       "<Layer><Name>places</Name><Style></Style><LatLonBoundingBox  minx=\"0.000000\" "
                       "miny=\"0.000000\" maxx=\"0.000000\" maxy=\"0.000000\"/></Layer>\n"
                       "</MI_WMS_MapDefinition>\n")
            .arg(QString(source->capabilitiesParams().param("GetCapabilities").toString()).replace("&", "&amp;"), address);
    const QString xmlPath = dir.filePath("roads.xml");
    EXPECT_EQ(QString::fromUtf8(readAll(xmlPath)).toStdString(), expected.toStdString());

    // The exit code is 0 if the file is well-formed; --noout keeps the document itself out of the
    // output.
    const auto lint = run("xmllint", {"--noout", xmlPath});
    EXPECT_EQ(lint.first, 0) << lint.second.toStdString();
    const auto tree = run("/usr/bin/python3", {"-c", "import sys, xml.etree.ElementTree as E; "
                                                     "sys.stdout.write(E.parse(sys.argv[1]).getroot().find('HTTP').get('GetMap'))",
                                               xmlPath});
    // The Python parser undoes the escaping, so the result is compared with the plain address and
    // not with the escaped one.
    EXPECT_EQ(tree.second, getMap);

    dp::TabFileExtensionManager extensions;
    WmsTabFileExtension extension;
    extensions.registerExtension(&extension);
    // The workflow gets the provider and the extension manager by pointer, so both have to stay
    // alive while it is used.
    const dp::FileOpeningWorkflow workflow({&provider}, &extensions);
    const auto reopened = std::dynamic_pointer_cast<WmsDataObject>(workflow.tryOpenTabFile(tabPath));
    ASSERT_TRUE(reopened);
    // The whole definition has to survive the round trip through the two files, not just the layer
    // names.
    EXPECT_TRUE(reopened->wmsDefinition().isEqual(object->wmsDefinition()));
    // The names of the layers joined with a semicolon, in the order of the definition.
    EXPECT_EQ(reopened->wmsDefinition().name(), "roads;places");

    // An XML file that cannot be created fails the save, naming the file.
    const QString gone = dir.filePath("gone/roads.tab");
    QString text;
    QTextStream stream(&text);
    try {
        WmsTabFileParser(gone).save(stream, object.get());
        ADD_FAILURE() << "saved without its XML file";
    } catch (const std::runtime_error &error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(dir.filePath("gone/roads.xml"))) << error.what();
    }
}

TEST(WmsTabFile, TheReadersEdgeCases)
{
    norvia::testing::shippedFactory();
    const struct
    {
        const char *name;
        const char *layers;
        const char *srs;
        // The attributes are corners and the expected value is a corner with a size: minx 1, miny
        // 2, maxx 4, maxy 8 gives QRectF(1, 2, 3, 6). Not looked at when an error is expected.
        QRectF box;
        // Null when the file has to parse; otherwise the exact text of the exception.
        const char *error;
    } cases[] = {
        {"a box without attributes is the world", "<Layer><Name>a</Name><LatLonBoundingBox/></Layer>", "<SRS>EPSG:4326</SRS>",
         QRectF(-180, -90, 360, 180), nullptr},
        {"a box in the file's system", "<Layer><Name>a</Name><LatLonBoundingBox/><BoundingBox SRS=\"EPSG:3857\" minx=\"1\" "
         "miny=\"2\" maxx=\"4\" maxy=\"8\"/></Layer>", "<SRS>EPSG:3857</SRS>", QRectF(1, 2, 3, 6), nullptr},
        {"only a latitude box under a projected system", "<Layer><Name>a</Name><LatLonBoundingBox/></Layer>",
         "<SRS>EPSG:3857</SRS>", QRectF(), "Не задан ограничивающий прямоугольник"},
    };
    const QDir dir(norvia::testing::newScratchDir());
    for (const auto &c : cases) {
        const QString path = dir.filePath("case.xml");
        // Each case overwrites the same file. Truncate keeps the tail of a longer case out of a
        // shorter one.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("<MI_WMS_MapDefinition version=\"1.0\">") + c.srs + c.layers + "</MI_WMS_MapDefinition>");
        // Closed before parsing, or the parser could find the text still in the write buffer.
        file.close();
        try {
            const auto layers = WmsXmlParser(QFileInfo(path)).layers();
            // A case that expects an error but parses ends here. ASSERT leaves the whole test, so
            // the remaining cases do not run.
            ASSERT_FALSE(c.error) << c.name;
            ASSERT_EQ(layers.size(), 1) << c.name;
            EXPECT_EQ(layers[0].rect, c.box) << c.name;
        } catch (const std::logic_error &error) {
            // The reverse: an unexpected exception fails with its own text in the message.
            ASSERT_TRUE(c.error) << c.name << ": " << error.what();
            EXPECT_STREQ(error.what(), c.error) << c.name;
        }
    }
    // A missing file reads as nothing.
    EXPECT_TRUE(WmsXmlParser(QFileInfo(dir.filePath("none.xml"))).layers().isEmpty());
}

TEST(WmsTabFile, ANullObjectWritesNothing)
{
    WmsTabFileParser parser(QDir(norvia::testing::newScratchDir()).filePath("roads.tab"));
    QString text;
    QTextStream stream(&text);
    // The stream and the XML path are both checked afterwards, since a save normally writes to
    // each of them.
    parser.save(stream, nullptr);
    EXPECT_TRUE(text.isEmpty());
    // Constructing the parser must not create the file either, as this check would find it.
    EXPECT_FALSE(parser.externalFile().exists());
}

} // namespace
