#include "../support/OgrTestSupport.h"

#include <norvia/ogr/OgrDataProvider.h>
#include <norvia/ogr/OgrDataSource.h>
#include <norvia/ogr/OgrFileDefinition.h>
#include <norvia/ogr/OgrRegistration.h>

#include <norvia/dp/Json.h>
#include <norvia/dp/JsonDataCreationController.h>
#include <norvia/utils/InitializationError.h>

#include <QTextCodec>

#include <gtest/gtest.h>

using namespace norvia;

namespace {

const QString shippedData = QStringLiteral(NORVIA_TEST_AREA_DIR "/../../data");

// A data folder whose "ogr.xml" has these entries (name, extensions).
QDir dataDirWith(const QList<QPair<QString, QString>> &entries, const QString &root = QStringLiteral("drivers"))
{
    QByteArray xml = "<?xml version=\"1.0\"?>\n<" + root.toUtf8() + ">\n";
    for (const auto &entry : entries)
        xml += "<ogr name=\"" + entry.first.toUtf8() + "\" description=\"d\" extensions=\"" + entry.second.toUtf8() + "\"/>\n";
    xml += "</" + root.toUtf8() + ">\n";
    const QDir dir(norvia::testing::newScratchDir());
    norvia::testing::writeBytes(dir.filePath(QStringLiteral("ogr.xml")), xml);
    return dir;
}

int driverIndex(const char *name)
{
    for (int i = 0; i < OGRGetDriverCount(); ++i) {
        if (OGRGetDriver(i) == OGRGetDriverByName(name))
            return i;
    }
    return -1;
}

const OgrDataProvider::DriverEntry *entryOf(const OgrDataProvider &provider, const char *name)
{
    for (const auto &entry : provider.drivers()) {
        if (entry.driver == OGRGetDriverByName(name))
            return &entry;
    }
    return nullptr;
}

class OgrProviderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerOgrTypes();
        GDALAllRegister();
        m_dir = QDir(norvia::testing::newScratchDir());
    }
    QDir m_dir;
};

TEST_F(OgrProviderTest, WithoutOgrXmlConstructionFailsNamingTheFile)
{
    const QDir empty(norvia::testing::newScratchDir());
    try {
        OgrDataProvider provider(empty);
        FAIL() << "constructed without ogr.xml";
    } catch (const err::CouldNotInitializeObject &e) {
        EXPECT_EQ(e.className(), QStringLiteral("OgrDataProvider"));
        EXPECT_TRUE(QString::fromStdString(e.what())
                        .contains(QStringLiteral("Файл '%1' не существует").arg(empty.filePath(QStringLiteral("ogr.xml")))))
            << e.what();
    }

    OgrDataProviderExtension extension;
    EXPECT_THROW(delete extension.createProvider(), err::CouldNotInitializeObject);
}

TEST_F(OgrProviderTest, DriverTableKeepsGdalOrderAndStates)
{
    const OgrDataProvider provider{QDir(shippedData)};
    int previous = -1;
    for (const auto &entry : provider.drivers()) {
        const int index = driverIndex(OGR_Dr_GetName(entry.driver));
        EXPECT_GT(index, previous) << OGR_Dr_GetName(entry.driver);
        previous = index;
    }
    const std::vector<const char *> allowed = provider.allowedDrivers();
    ASSERT_EQ(allowed.size(), provider.drivers().size() + 1);
    EXPECT_EQ(allowed.back(), nullptr);
    for (size_t i = 0; i + 1 < allowed.size(); ++i)
        EXPECT_STREQ(allowed[i], OGR_Dr_GetName(provider.drivers()[i].driver));

    struct Case
    {
        const char *driver;
        bool listed;
        OgrDataProvider::DriverState state;
        const char *description;
    };
    const Case cases[] = {
        {"ESRI Shapefile", true, OgrDataProvider::Visible, "ESRI Shapefile"},
        {"GMLAS", true, OgrDataProvider::Visible, "GML"}, // any name holding a listed one
        {"GeoJSONSeq", true, OgrDataProvider::Visible, "GeoJSON"},
        {"MapInfo File", true, OgrDataProvider::Block, "MapInfo File"},
        {"SQLite", true, OgrDataProvider::Block, "SQLite"},
        {"GPKG", true, OgrDataProvider::Block, "GPKG"},
        {"MVT", true, OgrDataProvider::Hidden, "Mapbox Vector Tiles"},
        {"KML", false, OgrDataProvider::Visible, ""}, // beside LIBKML, never used
        {"CSV", false, OgrDataProvider::Visible, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.driver);
        if (!OGRGetDriverByName(c.driver))
            continue;
        const auto *entry = entryOf(provider, c.driver);
        ASSERT_EQ(entry != nullptr, c.listed);
        if (!entry)
            continue;
        EXPECT_EQ(entry->state, c.state);
        if (std::string(c.driver) != "ESRI Shapefile" && std::string(c.driver) != "MVT")
            continue;
        EXPECT_EQ(entry->description, QString::fromUtf8(c.description));
    }
    EXPECT_EQ(entryOf(provider, "GMLAS")->description, QStringLiteral("GML"));
}

TEST_F(OgrProviderTest, IdentificationAnswers)
{
    const QDir shipped(shippedData);
    const QDir withTab = dataDirWith({{QStringLiteral("MapInfo File"), QStringLiteral("tab")}});
    const QString gdb = m_dir.filePath(QStringLiteral("CITY.GDB"));
    ASSERT_TRUE(QDir().mkpath(gdb));
    const QString prj = QStringLiteral("CoordSys Earth Projection 1, 104");

    struct Case
    {
        const char *name;
        QDir data;
        QString source;
        QString codec;
        QString prj;
        bool create;
        dp::OpeningStatus expected;
    };
    const Case cases[] = {
        {"shapefile without codec", shipped, QStringLiteral("a.shp"), {}, {}, false, dp::Opening_NeedsSettings},
        {"shapefile with codec", shipped, QStringLiteral("a.shp"), QStringLiteral("CP1251"), {}, false, dp::Opening_Accepted},
        {"shapefile suffix in capitals", shipped, QStringLiteral("A.SHP"), {}, {}, false, dp::Opening_NeedsSettings},
        {"kml without codec", shipped, QStringLiteral("a.kml"), {}, {}, false, dp::Opening_NeedsSettings},
        {"gdbtable", shipped, QStringLiteral("x.gdb/a00000009.gdbtable"), {}, {}, false, dp::Opening_Accepted},
        {"gdb folder in capitals", shipped, gdb, {}, {}, false, dp::Opening_Accepted},
        {"gdb folder with a trailing separator", shipped, gdb + QLatin1Char('/'), {}, {}, false, dp::Opening_Refused},
        {"geojson with a system", shipped, QStringLiteral("a.geojson"), {}, prj, false, dp::Opening_Accepted},
        {"geojson without a system", shipped, QStringLiteral("a.geojson"), {}, {}, false, dp::Opening_NeedsSettings},
        {"gml with a system", shipped, QStringLiteral("a.gml"), {}, prj, false, dp::Opening_Accepted},
        {"vector tile", shipped, QStringLiteral("0.pbf"), {}, {}, false, dp::Opening_Accepted},
        {"creation without source", shipped, QString(), {}, {}, true, dp::Opening_Accepted},
        {"creation of a shapefile", shipped, QStringLiteral("new.shp"), {}, {}, true, dp::Opening_NeedsSettings},
        {"tab under a block driver", withTab, QStringLiteral("a.tab"), QStringLiteral("CP1251"), {}, false, dp::Opening_Refused},
        {"csv", shipped, QStringLiteral("a.csv"), QStringLiteral("UTF-8"), {}, false, dp::Opening_Refused},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const OgrDataProvider provider(c.data);
        dp::JsonDefinition definition;
        dp::JsonController::setSource(definition, c.source);
        if (!c.codec.isEmpty())
            dp::JsonController::setCodec(definition, c.codec);
        if (!c.prj.isEmpty())
            dp::JsonController::setPrj(definition, c.prj);
        if (c.create)
            dp::JsonDataCreationController::setCreate(definition, true);
        EXPECT_EQ(provider.identify(definition), c.expected);
    }
}

// Two entries listing one suffix: the one GDAL registered first answers, in every run.
TEST_F(OgrProviderTest, SharedSuffixGoesToTheDriverGdalListsFirst)
{
    const int geojson = driverIndex("GeoJSON");
    const int mvt = driverIndex("MVT");
    ASSERT_GE(geojson, 0);
    ASSERT_GE(mvt, 0);
    const OgrDataProvider provider(
        dataDirWith({{QStringLiteral("MVT"), QStringLiteral("json")}, {QStringLiteral("GeoJSON"), QStringLiteral("json")}}));
    dp::JsonDefinition definition;
    dp::JsonController::setSource(definition, QStringLiteral("a.json"));
    // The visible GeoJSON asks for settings; the hidden MVT does not.
    EXPECT_EQ(provider.identify(definition), geojson < mvt ? dp::Opening_NeedsSettings : dp::Opening_Accepted);
}

struct CategoryView
{
    QString name;
    QStringList suffixes;
    QStringList preferred;
    bool operator==(const CategoryView &o) const
    {
        return name == o.name && suffixes == o.suffixes && preferred == o.preferred;
    }
};

void PrintTo(const CategoryView &c, std::ostream *os)
{
    *os << c.name.toStdString() << " [" << c.suffixes.join(',').toStdString() << "] ["
        << c.preferred.join(',').toStdString() << "]";
}

std::vector<CategoryView> categoriesOf(const OgrDataProvider &provider)
{
    std::vector<CategoryView> result;
    for (const dp::FileCategory &category : provider.fileTypeCategories()) {
        result.push_back({category.name(), category.suffixes(), category.preferredSuffixes()});
        EXPECT_EQ(category.provider(), &provider);
    }
    return result;
}

TEST_F(OgrProviderTest, FileCategories)
{
    const QString others = QStringLiteral("Другие векторные форматы");
    const CategoryView dbf{QStringLiteral("Таблицы DBF"), {QStringLiteral("dbf")}, {}};

    const OgrDataProvider shipped{QDir(shippedData)};
    const std::vector<CategoryView> fromShipped = categoriesOf(shipped);
    ASSERT_EQ(fromShipped.size(), 4u);
    EXPECT_EQ(fromShipped[0], (CategoryView{QStringLiteral("ESRI Shapefiles"), {"shp", "shz"}, {"shp", "shz"}}));
    EXPECT_EQ(fromShipped[1], (CategoryView{QStringLiteral("ESRI Geodatabase"), {"gdbtable", "gdb.zip"}, {"gdbtable", "gdb.zip"}}));
    EXPECT_EQ(fromShipped[2].name, others);
    for (const char *suffix : {"kml", "kmz", "gml", "gpx", "geojson", "json", "fgb", "pbf"})
        EXPECT_TRUE(fromShipped[2].suffixes.contains(QLatin1String(suffix))) << suffix;
    EXPECT_EQ(fromShipped[2].preferred, (QStringList{"gml", "kml", "gpx", "geojson", "fgb"}));
    EXPECT_EQ(fromShipped[3], dbf);

    // A trailing semicolon leaves an empty suffix among the other formats;
    // the short list follows the ranks and stops at the first unranked suffix.
    const OgrDataProvider custom(dataDirWith({{QStringLiteral("ESRI Shapefile"), QStringLiteral("shp;shz;")},
                                              {QStringLiteral("LIBKML"), QStringLiteral("kml")},
                                              {QStringLiteral("GML"), QStringLiteral("gml")},
                                              {QStringLiteral("FlatGeobuf"), QStringLiteral("fgb")},
                                              {QStringLiteral("GPX"), QStringLiteral("abc")},
                                              {QStringLiteral("MVT"), QStringLiteral("pbf")},
                                              {QStringLiteral("MapInfo File"), QStringLiteral("tab")}}));
    const std::vector<CategoryView> fromCustom = categoriesOf(custom);
    ASSERT_EQ(fromCustom.size(), 3u);
    EXPECT_EQ(fromCustom[0], (CategoryView{QStringLiteral("ESRI Shapefiles"), {"shp", "shz"}, {"shp", "shz"}}));
    EXPECT_EQ(fromCustom[1].name, others);
    EXPECT_TRUE(fromCustom[1].suffixes.contains(QString())) << fromCustom[1].suffixes.join(',').toStdString();
    EXPECT_TRUE(fromCustom[1].suffixes.contains(QStringLiteral("pbf")));
    EXPECT_FALSE(fromCustom[1].suffixes.contains(QStringLiteral("tab")));
    EXPECT_EQ(fromCustom[1].preferred, (QStringList{"gml", "kml", "fgb"}));
    EXPECT_EQ(fromCustom[2], dbf);
}

TEST_F(OgrProviderTest, MalformedOgrXmlListsNoSuffixes)
{
    const QDir dir(norvia::testing::newScratchDir());
    norvia::testing::writeBytes(dir.filePath(QStringLiteral("ogr.xml")), "<drivers><ogr name=");
    const OgrDataProvider provider(dir);
    EXPECT_FALSE(provider.drivers().empty());
    const auto categories = provider.fileTypeCategories();
    ASSERT_EQ(categories.size(), 2);
    EXPECT_TRUE(categories[0].suffixes().isEmpty());
    dp::JsonDefinition definition;
    dp::JsonController::setSource(definition, QStringLiteral("a.shp"));
    EXPECT_EQ(provider.identify(definition), dp::Opening_Refused);
}

TEST_F(OgrProviderTest, ProviderEmptiesShapeEncoding)
{
    CPLSetConfigOption("SHAPE_ENCODING", "CP1252");
    const OgrDataProvider provider{QDir(shippedData)};
    EXPECT_STREQ(CPLGetConfigOption("SHAPE_ENCODING", "unset"), "");
}

TEST_F(OgrProviderTest, CreationWithoutSourceGivesTemporaryUtf8Source)
{
    OgrDataProvider provider{QDir(shippedData)};
    dp::JsonDefinition definition;
    dp::JsonDataCreationController::setCreate(definition, true);
    const auto source = std::dynamic_pointer_cast<OgrDataSource>(provider.createDataSourceFromJson(definition));
    ASSERT_TRUE(source);
    EXPECT_TRUE(source->isTemporaryMemory());
    EXPECT_EQ(source->dataSourceCodec(), QTextCodec::codecForName("UTF-8"));
    EXPECT_TRUE(source->contents().isEmpty());
    EXPECT_EQ(source->accessMode(), dp::Access_ReadWrite);

    EXPECT_TRUE(std::dynamic_pointer_cast<OgrFileDefinition>(OgrDataProvider::createDataSourceDefinition(OgrFileDefinition::TypeName)));
    EXPECT_FALSE(OgrDataProvider::createDataSourceDefinition(QStringLiteral("FileDefinition")));
}

TEST_F(OgrProviderTest, OpensShapefileByJsonWithItsCodec)
{
    const QString path = norvia::testing::makeFromCsv(m_dir.filePath(QStringLiteral("roads.shp")), QStringLiteral("ESRI Shapefile"),
                                              "wkt,name\n\"POINT (1 2)\",a\n");
    OgrDataProvider provider{QDir(shippedData)};
    dp::JsonDefinition definition;
    dp::JsonController::setSource(definition, path);
    dp::JsonController::setCodec(definition, QStringLiteral("KOI8-R"));
    const auto source = std::dynamic_pointer_cast<OgrDataSource>(provider.openJson(definition));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->dataSourceCodec(), QTextCodec::codecForName("KOI8-R"));
    ASSERT_EQ(source->layers().size(), 1);
    EXPECT_EQ(source->layers().front().first, QStringLiteral("roads"));

    EXPECT_FALSE(provider.openDataSource(std::make_shared<dp::FileDefinition>(path)));
    EXPECT_TRUE(provider.openDataSource(std::make_shared<OgrFileDefinition>(path)));
}

} // namespace
