// WMTS TAB files: the TAB text and its companion as written, read back by
// our TAB parser and xmllint, which TILESERVER pairs the extension claims
// (beside the tile-service one), how a stored tile URL finds its layer, and
// a written file opened through the TAB dispatcher against MapProxy.

#include <norvia/wmts/WmtsDataProvider.h>
#include <norvia/wmts/WmtsTabFile.h>

#include <norvia/dp/TabFileExtension.h>
#include <norvia/raster/GdalRaster.h>
#include <norvia/testing/QtPrinters.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>
#include <norvia/testing/WmtsServerFixture.h>
#include <norvia/tms/TmsTabFile.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTextCodec>
#include <QTextStream>

using namespace norvia;

namespace {

using Fixture = norvia::testing::WmtsServerFixture;

// Names layer, style and matrix set as parameters, which the detection test counts on, and holds
// the & signs that the companion has to escape.
const QString KvpTiles = QStringLiteral(
    "http://h/service?SERVICE=WMTS&REQUEST=GetTile&LAYER=roads&STYLE=default&TILEMATRIXSET=grid1"
    "&TILEMATRIX={TileMatrix}&TILEROW={TileRow}&TILECOL={TileCol}&FORMAT=image/png");

// Gives the path of the TAB file. The parser is told that path because save writes two files: the
// TAB lines go into the stream, the companion beside it is opened by save itself.
QString writeTab(const QString &dir, const QString &name, const QMap<QString, QString> &params)
{
    const QString path = QDir(dir).filePath(name);
    WmtsTabFileParser parser(path);
    parser.setCodecFile(QTextCodec::codecForName("UTF-8"));
    QFile tab(path);
    // Not an ASSERT: GoogleTest's fatal assertions work only in functions that return void.
    EXPECT_TRUE(tab.open(QIODevice::WriteOnly));
    // Declared after the file and so destroyed before it: the stream flushes into a file that is
    // still open, and the caller finds the whole text on disk.
    QTextStream stream(&tab);
    parser.save(stream, params);
    return path;
}

// A file that cannot be opened reads as empty bytes; there is no separate error.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

TEST(WmtsTabFileParser, WritesTheTabLinesAndTheCompanion)
{
    const QString dir = norvia::testing::newScratchDir();
    const QString clause = QStringLiteral("Earth Projection 10, 157, \"m\", 0");
    const QString tab = writeTab(dir, "roads.tab",
                                 {{WmtsTabFileParser::CoordSystemKey, clause},
                                  {WmtsTabFileParser::CapabilitiesUrlKey, "http://h/wmts?a=1&b=<2>"},
                                  {WmtsTabFileParser::VersionKey, "1.0.0"},
                                  {WmtsTabFileParser::GetTilesUrlKey, KvpTiles}});
    // The TAB names its companion by the bare file name, without the directory. Only the clause
    // goes into the TAB itself; address, version and tile URL belong to the companion.
    EXPECT_EQ(readAll(tab), QByteArray("!table\n!version 300\n!charset UTF-8\n\nDefinition Table\n"
                                       " File \"roads.xml\"\n Type \"TILESERVER\"\n CoordSys Earth Projection 10, 157, \"m\", 0\n"));
    const QString companion = QDir(dir).filePath("roads.xml");
    // In the address & becomes &amp; and <2> becomes &lt;2&gt;. KvpTiles has no other character to
    // escape than &, so one replace gives the expected text.
    EXPECT_EQ(readAll(companion),
              QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TileServerInfo Type=\"WMTS\">\n"
                         " <CapabilitiesUrl>http://h/wmts?a=1&amp;b=&lt;2&gt;</CapabilitiesUrl>\n <Version>1.0.0</Version>\n"
                         " <GetTilesUrl>")
                  + KvpTiles.toUtf8().replace("&", "&amp;") + "</GetTilesUrl>\n</TileServerInfo>\n");
    QProcess lint;
    // With --noout nothing is printed but errors, and the exit code tells whether the companion is
    // well-formed XML.
    lint.start(QStringLiteral("xmllint"), {"--noout", companion});
    lint.waitForFinished(30000);
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();

    // Our TAB parser reads the frame and the clause back; the extension the address.
    dp::TabFileParser header;
    ASSERT_TRUE(header.parse(tab));
    EXPECT_EQ(header.typeSource(), dp::TabFileParser::TileServer);
    EXPECT_EQ(header.externalFile().absoluteFilePath(), QFileInfo(companion).absoluteFilePath());
    // The clause was handed to the writer without its keyword; read back, it has "CoordSys " in
    // front.
    EXPECT_EQ(header.orvexString(), "CoordSys " + clause);
    const WmtsTabFileExtension extension;
    // The address comes back unescaped, as it was before it went into the XML.
    EXPECT_EQ(extension.sourceDefinition(header)->url(), QUrl("http://h/wmts?a=1&b=<2>"));

    // Only the keys given; no clause, no CoordSys line.
    const QString bare = writeTab(dir, "bare.tab", {{WmtsTabFileParser::CapabilitiesUrlKey, "U"}});
    EXPECT_FALSE(readAll(bare).contains("CoordSys"));
    EXPECT_EQ(readAll(QDir(dir).filePath("bare.xml")),
              QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TileServerInfo Type=\"WMTS\">\n"
                         " <CapabilitiesUrl>U</CapabilitiesUrl>\n</TileServerInfo>\n"));
}

TEST(WmtsTabFileParser, RefusesWhenTheCompanionCannotBeWritten)
{
    const QString dir = norvia::testing::newScratchDir();
    // A directory under the companion's name cannot be opened for writing, whatever rights the
    // test runs with, so the failure does not hang on file permissions.
    QDir(dir).mkdir("roads.xml");
    EXPECT_THROW(writeTab(dir, "roads.tab", {{WmtsTabFileParser::CapabilitiesUrlKey, "U"}}), std::runtime_error);
}

TEST(WmtsTabFileExtension, ClaimsOnlyTheTileServerPairsOfWmts)
{
    const QString dir = norvia::testing::newScratchDir();
    struct Case
    {
        const char *companion; // null: none
        bool wmts;
        bool tiles;
    };
    // The type is matched without regard to case. No row is claimed by both extensions, and a
    // companion without a type, one that is not XML and a missing one are claimed by neither.
    const Case cases[] = {
        {"<TileServerInfo Type=\"WMTS\"/>", true, false},
        {"<TileServerInfo Type=\"wmts\"/>", true, false},
        {"<TileServerInfo Type=\"QuadKey\"/>", false, true},
        {"<TileServerInfo/>", false, false},
        {"not xml", false, false},
        {nullptr, false, false},
    };
    const WmtsTabFileExtension wmts;
    const TmsTabFileExtension tiles;
    int i = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.companion ? c.companion : "none");
        // Each case has files of its own, t0 to t5, so the last one cannot find a companion left
        // by an earlier case.
        const QString name = QStringLiteral("t%1").arg(i++);
        QFile tab(QDir(dir).filePath(name + ".tab"));
        tab.open(QIODevice::WriteOnly);
        // Written by hand, since WmtsTabFileParser would put a WMTS companion of its own beside
        // it.
        tab.write(QStringLiteral("!table\n!version 300\n!charset UTF-8\n\nDefinition Table\n File \"%1.xml\"\n Type \"TILESERVER\"\n")
                      .arg(name)
                      .toUtf8());
        // The parser opens the file by name, so what is still buffered here has to be on disk
        // first.
        tab.close();
        if (c.companion) {
            QFile xml(QDir(dir).filePath(name + ".xml"));
            xml.open(QIODevice::WriteOnly);
            xml.write(c.companion);
        }
        dp::TabFileParser header;
        // The header must parse in every case, even with no companion there: it only names that
        // file, and judging its content is left to the extensions.
        ASSERT_TRUE(header.parse(tab.fileName()));
        // Stands outside the try on purpose of the rule: the WMTS extension has to answer false
        // for a broken or missing companion, not throw.
        EXPECT_EQ(wmts.isSupport(header), c.wmts);
        // The tile-service extension refuses an unreadable companion by throwing.
        bool claimed = false;
        try {
            claimed = tiles.isSupport(header);
        } catch (const std::exception &) {
        }
        EXPECT_EQ(claimed, c.tiles);
    }
}

TEST(DetectLayerUrlByTileUrl, ChoosesByParametersElseByThePath)
{
    // The name is the GDAL string of the layer and is what the detection gives back; the second
    // field is the same for all and plays no part.
    const auto layer = [](const char *name) { return WmtsLayerProperties{QString::fromUtf8(name), QStringLiteral("d")}; };
    const WmtsLayerProperties roads = layer("WMTS:U,layer=roads,tilematrixset=grid1,style=default");
    const WmtsLayerProperties rivers = layer("WMTS:U,layer=rivers,tilematrixset=grid1,style=default");
    const WmtsLayerProperties roads2 = layer("WMTS:U,layer=roads,tilematrixset=grid2,style=default");
    const WmtsLayerProperties dashed = layer("WMTS:U,layer=roads-main.v2,tilematrixset=grid1");
    struct Case
    {
        const char *what;
        QList<WmtsLayerProperties> layers;
        QString tileUrl;
        QString expected;
    };
    // Counting agreements by hand: KvpTiles names roads, grid1 and default, so roads has three and
    // rivers two. In a path, ROADS/grid1 gives roads two pieces, the case of letters aside, and
    // rivers one. With /roads/ alone roads and roads2 have one each and the later wins; adding
    // grid1 puts roads ahead, two to one. No agreement gives an empty string, not some default
    // layer.
    const Case cases[] = {
        {"three agree against two", {rivers, roads}, KvpTiles, roads.name},
        {"equal scores: the first", {roads, roads}, KvpTiles, roads.name},
        {"path style: the layer as a piece", {rivers, roads}, "http://h/wmts/ROADS/grid1/{TileMatrix}/{TileCol}/{TileRow}.png",
         roads.name},
        {"path style, one piece each: the last", {roads, roads2}, "http://h/wmts/roads/{TileMatrix}/{TileCol}/{TileRow}.png",
         roads2.name},
        {"path style, the matrix set as well", {roads, roads2}, "http://h/wmts/roads/grid1/{TileMatrix}/{TileCol}/{TileRow}.png",
         roads.name},
        {"identifiers with - and .", {roads, dashed}, "http://h/wmts/roads-main.v2/grid1/{TileMatrix}.png", dashed.name},
        {"nothing agrees", {rivers, roads}, "http://h/other/{TileMatrix}.png", QString()},
        {"an empty URL", {rivers, roads}, QString(), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(detectLayerUrlByTileUrl(c.layers, c.tileUrl), c.expected) << c.what;
}

TEST(WmtsTabFileExtension, ATileUrlMatchingNoLayerIsRefused)
{
    // Two things are missing at once: the address is not meant to lead to any capabilities, and
    // the tile URL is empty, so there is no layer to settle on.
    const QString tab = writeTab(norvia::testing::newScratchDir(), "none.tab",
                                 {{WmtsTabFileParser::CapabilitiesUrlKey, "http://127.0.0.1:1/none"},
                                  {WmtsTabFileParser::GetTilesUrlKey, ""}});
    dp::TabFileParser header;
    ASSERT_TRUE(header.parse(tab));
    // A try block instead of EXPECT_THROW, because the text of the error is checked as well as its
    // type. An exception of another type leaves the test and fails it.
    try {
        WmtsTabFileExtension().objectDefinition(header);
        ADD_FAILURE() << "no layer, yet a definition";
    } catch (const std::logic_error &error) {
        // The message is shown to users in Russian and is expected as UTF-8 bytes.
        EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("Не могу определить URL для запроса"));
    }
}

TEST(WmtsTabFileExtension, AWrittenFileOpensTheSameLayerThroughTheTabDispatcher)
{
    if (!Fixture::installed())
        GTEST_SKIP() << "python3-mapproxy not installed (scripts/install-deps.sh)";
    Fixture server;
    ASSERT_TRUE(server.started());
    norvia::testing::shippedFactory();
    raster::GdalDataProvider gdal;
    WmtsDataProvider provider(&gdal);
    dp::TabFileExtensionManager extensions;
    extensions.registerExtension(new WmtsTabFileExtension);
    // Works with pointers to the two providers and the extensions, so these are declared first and
    // outlive it.
    const dp::FileOpeningWorkflow workflow({&gdal, &provider}, &extensions);
    for (const QString &url : {server.kvpUrl(), server.restUrl()})
        for (const char *set : {"webmercator", "geodetic"}) {
            SCOPED_TRACE((url + " " + set).toStdString());
            // A downloader apart from the one behind the workflow, which supplies both the values
            // to write and the text to expect.
            WmtsDownloader client(url, QAuthenticator());
            client.capabilities();
            QString name;
            // Matches on text, so it relies on the layer standing directly before the matrix set
            // in the name. With several matches the last one stays.
            for (const WmtsLayerProperties &layer : client.layerProperties())
                if (layer.name.contains("layer=roads-main,tilematrixset=" + QString::fromLatin1(set)))
                    name = layer.name;
            ASSERT_FALSE(name.isEmpty());
            const QMap<QString, QString> params = client.layerParams(name);
            // The TAB does not name the layer outright. It stores the tile template, from which
            // the extension has to find the layer again.
            const QString tab = writeTab(norvia::testing::newScratchDir(), "roads.tab",
                                         {{WmtsTabFileParser::CapabilitiesUrlKey, url},
                                          {WmtsTabFileParser::VersionKey, client.serverParams().value("version")},
                                          {WmtsTabFileParser::GetTilesUrlKey, params.value("TILETEMPLATE")}});
            const dp::DataObjectPtr object = workflow.tryOpenTabFile(tab);
            ASSERT_TRUE(object);
            EXPECT_EQ(object->name(), QStringLiteral("roads-main"));
            const auto &web = static_cast<const dp::WebDefinition &>(*object->originalSource()->dataSourceDefinition());
            // The check that tells the matrix sets apart: the object's name is roads-main for
            // both, while this text differs if the wrong set was picked.
            EXPECT_EQ(WmtsObjectDefinition::dataText(web.url()), client.stringForLayerFromGdalString(name));
            ASSERT_TRUE(object->properties());
            EXPECT_EQ(object->properties()->tabFile(), QFileInfo(tab).absoluteFilePath());
        }
}

} // namespace
