// Whole processes, as a user runs them: our tab_query beside GDAL's ogr_query
// on the same file, for a full read, one 1-degree window, 1000 random windows
// and the start-up with a one-row table. Data from NORVIA_BENCH_DATA
// (points.tab, countries.tab of bench/make-data.sh; points-100000.tab and
// points-4000000.tab of bench/tab-process/make-points.sh, skipped when
// missing); the one-row table is written by GDAL at start. Beside the wall
// time, "cpu_s" is the CPU time (user and system, all threads) of one run.

#include <benchmark/benchmark.h>

#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

using namespace std::string_literals;

namespace {

// Times child processes from start to exit. run() launches one of the two query programs per
// iteration, waits for it and takes the number it prints as the "features" counter, so the two
// sides of a pair can be compared for equal counts. ours() and gdal() turn a task number into
// command-line arguments and a file name into a path under the data directory, while the start-up
// cases use a table that oneRowTable() writes once.
QString dataFile(const char *name)
{
    const QByteArray dir = qgetenv("NORVIA_BENCH_DATA");
    return QDir(QString::fromLocal8Bit(dir.isEmpty() ? QByteArray("/tmp/bench-data") : dir)).filePath(QLatin1String(name));
}

const QString &oneRowTable()
{
    // Declared before the path because the lambda below writes into it; being static, it keeps the
    // table on disk until the program exits.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("one.tab"));
        GDALAllRegister();
        GDALDatasetH ds = GDALCreate(GDALGetDriverByName("MapInfo File"), file.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
        OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
        OSRImportFromEPSG(srs, 4326);
        // EPSG:4326 puts latitude first; this order makes x the longitude, so the point (10, 20)
        // lies at 10 E, 20 N.
        OSRSetAxisMappingStrategy(srs, OAMS_TRADITIONAL_GIS_ORDER);
        OGRLayerH layer = GDALDatasetCreateLayer(ds, "one", srs, wkbPoint, nullptr);
        OGRFieldDefnH field = OGR_Fld_Create("id", OFTInteger);
        OGR_L_CreateField(layer, field, TRUE);
        OGR_Fld_Destroy(field);
        OGRFeatureH f = OGR_F_Create(OGR_L_GetLayerDefn(layer));
        OGR_F_SetFieldInteger(f, 0, 1);
        OGRGeometryH point = OGR_G_CreateGeometry(wkbPoint);
        OGR_G_SetPoint_2D(point, 0, 10, 20);
        // The feature takes over the geometry, which is why only the feature is destroyed below.
        OGR_F_SetGeometryDirectly(f, point);
        if (OGR_L_CreateFeature(layer, f) != OGRERR_NONE)
            std::fputs("cannot write the one-row table\n", stderr);
        OGR_F_Destroy(f);
        OSRRelease(srs);
        // Closing writes the table out, so it has to happen before a child process opens the file.
        GDALClose(ds);
        return file;
    }();
    return path;
}

// CPU seconds of the children waited for so far.
double childrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void run(benchmark::State &state, const char *program, const QString &file, const QStringList &extra)
{
    if (!QFileInfo::exists(file)) {
        state.SkipWithError(("missing " + file.toStdString()).c_str());
        return;
    }
    // BENCH_DIR must be a string literal, as it is joined to "/" at compile time.
    const QString path = QStringLiteral(BENCH_DIR "/") + QLatin1String(program);
    // The children's total only grows and includes earlier benchmarks, so the value before the
    // loop is subtracted after it.
    const double cpuBefore = childrenCpuSeconds();
    for (auto _ : state) {
        QProcess process;
        // The file goes first, since parseQueryArgs() takes argv[1] as the path and looks for the
        // option in argv[2].
        process.start(path, QStringList{file} + extra);
        // The wait has no time limit, and it returns false when the program could not be started.
        if (!process.waitForFinished(-1) || process.exitCode() != 0) {
            state.SkipWithError(("failed: "s + program).c_str());
            return;
        }
        state.counters["features"] = process.readAllStandardOutput().trimmed().toDouble();
    }
    // An average per run: 6 CPU seconds over 3 iterations give 2.
    state.counters["cpu_s"] = (childrenCpuSeconds() - cpuBefore) / double(state.iterations());
}

const QStringList window{QStringLiteral("--bbox"), QStringLiteral("30"), QStringLiteral("50"), QStringLiteral("31"),
                         QStringLiteral("51")};
// Only the number and the area are passed; parseQueryArgs() draws from a fixed seed, so both
// programs visit the same 1000 windows.
const QStringList windows{QStringLiteral("--windows"), QStringLiteral("1000"), QStringLiteral("20"), QStringLiteral("40"),
                          QStringLiteral("60"), QStringLiteral("70")};

void ours(benchmark::State &state, const char *file, int task)
{
    // Task 1 is the single window, 2 the thousand windows, and any other value reads the whole
    // file.
    const QStringList extra = task == 1 ? window : task == 2 ? windows : QStringList();
    run(state, "tab_query", dataFile(file), extra);
}

void gdal(benchmark::State &state, const char *file, int task)
{
    const QStringList extra = task == 1 ? window : task == 2 ? windows : QStringList();
    run(state, "ogr_query", dataFile(file), extra);
}

// The table is an argument of run(), so it is written before the timed loop starts.
void oursStartUp(benchmark::State &state) { run(state, "tab_query", oneRowTable(), {}); }
void gdalStartUp(benchmark::State &state) { run(state, "ogr_query", oneRowTable(), {}); }

} // namespace

// The work is done in the children, so this process uses little CPU time itself; wall time has to
// decide the number of iterations.
BENCHMARK(oursStartUp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(gdalStartUp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ours, points_all, "points.tab", 0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(gdal, points_all, "points.tab", 0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(ours, countries_all, "countries.tab", 0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(gdal, countries_all, "countries.tab", 0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(ours, points_100000_all, "points-100000.tab", 0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(gdal, points_100000_all, "points-100000.tab", 0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(ours, points_4000000_all, "points-4000000.tab", 0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(gdal, points_4000000_all, "points-4000000.tab", 0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(ours, points_window, "points.tab", 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(gdal, points_window, "points.tab", 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ours, points_1000_windows, "points.tab", 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(gdal, points_1000_windows, "points.tab", 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
