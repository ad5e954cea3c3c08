// Whole processes, as a user runs them: a selection and a count by one
// 1-degree window (each run the next of 1000 seeded windows) through our
// ogr_table_query beside GDAL's ogrinfo -q -spat (listing the features) and
// ogrinfo -so -spat (the count), on the shapefiles of bench/ogr-query's data
// (NORVIA_BENCH_DATA): points, polygons and their copies with a ".qix".

#include <benchmark/benchmark.h>

#include <QDir>
#include <QProcess>
#include <QRectF>

#include <random>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// An unset or empty variable falls back to the fixed folder. Nothing checks that the file exists,
// so a missing one has to show up as a failing process.
QString dataFile(const char *name)
{
    const QByteArray dir = qgetenv("NORVIA_BENCH_DATA");
    return QDir(QString::fromLocal8Bit(dir.isEmpty() ? QByteArray("/tmp/bench-data") : dir)).filePath(QLatin1String(name));
}

// The list is made once per process from a fixed seed, so both programs get the same windows. The
// lower corner lies in 20..59 by 40..69, and the side of 1 takes the windows up to 60 and 70 at
// most.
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

// The order is min x, min y, max x, max y, as both programs expect; top() is the smaller y in a
// QRectF. A window at (20.5, 40.25) gives "20.5", "40.25", "21.5", "41.25".
QStringList corners(const QRectF &w)
{
    return {QString::number(w.left(), 'g', 12), QString::number(w.top(), 'g', 12), QString::number(w.right(), 'g', 12),
            QString::number(w.bottom(), 'g', 12)};
}

// The output goes to the null device, so neither a pipe nor a terminal adds to the time. The wait
// has no limit, and a program that can't be started makes it return false. The exit status is
// tested before the exit code, which means nothing after a crash.
bool runOnce(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

enum Task { Select, Count };

void ours(benchmark::State &state, const char *file, Task task)
{
    size_t i = 0;
    for (auto _ : state) {
        // The index wraps after 1000 windows and starts at 0 in each run, so both programs go
        // through the list in the same order.
        QStringList arguments = QStringList{dataFile(file)} + corners(windows()[i++ % 1000]);
        if (task == Count)
            arguments << QStringLiteral("--count");
        if (!runOnce(QStringLiteral(BENCH_DIR "/ogr_table_query"), arguments)) {
            state.SkipWithError("ogr_table_query failed");
            return;
        }
    }
}

void ogrinfo(benchmark::State &state, const char *file, Task task)
{
    size_t i = 0;
    for (auto _ : state) {
        // "-so" prints only the summary with the feature count, "-q" lists the features with less
        // text around them, and "-al" covers all layers without naming one.
        const QStringList arguments = QStringList{task == Count ? QStringLiteral("-so") : QStringLiteral("-q"),
                                                  QStringLiteral("-spat")}
                                      + corners(windows()[i++ % 1000]) + QStringList{dataFile(file), QStringLiteral("-al")};
        if (!runOnce(QStringLiteral("ogrinfo"), arguments)) {
            state.SkipWithError("ogrinfo failed");
            return;
        }
    }
}

} // namespace

// The work happens in child processes, so the CPU time of this process would say almost nothing;
// UseRealTime makes wall time the basis for the result and for the number of iterations. The
// argument serves as both name and file: points gives "points_select" and "points.shp".
#define NORVIA_OGR_PROCESS_BENCH(file)                                                                              \
    BENCHMARK_CAPTURE(ours, file##_select, #file ".shp", Select)->Unit(benchmark::kMillisecond)->UseRealTime();    \
    BENCHMARK_CAPTURE(ogrinfo, file##_select, #file ".shp", Select)->Unit(benchmark::kMillisecond)->UseRealTime(); \
    BENCHMARK_CAPTURE(ours, file##_count, #file ".shp", Count)->Unit(benchmark::kMillisecond)->UseRealTime();      \
    BENCHMARK_CAPTURE(ogrinfo, file##_count, #file ".shp", Count)->Unit(benchmark::kMillisecond)->UseRealTime();

NORVIA_OGR_PROCESS_BENCH(points)
NORVIA_OGR_PROCESS_BENCH(points_qix)
NORVIA_OGR_PROCESS_BENCH(polygons)
NORVIA_OGR_PROCESS_BENCH(polygons_qix)

BENCHMARK_MAIN();
