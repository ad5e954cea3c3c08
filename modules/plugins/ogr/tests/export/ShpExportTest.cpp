/*
 * Exports rows of a GeoPackage to shapefiles through OgrDataProvider and checks what lands in the
 * output directory. Each export starts from CSV text that source() turns into a GeoPackage table;
 * the table gives the schema, a cursor gives the features, and exportTable() joins them with a
 * target path and codec. The results are read back by GDAL itself, through ogrinfo or a peer
 * dataset, so that a mistake shared by the provider's reading and writing cannot hide. Other tests
 * cover the acceptance of paths, the list of attribute names, an empty cursor and exports that are
 * refused or fail half way.
 */
#include "../support/OgrTestSupport.h"

#include <norvia/ogr/OgrDataProvider.h>
#include <norvia/ogr/OgrDataSource.h>
#include <norvia/ogr/OgrFileDefinition.h>
#include <norvia/ogr/OgrRegistration.h>
#include <norvia/ogr/OgrTable.h>
#include <norvia/ogr/ShpJsonDefinitionController.h>

#include <norvia/dp/Cursor.h>
#include <norvia/dp/Json.h>
#include <norvia/testing/QtPrinters.h>

#include <QJsonArray>
#include <QTextCodec>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace norvia;
namespace nt = norvia::testing;

namespace {

const QString shippedData = QStringLiteral(NORVIA_TEST_AREA_DIR "/../../data");

// A null codec leaves the setting out altogether. For a ".shp" path that is the difference between
// the answers 1 and 2 of canAcceptDestination, and it makes an export stop with
// Opening_NeedsSettings.
dp::JsonDefinition destination(const QString &path, const char *codec)
{
    dp::JsonDefinition definition;
    dp::JsonController::setSource(definition, path);
    if (codec)
        dp::JsonController::setCodec(definition, QString::fromLatin1(codec));
    return definition;
}

// Hands over the features of another cursor, then fails.
class FailingCursor : public dp::Cursor
{
public:
    FailingCursor(dp::CursorPtr inner, int features) : m_inner(std::move(inner)), m_left(features) {}
    dp::FeaturePtr item() const override { return m_inner->item(); }
    bool moveNext() override
    {
        // The counter is tested before it is lowered: with 2 features the calls see 2, 1 and 0, so
        // the first two go to the inner cursor and the third throws.
        if (m_left-- == 0)
            throw std::runtime_error("the source broke");
        return m_inner->moveNext();
    }
    bool atEnd() const override { return m_inner->atEnd(); }

private:
    dp::CursorPtr m_inner;
    int m_left;
};

class ShpExportTest : public ::testing::Test
{
protected:
    // gtest builds a new fixture for each test, so the provider and the output directory are never
    // shared between tests.
    void SetUp() override
    {
        registerOgrTypes();
        nt::shippedOrvexFactory();
        nt::rawShapefileText();
        m_provider = std::make_unique<OgrDataProvider>(QDir(shippedData));
        m_out = QDir(nt::newScratchDir());
    }

    // A GeoPackage source of the CSV rows, in EPSG:4326.
    std::shared_ptr<OgrTable> source(const QByteArray &csv)
    {
        // The generic GEOMETRY layer type lets points, polygons, collections and rows without
        // geometry sit in one layer, which the split cases need.
        const QString path = nt::makeFromCsv(QDir(nt::newScratchDir()).filePath(QStringLiteral("source.gpkg")),
                                             QStringLiteral("GPKG"), csv, "WKT,String,Integer",
                                             {"-a_srs", "EPSG:4326", "-nlt", "GEOMETRY"});
        auto definition = std::make_shared<OgrFileDefinition>(path);
        definition->setAccessMode(dp::Access_ReadOnly);
        // The member keeps the data source alive after this method returns. The next call replaces
        // it, so work with one source table at a time.
        m_source = std::make_shared<OgrDataSource>(definition, m_provider.get());
        m_sourcePath = path;
        // The definition names no object. An object of another kind makes the cast yield null,
        // which the check below reports without ending the test.
        auto table = std::dynamic_pointer_cast<OgrTable>(m_source->openDataObject(std::make_shared<dp::NamedObjectDefinition>()));
        EXPECT_TRUE(table);
        return table;
    }

    dp::OpeningStatus exportTable(const OgrTable &table, dp::Cursor &cursor, const QString &target, const char *codec,
                                  quint64 &count)
    {
        dp::ProviderExportContext context;
        // The fields of the output come from this schema and not from the cursor, which is why an
        // empty cursor can still give a shapefile with its columns.
        context.sourceSchema = table.tableSchema();
        dp::JsonDefinition definition = destination(target, codec);
        return m_provider->exportFeatures(cursor, context, definition, count);
    }

    QStringList outFiles() const
    {
        // Hidden entries and directories are listed too, so a temporary file left behind by an
        // export breaks the comparison. Sorting makes the order independent of the file system.
        QStringList names = m_out.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }

    std::unique_ptr<OgrDataProvider> m_provider;
    std::shared_ptr<OgrDataSource> m_source;
    QString m_sourcePath;
    QDir m_out;
};

TEST_F(ShpExportTest, DestinationsAndAttributeNames)
{
    const struct
    {
        const char *path;
        const char *codec;
        // 0 is a path the provider does not take, 2 a shapefile path still lacking its codec, 1
        // one that is ready. The extension is matched without regard to case.
        int expected;
    } cases[] = {{"/x/a.tab", "UTF-8", 0}, {"/x/a.dbf", "UTF-8", 0}, {"/x/a.shp", nullptr, 2}, {"/x/a.SHP", "CP1251", 1}};
    for (const auto &c : cases)
        EXPECT_EQ(m_provider->canAcceptDestination(destination(QString::fromLatin1(c.path), c.codec)), c.expected) << c.path;

    dp::JsonDefinition definition;
    // Entries that are empty or not strings are dropped without an error, so four entries give two
    // names.
    definition.object().insert(QStringLiteral("attributeNames"), QJsonArray{"a", "", 5, "b"});
    EXPECT_EQ(ShpJsonDefinitionController::attributeNames(definition), (QStringList{"a", "b"}));
    // A value that is not an array counts as no names, the same as a missing key.
    definition.object().insert(QStringLiteral("attributeNames"), QStringLiteral("a"));
    EXPECT_EQ(ShpJsonDefinitionController::attributeNames(definition), QStringList());
    EXPECT_EQ(ShpJsonDefinitionController::attributeNames(dp::JsonDefinition()), QStringList());
    // An empty list is stored as an empty array; the key is not removed.
    ShpJsonDefinitionController::setAttributeNames(definition, {});
    EXPECT_EQ(definition.object().value(QStringLiteral("attributeNames")), QJsonValue(QJsonArray()));

    const auto table = source("wkt,name,num\n\"POINT (1 1)\",a,1\n");
    dp::ProviderExportContext context;
    context.sourceSchema = table->tableSchema();
    // The definition holds an empty list of names at this point. Adjusting fills it from the
    // source schema and leaves the geometry column out.
    m_provider->adjustJsonDefinitionFromContext(definition, context);
    EXPECT_EQ(ShpJsonDefinitionController::attributeNames(definition), (QStringList{"name", "num"}));
}

struct SplitCase
{
    const char *what;
    // A header line and then one line per feature, each ended by a newline; the expected count is
    // worked out from the newlines.
    QByteArray csv;
    const char *codec;
    // Per shapefile of the output: its features as GDAL lists them, "name|num|WKT".
    std::map<QString, QStringList> expected;
};

// A point maps to itself from one system to the other, in GIS axis order.
bool sameSystem(OGRSpatialReferenceH a, OGRSpatialReferenceH b)
{
    // A layer without a system never matches, so a missing ".prj" fails the check instead of
    // passing as null against null.
    if (!a || !b)
        return false;
    // The layers own their systems and setting the axis mapping changes the object, so the work is
    // done on clones.
    const handles::OgrSpatialReference from(OSRClone(a)), to(OSRClone(b));
    OSRSetAxisMappingStrategy(from.get(), OAMS_TRADITIONAL_GIS_ORDER);
    OSRSetAxisMappingStrategy(to.get(), OAMS_TRADITIONAL_GIS_ORDER);
    const handles::OgrTransformation transform(OCTNewCoordinateTransformation(from.get(), to.get()));
    // The two numbers differ, so swapped axes would give 55.7 and 37.6 and fail the comparison.
    double x = 37.6, y = 55.7;
    return transform && OCTTransform(transform.get(), 1, &x, &y, nullptr) && std::abs(x - 37.6) < 1e-9 &&
           std::abs(y - 55.7) < 1e-9;
}

QStringList shapefileRows(const QString &path)
{
    // ogrinfo in a child process recodes the text as the ".cpg" says.
    const QString listing = QString::fromUtf8(
        nt::runGdalProgram(QStringLiteral("ogrinfo"), {QStringLiteral("-al"), QStringLiteral("-q"), path}));
    QStringList rows;
    QString name, num;
    for (const QString &line : listing.split(QLatin1Char('\n'))) {
        const QString text = line.trimmed();
        // A new record starts here; the values of the last one are cleared so that they cannot
        // leak into it.
        if (text.startsWith(QLatin1String("OGRFeature"))) {
            name.clear();
            num.clear();
        } else if (text.startsWith(QLatin1String("name ("))) {
            // Everything after the first " = " is kept, so a value that holds the same separator
            // stays whole.
            name = text.section(QStringLiteral(" = "), 1);
        } else if (text.startsWith(QLatin1String("num ("))) {
            // The row is added as soon as num is read, so num has to be the last field listed. At
            // this point it looks like "p|1|".
            num = text.section(QStringLiteral(" = "), 1);
            // A record without shape lists no geometry line.
            rows << name + QLatin1Char('|') + num + QLatin1Char('|');
        } else if (!rows.isEmpty() && rows.back().endsWith(QLatin1Char('|')) && !text.isEmpty() && text.at(0).isUpper()
                   && !text.contains(QLatin1String(" = ")) && !text.startsWith(QLatin1String("Layer")) &&
                   !text.startsWith(QLatin1String("Metadata")) && !text.startsWith(QLatin1String("DBF_"))) {
            // Only a row still ending in "|" takes text, so "p|1|" becomes "p|1|POINT (1 1)" and
            // later lines of the record no longer fit the condition.
            rows.back() += text;
        }
    }
    return rows;
}

// Features are split into one shapefile per type; every set reads back in GDAL.
TEST_F(ShpExportTest, FeaturesSplitIntoOneShapefilePerType)
{
    // The type of the first feature gets the plain name "a"; each further type gets its own set
    // with the multi-type as suffix. A first feature without geometry also claims "a", so the
    // polygon after it goes to "a_MULTIPOLYGON". A collection is taken apart, and each part
    // repeats the attributes.
    const SplitCase cases[] = {
        {"only points",
         "wkt,name,num\n\"POINT (1 1)\",один,1\n\"POINT (2 2)\",два,2\n",
         "windows-1251",
         {{"a", {"один|1|POINT (1 1)", "два|2|POINT (2 2)"}}}},
        // Shapefiles store outer rings clockwise.
        {"points, a multi-point, a polygon, a line",
         "wkt,name,num\n\"POINT (1 1)\",p,1\n\"MULTIPOINT ((1 1),(2 2))\",mp,2\n"
         "\"POLYGON ((0 0,1 0,1 1,0 0))\",pg,3\n\"LINESTRING (0 0,1 1)\",ln,4\n\"POINT (3 3)\",p2,5\n",
         "UTF-8",
         {{"a", {"p|1|POINT (1 1)", "p2|5|POINT (3 3)"}},
          {"a_MULTIPOINT", {"mp|2|MULTIPOINT ((1 1),(2 2))"}},
          {"a_MULTIPOLYGON", {"pg|3|POLYGON ((0 0,1 1,1 0,0 0))"}},
          {"a_MULTILINESTRING", {"ln|4|LINESTRING (0 0,1 1)"}}}},
        {"first without geometry",
         "wkt,name,num\n,пусто,1\n\"POLYGON ((0 0,1 0,1 1,0 0))\",pg,2\n",
         "UTF-8",
         {{"a", {"пусто|1|"}}, {"a_MULTIPOLYGON", {"pg|2|POLYGON ((0 0,1 1,1 0,0 0))"}}}},
        {"a heterogeneous collection",
         "wkt,name,num\n\"GEOMETRYCOLLECTION (POINT (5 5),POLYGON ((0 0,1 0,1 1,0 0)))\",A,7\n",
         "UTF-8",
         {{"a", {"A|7|POINT (5 5)"}}, {"a_MULTIPOLYGON", {"A|7|POLYGON ((0 0,1 1,1 0,0 0))"}}}},
    };
    for (const SplitCase &c : cases) {
        SCOPED_TRACE(c.what);
        // The file list is compared exactly, so each case needs a directory without the files of
        // the case before.
        m_out = QDir(nt::newScratchDir());
        const auto table = source(c.csv);
        ASSERT_TRUE(table);
        const dp::CursorPtr cursor = table->select(dp::QuerySelectAll(*dp::attributeNames<dp::AttributeDefinition>(table->tableSchema())));
        quint64 count = 0;
        EXPECT_EQ(exportTable(*table, *cursor, m_out.filePath(QStringLiteral("a.shp")), c.codec, count), dp::Opening_Accepted);
        // Counts source features, not written records: the collection case has two newlines, less
        // the header gives 1, although its feature ends up in two shapefiles.
        EXPECT_EQ(count, quint64(c.csv.count('\n') - 1));

        // Five files for each set, so the case with four geometry types expects exactly 20.
        QStringList expectedFiles;
        for (const auto &[name, rows] : c.expected)
            for (const char *suffix : {"cpg", "dbf", "prj", "shp", "shx"})
                expectedFiles << name + QLatin1Char('.') + QLatin1String(suffix);
        expectedFiles.sort();
        EXPECT_EQ(outFiles(), expectedFiles);
        for (const auto &[name, rows] : c.expected) {
            const QString path = m_out.filePath(name + QStringLiteral(".shp"));
            EXPECT_EQ(shapefileRows(path), rows) << name.toStdString();
            // The system GDAL finds in the ".prj" maps points as the source's does (a ".prj" keeps no axis order).
            const auto written = nt::openPeer(path);
            const auto original = nt::openPeer(m_sourcePath);
            EXPECT_TRUE(sameSystem(OGR_L_GetSpatialRef(written->layer()), OGR_L_GetSpatialRef(original->layer())))
                << name.toStdString();
        }
        QFile cpg(m_out.filePath(QStringLiteral("a.cpg")));
        ASSERT_TRUE(cpg.open(QIODevice::ReadOnly));
        // Codecs are compared instead of their names, because one codec can go by several names
        // and the ".cpg" may use another than the case does.
        EXPECT_EQ(QTextCodec::codecForName(cpg.readAll().trimmed()), QTextCodec::codecForName(c.codec));
    }
}

TEST_F(ShpExportTest, EmptyCursorWritesTheStructure)
{
    const auto table = source("wkt,name,num\n\"POINT (1 1)\",a,1\n");
    ASSERT_TRUE(table);
    dp::InMemorySequence empty;
    quint64 count = 0;
    EXPECT_EQ(exportTable(*table, empty, m_out.filePath(QStringLiteral("a.shp")), "UTF-8", count), dp::Opening_Accepted);
    EXPECT_EQ(count, 0u);
    const auto peer = nt::openPeer(m_out.filePath(QStringLiteral("a.shp")));
    EXPECT_EQ(peer->count(), 0);
    OGRFeatureDefnH fields = OGR_L_GetLayerDefn(peer->layer());
    // The geometry is not an ordinary OGR field, so only name and num are counted.
    ASSERT_EQ(OGR_FD_GetFieldCount(fields), 2);
    EXPECT_STREQ(OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(fields, 0)), "name");
    EXPECT_STREQ(OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(fields, 1)), "num");
}

// Refused destinations and a failed export leave the output directory as it was.
TEST_F(ShpExportTest, NothingIsWrittenUnlessTheExportEndsWell)
{
    const auto table = source("wkt,name,num\n\"POINT (1 1)\",a,1\n\"POINT (2 2)\",b,2\n\"POINT (3 3)\",c,3\n");
    ASSERT_TRUE(table);
    // Makes a new cursor for each attempt, so that no export starts where another one stopped.
    const auto all = [&] { return table->select(dp::QuerySelectAll(*dp::attributeNames<dp::AttributeDefinition>(table->tableSchema()))); };
    quint64 count = 0;
    for (const char *name : {"a.tab", "a.dbf"}) {
        const dp::CursorPtr cursor = all();
        EXPECT_EQ(exportTable(*table, *cursor, m_out.filePath(QString::fromLatin1(name)), "UTF-8", count), dp::Opening_Refused);
    }
    const dp::CursorPtr withoutCodec = all();
    EXPECT_EQ(exportTable(*table, *withoutCodec, m_out.filePath(QStringLiteral("a.shp")), nullptr, count),
              dp::Opening_NeedsSettings);
    // None of the attempts so far has counted a feature, whether refused or sent back for
    // settings.
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(outFiles(), QStringList());

    // An older export stays whole when a new one fails on the way.
    nt::writeBytes(m_out.filePath(QStringLiteral("a.shp")), "older");
    // The source has three rows and the third moveNext throws, so the failure comes after the
    // export has begun to read.
    FailingCursor failing(all(), 2);
    EXPECT_THROW(exportTable(*table, failing, m_out.filePath(QStringLiteral("a.shp")), "UTF-8", count), std::runtime_error);
    // The older file stands alone: neither companions of the new set nor temporary files remain.
    EXPECT_EQ(outFiles(), QStringList{"a.shp"});
    QFile older(m_out.filePath(QStringLiteral("a.shp")));
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_EQ(older.readAll(), QByteArray("older"));
}

} // namespace
