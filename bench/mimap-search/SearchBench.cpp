// Window queries through the R-tree cursor on points.tab (10^6 points written
// by GDAL; the shared make-data.sh) beside GDAL's spatial filter on the same
// file, and bulk insertion of 10^6 points and 10^5 rectangles followed by the
// same queries on our output. NORVIA_BENCH_DATA names the data folder.

#include <norvia/handles/Handles.h>
#include <norvia/mimap/SpatialFile.h>

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gdal.h>
#include <ogr_api.h>

#include <random>

using namespace norvia::mimap;

namespace {

// The first folder that has the file wins, with the environment variable ahead of the fixed
// places. An unset variable gives an empty entry, which must be skipped or the file would be
// looked for in the root folder. An empty result means not found, and the callers test for it.
QString dataFile(const QString &name)
{
    const QStringList dirs = {qEnvironmentVariable("NORVIA_BENCH_DATA"), QStringLiteral("/tmp/bench-data"),
                              QDir::currentPath() + "/bench-data"};
    for (const QString &dir : dirs)
        if (!dir.isEmpty() && QFile::exists(dir + "/" + name))
            return dir + "/" + name;
    return QString();
}

// Windows of 0.01 % to 10 % of the extent.
std::vector<Bounds<double>> windows(const Bounds<double> &extent, int n)
{
    // The fixed seed gives the same windows on every run. For equal extents a shorter list is the
    // beginning of a longer one, so the 10 windows of GDAL match the first 10 of our 1000.
    std::mt19937 rng(42);
    // These are shares of a side, not of the area: 0.01 * 0.01 = 0.0001 is 0.01 %, and 0.316 *
    // 0.316 is about 0.1, or 10 %.
    std::uniform_real_distribution<double> side(0.01, 0.316), at(0, 1);
    const double w = extent.xmax - extent.xmin, h = extent.ymax - extent.ymin;
    std::vector<Bounds<double>> r;
    for (int i = 0; i < n; ++i) {
        const double ww = w * side(rng), hh = h * side(rng);
        // Only the space left beside the window is scaled, so the window stays inside the extent.
        // With w = 100 and ww = 20, x lies between xmin and xmin + 80.
        const double x = extent.xmin + (w - ww) * at(rng), y = extent.ymin + (h - hh) * at(rng);
        r.push_back({x, y, x + ww, y + hh});
    }
    return r;
}

const char *const Missing = "points.tab not found (run make-data.sh, set NORVIA_BENCH_DATA)";

// An empty path and a failed open end the same way: the state is marked with the error and the
// caller must return without using the file. SpatialFile::open reports success as 0.
bool openOurs(benchmark::State &state, SpatialFile &file, const QString &map)
{
    if (!map.isEmpty() && file.open(map.toUtf8().constData(), "r") == 0)
        return true;
    state.SkipWithError(Missing);
    return false;
}

norvia::handles::GdalDataset openGdal(benchmark::State &state, const QString &tab)
{
    GDALAllRegister();
    // An empty path becomes a null handle, so the one test below covers both a missing file and
    // one that GDAL can't open.
    norvia::handles::GdalDataset ds(
        tab.isEmpty() ? nullptr : GDALOpenEx(tab.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    if (!ds)
        state.SkipWithError(Missing);
    return ds;
}

void ourWindows(benchmark::State &state, const QString &map, int count)
{
    SpatialFile file;
    if (!openOurs(state, file, map))
        return;
    // The filter is read before any window is set, while it still holds what opening the file gave
    // it. After the first setCoordFilter it would be a window and no longer a measure for making
    // them.
    const auto list = windows(file.coordFilter(), count);
    int64_t ids = 0;
    for (auto _ : state)
        for (const auto &w : list) {
            file.setCoordFilter(w);
            // The value -1 both starts the walk and ends it, and each call passes the id found
            // before. Setting the filter first and starting again from -1 is what makes every
            // window a new query.
            for (int id = file.nextFeatureId(-1); id != -1; id = file.nextFeatureId(id))
                ++ids;
        }
    state.counters["windows"] = benchmark::Counter(double(count) * state.iterations(), benchmark::Counter::kIsRate);
    // This sums over all windows and all iterations, so it grows with the iteration count, while
    // "windows" is a rate per second.
    state.counters["ids"] = double(ids);
}

void gdalWindows(benchmark::State &state, const QString &tab, int count)
{
    const norvia::handles::GdalDataset ds = openGdal(state, tab);
    if (!ds)
        return;
    OGRLayerH layer = GDALDatasetGetLayer(ds.get(), 0);
    OGREnvelope e;
    // TRUE lets GDAL scan the layer if it has no ready extent. This happens before the timed loop.
    OGR_L_GetExtent(layer, &e, TRUE);
    // OGREnvelope stores MinX, MaxX, MinY, MaxY, but Bounds is filled as xmin, ymin, xmax, ymax,
    // so the members are named one by one.
    const auto list = windows({e.MinX, e.MinY, e.MaxX, e.MaxY}, count);
    int64_t ids = 0;
    for (auto _ : state)
        for (const auto &w : list) {
            OGR_L_SetSpatialFilterRect(layer, w.xmin, w.ymin, w.xmax, w.ymax);
            OGR_L_ResetReading(layer);
            // The handle owns the feature and releases it on each pass; a null feature ends the
            // loop.
            while (const norvia::handles::OgrFeature feature{OGR_L_GetNextFeature(layer)})
                ++ids;
        }
    state.counters["windows"] = benchmark::Counter(double(count) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["ids"] = double(ids);
}

// Swaps the last three characters, "points.tab" becoming "points.map". Callers must sort out an
// empty name first, since it would turn into the valid-looking relative path "map".
QString mapOf(const QString &tab)
{
    QString m = tab;
    m.chop(3);
    return m + "map";
}

void BM_OurWindowsOnGdalPoints(benchmark::State &state)
{
    const QString tab = dataFile("points.tab");
    ourWindows(state, tab.isEmpty() ? QString() : mapOf(tab), 1000);
}

// GDAL needs seconds per window on this file, so it gets only a few.
void BM_GdalWindowsOnGdalPoints(benchmark::State &state) { gdalWindows(state, dataFile("points.tab"), 10); }

// The 1-degree window 30..31 E, 50..51 N of points.tab: every object block is
// entered, nearly every object skipped. The first query also reads the index.
void BM_OurDegreeWindowOnGdalPoints(benchmark::State &state)
{
    const QString tab = dataFile("points.tab");
    SpatialFile file;
    if (!openOurs(state, file, tab.isEmpty() ? QString() : mapOf(tab)))
        return;
    int64_t ids = 0;
    for (auto _ : state) {
        file.setCoordFilter({30, 50, 31, 51});
        // The count starts anew in each iteration, so the counter shows the ids of one window
        // however often the loop runs. GDAL's counterpart does the same, and the two numbers can
        // be compared directly.
        ids = 0;
        for (int id = file.nextFeatureId(-1); id != -1; id = file.nextFeatureId(id))
            ++ids;
    }
    state.counters["ids"] = double(ids);
}

void BM_GdalDegreeWindowOnGdalPoints(benchmark::State &state)
{
    const norvia::handles::GdalDataset ds = openGdal(state, dataFile("points.tab"));
    if (!ds)
        return;
    OGRLayerH layer = GDALDatasetGetLayer(ds.get(), 0);
    int64_t ids = 0;
    for (auto _ : state) {
        OGR_L_SetSpatialFilterRect(layer, 30, 50, 31, 51);
        OGR_L_ResetReading(layer);
        ids = 0;
        while (const norvia::handles::OgrFeature feature{OGR_L_GetNextFeature(layer)})
            ++ids;
    }
    state.counters["ids"] = double(ids);
}

// Bulk insertion of points (range 0) or rectangles (range 1); then our windows on the result.
void BM_BulkInsert(benchmark::State &state)
{
    const bool rectangles = state.range(0) == 1;
    const int n = rectangles ? 100000 : 1000000;
    QTemporaryDir dir;
    // The byte array must outlive the loop, because open receives a pointer into it.
    const QByteArray path = (dir.path() + "/bulk.map").toUtf8();
    std::mt19937 rng(7);
    // The largest corner is 900000000 + 200000 = 900200000, well below the int limit of
    // 2147483647, so x + s and y + s can't overflow.
    std::uniform_int_distribution<int> coord(-900000000, 900000000), side(1, 200000);
    for (auto _ : state) {
        SpatialFile file;
        file.open(path.constData(), QIODevice::WriteOnly);
        BlockGuard<ObjectBlock> block = file.newObjBlock(QIODevice::ReadWrite);
        for (int id = 1; id <= n; ++id) {
            // Points take no side from the generator and get s = 0, which makes their bounding
            // rectangle a single position.
            const int x = coord(rng), y = coord(rng), s = rectangles ? side(rng) : 0;
            std::unique_ptr<ObjHeader> obj;
            if (rectangles) {
                obj = std::make_unique<ObjRectangular>(GeomRect, id);
            } else {
                // The concrete type is kept until its point is set, since the base pointer gives
                // no access to that member.
                auto p = std::make_unique<ObjPoint>(GeomSymbol, id);
                p->point = {x, y};
                obj = std::move(p);
            }
            obj->setMBR({x, y, x + s, y + s});
            // Room is checked before the object is placed. A full block is handed over to the file
            // and replaced by a new one; the size depends on the object's type and is asked of the
            // file's header.
            if (block->unusedBytes() < file.headerBlock()->objectSize(obj->type)) {
                file.commitObjBlock(std::move(block));
                block = file.newObjBlock(QIODevice::ReadWrite);
            }
            // The value returned by prepareNewObject is what gets saved for the id, and the object
            // is committed to the block only after that. Keep the three calls in this order, with
            // prepareNewObject and commitNewObject given the same object.
            file.saveId(id, block->prepareNewObject(*obj));
            block->commitNewObject(*obj);
            file.updateMapHeaderInfo(obj->geomType());
        }
        file.markLastWrite();
        // The loop hands over a block only when the next object doesn't fit, so the last one is
        // still open here and would be lost without this call. It has to come before close.
        file.commitObjBlock(std::move(block));
        file.close();
    }
    state.counters["objects"] = benchmark::Counter(double(n) * state.iterations(), benchmark::Counter::kIsRate);
    // Kept for the window benchmark on our own output.
    for (const char *suffix : {".map", ".id"})
        QFile::remove(QDir::tempPath() + (rectangles ? "/norvia-bulk-rect" : "/norvia-bulk-points") + suffix);
    // QFile::copy refuses to overwrite, which is why the old copies are removed first. The
    // temporary folder disappears with dir at the end of the function, so the result has to be
    // copied out of it.
    QFile::copy(QString::fromUtf8(path), QDir::tempPath() + (rectangles ? "/norvia-bulk-rect.map" : "/norvia-bulk-points.map"));
    QFile::copy(dir.path() + "/bulk.id", QDir::tempPath() + (rectangles ? "/norvia-bulk-rect.id" : "/norvia-bulk-points.id"));
}

void BM_OurWindowsOnOurBulkOutput(benchmark::State &state)
{
    // The names must match those written by BM_BulkInsert. If the file isn't there, the empty path
    // makes ourWindows skip the run.
    const QString map = QDir::tempPath() + (state.range(0) == 1 ? "/norvia-bulk-rect.map" : "/norvia-bulk-points.map");
    ourWindows(state, QFile::exists(map) ? map : QString(), 1000);
}

BENCHMARK(BM_OurWindowsOnGdalPoints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GdalWindowsOnGdalPoints)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OurDegreeWindowOnGdalPoints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GdalDegreeWindowOnGdalPoints)->Unit(benchmark::kMillisecond);
// Argument 0 stands for points and 1 for rectangles. Benchmarks run in the order of registration,
// so the insertion has to stay above the window queries that read its files. When a filter picks
// only the queries, they use whatever an earlier run left in the temporary folder.
BENCHMARK(BM_BulkInsert)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OurWindowsOnOurBulkOutput)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
