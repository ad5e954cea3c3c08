// TAB tables through the provider beside GDAL's OGR loop: every feature with
// geometry and style, the features of a window, pages of 100 rows at the
// start, middle and end, and 10^4 random ids. Data from NORVIA_BENCH_DATA
// (countries.tab, points.tab of bench/make-data.sh). Wall time first, the
// process's CPU time (every thread) beside it, so that speed bought with cores shows.

#include "../support/OffscreenMain.h"

#include <norvia/handles/Handles.h>
#include <norvia/tab/TabFamily.h>
#include <norvia/tab/provider/TabCursor.h>
#include <norvia/tab/provider/TabDataProvider.h>
#include <norvia/tab/provider/TabDataSource.h>
#include <norvia/tab/provider/TabTable.h>

#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/Definitions.h>

#include <benchmark/benchmark.h>

#include <gdal.h>
#include <ogr_api.h>

#include <QDir>
#include <QTemporaryDir>

#include <random>

using namespace norvia;

namespace {

// Runs matching reads through TabTable cursors and through a GDAL layer, mostly as pairs of
// functions whose names start with "our" and "gdal". Both sides of a pair get the same rectangles,
// page positions or random rows, and opening the table stays outside the measured time.
// openTable() installs the coordinate system factory on first use and serves all the "our" cases.
// ourSmallWindows() has no GDAL partner; it changes a static reader setting and puts the default
// back at its end.
QString dataFile(const char *name)
{
    // An unset and an empty variable both come back empty here and select the default directory.
    const QByteArray dir = qgetenv("NORVIA_BENCH_DATA");
    return QDir(QString::fromLocal8Bit(dir.isEmpty() ? QByteArray("/tmp/bench-data") : dir)).filePath(name);
}

std::shared_ptr<TabTable> openTable(const char *name)
{
    // Static because the factory made on the first call is given this path and stays installed for
    // later calls.
    static QTemporaryDir user;
    if (!cs::OrvexFactory::defaultOrvexFactory()) {
        auto f = std::make_shared<cs::OrvexFactory>(QDir(QStringLiteral(":/CoordSystem")), QDir(user.path()), QStringLiteral("en"));
        cs::OrvexFactory::setDefaultOrvexFactory(f);
        f->initCoordSystemEnvironment();
    }
    // Sources receive the provider as a plain pointer, so it has to outlive them.
    static TabDataProvider provider;
    auto source = std::make_shared<TabDataSource>(std::make_shared<dp::FileDefinition>(dataFile(name), dp::Access_ReadOnly), &provider);
    return std::dynamic_pointer_cast<TabTable>(source->openDataObject(nullptr));
}

// The middle tenth of GDAL's extent of the layer.
QRectF window(OGRLayerH layer)
{
    OGREnvelope e{};
    // The last argument lets GDAL scan the layer when the extent is not at hand.
    OGR_L_GetExtent(layer, &e, 1);
    const QRectF all(QPointF(e.MinX, e.MinY), QPointF(e.MaxX, e.MaxY));
    // A tenth of the width and of the height around the centre: for x from 0 to 200 the centre is
    // 100, the left edge 100 - 10 = 90 and the width 20, so the window ends at 110.
    return QRectF(all.center() - QPointF(all.width() / 20, all.height() / 20), all.size() / 10);
}

void ourRead(benchmark::State &state, const char *name, bool windowed)
{
    const auto table = openTable(name);
    GDALAllRegister();
    // The rectangle comes from GDAL's extent here too, so that gdalRead() asks for the same one;
    // the dataset is closed again when the lambda returns.
    const QRectF rect = [name] {
        const norvia::handles::GdalDataset ds(
            GDALOpenEx(dataFile(name).toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
        return window(GDALDatasetGetLayer(ds.get(), 0));
    }();
    const QStringList names = table->tableSchema().names();
    for (auto _ : state) {
        // A cursor only moves forward here, so each iteration selects anew and the cost of
        // select() is part of the result.
        auto cursor = windowed ? table->select(dp::QuerySelectInMbr(dp::GeoRect(rect, table->coordSystem()), names))
                               : table->select(dp::QuerySelectAll(names));
        int64_t count = 0;
        while (cursor->moveNext())
            ++count;
        benchmark::DoNotOptimize(count);
    }
}

void gdalRead(benchmark::State &state, const char *name, bool windowed)
{
    GDALAllRegister();
    // The layer belongs to the dataset, so this handle has to stay in scope as long as the layer
    // is read.
    const norvia::handles::GdalDataset dsOwned(
        GDALOpenEx(dataFile(name).toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    GDALDatasetH ds = dsOwned.get();
    OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
    const QRectF rect = window(layer);
    // In a QRectF top() is the smaller y, so the arguments are min x, min y, max x, max y. The
    // filter is set once and stays in force across the rewinds below.
    if (windowed)
        OGR_L_SetSpatialFilterRect(layer, rect.left(), rect.top(), rect.right(), rect.bottom());
    for (auto _ : state) {
        OGR_L_ResetReading(layer);
        int64_t count = 0;
        // The handle is made anew for each pass of the loop, so one feature is freed before the
        // next is read; an empty handle ends the loop.
        while (const norvia::handles::OgrFeature owned{OGR_L_GetNextFeature(layer)}) {
            OGRFeatureH f = owned.get();
            benchmark::DoNotOptimize(OGR_F_GetStyleString(f));
            ++count;
        }
        benchmark::DoNotOptimize(count);
    }
}

// 1-degree windows of points.tab (20..60 E, 40..70 N), range(0) of them at
// random (seed 7) per iteration: the one at 30 E, 50 N for a range of 1.
std::vector<QRectF> degreeWindows(int count)
{
    if (count == 1)
        return {QRectF(30, 50, 1, 1)};
    // The generator starts from the same seed on every call, which gives ourWindows() and
    // gdalWindows() the same list.
    std::mt19937 random(7);
    // The upper limits lie one degree inside the area, so a window that starts at x = 59 still
    // ends at 60.
    std::uniform_real_distribution<double> x(20, 59);
    std::uniform_real_distribution<double> y(40, 69);
    std::vector<QRectF> windows;
    for (int i = 0; i < count; ++i)
        windows.emplace_back(x(random), y(random), 1, 1);
    return windows;
}

void ourWindows(benchmark::State &state)
{
    // One table serves all iterations, so rows it keeps from an earlier one may speed up later
    // ones; ourSmallWindows() avoids this by reopening.
    const auto table = openTable("points.tab");
    const QStringList names = table->tableSchema().names();
    const auto windows = degreeWindows(int(state.range(0)));
    for (auto _ : state) {
        int64_t count = 0;
        for (const QRectF &rect : windows) {
            auto cursor = table->select(dp::QuerySelectInMbr(dp::GeoRect(rect, table->coordSystem()), names));
            while (cursor->moveNext())
                ++count;
        }
        // The count of one iteration, not a sum over them; a feature in two overlapping windows
        // counts twice.
        state.counters["features"] = double(count);
    }
}

// 1000 random windows of range(0) hundredths of a degree a side, on a table
// opened for each iteration (no rows kept yet), the first range(1) hits of
// each window read one by one and the rest read ahead (-1: all one by one).
void ourSmallWindows(benchmark::State &state)
{
    // An argument of 5 gives a side of 0.05 degrees.
    const double side = double(state.range(0)) / 100;
    // The negative value is tested before the cast, which would turn -1 into a huge unsigned
    // number. The setting is static and so reaches beyond this function.
    TabTableReader::setReadAheadAfter(state.range(1) < 0 ? TabTableReader::NeverReadAhead : quint64(state.range(1)));
    // With a fixed seed the windows depend on the side alone, so the different read-ahead values
    // are compared on the same windows.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> x(20, 60 - side);
    std::uniform_real_distribution<double> y(40, 70 - side);
    std::vector<QRectF> windows;
    for (int i = 0; i < 1000; ++i)
        windows.emplace_back(x(random), y(random), side, side);
    for (auto _ : state) {
        state.PauseTiming();
        auto table = openTable("points.tab");
        const QStringList names = table->tableSchema().names();
        state.ResumeTiming();
        int64_t count = 0;
        for (const QRectF &rect : windows) {
            auto cursor = table->select(dp::QuerySelectInMbr(dp::GeoRect(rect, table->coordSystem()), names));
            while (cursor->moveNext())
                ++count;
        }
        state.PauseTiming();
        // Released while the clock is stopped, so that closing the table is not measured.
        table.reset();
        state.ResumeTiming();
        state.counters["features"] = double(count);
    }
    // Without this, the benchmarks that run afterwards would read with the last value tried here.
    TabTableReader::setReadAheadAfter(TabTableReader::DefaultReadAheadAfter);
}

void gdalWindows(benchmark::State &state)
{
    GDALAllRegister();
    const norvia::handles::GdalDataset dsOwned(
        GDALOpenEx(dataFile("points.tab").toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    OGRLayerH layer = GDALDatasetGetLayer(dsOwned.get(), 0);
    const auto windows = degreeWindows(int(state.range(0)));
    for (auto _ : state) {
        int64_t count = 0;
        for (const QRectF &rect : windows) {
            // The filter replaces that of the previous window, and the rewind makes the next read
            // start from the first match.
            OGR_L_SetSpatialFilterRect(layer, rect.left(), rect.top(), rect.right(), rect.bottom());
            OGR_L_ResetReading(layer);
            while (const norvia::handles::OgrFeature owned{OGR_L_GetNextFeature(layer)}) {
                benchmark::DoNotOptimize(OGR_F_GetStyleString(owned.get()));
                ++count;
            }
        }
        state.counters["features"] = double(count);
    }
}

// Pages of 100 rows; range(0): 0 start, 1 middle, 2 end.
void ourPage(benchmark::State &state, const char *name)
{
    const auto table = openTable(name);
    const quint64 rows = table->count(dp::QuerySelectAll());
    // The values are unsigned, so the minimum keeps the end page from wrapping on a short table:
    // 250 rows give starts of 0, 125 and 150, while 40 rows give 40 - 40 = 0 for the end.
    const quint64 first = state.range(0) == 0 ? 0 : state.range(0) == 1 ? rows / 2 : rows - std::min<quint64>(rows, 100);
    const QStringList names = table->tableSchema().names();
    for (auto _ : state) {
        auto cursor = table->select(dp::QuerySelectAll(names), utils::PageRange(first, 100));
        while (cursor->moveNext())
            benchmark::DoNotOptimize(cursor->item());
    }
}

void gdalPage(benchmark::State &state, const char *name)
{
    GDALAllRegister();
    const norvia::handles::GdalDataset dsOwned(
        GDALOpenEx(dataFile(name).toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    GDALDatasetH ds = dsOwned.get();
    OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
    const GIntBig rows = OGR_L_GetFeatureCount(layer, TRUE);
    // GIntBig is signed, so a short layer is clamped afterwards: 40 rows give -60 and then 0.
    const GIntBig first = state.range(0) == 0 ? 0 : state.range(0) == 1 ? rows / 2 : std::max<GIntBig>(0, rows - 100);
    for (auto _ : state) {
        // Takes a position counted from 0, not a feature id, and sets it again for each iteration.
        OGR_L_SetNextByIndex(layer, first);
        for (int i = 0; i < 100; ++i) {
            const norvia::handles::OgrFeature f(OGR_L_GetNextFeature(layer));
            if (!f)
                break;
        }
    }
}

void ourRandomIds(benchmark::State &state, const char *name)
{
    const auto table = openTable(name);
    const int rows = int(table->count(dp::QuerySelectAll()));
    std::mt19937 random(7);
    // Ids run from 0 to rows - 1 and may repeat; the maximum with 1 avoids a division by zero for
    // an empty table.
    QList<QVariant> ids;
    for (int i = 0; i < 10000; ++i)
        ids.append(int(random() % unsigned(std::max(rows, 1))));
    const QStringList names = table->tableSchema().names();
    for (auto _ : state) {
        // All the ids go into a single select, whereas gdalRandomIds() makes one call per id.
        auto cursor = table->select(dp::QuerySelectById(ids, names));
        while (cursor->moveNext())
            benchmark::DoNotOptimize(cursor->item());
    }
}

void gdalRandomIds(benchmark::State &state, const char *name)
{
    GDALAllRegister();
    const norvia::handles::GdalDataset dsOwned(
        GDALOpenEx(dataFile(name).toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    GDALDatasetH ds = dsOwned.get();
    OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
    const GIntBig rows = OGR_L_GetFeatureCount(layer, TRUE);
    std::mt19937 random(7);
    // The same seed and divisor as in ourRandomIds() pick the same rows when both row counts
    // agree. OGR numbers TAB features from 1, hence the added 1: a draw of 41 is id 41 there and
    // 42 here.
    std::vector<GIntBig> fids;
    for (int i = 0; i < 10000; ++i)
        fids.push_back(GIntBig(random() % std::max<GIntBig>(rows, 1)) + 1);
    for (auto _ : state) {
        for (GIntBig fid : fids) {
            // The temporary handle frees the feature at the end of the statement.
            benchmark::DoNotOptimize(norvia::handles::OgrFeature(OGR_L_GetFeature(layer, fid)));
        }
    }
}

} // namespace

BENCHMARK_CAPTURE(ourRead, countries, "countries.tab", false)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(gdalRead, countries, "countries.tab", false)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(ourRead, points, "points.tab", false)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(gdalRead, points, "points.tab", false)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(ourRead, countries_bbox, "countries.tab", true)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(gdalRead, countries_bbox, "countries.tab", true)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(ourRead, points_bbox, "points.tab", true)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(gdalRead, points_bbox, "points.tab", true)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(ourWindows)->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(gdalWindows)->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
// Four sides, 0.05 to 0.3 degrees, times four read-ahead values make 16 cases.
BENCHMARK(ourSmallWindows)->ArgsProduct({{5, 10, 20, 30}, {-1, 0, 8, 32}})->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
// DenseRange(0, 2) runs the three page positions 0, 1 and 2.
BENCHMARK_CAPTURE(ourPage, points, "points.tab")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(gdalPage, points, "points.tab")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(ourRandomIds, points, "points.tab")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(gdalRandomIds, points, "points.tab")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

int main(int argc, char **argv)
{
    norvia::tab::registerTabFamily();
    return norvia::bench::runOffscreen(argc, argv);
}
