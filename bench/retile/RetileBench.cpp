// A tile pyramid (tiles of 1024, overviews 2 4 8 16 32) of the 20,000 x
// 20,000 GeoTIFF of make-raster.sh (NORVIA_BENCH_DATA, default
// /tmp/bench-data), as GeoTIFF and as GeoPackage: our builder (retile_run)
// beside gdal_translate followed by gdaladdo with the same options. Each
// step runs as its own process; the counters give the largest peak memory
// of a step and the size of the output.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <vector>

extern char **environ;

namespace {

const char *const TileSize = "1024";

QString sourceFile()
{
    const QByteArray dir = qgetenv("NORVIA_BENCH_DATA");
    return QDir(QString::fromLocal8Bit(dir.isEmpty() ? QByteArray("/tmp/bench-data") : dir))
        .filePath(QStringLiteral("retile-20000.tif"));
}

// Runs the program to its end; false unless it exited with 0. `peakKiB`
// becomes the larger of itself and the child's peak resident memory.
bool run(const QStringList &command, long &peakKiB)
{
    std::vector<QByteArray> bytes;
    for (const QString &part : command)
        bytes.push_back(part.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &part : bytes)
        argv.push_back(part.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child)
        return false;
    peakKiB = std::max(peakKiB, long(usage.ru_maxrss));
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

enum Kind { GeoTiff, GeoPackage };

QStringList gdalTranslateOptions(Kind kind)
{
    const QString size = QLatin1String(TileSize);
    if (kind == GeoPackage)
        return {QStringLiteral("-of"), QStringLiteral("GPKG"), QStringLiteral("-co"),
                QStringLiteral("RASTER_IDENTIFIER=Norvia.GIS"), QStringLiteral("-co"),
                QStringLiteral("ADD_GPKG_OGR_CONTENTS=NO"), QStringLiteral("-co"), QStringLiteral("TILE_FORMAT=PNG"),
                QStringLiteral("-co"), QStringLiteral("BLOCKSIZE=") + size};
    return {QStringLiteral("-of"), QStringLiteral("GTiff"), QStringLiteral("-co"), QStringLiteral("COMPRESS=LZW"),
            QStringLiteral("-co"), QStringLiteral("TILED=YES"), QStringLiteral("-co"), QStringLiteral("BLOCKXSIZE=") + size,
            QStringLiteral("-co"), QStringLiteral("BLOCKYSIZE=") + size};
}

// The pyramid, step by step, as each side builds it.
std::vector<QStringList> steps(bool ours, Kind kind, const QString &result)
{
    if (ours)
        return {{QStringLiteral(BENCH_DIR "/retile_run"), sourceFile(), result,
                 kind == GeoPackage ? QStringLiteral("gpkg") : QStringLiteral("gtiff"), QLatin1String(TileSize)}};
    return {QStringList{QStringLiteral("gdal_translate"), QStringLiteral("-q")} + gdalTranslateOptions(kind)
                + QStringList{sourceFile(), result},
            {QStringLiteral("gdaladdo"), QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("nearest"), result,
             QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("8"), QStringLiteral("16"), QStringLiteral("32")}};
}

void pyramid(benchmark::State &state, bool ours, Kind kind)
{
    if (!QFileInfo::exists(sourceFile())) {
        state.SkipWithError("no retile-20000.tif (run bench/retile/make-raster.sh)");
        return;
    }
    QTemporaryDir dir;
    const QString result = dir.filePath(kind == GeoPackage ? QStringLiteral("pyramid.gpkg") : QStringLiteral("pyramid.tif"));
    long peakKiB = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        QFile::remove(result);
        for (const QStringList &command : steps(ours, kind, result))
            if (!run(command, peakKiB)) {
                state.SkipWithError(qPrintable(command.first() + QStringLiteral(" failed")));
                return;
            }
        bytes = QFileInfo(result).size();
    }
    state.counters["peakRSS_MiB"] = double(peakKiB) / 1024;
    state.counters["output_MiB"] = double(bytes) / (1024 * 1024);
}

void ours(benchmark::State &state, Kind kind) { pyramid(state, true, kind); }
void gdal(benchmark::State &state, Kind kind) { pyramid(state, false, kind); }

} // namespace

BENCHMARK_CAPTURE(ours, GeoTiff, GeoTiff)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(gdal, GeoTiff, GeoTiff)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(ours, GeoPackage, GeoPackage)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(gdal, GeoPackage, GeoPackage)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
