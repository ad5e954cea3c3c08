// The plug-in's tables in SQL: GeoPackage and SpatiaLite tables are read by
// the engine through the table adaptor and answer as GDAL's SQL reads them.

#include "AmbrelTestSupport.h"

#include <norvia/Core.h>
#include <norvia/dp/Cursor.h>
#include <norvia/dp/DataCatalog.h>
#include <norvia/dp/Query.h>
#include <norvia/engine/EngineQueryService.h>

#include <QProcess>

#include <gdal.h>

namespace nt = norvia::testing;
using namespace norvia;

namespace {

// GDAL's copy of the communes table in that format.
QString communes(const QStringList &format)
{
    // A new scratch directory per call keeps the two formats apart although both files are called
    // communes.db.
    const QString file = QDir(nt::newScratchDir()).filePath(QStringLiteral("communes.db"));
    QProcess process;
    process.start(QStringLiteral("ogr2ogr"), format + QStringList{file, nt::testDataPath(QStringLiteral("tab/polygon_without_index.tab")),
                                                                  QStringLiteral("-nln"), QStringLiteral("communes")});
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. The tool's error output becomes the failure message.
    EXPECT_TRUE(process.waitForFinished(60000) && process.exitCode() == 0) << process.readAllStandardError().constData();
    return file;
}

// Turns each row into one string joined by bars and sorts them. The queries have no Order By, so
// rows are compared without regard to order, while duplicates still count.
QStringList sortedRows(const dp::Table &table)
{
    QStringList rows;
    const dp::CursorPtr cursor = table.select(dp::QuerySelectAll());
    while (cursor->moveNext()) {
        QStringList values;
        for (int i = 0; i < cursor->item()->count(); ++i)
            values << cursor->item()->getAttribute(i).toString();
        rows << values.join(QLatin1Char('|'));
    }
    rows.sort();
    return rows;
}

// Builds the same kind of strings as sortedRows from GDAL's result, so the two lists can be
// compared directly; numbers therefore have to agree in their text form too.
QStringList gdalRows(const QString &file, const QString &sql)
{
    GDALDatasetH ds = GDALOpenEx(QFile::encodeName(file).constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    EXPECT_TRUE(ds);
    QStringList rows;
    if (!ds)
        return rows;
    if (OGRLayerH layer = GDALDatasetExecuteSQL(ds, sql.toUtf8().constData(), nullptr, nullptr)) {
        while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
            QStringList values;
            for (int i = 0; i < OGR_F_GetFieldCount(feature); ++i)
                values << QString::fromUtf8(OGR_F_GetFieldAsString(feature, i));
            rows << values.join(QLatin1Char('|'));
            OGR_F_Destroy(feature);
        }
        // The result layer belongs to the dataset and must be released before the dataset is
        // closed.
        GDALDatasetReleaseResultSet(ds, layer);
    }
    GDALClose(ds);
    rows.sort();
    return rows;
}

// Runs four statements per format, two column lists each with and without a condition, and expects
// the engine and GDAL to give equal rows.
TEST(EngineAdaptor, GeoPackageAndSpatialiteTablesAnswerAsGdalsSql)
{
    const struct
    {
        const char *name;
        QStringList format;
    } cases[] = {
        {"GeoPackage", {"-f", "GPKG"}},
        {"SpatiaLite", {"-f", "SQLite", "-dsco", "SPATIALITE=YES"}},
    };
    // Core and catalogue are handed to the service by pointer, so they are declared outside the
    // loop and stay alive for every query.
    Core core;
    dp::DataCatalogWithSelection catalog;
    engine::EngineQueryService *service = engine::EngineQueryService::start(&core, &catalog);
    ASSERT_TRUE(service);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = communes(c.format);
        const dp::DataSourcePtr source = nt::openSqlite(file, dp::Access_ReadOnly);
        const dp::TablePtr table = nt::openSqliteTable(source, QStringLiteral("communes"));
        ASSERT_TRUE(table);
        // The new name contains a space, so the statement works only with the quoted name. GDAL
        // still asks for communes, the name in the file, which this renaming leaves alone.
        table->setName(QStringLiteral("Communes %1").arg(QString::fromLatin1(c.name)));
        catalog.add(table);
        const QString name = sql::QueryService::quotedName(table->name(), sql::NorviaDialect);
        for (const QString &what : {QStringLiteral("Count(*)"), QStringLiteral("Nom_Commune, Superficie, Population")}) {
            for (const QString &where : {QString(), QStringLiteral(" Where Population > 1000")}) {
                SCOPED_TRACE((what + where).toStdString());
                const auto result = service->run({QStringLiteral("Select %1 From %2%3").arg(what, name, where), sql::NorviaDialect},
                                                 QStringLiteral("q"));
                EXPECT_EQ(sortedRows(*result), gdalRows(file, QStringLiteral("Select %1 From communes%2").arg(what, where)));
            }
        }
        // The table leaves the catalogue while this iteration still holds it, so the next format
        // starts without it.
        catalog.remove(table.get());
    }
}

} // namespace
