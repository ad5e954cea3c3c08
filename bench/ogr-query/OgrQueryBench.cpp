// Selection and count by a 1° window on shapefiles, with and without a
// ".qix" index, beside GDAL's OGR loop with the same filter. One iteration is
// one window of 1000 seeded ones. Data from NORVIA_BENCH_DATA: points.shp
// (ogr2ogr of make-data.sh's points.tab), polygons.shp (a seeded grid) and
// their copies points_qix.shp, polygons_qix.shp with a spatial index.
// Beside them a whole-extent selection of points.shp and points.gpkg (ogr2ogr
// of points.tab) against the OGR loop, each with the process's peak memory
// during the read ("peak_MiB", counted from the resident size before it).

#include <norvia/ogr/OgrDataProvider.h>
#include <norvia/ogr/OgrDataSource.h>
#include <norvia/ogr/OgrFileDefinition.h>
#include <norvia/ogr/OgrRegistration.h>
#include <norvia/ogr/OgrTable.h>

#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/Cursor.h>
#include <norvia/handles/Handles.h>

#include <benchmark/benchmark.h>

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_api.h>

#include <QCoreApplication>

#include <malloc.h>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// An unset or empty variable means the fixed folder. Only a path is built here; whether the file
// exists shows when it is opened.
QString dataFile(const char *name)
{
    const QByteArray dir = qgetenv("NORVIA_BENCH_DATA");
    return QDir(QString::fromLocal8Bit(dir.isEmpty() ? QByteArray("/tmp/bench-data") : dir)).filePath(QString::fromLatin1(name));
}

// Made on first use and then shared, so our table and GDAL's loop get the same rectangles in the
// same order. The seed is fixed, which keeps runs comparable.
const std::vector<QRectF> &windows()
{
    static const std::vector<QRectF> out = [] {
        std::mt19937 random(42);
        std::uniform_real_distribution<double> x(20, 59);
        std::uniform_real_distribution<double> y(40, 69);
        std::vector<QRectF> made;
        for (int i = 0; i < 1000; ++i)
            made.emplace_back(x(random), y(random), 1, 1);
        return made;
    }();
    return out;
}

std::shared_ptr<norvia::OgrTable> openTable(const char *name)
{
    // Static, because the factory made below stays the default for later calls and was given this
    // folder's path.
    static QTemporaryDir user;
    // The factory is set up only if there is no default yet, so opening a second table reuses the
    // first one. The setup runs before the timed loops of the callers.
    if (!norvia::cs::OrvexFactory::defaultOrvexFactory()) {
        auto factory = std::make_shared<norvia::cs::OrvexFactory>(QDir(QStringLiteral(":/CoordSystem")), QDir(user.path()),
                                                                  QStringLiteral("en"));
        norvia::cs::OrvexFactory::setDefaultOrvexFactory(factory);
        factory->initCoordSystemEnvironment();
    }
    norvia::registerOgrTypes();
    norvia::OgrDataProvider::setCustomSettings();
    GDALAllRegister();
    auto definition = std::make_shared<norvia::OgrFileDefinition>(dataFile(name));
    definition->setAccessMode(norvia::dp::Access_ReadOnly);
    auto source = std::make_shared<norvia::OgrDataSource>(definition, nullptr);
    return std::dynamic_pointer_cast<norvia::OgrTable>(source->openDataObject(std::make_shared<norvia::dp::NamedObjectDefinition>()));
}

void ourSelect(benchmark::State &state, const char *name)
{
    const auto table = openTable(name);
    size_t i = 0;
    int64_t features = 0;
    for (auto _ : state) {
        // The window is given in the table's own coordinate system, and all columns are requested,
        // so the selection delivers complete rows.
        const norvia::dp::QuerySelectInMbr query(norvia::dp::GeoRect(windows()[i++ % 1000], table->coordSystem()),
                                                 table->tableSchema().names());
        auto cursor = table->select(query);
        // The cursor is walked to its end; without that, only the creation of the cursor would be
        // measured.
        while (cursor->moveNext())
            ++features;
    }
    // The sum runs over all iterations, so dividing by their number gives the mean per window.
    // GDAL's side computes the same figure, which makes it a check that both find alike.
    state.counters["features/window"] = double(features) / double(state.iterations());
}

void ourCount(benchmark::State &state, const char *name)
{
    const auto table = openTable(name);
    size_t i = 0;
    // The query names no columns, as only the number is wanted. DoNotOptimize keeps the otherwise
    // unused result from being dropped.
    for (auto _ : state)
        benchmark::DoNotOptimize(
            table->count(norvia::dp::QuerySelectInMbr(norvia::dp::GeoRect(windows()[i++ % 1000], table->coordSystem()))));
}

// Keeps the dataset open for as long as its layer is in use, since the layer belongs to the
// dataset and is never freed by itself. The dataset must be declared first: members are
// initialised in the order of declaration, and the layer is fetched from it.
struct GdalLayer
{
    norvia::handles::GdalDataset dataset;
    OGRLayerH layer;
    explicit GdalLayer(const char *name)
        : dataset(GDALOpenEx(dataFile(name).toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr)),
          layer(GDALDatasetGetLayer(dataset.get(), 0))
    {
    }
};

void gdalSelect(benchmark::State &state, const char *name)
{
    GDALAllRegister();
    GdalLayer gdal(name);
    size_t i = 0;
    int64_t features = 0;
    for (auto _ : state) {
        const QRectF &w = windows()[i++ % 1000];
        OGR_L_SetSpatialFilterRect(gdal.layer, w.left(), w.top(), w.right(), w.bottom());
        OGR_L_ResetReading(gdal.layer);
        while (OGRFeatureH feature = OGR_L_GetNextFeature(gdal.layer)) {
            // The geometry is asked for and kept from being optimised away, so that the loop does
            // more than count records.
            benchmark::DoNotOptimize(OGR_F_GetGeometryRef(feature));
            ++features;
            // OGR_L_GetNextFeature passes ownership to the caller, so each feature has to be
            // destroyed here or memory would grow with every one read.
            OGR_F_Destroy(feature);
        }
        // Clearing the filter is part of the timed iteration, as is setting it; the next window
        // then starts from an unfiltered layer.
        OGR_L_SetSpatialFilter(gdal.layer, nullptr);
    }
    state.counters["features/window"] = double(features) / double(state.iterations());
}

void gdalCount(benchmark::State &state, const char *name)
{
    GDALAllRegister();
    GdalLayer gdal(name);
    size_t i = 0;
    for (auto _ : state) {
        const QRectF &w = windows()[i++ % 1000];
        OGR_L_SetSpatialFilterRect(gdal.layer, w.left(), w.top(), w.right(), w.bottom());
        // TRUE forces an exact count even if the driver has to read the features for it; with
        // FALSE, GDAL may answer -1. The count respects the filter set above.
        benchmark::DoNotOptimize(OGR_L_GetFeatureCount(gdal.layer, TRUE));
        OGR_L_SetSpatialFilter(gdal.layer, nullptr);
    }
}

// Resident and peak resident size of this process in MiB; the peak restarts from now when asked.
double residentMiB(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // Looks for the line that begins with the field's name. The number after it is in kB and stod
    // stops at the unit, so "VmRSS:  204800 kB" gives 204800 / 1024 = 200 MiB. If the file or the
    // field isn't there, the result is 0.
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stod(line.substr(std::string(field).size())) / 1024.0;
    return 0;
}

// Memory freed by an earlier read goes back first, or the peak would count from it.
void restartPeak()
{
    malloc_trim(0);
    // Writing 5 to clear_refs makes Linux set the peak (VmHWM) back to the current resident size.
    // The stream is a temporary, so it is flushed and closed by the end of the statement and the
    // reset is done before the function returns.
    std::ofstream("/proc/self/clear_refs") << "5";
}

void ourWhole(benchmark::State &state, const char *name)
{
    const auto table = openTable(name);
    int64_t features = 0;
    double peak = 0;
    for (auto _ : state) {
        // The order matters: first the peak is reset, then the starting size is taken, and only
        // then the read begins. These steps lie inside the timed loop on our side and on GDAL's
        // alike.
        restartPeak();
        const double before = residentMiB("VmRSS:");
        {
            auto cursor = table->select(norvia::dp::QuerySelectAll(table->tableSchema().names()));
            while (cursor->moveNext())
                ++features;
        }
        // The peak survives the release of the cursor in the block above, so it can be read
        // afterwards. With 150 MiB before and a peak of 210, the read counts for 60; the largest
        // value of all iterations is kept.
        peak = std::max(peak, residentMiB("VmHWM:") - before);
    }
    state.counters["features"] = double(features) / double(state.iterations());
    state.counters["peak_MiB"] = peak;
}

void gdalWhole(benchmark::State &state, const char *name)
{
    GDALAllRegister();
    GdalLayer gdal(name);
    int64_t features = 0;
    double peak = 0;
    for (auto _ : state) {
        restartPeak();
        const double before = residentMiB("VmRSS:");
        // No filter is set, so this reads the whole layer from its start. The reset and the
        // measuring are in the same order as in ourWhole, or the two peaks couldn't be compared.
        OGR_L_ResetReading(gdal.layer);
        while (OGRFeatureH feature = OGR_L_GetNextFeature(gdal.layer)) {
            benchmark::DoNotOptimize(OGR_F_GetGeometryRef(feature));
            ++features;
            OGR_F_Destroy(feature);
        }
        peak = std::max(peak, residentMiB("VmHWM:") - before);
    }
    state.counters["features"] = double(features) / double(state.iterations());
    state.counters["peak_MiB"] = peak;
}

// One iteration reads a whole file. These are registered ahead of the window benchmarks and so run
// before them.
BENCHMARK_CAPTURE(ourWhole, points_shp, "points.shp")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(gdalWhole, points_shp, "points.shp")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(ourWhole, points_gpkg, "points.gpkg")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(gdalWhole, points_gpkg, "points.gpkg")->Unit(benchmark::kMillisecond)->Iterations(1);

// The argument is used both as the benchmark's name and, turned into a string, as the file:
// points_qix gives "ourSelect/points_qix" on "points_qix.shp".
#define NORVIA_OGR_BENCH(file)                                                                   \
    BENCHMARK_CAPTURE(ourSelect, file, #file ".shp")->Unit(benchmark::kMillisecond);            \
    BENCHMARK_CAPTURE(gdalSelect, file, #file ".shp")->Unit(benchmark::kMillisecond);           \
    BENCHMARK_CAPTURE(ourCount, file, #file ".shp")->Unit(benchmark::kMillisecond);             \
    BENCHMARK_CAPTURE(gdalCount, file, #file ".shp")->Unit(benchmark::kMillisecond);

NORVIA_OGR_BENCH(points)
NORVIA_OGR_BENCH(points_qix)
NORVIA_OGR_BENCH(polygons)
NORVIA_OGR_BENCH(polygons_qix)

} // namespace

int main(int argc, char **argv)
{
    // The application object is created before any benchmark runs and stays alive until all have
    // finished.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
