// Export into Oracle through the framework's export driver, onto the SQLite
// stand-in: the rows the sqlite3 program reads back afterwards, numbered by
// the key trigger, with their geometry and Spatial metadata, and the new
// table's row of the map catalogue.

#include <norvia/oracle/OracleDataProvider.h>
#include <norvia/oracle/OracleDataSource.h>

#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/Cursor.h>
#include <norvia/dp/DatabaseJson.h>
#include <norvia/dp/DataProvider.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/ora/testing/SqliteOraBackend.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>

using namespace norvia;

namespace {

// Drives a whole export through OracleDataProvider into a backend made of SQLite files, then asks
// the sqlite3 program what was stored, so the check does not go through the provider's own
// reading. The fixture creates the dictionary tables and an empty catalogue, installs the backend
// and only then makes the provider; teardown runs the other way. exportRows builds the schema, the
// features and the JSON destination, and the test compares the printed rows. The command helper
// records a failure but still returns its output, so the comparison after it runs too.
QString sqlite3(const QString &path, const QString &command)
{
    QProcess process;
    // The arguments go as a list, with no shell in between, so quotes and semicolons in the SQL
    // arrive unchanged.
    process.start(QStringLiteral("sqlite3"), {path, command});
    // The wait comes first because the exit code means nothing before the process ends; it also
    // fails when the program cannot be started or runs past 30 seconds.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        ADD_FAILURE() << "sqlite3 " << command.toStdString() << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

class StandInExport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        norvia::testing::shippedFactory();
        const QDir dir(norvia::testing::newScratchDir());
        path = dir.filePath(QStringLiteral("gis.db"));
        const QString mdsys = dir.filePath(QStringLiteral("mdsys.db"));
        catalogue = dir.filePath(QStringLiteral("mapinfo.db"));
        // Created empty, so a row found here later can only come from an export.
        sqlite3(catalogue, QStringLiteral("CREATE TABLE MAPINFO_MAPCATALOG( SPATIALTYPE FLOAT, TABLENAME VARCHAR2(32), "
                                          "OWNERNAME VARCHAR2(32), SPATIALCOLUMN VARCHAR2(32), DB_X_LL FLOAT, DB_Y_LL FLOAT, "
                                          "DB_X_UR FLOAT, DB_Y_UR FLOAT, SYMBOL VARCHAR2(254), XCOLUMNNAME VARCHAR2(32), "
                                          "YCOLUMNNAME VARCHAR2(32), RENDITIONTYPE INTEGER);"));
        // GIS is the sole user in these tables, and the catalogue row is expected to carry it as
        // OWNERNAME. USER_SDO_GEOM_METADATA starts empty, so its one expected row is the export's.
        sqlite3(path, QStringLiteral("create table dual(\"user\" VARCHAR2(30)); insert into dual values ('GIS');"
                                     "create table all_users(USERNAME VARCHAR2(30)); insert into all_users values ('GIS');"
                                     "create table USER_SDO_GEOM_METADATA(TABLE_NAME VARCHAR2(32), COLUMN_NAME VARCHAR2(32), "
                                     "DIMINFO VARCHAR2(4000), SRID NUMBER);"
                                     "create table all_tables(OWNER VARCHAR2(30), TABLE_NAME VARCHAR2(30));"
                                     "insert into all_tables values ('MAPINFO', 'MAPINFO_MAPCATALOG');"));
        // 4326 is the SRID expected back in the geometries and in the metadata.
        sqlite3(mdsys, QStringLiteral("create table cs_srs(SRID NUMBER, WKTEXT VARCHAR2(2046)); insert into cs_srs values (4326, '');"));
        // The description is the main file followed by one NAME=file part for each further schema.
        ora::installBackend(ora::testing::SqliteOraBackend::fromDescription(path + QStringLiteral(";MDSYS=") + mdsys +
                                                                         QStringLiteral(";MAPINFO=") + catalogue));
        provider = std::make_unique<OracleDataProvider>();
    }
    void TearDown() override
    {
        // The provider goes before the backend it was created under is taken away.
        provider.reset();
        ora::installBackend(nullptr);
    }

    // NAME and a point geometry in WGS 84, one feature per name.
    quint64 exportRows(const QStringList &names)
    {
        // The raw pointer is handed to the schema's AttributeDefinitionPtr below, which then owns
        // it.
        auto *geometry = new dp::GeometryAttributeDefinitionImpl(
            QStringLiteral("OBJ"), cs::OrvexFactory::defaultOrvexFactory()->createFromEpsg(4326));
        // This box, not the extent of the points, is what the test expects as the metadata bounds
        // and the catalogue's DB_ columns.
        geometry->setBoundingRectF(QRectF(0, 0, 10, 10));
        const dp::TableSchema schema({dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl(
                                          QStringLiteral("NAME"), QMetaType::QString, 20)),
                                      dp::AttributeDefinitionPtr(geometry)});
        QVector<dp::FeaturePtr> features;
        for (int i = 0; i < names.size(); ++i) {
            auto feature = std::make_shared<dp::Feature>(schema, qlonglong(i + 1));
            feature->setAttribute(0, names[i]);
            // The point is stored under the base pointer type, since a QVariant gives a value back
            // by its exact type. Feature i gets the point (i, 2i), so the second name lies at (1,
            // 2).
            feature->setAttribute(1, QVariant::fromValue<serialization::SerializablePtr>(
                                         std::make_shared<geometry::PointImpl>(nullptr, QPointF(i, 2 * i))), true);
            features << feature;
        }
        dp::InMemorySequence cursor(features);
        dp::ProviderExportContext context;
        context.sourceSchema = schema;
        dp::JsonDefinition json;
        dp::DatabaseJsonController::setDbDef(
            json, dp::DatabaseDefinition(QStringLiteral("OracleDataProvider"), QStringLiteral("gis01"), 0, QStringLiteral("ORCL")));
        dp::JsonController::setObject(json, QStringLiteral("ROADS"));
        // The source attribute is called OBJ; the column takes the name GEOMETRY from here.
        dp::DatabaseExportJsonController::setExportParams(
            json, {{dp::DatabaseProviderExportSupport::geometryColumnNameTag, QStringLiteral("GEOMETRY")},
                   {dp::DatabaseProviderExportSupport::createIndexTag, true},
                   {dp::DatabaseProviderExportSupport::mapCatalogTag, true}});
        quint64 count = names.size();
        provider->exportFeatures(cursor, context, json, count);
        return count;
    }

    QString path;
    QString catalogue;
    std::unique_ptr<OracleDataProvider> provider;
};

// The apostrophe tries the quoting of text values and the Cyrillic name their encoding.
TEST_F(StandInExport, TheRowsLandNumberedWithTheirGeometryAndMetadata)
{
    EXPECT_EQ(exportRows({QStringLiteral("it's"), QStringLiteral("Дорога")}), 2u);
    // sqlite3 prints one line per row with a bar between columns, so the order by is needed for a
    // stable text.
    EXPECT_EQ(sqlite3(path, QStringLiteral("select NORVIA_ID, NAME, GEOMETRY from ROADS order by NORVIA_ID")),
              QStringLiteral("1|it's|SDO_GEOMETRY(2001, 4326, SDO_POINT_TYPE(0, 0, NULL), NULL, NULL)\n"
                             "2|Дорога|SDO_GEOMETRY(2001, 4326, SDO_POINT_TYPE(1, 2, NULL), NULL, NULL)\n"));
    EXPECT_EQ(sqlite3(path, QStringLiteral("select * from USER_SDO_GEOM_METADATA")),
              QStringLiteral("ROADS|GEOMETRY|SDO_DIM_ARRAY(SDO_DIM_ELEMENT('X', 0, 10, 0.005), SDO_DIM_ELEMENT('Y', 0, 10, "
                             "0.005))|4326\n"));
    // The FLOAT columns have REAL affinity in SQLite, so the whole bounds print as 0.0 and 10.0
    // here but as 0 and 10 inside the metadata text.
    EXPECT_EQ(sqlite3(catalogue, QStringLiteral("select SPATIALTYPE, TABLENAME, OWNERNAME, SPATIALCOLUMN, DB_X_LL, DB_Y_LL, "
                                                "DB_X_UR, DB_Y_UR from MAPINFO_MAPCATALOG")),
              QStringLiteral("13.3|ROADS|GIS|GEOMETRY|0.0|0.0|10.0|10.0\n"));

    // Exported again (the table dropped by hand), the table keeps one row.
    sqlite3(path, QStringLiteral("drop table ROADS; delete from USER_SDO_GEOM_METADATA;"));
    EXPECT_EQ(exportRows({QStringLiteral("x")}), 1u);
    // The drop left the catalogue alone, so the first export's ROADS row was still there; a count
    // of 1 means the second export did not add another beside it.
    EXPECT_EQ(sqlite3(catalogue, QStringLiteral("select count(*) from MAPINFO_MAPCATALOG")), QStringLiteral("1\n"));
}

} // namespace
