// Export of N points into a TAB table and the rewrite of it with half of the
// rows changed, beside ogr2ogr converting the same points from a shapefile
// to "MapInfo File". N is the benchmark argument (10^6 by default; set
// NORVIA_BENCH_POINTS for a shorter run). Counters give the sizes of the
// written DAT, MAP and ID files in bytes.

#include "../support/OffscreenMain.h"

#include <norvia/handles/Handles.h>
#include <norvia/tab/TabFamily.h>
#include <norvia/tab/provider/TabAttributeDefinition.h>
#include <norvia/tab/provider/TabDataProvider.h>
#include <norvia/tab/provider/TabDataSource.h>
#include <norvia/tab/provider/TabTable.h>

#include <norvia/cs/OrvexFactory.h>
#include <norvia/dbf/DbfTable.h>
#include <norvia/dp/Definitions.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/map/MapReadFile.h>
#include <norvia/serialization/Serializable.h>

#include <benchmark/benchmark.h>

#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

using namespace norvia;

namespace {

// Times the writing of tables inside one temporary directory. shapefile() writes the source points
// with GDAL, emptyTable() lets ogr2ogr derive a TAB table without rows from it, and exportTable()
// fills such a table from a PointCursor. ourExport() times that filling, ourRewriteHalfChanged()
// times pack() on a filled table with a set of changed rows, and gdalConvert() times ogr2ogr on
// the shapefile. pointAt() supplies the coordinates for both sides, so the file sizes put in the
// counters describe the same points.
int pointCount()
{
    // Gives 0 for an unset or unreadable variable, so that case and negative numbers fall back to
    // a million.
    const int n = qEnvironmentVariableIntValue("NORVIA_BENCH_POINTS");
    return n > 0 ? n : 1000000;
}

QTemporaryDir &workDir()
{
    // Made on first use and deleted with all the tables in it when the program exits.
    static QTemporaryDir dir;
    return dir;
}

QString workPath(const QString &name) { return QDir(workDir().path()).filePath(name); }

void initFactory()
{
    static QTemporaryDir user;
    if (cs::OrvexFactory::defaultOrvexFactory())
        return;
    auto factory = std::make_shared<cs::OrvexFactory>(QDir(QStringLiteral(":/CoordSystem")), QDir(user.path()), QStringLiteral("en"));
    cs::OrvexFactory::setDefaultOrvexFactory(factory);
    factory->initCoordSystemEnvironment();
}

// A grid of 1000 points per row, 0.01 apart, relying on integer division: i = 2345 gives x = 345 *
// 0.01 = 3.45 and y = 2 * 0.01 = 0.02.
QPointF pointAt(int i) { return QPointF((i % 1000) * 0.01, (i / 1000) * 0.01); }

// The shapefile ogr2ogr converts, made once: "name", "num" and the point.
QString shapefile(int count)
{
    // The count is part of the name, so a file made for another count is not taken for this one.
    const QString path = workPath(QStringLiteral("points%1.shp").arg(count));
    if (QFileInfo::exists(path))
        return path;
    GDALAllRegister();
    // Declared first and so destroyed last: the dataset is closed, and the file written out, after
    // the other handles are gone and before the caller uses the path.
    const norvia::handles::GdalDataset dsOwned(
        GDALCreate(GDALGetDriverByName("ESRI Shapefile"), path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr));
    GDALDatasetH ds = dsOwned.get();
    const norvia::handles::OgrSpatialReference srsOwned(OSRNewSpatialReference(nullptr));
    OGRSpatialReferenceH srs = srsOwned.get();
    OSRImportFromEPSG(srs, 4326);
    OSRSetAxisMappingStrategy(srs, OAMS_TRADITIONAL_GIS_ORDER);
    OGRLayerH layer = GDALDatasetCreateLayer(ds, "points", srs, wkbPoint, nullptr);
    const norvia::handles::OgrFieldDefn nameOwned(OGR_Fld_Create("name", OFTString));
    OGRFieldDefnH name = nameOwned.get();
    OGR_Fld_SetWidth(name, 16);
    OGR_L_CreateField(layer, name, TRUE);
    const norvia::handles::OgrFieldDefn numOwned(OGR_Fld_Create("num", OFTInteger));
    OGRFieldDefnH num = numOwned.get();
    OGR_L_CreateField(layer, num, TRUE);
    for (int i = 0; i < count; ++i) {
        const norvia::handles::OgrFeature featureOwned(OGR_F_Create(OGR_L_GetLayerDefn(layer)));
        OGRFeatureH feature = featureOwned.get();
        OGR_F_SetFieldString(feature, 0, QByteArray("p").append(QByteArray::number(i)).constData());
        OGR_F_SetFieldInteger(feature, 1, i);
        OGRGeometryH point = OGR_G_CreateGeometry(wkbPoint);
        OGR_G_SetPoint_2D(point, 0, pointAt(i).x(), pointAt(i).y());
        // The feature takes over the point, so the point gets no handle of its own.
        OGR_F_SetGeometryDirectly(feature, point);
        if (OGR_L_CreateFeature(layer, feature) != OGRERR_NONE)
            std::abort();
    }
    return path;
}

bool ogr2ogr(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral("ogr2ogr"), args);
    // False as well when ogr2ogr cannot be started, for example because it is not on the PATH.
    return process.waitForFinished(-1) && process.exitCode() == 0;
}

// An empty TAB table of the shapefile's schema and system, written by GDAL.
QString emptyTable(int count, const QString &name)
{
    const QString path = workPath(name + QStringLiteral(".tab"));
    // Files of an earlier call under the same name are removed first, so that old rows cannot
    // remain.
    for (const char *suffix : {".tab", ".dat", ".map", ".id"})
        QFile::remove(workPath(name + QString::fromLatin1(suffix)));
    // The condition 1=0 matches no row, so only the columns and the coordinate system are carried
    // over.
    ogr2ogr({QStringLiteral("-f"), QStringLiteral("MapInfo File"), path, shapefile(count), QStringLiteral("-where"),
             QStringLiteral("1=0")});
    return path;
}

// Holds the source beside its table, so that both stay alive while a caller works with the table.
struct Opened
{
    std::shared_ptr<TabDataSource> source;
    std::shared_ptr<TabTable> table;
};

Opened openTable(const QString &path)
{
    initFactory();
    static TabDataProvider provider;
    // Write access is needed because both the export and pack() change the table's files.
    auto source = std::make_shared<TabDataSource>(std::make_shared<dp::FileDefinition>(path, dp::Access_ReadWrite), &provider);
    return {source, std::dynamic_pointer_cast<TabTable>(source->openDataObject(nullptr))};
}

QVariant pointValue(const QPointF &p, const cs::CoordSystemPtr &system)
{
    auto geometry = std::make_shared<geometry::PointImpl>(system, p);
    // QVariant records the static type it is given, so the pointer is cast to the Serializable
    // base first; a pointer to PointImpl would be stored as a different type.
    return QVariant::fromValue(std::static_pointer_cast<serialization::Serializable>(geometry));
}

// Features of the table's own schema, made as they are asked for.
class PointCursor : public dp::Cursor
{
public:
    PointCursor(const dp::TableSchema &schema, const cs::CoordSystemPtr &system, int count)
        : m_schema(schema), m_system(system), m_count(count), m_name(schema.indexOf(QStringLiteral("name"))),
          m_num(schema.indexOf(QStringLiteral("num"))), m_object(schema.indexOf(QStringLiteral("object")))
    {
    }
    dp::FeaturePtr item() const override { return m_item; }
    // Builds the next row from its index alone: row 7 gets id 7, name "p7", num 7 and the point
    // (0.07, 0). Past the last row the item is cleared and atEnd() becomes true.
    bool moveNext() override
    {
        if (++m_index >= m_count) {
            m_item.reset();
            return false;
        }
        // A new object for each row, so a feature already handed out by item() is not changed by
        // the next step.
        m_item = std::make_shared<dp::Feature>(m_schema, QVariant(m_index));
        m_item->setAttribute(m_name, QStringLiteral("p%1").arg(m_index), true);
        m_item->setAttribute(m_num, m_index, true);
        m_item->setAttribute(m_object, pointValue(pointAt(m_index), m_system), true);
        return true;
    }
    bool atEnd() const override { return m_index >= m_count; }

private:
    dp::TableSchema m_schema;
    cs::CoordSystemPtr m_system;
    int m_count;
    int m_name, m_num, m_object;
    // Before the first row; moveNext() increments first and so lands on row 0.
    int m_index = -1;
    dp::FeaturePtr m_item;
};

void fileSizes(benchmark::State &state, const QString &tab)
{
    // The base name loses only its last suffix, so exported.tab leads to exported.dat. A file that
    // does not exist counts as size 0.
    for (const char *suffix : {"dat", "map", "id"})
        state.counters[suffix] = double(QFileInfo(QFileInfo(tab).path() + QLatin1Char('/') + QFileInfo(tab).completeBaseName()
                                                  + QLatin1Char('.') + QString::fromLatin1(suffix))
                                            .size());
}

void exportTable(const QString &path, int count)
{
    const Opened opened = openTable(path);
    const dp::TableSchema schema = opened.table->tableSchema();
    PointCursor cursor(schema, opened.table->coordSystem(), count);
    dp::ProviderExportContext context;
    // Source and target schema are the same, since PointCursor already delivers rows in the
    // table's own columns.
    context.sourceSchema = schema;
    context.setTargetSchema(dp::ModifiedTableSchema(schema));
    opened.table->exportCursor(cursor, context);
}

void ourExport(benchmark::State &state)
{
    const int count = int(state.range(0));
    QString path;
    for (auto _ : state) {
        state.PauseTiming();
        // Every iteration needs a table without rows. Making it, and the shapefile on the first
        // call, happens while the clock is stopped.
        path = emptyTable(count, QStringLiteral("exported"));
        state.ResumeTiming();
        // The measured part includes opening the table and releasing it on return.
        exportTable(path, count);
    }
    fileSizes(state, path);
}

void ourRewriteHalfChanged(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QString path = emptyTable(count, QStringLiteral("rewritten"));
    // The table is filled once before the loop, outside the measured time.
    exportTable(path, count);
    for (auto _ : state) {
        state.PauseTiming();
        const Opened opened = openTable(path);
        TabTable &table = *opened.table;
        const dp::TableSchema schema = table.tableSchema();
        const int num = schema.indexOf(QStringLiteral("num"));
        dp::HistorySnapshot::Modifications changes{dp::FeatureIdLess()};
        // Every second row changes: for a count of 10 these are ids 0, 2, 4, 6 and 8, and row 4
        // gets num -4.
        for (int i = 0; i < count; i += 2) {
            auto feature = std::make_shared<dp::Feature>(schema, QVariant(i));
            feature->setAttribute(num, -i, true);
            changes[QVariant(i)] = feature;
        }
        const dp::HistorySnapshot snapshot(std::move(changes), {});
        table.cleanCache(false);
        // The data file and the map reader are opened while the clock is stopped, so the measured
        // part is pack() and the release of this iteration's objects.
        dbf::DbfTable source = table.createDbfTable(table.dataFileName().absoluteFilePath(), QIODevice::ReadOnly);
        auto reader = table.openMapReadFile();
        state.ResumeTiming();
        table.pack(std::make_shared<concurrent::ProgressHandler>(), source, *reader, snapshot);
    }
    fileSizes(state, path);
}

void gdalConvert(benchmark::State &state)
{
    const int count = int(state.range(0));
    // Made before the loop, so that only the conversion is timed; that includes starting the
    // ogr2ogr process.
    const QString shp = shapefile(count);
    const QString path = workPath(QStringLiteral("gdal.tab"));
    for (auto _ : state) {
        state.PauseTiming();
        for (const char *suffix : {".tab", ".dat", ".map", ".id"})
            QFile::remove(workPath(QStringLiteral("gdal") + QString::fromLatin1(suffix)));
        state.ResumeTiming();
        if (!ogr2ogr({QStringLiteral("-f"), QStringLiteral("MapInfo File"), path, shp}))
            state.SkipWithError("ogr2ogr failed");
    }
    fileSizes(state, path);
}

} // namespace

// The argument is computed during static initialisation, before main(), so the variable must be
// set before the program starts. A single iteration is run because one already handles all the
// points.
BENCHMARK(ourExport)->Arg(pointCount())->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ourRewriteHalfChanged)->Arg(pointCount())->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(gdalConvert)->Arg(pointCount())->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    norvia::tab::registerTabFamily();
    return norvia::bench::runOffscreen(argc, argv);
}
