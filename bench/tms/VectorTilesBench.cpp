// Vector tiles decoded and drawn: the level-5 tiles that GDAL's MVT writer
// makes of countries.tab (levels 0 to 5, once, beside the data), each read
// and drawn into a 256 × 256 picture by the reader with the style of a
// vector tile service (areas filled, outlines, labels of the country codes);
// the time per tile. The data comes from ../shared/bench/make-data.sh
// in NORVIA_BENCH_DATA (default /tmp/bench-data).

#include <norvia/tms/PbfTileReader.h>

#include <norvia/handles/Handles.h>

#include <benchmark/benchmark.h>

#include <gdal.h>
#include <gdal_utils.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>

#include <memory>

using namespace norvia;

namespace {

QString benchDir()
{
    const QByteArray dir = qgetenv("NORVIA_BENCH_DATA");
    return QString::fromLocal8Bit(dir.isEmpty() ? QByteArray("/tmp/bench-data") : dir);
}

struct TranslateOptionsFree
{
    void operator()(GDALVectorTranslateOptions *options) const { GDALVectorTranslateOptionsFree(options); }
};

// The folder of the tiles, made once; empty without countries.tab.
QString tileFolder()
{
    const QString source = QDir(benchDir()).filePath(QStringLiteral("countries.tab"));
    const QString target = QDir(benchDir()).filePath(QStringLiteral("countries-mvt"));
    if (QFileInfo::exists(target + QStringLiteral("/5")))
        return target;
    if (!QFileInfo::exists(source))
        return {};
    GDALAllRegister();
    QDir(target).removeRecursively();
    const handles::CplStringList list = handles::stringList(QStringList{QStringLiteral("-f"), QStringLiteral("MVT"), QStringLiteral("-nln"), QStringLiteral("countries"),
         QStringLiteral("-dsco"), QStringLiteral("MINZOOM=0"), QStringLiteral("-dsco"), QStringLiteral("MAXZOOM=5")});
    std::unique_ptr<GDALVectorTranslateOptions, TranslateOptionsFree> options(GDALVectorTranslateOptionsNew(list.get(), nullptr));
    const handles::GdalDataset input(GDALOpenEx(source.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    if (!input)
        return {};
    GDALDatasetH inputs[] = {input.get()};
    int failed = 0;
    const handles::GdalDataset output(GDALVectorTranslate(target.toUtf8().constData(), nullptr, 1, inputs, options.get(), &failed));
    return output && !failed ? target : QString();
}

const char *const Style = R"json({"layers":[
{"source-layer":"countries","type":"fill","paint":{"fill-color":"rgba(160,200,240,0.8)","line-color":"#203040"}},
{"source-layer":"countries","type":"symbol","layout":{"text-field":"{A3}","text-size":10},"paint":{"text-color":"#000000"}}]})json";

void BM_VectorTileDecodedAndDrawn(benchmark::State &state)
{
    const QString folder = tileFolder();
    if (folder.isEmpty()) {
        state.SkipWithError("no countries.tab in NORVIA_BENCH_DATA (../shared/bench/make-data.sh)");
        return;
    }
    QVector<QPair<QString, QByteArray>> tiles;
    QDirIterator it(folder + QStringLiteral("/5"), {QStringLiteral("*.pbf")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            tiles.append({file.fileName(), file.readAll()});
    }
    PbfTileReader reader(QSize(256, 256), QString());
    reader.addStyle(Style);
    // Level-5 quadkeys: the reader picks label rules by the key's length.
    const QString key(5, QLatin1Char('0'));
    for (auto _ : state) {
        for (const auto &tile : qAsConst(tiles))
            benchmark::DoNotOptimize(reader.image(tile.second, key));
    }
    state.counters["tiles"] = tiles.size();
    state.counters["time_per_tile"] = benchmark::Counter(
        double(tiles.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VectorTileDecodedAndDrawn)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("norvia.*=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
