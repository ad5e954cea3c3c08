/*
 * Checks that shapefile tables reach the SQL engine through SpatiaLite's VirtualShape module and
 * answer as other readers of the same files do. The first test asks the extension directly for the
 * module name, its arguments and the table layout. The other two put the extension, the engine and
 * a catalogue on one Core, add an opened table to the catalogue and query it; rows are compared
 * with the spatialite program's and counts with those of GDAL's SQL. The tests need that program
 * and GDAL's command-line tools.
 */
#include "../support/OgrTestSupport.h"

#include <norvia/ogr/OgrDataProvider.h>
#include <norvia/ogr/OgrDataSource.h>
#include <norvia/ogr/OgrFileDefinition.h>
#include <norvia/ogr/OgrRegistration.h>
#include <norvia/ogr/OgrTable.h>
#include <norvia/ogr/ShapefileEngineExtension.h>

#include <norvia/Core.h>
#include <norvia/dp/DataCatalog.h>
#include <norvia/engine/Engine.h>
#include <norvia/engine/EngineQueryService.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/testing/QtPrinters.h>

#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

#include <gdal.h>

using namespace norvia;
namespace nt = norvia::testing;

namespace {

const QString shippedData = QStringLiteral(NORVIA_TEST_AREA_DIR "/../../data");
// Cyrillic names make a wrong codec show in the answers; ASCII text would read the same in either.
const QByteArray roads = "wkt,name,num\n\"POINT (30 50)\",улица,1\n\"POINT (31 51)\",проспект,2\n\"POINT (32 52)\",переулок,3\n";

// A data object that is no OgrTable, for the case where the extension must refuse by type.
class OtherObject : public dp::DataObject
{
public:
    OtherObject() : dp::DataObject(nullptr) {}
};

// Joins values with | and rows with line breaks, as the spatialite program prints them in -list
// mode, so the two outputs compare as plain text. The query is used up afterwards.
QString rowsText(QSqlQuery &query)
{
    QStringList rows;
    while (query.next()) {
        QStringList values;
        for (int i = 0; i < query.record().count(); ++i)
            values << query.value(i).toString();
        rows << values.join(QLatin1Char('|'));
    }
    return rows.join(QLatin1Char('\n'));
}

// The spatialite CLI with the table mapped by hand.
QString spatialiteCli(const QString &base, const QString &codec, const QString &sql)
{
    // VirtualShape takes the path without its suffix and the DBF's codec. The SRID is fixed, so
    // the shapefile should be in EPSG:4326.
    const QString script = QStringLiteral("Create Virtual Table t Using VirtualShape(\"%1\", '%2', 4326);\n%3;\n")
                               .arg(base, codec, sql);
    QProcess cli;
    cli.start(QStringLiteral("spatialite"),
              {QStringLiteral("-batch"), QStringLiteral("-noheader"), QStringLiteral("-list"), QStringLiteral(":memory:")});
    EXPECT_TRUE(cli.waitForStarted(10000));
    cli.write(script.toUtf8());
    // The end of input makes the program quit; with the channel left open, waitForFinished() would
    // run into its timeout.
    cli.closeWriteChannel();
    EXPECT_TRUE(cli.waitForFinished(60000));
    return QString::fromUtf8(cli.readAllStandardOutput()).trimmed();
}

class ShapefileEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerOgrTypes();
        nt::shippedOrvexFactory();
        nt::rawShapefileText();
        m_provider = std::make_unique<OgrDataProvider>(QDir(shippedData));
        m_dir = QDir(nt::newScratchDir());
    }

    std::shared_ptr<OgrTable> open(const QString &path, const char *codec)
    {
        // Codec and access mode are set before the source is made from the definition. The result
        // is null when the object is no OgrTable, so callers assert on it.
        auto definition = std::make_shared<OgrFileDefinition>(path);
        definition->setCodecByName(codec);
        definition->setAccessMode(dp::Access_ReadOnly);
        auto source = std::make_shared<OgrDataSource>(definition, m_provider.get());
        return std::dynamic_pointer_cast<OgrTable>(source->openDataObject(std::make_shared<dp::NamedObjectDefinition>()));
    }

    QString make(const QString &name, const char *driver, const QStringList &options)
    {
        return nt::makeFromCsv(m_dir.filePath(name), QString::fromLatin1(driver), roads, {}, options);
    }

    // Sources get this as a bare pointer, so tables must go before the fixture does; locals of a
    // test body do.
    std::unique_ptr<OgrDataProvider> m_provider;
    QDir m_dir;
};

TEST_F(ShapefileEngineTest, ModuleAndArguments)
{
    ShapefileEngineExtension extension;
    const QStringList srs{"-a_srs", "EPSG:4326"};
    // Its files are deleted once it is open, to show that a table whose files are missing is not
    // served.
    const QString gone = make(QStringLiteral("gone.shp"), "ESRI Shapefile", srs);
    const struct
    {
        QString path;
        const char *codec;
        // The path without its last suffix (my.roads.shp keeps the first dot), the codec name and
        // the SRID.
        QVariantList expected; // empty: not served
    } cases[] = {
        {make(QStringLiteral("roads.shp"), "ESRI Shapefile", srs), "windows-1251",
         {m_dir.filePath(QStringLiteral("roads")), QStringLiteral("windows-1251"), 4326}},
        {make(QStringLiteral("my.roads.shp"), "ESRI Shapefile", srs), "UTF-8",
         {m_dir.filePath(QStringLiteral("my.roads")), QStringLiteral("UTF-8"), 4326}},
        // No system: VirtualShape takes -1 as no SRID.
        {make(QStringLiteral("bare.shp"), "ESRI Shapefile", {}), "UTF-8",
         {m_dir.filePath(QStringLiteral("bare")), QStringLiteral("UTF-8"), -1}},
        {gone, "UTF-8", {}},
        {make(QStringLiteral("a.geojson"), "GeoJSON", srs), "UTF-8", {}},
        {make(QStringLiteral("a.kml"), "LIBKML", srs), "UTF-8", {}},
        {make(QStringLiteral("a.gml"), "GML", srs), "UTF-8", {}},
    };
    // Opening comes before the deletion below, because the extension has to meet an open table
    // without files.
    std::vector<std::shared_ptr<OgrTable>> tables;
    for (const auto &c : cases)
        tables.push_back(open(c.path, c.codec));
    for (const char *suffix : {".shp", ".shx", ".dbf", ".prj"})
        QFile::remove(m_dir.filePath(QStringLiteral("gone") + suffix));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.path.toStdString());
        ASSERT_TRUE(tables[i]);
        // A value already in the list shows that arguments are appended after it, and that a
        // refusal leaves the list alone.
        QList<QVariant> args{QStringLiteral("kept")};
        const QString module = extension.acceptingModule(*tables[i], args);
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(module.isEmpty());
            EXPECT_EQ(args, QList<QVariant>{QStringLiteral("kept")});
            continue;
        }
        EXPECT_EQ(module, QStringLiteral("VirtualShape"));
        ASSERT_EQ(args.size(), 4);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(args[k + 1], c.expected[k]) << k;
            // Types are compared too, as QVariant equality may convert: the SRID has to be an int,
            // not the text "4326".
            EXPECT_EQ(args[k + 1].userType(), c.expected[k].userType()) << k;
        }
        const engine::TableLayout layout = extension.tableLayout(*tables[i]);
        // PKUID counts from 1 and GDAL's feature ids from 0, so feature 1 is row 2.
        EXPECT_EQ(layout.rowIds, engine::TableLayout::IdPlusOne);
        EXPECT_EQ(layout.geometryColumn, QStringLiteral("Geometry"));
    }
    OtherObject other;
    QList<QVariant> args;
    EXPECT_TRUE(extension.acceptingModule(other, args).isEmpty());
    EXPECT_TRUE(args.isEmpty());
}

// A shapefile table in the catalogue answers SQL as SpatiaLite's own CLI and GDAL read the file.
TEST_F(ShapefileEngineTest, CatalogueTablesAnswerSqlAsSpatialiteReadsThem)
{
    Core core;
    Engine *engine = Engine::load(&core);
    ASSERT_TRUE(engine);
    dp::DataCatalogWithSelection catalog;
    // The catalogue is registered first, so that the extension finds it and is resolved as soon as
    // it is added.
    core.registerService(&catalog);
    auto *extension = new ShapefileEngineExtension;
    core.extensionManager()->addExtension(extension);
    // Resolved, the extension follows the catalogue by itself.
    ASSERT_TRUE(extension->dependencyManager()->isResolved());

    const struct
    {
        const char *encoding; // of the DBF
        const char *codec;
    } cases[] = {{"CP1251", "windows-1251"}, {"UTF-8", "UTF-8"}};
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.codec);
        // n goes up in this statement, so the first pass pairs roads0.shp with table t1 and the
        // second roads1.shp with t2.
        const QString shp = make(QStringLiteral("roads%1.shp").arg(n++), "ESRI Shapefile",
                                 {"-a_srs", "EPSG:4326", "-lco", QStringLiteral("ENCODING=%1").arg(c.encoding)});
        const auto table = open(shp, c.codec);
        ASSERT_TRUE(table);
        table->setName(QStringLiteral("t%1").arg(n));
        catalog.add(table);

        // One statement serves both readers, with %1 as the table's name in the engine and as t in
        // the spatialite program. Ordering by PKUID makes the rows comparable.
        const QString sql = QStringLiteral("Select PKUID, name, num, AsText(Geometry) From %1 Order By PKUID");
        QSqlQuery query(engine->engineDatabase());
        ASSERT_TRUE(query.exec(sql.arg(table->name()))) << query.lastError().text().toStdString();
        const QString ours = rowsText(query);
        EXPECT_EQ(ours, spatialiteCli(QFileInfo(shp).dir().filePath(QFileInfo(shp).completeBaseName()),
                                      QString::fromLatin1(c.codec), sql.arg(QStringLiteral("t"))));
        // The literal rows guard against both readers going wrong in the same way.
        EXPECT_EQ(ours, QStringLiteral("1|улица|1|POINT(30 50)\n2|проспект|2|POINT(31 51)\n3|переулок|3|POINT(32 52)"));
        // GDAL's FIDs are PKUID - 1.
        const QString listing = QString::fromUtf8(nt::runGdalProgram(QStringLiteral("ogrinfo"), {"-ro", "-q", "-fid", "1", shp, QFileInfo(shp).completeBaseName()}));
        // Feature 1 is PKUID 2, the second row of the CSV.
        EXPECT_TRUE(listing.contains(QStringLiteral("проспект"))) << listing.toStdString();
        EXPECT_EQ(engine->tableLayout(table->name()).geometryColumn, QStringLiteral("Geometry"));
        catalog.remove(table.get());
    }
}

// The query command's statements over a shapefile GDAL made of a TAB table give GDAL's own counts.
TEST_F(ShapefileEngineTest, QueriesOverAShapefileCountAsGdalDoes)
{
    const QString shp = m_dir.filePath(QStringLiteral("communes.shp"));
    nt::runGdalProgram(QStringLiteral("ogr2ogr"), {QStringLiteral("-f"), QStringLiteral("ESRI Shapefile"), QStringLiteral("-lco"),
                                                   QStringLiteral("ENCODING=UTF-8"), shp,
                                                   nt::testDataPath(QStringLiteral("tab/polygon_without_index.tab"))});
    ASSERT_TRUE(QFileInfo::exists(shp));
    Core core;
    Engine *engine = Engine::load(&core);
    ASSERT_TRUE(engine);
    dp::DataCatalogWithSelection catalog;
    core.registerService(&catalog);
    core.extensionManager()->addExtension(new ShapefileEngineExtension);
    const auto table = open(shp, "UTF-8");
    ASSERT_TRUE(table);
    catalog.add(table);
    engine::EngineQueryService service(engine, &catalog);

    // GDAL reads the file through a handle of its own, so its counts owe nothing to the engine.
    GDALDatasetH ds = GDALOpenEx(QFile::encodeName(shp).constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    ASSERT_TRUE(ds);
    for (const QString &where : {QString(), QStringLiteral(" Where Population > 1000")}) {
        SCOPED_TRACE(where.toStdString());
        OGRLayerH layer = GDALDatasetExecuteSQL(ds, ("Select * From communes" + where).toUtf8().constData(), nullptr, nullptr);
        ASSERT_TRUE(layer);
        // TRUE forces a count even where it means reading the features. It is taken before the
        // result set is released, because that frees the layer.
        const long long gdal = OGR_L_GetFeatureCount(layer, TRUE);
        GDALDatasetReleaseResultSet(ds, layer);
        const auto result = service.run({QStringLiteral("Select * From %1%2").arg(table->name(), where), sql::NorviaDialect},
                                        QStringLiteral("q"));
        EXPECT_EQ(qint64(result->count(dp::QuerySelectAll())), gdal);
        // Select * carries the geometry along, so the result must be spatial with or without the
        // condition.
        EXPECT_TRUE(result->isSpatial());
    }
    GDALClose(ds);
}

} // namespace
