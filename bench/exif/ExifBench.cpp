// The folder scan of the EXIF import over 5,000 photos (one tagged JPEG
// copied), beside `exiftool -n -fast2 -csv -GPSLatitude -GPSLongitude DIR` on
// the same folder; and the scan again with one 2 GB (sparse) file added: its
// time and peak memory should stay flat. The data step makes the folders in
// NORVIA_BENCH_DATA (default /tmp/bench-data) once.

#include <norvia/exif/ExifDataExtractor.h>

#include <norvia/concurrent/ProgressHandler.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QProcess>

#include <sys/resource.h>

using namespace norvia;

namespace {

constexpr int PhotoCount = 5000;

QString benchDir(const QString &name)
{
    const QByteArray dir = qgetenv("NORVIA_BENCH_DATA");
    return QDir(QString::fromLocal8Bit(dir.isEmpty() ? QByteArray("/tmp/bench-data") : dir)).filePath(name);
}

// exiftool's summary lines ("5000 image files read") go nowhere.
bool runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    process.waitForFinished(-1);
    process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A folder of PhotoCount copies of one tagged photo; with `huge`, also one
// 2 GB sparse file that starts as that photo.
QString photoFolder(bool huge)
{
    const QString dir = benchDir(huge ? QStringLiteral("exif-photos-huge") : QStringLiteral("exif-photos"));
    const QString done = QDir(dir).filePath(QStringLiteral(".complete"));
    if (QFile::exists(done))
        return dir;
    QDir().mkpath(dir);
    const QString first = QDir(dir).filePath(QStringLiteral("photo-00000.jpg"));
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    image.save(first, "JPEG");
    runTool(QStringLiteral("exiftool"),
            {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-GPSLatitude=55.7558"),
             QStringLiteral("-GPSLatitudeRef=N"), QStringLiteral("-GPSLongitude=37.6173"),
             QStringLiteral("-GPSLongitudeRef=E"), QStringLiteral("-ModifyDate=2021:07:15 10:20:30"),
             QStringLiteral("-XPAuthor=Ivan"), QStringLiteral("-UserComment=bench"), first});
    for (int i = 1; i < PhotoCount; ++i)
        QFile::copy(first, QDir(dir).filePath(QStringLiteral("photo-%1.jpg").arg(i, 5, 10, QLatin1Char('0'))));
    if (huge) {
        QFile::copy(first, QDir(dir).filePath(QStringLiteral("huge.jpg")));
        QFile big(QDir(dir).filePath(QStringLiteral("huge.jpg")));
        big.open(QIODevice::ReadWrite);
        big.resize(qint64(2) << 30);
    }
    QFile(done).open(QIODevice::WriteOnly);
    return dir;
}

double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void scan(benchmark::State &state, bool huge)
{
    const QDir dir(photoFolder(huge));
    size_t found = 0;
    for (auto _ : state) {
        const auto records =
            ExifDataExtractor::extractCoordinatesFromFolder(std::make_shared<concurrent::ProgressHandler>(), dir);
        found = records.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["positions"] = double(found);
    state.counters["peak_rss_mb"] = peakRssMb();
}

void BM_ExtractCoordinatesFromFolder(benchmark::State &state) { scan(state, false); }
void BM_ExtractCoordinatesFromFolderWith2GBFile(benchmark::State &state) { scan(state, true); }

void exiftool(benchmark::State &state, bool huge)
{
    const QString dir = photoFolder(huge);
    for (auto _ : state)
        runTool(QStringLiteral("exiftool"), {QStringLiteral("-n"), QStringLiteral("-fast2"), QStringLiteral("-csv"),
                                             QStringLiteral("-GPSLatitude"), QStringLiteral("-GPSLongitude"), dir});
}

void BM_ExiftoolFast2Csv(benchmark::State &state) { exiftool(state, false); }
void BM_ExiftoolFast2CsvWith2GBFile(benchmark::State &state) { exiftool(state, true); }

} // namespace

BENCHMARK(BM_ExtractCoordinatesFromFolder)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExiftoolFast2Csv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ExtractCoordinatesFromFolderWith2GBFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExiftoolFast2CsvWith2GBFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Only warnings and errors: every scan logs its summary line.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    benchmark::Initialize(&argc, argv);
    photoFolder(false);
    photoFolder(true);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
