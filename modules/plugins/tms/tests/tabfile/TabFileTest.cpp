// TILESERVER pairs: what write puts on disk, read back by our TAB parser
// and XML reader and by independent peers (GDAL's CoordSys reader, xmllint,
// Python's xml.etree), the edge cases of the XML a user may hand us, the
// code page of the TAB text, and a pair that cannot be written.

#include <norvia/tms/TmsTabFile.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/TabFileParser.h>
#include <norvia/testing/QtPrinters.h>
#include <norvia/testing/TestSupport.h>
#include <norvia/utils/FaultInjection.h>

#include <norvia/testing/ShippedCoordSystems.h>

#include <gtest/gtest.h>

#include <cpl_conv.h>
#include <ogr_srs_api.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTextCodec>

using namespace norvia;

namespace {

// The shipped catalogues hold spherical Mercator.
class ShippedSystems : public ::testing::Environment
{
public:
    void SetUp() override { norvia::testing::shippedFactory(); }
};
const auto *const shippedSystems = ::testing::AddGlobalTestEnvironment(new ShippedSystems);

QString mercatorPrj()
{
    return cs::OrvexFactory::defaultOrvexFactory()->coordSystemEpsg3857()->prjStr();
}

dp::JsonDefinition pairJson(const QString &name)
{
    dp::JsonDefinition json;
    dp::JsonController::setObject(json, name);
    dp::JsonController::setSource(json, QStringLiteral("  http://[abc].t.org/{LEVEL}/{ROW}/{COL}.png?a=1&b=2  "));
    dp::JsonController::setPrj(json, mercatorPrj());
    TmsJsonController::setMinLevel(json, 1);
    TmsJsonController::setMaxLevel(json, 15);
    TmsJsonController::setTileSize(json, QSize(512, 256));
    return json;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

dp::TabFileParser parsed(const QString &tab)
{
    dp::TabFileParser parser;
    EXPECT_TRUE(parser.parse(tab)) << tab.toStdString();
    return parser;
}

QString runPython(const QString &script, const QString &argument)
{
    QProcess python;
    python.start("/usr/bin/python3", {"-c", script, argument});
    python.waitForFinished(60000);
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
}

TEST(TmsTabFile, WritesAPairThatOurParserAndThePeersReadBack)
{
    const QDir dir(norvia::testing::newScratchDir());
    dp::JsonDefinition json = pairJson("world");
    TmsJsonController::setWatermarkText(json, " © Tiles & Co ");
    TmsJsonController::setWatermarkStyle(json, "Font (\"Arial\",0,9,0,0)");
    TmsTabFileExtension::write(dir, json);

    const dp::TabFileParser parser = parsed(dir.filePath("world.tab"));
    EXPECT_EQ(parser.typeSource(), dp::TabFileParser::TileServer);
    EXPECT_EQ(parser.externalFile().absoluteFilePath(), dir.absoluteFilePath("world.xml"));
    TmsTabFileExtension extension;
    EXPECT_TRUE(extension.isSupport(parser));
    EXPECT_EQ(extension.providerId(), "TmsDataProvider");

    TmsDefinition definition;
    TmsTabFileExtension::initSourceDefinition(&definition, parser);
    EXPECT_EQ(definition.templateUrl(), "http://[abc].t.org/{LEVEL}/{ROW}/{COL}.png?a=1&b=2");
    EXPECT_EQ(definition.typeAddress(), TmsDefinition::LevelRowColumn);
    EXPECT_EQ(definition.minLevel(), 1);
    EXPECT_EQ(definition.maxLevel(), 15);
    EXPECT_EQ(definition.tileSize(), QSize(512, 256));
    EXPECT_EQ(definition.srcName(), "world");
    EXPECT_EQ(definition.watermarkText(), "© Tiles & Co");
    EXPECT_EQ(definition.watermarkStyle(), "Font (\"Arial\",0,9,0,0)");
    EXPECT_EQ(cs::OrvexFactory::defaultOrvexFactory()->createFromPrj(definition.coordSystemStr())->prjStr(), mercatorPrj());

    const dp::JsonDefinition back = TmsTabFileExtension::sourceJsonDefinition(parser);
    EXPECT_EQ(dp::JsonController::openWith(back), "TmsDataProvider");
    EXPECT_EQ(dp::JsonController::object(back), "world");
    EXPECT_EQ(TmsJsonController::tileSize(back), QSize(512, 256));
    EXPECT_EQ(TmsJsonController::watermarkStyle(back), "Font (\"Arial\",0,9,0,0)");

    // GDAL reads the CoordSys line as spherical Mercator.
    const QString tabText = QString::fromLatin1(fileBytes(dir.filePath("world.tab")));
    const QRegularExpressionMatch line = QRegularExpression("^  (CoordSys .*)$", QRegularExpression::MultilineOption).match(tabText);
    ASSERT_TRUE(line.hasMatch()) << tabText.toStdString();
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    ASSERT_EQ(OSRImportFromMICoordSys(srs, line.captured(1).toLatin1().constData()), OGRERR_NONE);
    char *proj4 = nullptr;
    ASSERT_EQ(OSRExportToProj4(srs, &proj4), OGRERR_NONE);
    EXPECT_STREQ(proj4, "+proj=merc +a=6378137 +b=6378137 +lat_ts=0 +lon_0=0 +x_0=0 +y_0=0 +k=1 +units=m "
                        "+nadgrids=@null +wktext +no_defs")
        << line.captured(1).toStdString();
    CPLFree(proj4);
    OSRDestroySpatialReference(srs);

    QProcess xmllint;
    xmllint.start("xmllint", {"--noout", dir.filePath("world.xml")});
    ASSERT_TRUE(xmllint.waitForFinished(30000));
    EXPECT_EQ(xmllint.exitCode(), 0) << xmllint.readAllStandardError().toStdString();
    const QString etree = runPython(
        "import sys, xml.etree.ElementTree as E\n"
        "r = E.parse(sys.argv[1]).getroot()\n"
        "t = r.find('TileSize')\n"
        "print('|'.join([r.tag, r.get('Type'), r.find('Url').text, r.find('MinLevel').text, r.find('MaxLevel').text,"
        " t.get('Width'), t.get('Height'), r.find('AttributionText').text, r.find('AttributionText').get('Font')]))",
        dir.filePath("world.xml"));
    EXPECT_EQ(etree, "TileServerInfo|LevelRowColumn|http://[abc].t.org/{LEVEL}/{ROW}/{COL}.png?a=1&b=2|1|15|512|256|"
                     "© Tiles & Co|Font (\"Arial\",0,9,0,0)");
}

TEST(TmsTabFile, WritesTheQuadKeyTypeAndTheEmptyAttributionLine)
{
    const QDir dir(norvia::testing::newScratchDir());
    dp::JsonDefinition json = pairJson("q");
    TmsJsonController::setTypeAddress(json, TmsDefinition::QuadKey);
    TmsTabFileExtension::write(dir, json);
    const QString xml = QString::fromUtf8(fileBytes(dir.filePath("q.xml")));
    EXPECT_TRUE(xml.contains("<TileServerInfo Type=\"QuadKey\">"));
    EXPECT_TRUE(xml.contains("<Url>http://[abc].t.org/{LEVEL}/{ROW}/{COL}.png?a=1&amp;b=2</Url>"));
    EXPECT_TRUE(xml.contains("<TileSize Height=\"256\" Width=\"512\" />\n  \n</TileServerInfo>\n")) << xml.toStdString();
    EXPECT_FALSE(xml.contains("AttributionText"));
    EXPECT_TRUE(fileBytes(dir.filePath("q.tab")).startsWith("!table\n!version 800\n!charset "));
}

struct XmlCase
{
    const char *name;
    QString xml;
    bool supported;
    TmsDefinition::TypeAddress type;
    int maxLevel;
    QSize tileSize;
};

class TmsTabXml : public ::testing::TestWithParam<XmlCase>
{
};

TEST_P(TmsTabXml, IsReadAsTheFileSays)
{
    const XmlCase &c = GetParam();
    const QDir dir(norvia::testing::newScratchDir());
    QFile xml(dir.filePath("s.xml"));
    ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
    xml.write(c.xml.toUtf8());
    xml.close();
    QFile tab(dir.filePath("s.tab"));
    ASSERT_TRUE(tab.open(QIODevice::WriteOnly));
    tab.write(("!table\n!version 800\n!charset WindowsCyrillic\n\nDefinition Table\n  File \"s.xml\"\n  Type \"TILESERVER\"\n  Orvex "
               + mercatorPrj() + "\nReadOnly\n")
                  .toLatin1());
    tab.close();
    const dp::TabFileParser parser = parsed(tab.fileName());
    EXPECT_EQ(TmsTabFileExtension().isSupport(parser), c.supported);
    if (!c.supported)
        return;
    TmsDefinition definition;
    TmsTabFileExtension::initSourceDefinition(&definition, parser);
    EXPECT_EQ(definition.typeAddress(), c.type);
    EXPECT_EQ(definition.maxLevel(), c.maxLevel);
    EXPECT_EQ(definition.tileSize(), c.tileSize);
    EXPECT_FALSE(definition.coordSystemStr().isEmpty());
}

QString xmlOf(const QString &root, const QString &type, const QString &inner)
{
    return QStringLiteral("<?xml version=\"1.0\"?><%1 Type=\"%2\"><Url>http://t/{QUADKEY}</Url>%3</%1>").arg(root, type, inner);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TmsTabXml,
    ::testing::Values(
        XmlCase{"otherRoot", xmlOf("Other", "quadkey", "<MaxLevel>12</MaxLevel>"), true, TmsDefinition::QuadKey, 12,
                QSize(256, 256)},
        XmlCase{"upperQuadKey", xmlOf("TileServerInfo", "QUADKEY", ""), true, TmsDefinition::QuadKey, 19, QSize(256, 256)},
        XmlCase{"lowerLevelRowColumn", xmlOf("TileServerInfo", "levelrowcolumn", "<MaxLevel>-2</MaxLevel>"), true,
                TmsDefinition::LevelRowColumn, 19, QSize(256, 256)},
        XmlCase{"wmtsIsNotOurs", xmlOf("TileServerInfo", "WMTS", ""), false, TmsDefinition::LevelRowColumn, 19, QSize()},
        XmlCase{"maxLevelNoNumber", xmlOf("TileServerInfo", "QuadKey", "<MaxLevel>x</MaxLevel>"), true,
                TmsDefinition::QuadKey, 19, QSize(256, 256)},
        XmlCase{"widthOnly", xmlOf("TileServerInfo", "QuadKey", "<TileSize Width=\"512\"/>"), true,
                TmsDefinition::QuadKey, 19, QSize(512, 256)}),
    [](const auto &p) { return std::string(p.param.name); });

TEST(TmsTabFile, AFileEntryOfAnotherSuffixIsNoTileService)
{
    const QDir dir(norvia::testing::newScratchDir());
    QFile(dir.filePath("s.txt")).open(QIODevice::WriteOnly);
    QFile tab(dir.filePath("s.tab"));
    ASSERT_TRUE(tab.open(QIODevice::WriteOnly));
    tab.write("!table\n!version 800\n!charset WindowsCyrillic\n\nDefinition Table\n  File \"s.txt\"\n  Type \"TILESERVER\"\n");
    tab.close();
    const dp::TabFileParser parser = parsed(tab.fileName());
    EXPECT_TRUE(loadTileServerXml(parser.externalFile()).root.isNull());
    EXPECT_FALSE(TmsTabFileExtension().isSupport(parser));
}

TEST(TmsTabFile, UnderAUtf8LocaleWritesWindows1251AndNamesTheXmlOnDisk)
{
    QTextCodec *locale = QTextCodec::codecForLocale();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    const QDir dir(norvia::testing::newScratchDir());
    TmsTabFileExtension::write(dir, pairJson(QStringLiteral("Карта")));
    QTextCodec::setCodecForLocale(locale);
    const QByteArray tab = fileBytes(dir.filePath(QStringLiteral("Карта.tab")));
    EXPECT_TRUE(tab.contains("!charset WindowsCyrillic\n")) << tab.toStdString();
    EXPECT_TRUE(tab.contains(QTextCodec::codecForMib(2251)->fromUnicode(QStringLiteral("  File \"Карта.xml\""))));
    const dp::TabFileParser parser = parsed(dir.filePath(QStringLiteral("Карта.tab")));
    EXPECT_TRUE(parser.externalFile().exists()) << parser.externalFile().absoluteFilePath().toStdString();
    EXPECT_TRUE(TmsTabFileExtension().isSupport(parser));
}

TEST(TmsTabFile, RefusesAPairWithoutSystemAndReportsAFileThatCannotBeWritten)
{
    const QDir dir(norvia::testing::newScratchDir());
    dp::JsonDefinition json = pairJson("w");
    json.object().remove("prj");
    try {
        TmsTabFileExtension::write(dir, json);
        FAIL() << "written without a system";
    } catch (const std::logic_error &error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), "На задана система координат");
    }
    EXPECT_TRUE(dir.entryList(QDir::Files).isEmpty());

    TmsTabFileExtension::write(dir, pairJson("w"));
    const QByteArray before = fileBytes(dir.filePath("w.tab"));
    dp::JsonDefinition other = pairJson("w");
    TmsJsonController::setMaxLevel(other, 7);
    utils::fault::arm(1, utils::fault::Mode::Error);
    EXPECT_THROW(TmsTabFileExtension::write(dir, other), std::runtime_error);
    utils::fault::disarm();
    // Nothing half-written: the old pair stands.
    EXPECT_EQ(fileBytes(dir.filePath("w.tab")), before);
    EXPECT_TRUE(fileBytes(dir.filePath("w.xml")).contains("<MaxLevel>15</MaxLevel>"));
    EXPECT_EQ(dir.entryList(QDir::Files).size(), 2) << dir.entryList(QDir::Files).join(' ').toStdString();
}

} // namespace
