// SQLite tables through the ambrel plug-in beside GDAL's OGR loop on the same
// files: one 1 degree window, 1000 random windows and a full read of 10^6
// points (points.gpkg and points-spatialite.sqlite, made by ogr2ogr from
// points.tab of make-data.sh, in NORVIA_BENCH_DATA).

#include <norvia/Core.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/DataProvider.h>
#include <norvia/dp/Table.h>
#include <norvia/handles/Handles.h>
#include <norvia/plugin/PluginManager.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <random>

using namespace norvia;

namespace {

QString dataFile(const char *name)
{
    const QByteArray dir = qgetenv("NORVIA_BENCH_DATA");
    return QDir(QString::fromLocal8Bit(dir.isEmpty() ? QByteArray("/tmp/bench-data") : dir)).filePath(name);
}

// Opens the object "points" of the file through the plug-in's provider. The program core is set up
// by the first call and shared by all later ones. Null when no provider has the wanted id or the
// opened object is not a table.
dp::TablePtr openTable(const char *file)
{
    // Static like the core, because the coordinate system factory keeps working with this folder
    // after the first call.
    static QTemporaryDir user;
    static Core *core = [] {
        auto factory = std::make_shared<cs::OrvexFactory>(QDir(QStringLiteral(":/CoordSystem")), QDir(user.path()),
                                                          QStringLiteral("en"));
        cs::OrvexFactory::setDefaultOrvexFactory(factory);
        factory->initCoordSystemEnvironment();
        auto *made = new Core;
        // The folder must be set before loadPlugins, which is what brings in the provider looked
        // up below.
        made->pluginManager()->setPluginDirectories({QStringLiteral(NORVIA_AMBREL_PLUGIN_DIR)});
        made->pluginManager()->loadPlugins();
        return made;
    }();
    for (dp::DataProvider *provider : core->dataProviders()) {
        if (provider->id() != QLatin1String("SqliteDataProvider"))
            continue;
        const dp::DataSourcePtr source =
            provider->openDataSource(std::make_shared<dp::FileDefinition>(dataFile(file), dp::Access_ReadOnly));
        return std::dynamic_pointer_cast<dp::Table>(source->openDataObject(std::make_shared<dp::NamedObjectDefinition>("points")));
    }
    return nullptr;
}

// The fixed seed gives ours and gdal the same windows in every run, and the single window is also
// the first of the 1000. Corners lie in 20 to 59 and 40 to 69, so with a side of 1 the windows
// stay within 20 to 60 and 40 to 70.
std::vector<QRectF> windows(int count)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> x(20, 59), y(40, 69);
    std::vector<QRectF> result;
    for (int i = 0; i < count; ++i)
        result.emplace_back(x(random), y(random), 1, 1);
    return result;
}

// A windowCount of 0 means a full read without any spatial condition. Opening the table and making
// the windows happen before the timed loop.
void ours(benchmark::State &state, const char *file, int windowCount)
{
    const dp::TablePtr table = openTable(file);
    if (!table) {
        state.SkipWithError("no table");
        return;
    }
    const std::vector<QRectF> rects = windowCount ? windows(windowCount) : std::vector<QRectF>{};
    for (auto _ : state) {
        qint64 read = 0;
        if (rects.empty()) {
            const dp::CursorPtr cursor = table->select(dp::QuerySelectAll());
            while (cursor->moveNext())
                ++read;
        }
        // Does nothing on a full read, where the list is empty. Each window is a query of its own,
        // and a point lying in several windows is counted once for each.
        for (const QRectF &rect : rects) {
            const dp::CursorPtr cursor = table->select(dp::QuerySelectInMbr(dp::GeoRect(rect, table->coordSystem())));
            while (cursor->moveNext())
                ++read;
        }
        // Set anew in each iteration, so it shows the features of one pass and not their sum; ours
        // and gdal can be compared by it.
        state.counters["features"] = double(read);
    }
}

void gdal(benchmark::State &state, const char *file, int windowCount)
{
    handles::GdalDataset dataset(
        GDALOpenEx(dataFile(file).toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    if (!dataset) {
        state.SkipWithError("no file");
        return;
    }
    // The layer belongs to the dataset, which therefore has to stay open through the loop.
    OGRLayerH layer = GDALDatasetGetLayer(dataset.get(), 0);
    // A full read gets one empty rectangle, so that the loop over the windows still runs once; the
    // filter is then left unset.
    const std::vector<QRectF> rects = windowCount ? windows(windowCount) : std::vector<QRectF>{QRectF()};
    for (auto _ : state) {
        qint64 read = 0;
        for (const QRectF &rect : rects) {
            // QRectF's top is its smaller y, which fits the order min x, min y, max x, max y: a
            // window at 30, 50 gives 30, 50, 31, 51. Each call replaces the filter of the window
            // before.
            if (windowCount)
                OGR_L_SetSpatialFilterRect(layer, rect.left(), rect.top(), rect.right(), rect.bottom());
            // Without this the second iteration of a full read would begin at the end of the layer
            // and count nothing.
            OGR_L_ResetReading(layer);
            while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
                // The geometry is owned by the feature and must not be used once that is
                // destroyed.
                benchmark::DoNotOptimize(OGR_F_GetGeometryRef(feature));
                OGR_F_Destroy(feature);
                ++read;
            }
        }
        state.counters["features"] = double(read);
    }
}

} // namespace

BENCHMARK_CAPTURE(ours, gpkg_window, "points.gpkg", 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(gdal, gpkg_window, "points.gpkg", 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ours, spatialite_window, "points-spatialite.sqlite", 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(gdal, spatialite_window, "points-spatialite.sqlite", 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ours, gpkg_1000_windows, "points.gpkg", 1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(gdal, gpkg_1000_windows, "points.gpkg", 1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ours, spatialite_1000_windows, "points-spatialite.sqlite", 1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(gdal, spatialite_1000_windows, "points-spatialite.sqlite", 1000)->Unit(benchmark::kMillisecond);
// The full read is timed over a single iteration, while for the windows the library chooses how
// many to run.
BENCHMARK_CAPTURE(ours, gpkg_full_read, "points.gpkg", 0)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(gdal, gpkg_full_read, "points.gpkg", 0)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // GDALOpenEx in gdal finds no driver for the files until the drivers are registered.
    GDALAllRegister();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
