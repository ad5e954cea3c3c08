// Reading every object of countries.tab and points.tab with geometry and
// style, and 1000 random windows through the R-tree and a fine filter,
// beside GDAL's OGR loop on the same files. Data from NORVIA_BENCH_DATA.
// Wall time first, the process's CPU time (every thread) beside it.

#include <norvia/handles/Handles.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/geometry/Operations.h>
#include <norvia/map/MapReadFile.h>
#include <norvia/tab/TabFamily.h>
#include <norvia/tab/geometry/RectangleImpl.h>

#include <benchmark/benchmark.h>

#include <gdal.h>
#include <ogr_api.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTextCodec>

#include <random>
#include <vector>

namespace {

// Times a MapReadFile against GDAL's OGR on the same data, first reading all objects and then
// answering a fixed list of window queries. The data folder comes from the environment, with a
// default when the variable is unset or empty. The windows are cut from the extent GDAL reports,
// so both readers get identical boxes. Each case leaves its object count in a counter, which shows
// whether the two readers found the same amount of work.
QString dataFile(const char *name)
{
    const QByteArray dir = qgetenv("NORVIA_BENCH_DATA");
    return QDir(QString::fromLocal8Bit(dir.isEmpty() ? QByteArray("/tmp/bench-data") : dir)).filePath(name);
}

void ensureFactory()
{
    // The factory stays the default for the rest of the process and was given this folder's path,
    // so the folder has to outlive the call.
    static QTemporaryDir user;
    if (!norvia::cs::OrvexFactory::defaultOrvexFactory()) {
        auto f = std::make_shared<norvia::cs::OrvexFactory>(QDir(QStringLiteral(":/CoordSystem")), QDir(user.path()),
                                                            QStringLiteral("en"));
        norvia::cs::OrvexFactory::setDefaultOrvexFactory(f);
        f->initCoordSystemEnvironment();
    }
}

// The data extent as GDAL reports it.
QRectF gdalExtent(const char *name)
{
    // GDAL opens nothing until its drivers are registered; calling this again does no harm.
    GDALAllRegister();
    QString tab = dataFile(name);
    // GDAL is given the tab file, so the last three letters are swapped: countries.map becomes
    // countries.tab, and a name that already ends in tab stays as it is.
    tab.replace(tab.size() - 3, 3, QStringLiteral("tab"));
    const norvia::handles::GdalDataset dsOwned(
        GDALOpenEx(tab.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    GDALDatasetH ds = dsOwned.get();
    OGREnvelope e{};
    // The final 1 lets OGR scan the layer if it has no extent at hand.
    OGR_L_GetExtent(GDALDatasetGetLayer(ds, 0), &e, 1);
    // The smallest y becomes the rectangle's top, so top() is the minimum and bottom() the
    // maximum, the reverse of a north-up picture.
    return QRectF(QPointF(e.MinX, e.MinY), QPointF(e.MaxX, e.MaxY));
}

// Windows of a fiftieth of the data extent in each direction, the same for both readers.
std::vector<QRectF> windows(const char *name)
{
    const QRectF extent = gdalExtent(name);
    // A fixed seed gives the same windows on each call, for both readers and from run to run.
    std::mt19937 random(42);
    // A window is 1/50 = 0.02 of the extent, so an origin below 0.98 keeps it inside. With an
    // extent 360 wide, the window is 7.2 wide and starts less than 352.8 from the left.
    std::uniform_real_distribution<double> u(0, 0.98);
    std::vector<QRectF> out;
    for (int i = 0; i < 1000; ++i)
        out.emplace_back(extent.left() + u(random) * extent.width(), extent.top() + u(random) * extent.height(),
                         extent.width() / 50, extent.height() / 50);
    return out;
}

void ourFullRead(benchmark::State &state, const char *name)
{
    ensureFactory();
    for (auto _ : state) {
        // Opening the file is part of the timed work, as it is in gdalFullRead.
        norvia::map::MapReadFile file(dataFile(name));
        file.open();
        file.setTextCodec(QTextCodec::codecForName("Windows-1251"));
        int64_t objects = 0;
        // -1 both starts the walk and ends it; in between, each id is passed back to get the one
        // after it.
        for (int id = file.getNextFeatureId(-1); id != -1; id = file.getNextFeatureId(id)) {
            const auto &g = file.getCurrGeometry();
            objects += g.geometry && g.style ? 1 : 0;
        }
        // Assigned, not added up, so the counter holds the objects of one pass whatever the number
        // of iterations.
        state.counters["objects"] = double(objects);
    }
}

void gdalFullRead(benchmark::State &state, const char *name)
{
    GDALAllRegister();
    for (auto _ : state) {
        const norvia::handles::GdalDataset dsOwned(
            GDALOpenEx(dataFile(name).toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
        GDALDatasetH ds = dsOwned.get();
        OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
        int64_t objects = 0;
        // A feature from OGR belongs to the caller, so each one goes into an owning handle that
        // lives for one turn of the loop. The loop ends when OGR returns null.
        while (const norvia::handles::OgrFeature owned{OGR_L_GetNextFeature(layer)}) {
            OGRFeatureH f = owned.get();
            OGRGeometryH g = OGR_F_GetGeometryRef(f);
            // Asking for the style string makes GDAL produce the style too, to match the geometry
            // and style asked of our reader.
            objects += g && OGR_G_GetGeometryCount(g) >= 0 && OGR_F_GetStyleString(f) ? 1 : 0;
        }
        state.counters["objects"] = double(objects);
    }
}

void ourWindows(benchmark::State &state, const char *name)
{
    ensureFactory();
    norvia::map::MapReadFile file(dataFile(name));
    file.open();
    // The boxes are worked out before the loop, and here the file is opened before it too, so only
    // the queries are timed.
    const auto boxes = windows(name);
    for (auto _ : state) {
        int64_t objects = 0;
        for (const QRectF &box : boxes) {
            const auto window = std::make_shared<norvia::geometry::RectangleImpl>(file.coordSystem(), box);
            file.setSpatialFilter(box);
            // The filter holds the window by reference and may run only during this turn of the
            // loop. The next turn installs a new filter before it reads on.
            file.resetFineFilter([&window](const norvia::map::GeometryWithRender &g) {
                return norvia::geometry::Intersects(*g.geometry, *window);
            });
            for (int id = file.getNextFeatureId(-1, 1); id != -1; id = file.getNextFeatureId(id, 1))
                ++objects;
        }
        state.counters["objects"] = double(objects);
    }
}

void gdalWindows(benchmark::State &state, const char *name)
{
    GDALAllRegister();
    const norvia::handles::GdalDataset dsOwned(
        GDALOpenEx(dataFile(name).toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    GDALDatasetH ds = dsOwned.get();
    OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
    const auto boxes = windows(name);
    for (auto _ : state) {
        int64_t objects = 0;
        for (const QRectF &box : boxes) {
            // OGR wants minimum x, minimum y, maximum x, maximum y. This order is right because
            // gdalExtent put the smallest y at the top.
            OGR_L_SetSpatialFilterRect(layer, box.left(), box.top(), box.right(), box.bottom());
            OGR_L_ResetReading(layer);
            while (const norvia::handles::OgrFeature owned{OGR_L_GetNextFeature(layer)}) {
                OGRFeatureH f = owned.get();
                objects += OGR_F_GetGeometryRef(f) ? 1 : 0;
            }
        }
        state.counters["objects"] = double(objects);
    }
}

// Wall time decides how many iterations are run, while the CPU column adds up all threads of the
// process, so work moved to another thread still shows.
BENCHMARK_CAPTURE(ourFullRead, countries, "countries.map")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(gdalFullRead, countries, "countries.tab")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(ourFullRead, points, "points.map")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(gdalFullRead, points, "points.tab")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(ourWindows, countries, "countries.map")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(gdalWindows, countries, "countries.tab")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(ourWindows, points, "points.map")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(gdalWindows, points, "points.tab")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Done once, ahead of the benchmarks, so that it comes before the first file is opened.
    norvia::tab::registerTabFamily();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
