/*
 * Checks that opened tables can be queried in the engine whatever their format. communes() has
 * ogr2ogr copy one TAB table into a format, open() opens the copy under a chosen name, and adding
 * it to the catalogue makes it a table of the engine. moduleOf() shows which module serves it,
 * while gdalRows() and engineRows() bring GDAL's and the engine's answers into one textual form.
 * The second test holds the query service's expression evaluator to the rows the service itself
 * returns.
 */
#include "../support/OgrTestSupport.h"

#include <norvia/ogr/OgrDataProvider.h>
#include <norvia/ogr/OgrDataSource.h>
#include <norvia/ogr/OgrFileDefinition.h>
#include <norvia/ogr/OgrRegistration.h>
#include <norvia/ogr/OgrTable.h>
#include <norvia/ogr/ShapefileEngineExtension.h>

#include <norvia/Core.h>
#include <norvia/core/sql/QueryTable.h>
#include <norvia/dp/DataCatalog.h>
#include <norvia/engine/Engine.h>
#include <norvia/engine/EngineQueryService.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/testing/QtPrinters.h>

#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <gdal.h>

using namespace norvia;
namespace nt = norvia::testing;

namespace {

const QString shippedData = QStringLiteral(NORVIA_TEST_AREA_DIR "/../../data");

// The rows of a result as sorted lines of "|"-joined values.
QStringList sorted(QStringList rows)
{
    // The statements here do not order their rows, so both sides are sorted before comparison.
    // Duplicates stay, so a row given twice still counts twice.
    rows.sort();
    return rows;
}

QStringList gdalRows(GDALDatasetH ds, const QString &sql)
{
    OGRLayerH layer = GDALDatasetExecuteSQL(ds, sql.toUtf8().constData(), nullptr, nullptr);
    // ASSERT_TRUE cannot be used in a function that returns a value, so the failure is noted and
    // an empty list returned.
    EXPECT_TRUE(layer) << sql.toStdString();
    QStringList rows;
    if (!layer)
        return rows;
    OGR_L_ResetReading(layer);
    // A feature from OGR_L_GetNextFeature belongs to the caller and has to be destroyed here; the
    // layer is released once its values are copied.
    while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
        QStringList values;
        for (int i = 0; i < OGR_F_GetFieldCount(feature); ++i)
            values << QString::fromUtf8(OGR_F_GetFieldAsString(feature, i));
        rows << values.join(QLatin1Char('|'));
        OGR_F_Destroy(feature);
    }
    GDALDatasetReleaseResultSet(ds, layer);
    return sorted(rows);
}

// Turns values into text through QVariant where gdalRows() leaves it to GDAL, so comparisons rest
// on both writing numbers alike.
QStringList engineRows(sql::QueryTable &table)
{
    QStringList rows;
    const dp::CursorPtr cursor = table.select(dp::QuerySelectAll());
    while (cursor->moveNext()) {
        QStringList values;
        for (int i = 0; i < cursor->item()->count(); ++i)
            values << cursor->item()->getAttribute(i).toString();
        rows << values.join(QLatin1Char('|'));
    }
    return sorted(rows);
}

QString moduleOf(Engine &engine, const QString &name)
{
    QSqlQuery query(engine.engineDatabase());
    // sqlite_master keeps the Create statement of a virtual table, module name included. Binding
    // the name spares quoting for names such as Communes de l'Aude.
    query.prepare(QStringLiteral("Select sql From sqlite_master Where name = ?"));
    query.addBindValue(name);
    // Empty for an unknown table as well as for a failed query.
    return query.exec() && query.next() ? query.value(0).toString() : QString();
}

class TableAdaptorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerOgrTypes();
        nt::shippedOrvexFactory();
        m_provider = std::make_unique<OgrDataProvider>(QDir(shippedData));
        m_dir = QDir(nt::newScratchDir());
    }

    // GDAL's copy of the communes table in that format.
    QString communes(const QString &file, const char *driver)
    {
        // The -nln option below names the layer communes whatever the format; open() and the GDAL
        // statements rely on that name.
        const QString path = m_dir.filePath(file);
        // The shapefile's DBF in the codec the table is opened with.
        nt::runGdalProgram(QStringLiteral("ogr2ogr"), {QStringLiteral("-f"), QString::fromLatin1(driver), QStringLiteral("-lco"),
                                                       QStringLiteral("ENCODING=UTF-8"), path,
                                                       nt::testDataPath(QStringLiteral("tab/polygon_without_index.tab")),
                                                       QStringLiteral("-nln"), QStringLiteral("communes")});
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        return path;
    }

    std::shared_ptr<OgrTable> open(const QString &path, const QString &name)
    {
        auto definition = std::make_shared<OgrFileDefinition>(path);
        definition->setCodecByName("UTF-8");
        definition->setAccessMode(dp::Access_ReadOnly);
        auto source = std::make_shared<OgrDataSource>(definition, m_provider.get());
        auto table = std::dynamic_pointer_cast<OgrTable>(
            source->openDataObject(std::make_shared<dp::NamedObjectDefinition>(QStringLiteral("communes"))));
        // The layer is found as communes, but the table then goes by the caller's name. A null
        // table is passed on for the caller to assert.
        if (table)
            table->setName(name);
        return table;
    }

    // Sources hold this as a bare pointer, so it has to outlive the tables opened in a test.
    std::unique_ptr<OgrDataProvider> m_provider;
    QDir m_dir;
};

// GeoJSON and GeoPackage tables are read through the adaptor (the shapefile
// stays VirtualShape's) and answer as GDAL's own SQL reads the files; so does
// a query's result in the catalogue; "Selection" reads the selected rows of
// either module; a closed table leaves the engine.
TEST_F(TableAdaptorTest, OpenTablesAnswerAsGdalsSqlAndLeaveWhenClosed)
{
    Core core;
    dp::DataCatalogWithSelection catalog;
    core.extensionManager()->addExtension(new ShapefileEngineExtension);
    const struct
    {
        const char *file;
        const char *driver;
        // Spaces, an apostrophe and Cyrillic letters put the quoting of names to the test.
        QString name;
        const char *module;
    } cases[] = {
        {"communes.geojson", "GeoJSON", QStringLiteral("Communes de l'Aude"), "tableAdaptor"},
        {"communes.gpkg", "GPKG", QStringLiteral("коммуны"), "tableAdaptor"},
        {"communes.shp", "ESRI Shapefile", QStringLiteral("communes_shp"), "VirtualShape"},
    };
    std::vector<std::shared_ptr<OgrTable>> tables;
    for (const auto &c : cases) {
        tables.push_back(open(communes(QString::fromLatin1(c.file), c.driver), c.name));
        ASSERT_TRUE(tables.back()) << c.file;
    }
    // Opened before the engine starts: mapped when it starts.
    catalog.add(tables[0]);
    engine::EngineQueryService *service = engine::EngineQueryService::start(&core, &catalog);
    ASSERT_TRUE(service);
    // moduleOf() looks in this engine's database for the tables of the service's catalogue, so the
    // two must share one engine.
    Engine *engine = Engine::load(&core);
    // Unlike the first table, these two arrive while the engine is running and are mapped as they
    // are added.
    catalog.add(tables[1]);
    catalog.add(tables[2]);

    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.file);
        const QString name = tables[i]->name();
        EXPECT_TRUE(moduleOf(*engine, name).contains(QLatin1String(c.module), Qt::CaseInsensitive))
            << moduleOf(*engine, name).toStdString();
        GDALDatasetH ds = GDALOpenEx(QFile::encodeName(m_dir.filePath(QString::fromLatin1(c.file))).constData(),
                                     GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
        ASSERT_TRUE(ds);
        // SQLite takes double quotes for identifiers; unquoted, a name with spaces and an
        // apostrophe would not parse.
        const QString quoted = QLatin1Char('"') + name + QLatin1Char('"');
        // Four statements per table: a count and three columns, each over the whole table and over
        // part of it. Both sides get the same text but for the table name.
        for (const QString &what : {QStringLiteral("Count(*)"), QStringLiteral("Statut, Superficie, Population")}) {
            for (const QString &where : {QString(), QStringLiteral(" Where Population > 1000")}) {
                SCOPED_TRACE((what + where).toStdString());
                const auto result = service->run({QStringLiteral("Select %1 From %2%3").arg(what, quoted, where),
                                                  sql::SqliteDialect},
                                                 QStringLiteral("q"));
                EXPECT_EQ(engineRows(*result), gdalRows(ds, QStringLiteral("Select %1 From communes%2").arg(what, where)));
            }
        }
        GDALClose(ds);
    }

    // The dialect's Area over the adaptor's geometries equals that over VirtualShape's.
    const auto areas = [&](const QString &name) {
        // Superficie stands beside the area to tie it to its row after sorting. Rounding to 6
        // places drops the last digits, where two ways of reading a geometry may differ.
        return engineRows(*service->run(
            {QStringLiteral("Select Superficie, Round(Area(obj, 'sq km'), 6) From %1")
                 .arg(sql::QueryService::quotedName(name, sql::NorviaDialect)),
             sql::NorviaDialect},
            QStringLiteral("a")));
    };
    EXPECT_EQ(areas(tables[1]->name()), areas(tables[2]->name()));
    // The GeoJSON table is held to one row per feature, not to equal areas.
    EXPECT_EQ(areas(tables[0]->name()).size(), int(tables[0]->count(dp::QuerySelectAll())));

    // "Selection" gives the selected rows, whichever module numbers them.
    for (const auto &table : {tables[0], tables[2]}) {
        SCOPED_TRACE(table->name().toStdString());
        QList<dp::FeatureId> ids;
        QStringList expected;
        const dp::CursorPtr rows = table->select(dp::QuerySelectAll({QStringLiteral("Superficie")}));
        // Takes the rows with odd n: of four rows, the second and the fourth. As the first is left
        // out, ids off by one would pick other rows and fail the comparison.
        for (int n = 0; rows->moveNext(); ++n)
            if (n % 2 == 1) {
                ids.append(rows->item()->id());
                expected.append(rows->item()->getAttribute(0).toString());
            }
        ASSERT_GT(ids.size(), 1);
        service->setSelection(dp::Selection(table, ids));
        const auto selected
            = service->run({QStringLiteral("Select Superficie From Selection"), sql::NorviaDialect}, QStringLiteral("s"));
        EXPECT_EQ(engineRows(*selected), sorted(expected));
    }
    // With nothing selected a statement over Selection must throw, not give an empty result.
    service->setSelection({});
    EXPECT_THROW(service->run({QStringLiteral("Select * From Selection"), sql::NorviaDialect}, QStringLiteral("s")),
                 std::runtime_error);

    // A query's result in the catalogue is a table of the engine too.
    const auto big = service->run(
        {QStringLiteral("Select * From %1 Where Population > 1000")
             .arg(sql::QueryService::quotedName(tables[1]->name(), sql::NorviaDialect)),
         sql::NorviaDialect},
        QStringLiteral("big"));
    // The result goes by the name passed to run(), and the next statement reads it as big.
    catalog.add(big);
    EXPECT_TRUE(moduleOf(*engine, big->name()).contains(QLatin1String("tableAdaptor")));
    const auto counted = service->run({QStringLiteral("Select Count(*) From big"), sql::NorviaDialect}, QStringLiteral("n"));
    EXPECT_EQ(engineRows(*counted), QStringList{QString::number(big->count(dp::QuerySelectAll()))});

    // The names served by the adaptor. Once removed, they must be gone from the engine's database,
    // and check() must report something for a statement that uses them.
    const QStringList closed{tables[0]->name(), tables[1]->name(), big->name()};
    for (const auto &table : tables)
        catalog.remove(table.get());
    catalog.remove(big.get());
    for (const QString &name : closed) {
        EXPECT_TRUE(moduleOf(*engine, name).isEmpty()) << name.toStdString();
        EXPECT_FALSE(service->check({QStringLiteral("Select * From \"%1\"").arg(name), sql::SqliteDialect}).isEmpty());
    }
}

// The evaluator's value of an expression per feature equals, row for row,
// the query command's Select of it, whichever module reads the table.
TEST_F(TableAdaptorTest, AnExpressionPerFeatureEqualsTheQuerysColumn)
{
    Core core;
    dp::DataCatalogWithSelection catalog;
    core.extensionManager()->addExtension(new ShapefileEngineExtension);
    engine::EngineQueryService *service = engine::EngineQueryService::start(&core, &catalog);
    ASSERT_TRUE(service);
    const struct
    {
        const char *file;
        const char *driver;
    } formats[] = {{"communes.geojson", "GeoJSON"}, {"communes.gpkg", "GPKG"}, {"communes.shp", "ESRI Shapefile"}};
    for (const auto &format : formats) {
        // The name is the same in each pass, so the table has to leave the catalogue at the end of
        // one before the next takes its place.
        const auto table = open(communes(QString::fromLatin1(format.file), format.driver), QStringLiteral("communes"));
        ASSERT_TRUE(table) << format.file;
        catalog.add(table);
        for (const QString &expression : {QStringLiteral("Population / Superficie"), QStringLiteral("Area(obj, 'sq km')")}) {
            SCOPED_TRACE(expression.toStdString() + " over " + format.file);
            const auto column = service->run(
                {QStringLiteral("Select %1 From %2").arg(expression, table->name()), sql::NorviaDialect}, QStringLiteral("c"));
            // The evaluator is made from the schema without rows; the feature comes with each
            // evaluate() call.
            const auto evaluator = service->evaluator(table->tableSchema(), sql::NorviaDialect);
            ASSERT_TRUE(evaluator->setExpression(expression)) << evaluator->error().toStdString();
            // Two cursors are stepped together, which relies on the query giving its rows in the
            // table's own order.
            const dp::CursorPtr rows = column->select(dp::QuerySelectAll());
            // Asks for the schema's columns by name, so that the feature carries what the
            // expression refers to.
            const dp::CursorPtr features = table->select(dp::QuerySelectAll(table->tableSchema().names()));
            int compared = 0;
            while (features->moveNext()) {
                ASSERT_TRUE(rows->moveNext());
                const QVariant queried = rows->item()->getAttribute(0);
                const QVariant ours = evaluator->evaluate(*features->item());
                ASSERT_FALSE(queried.isNull()) << compared;
                EXPECT_DOUBLE_EQ(ours.toDouble(), queried.toDouble()) << compared;
                ++compared;
            }
            EXPECT_FALSE(rows->moveNext());
            // The fixed count keeps an empty cursor from passing as agreement.
            EXPECT_EQ(compared, 4);
        }
        catalog.remove(table.get());
    }
}

} // namespace
