// Thematic maps at 1920 x 1080: a ranges map of 5 classes of "value" of
// points.tab (10^6 points) and an individual-values map of "A3" of
// countries.tab (250 values), each made from the table (values read,
// classes split and coloured) and drawn once, beside QGIS's graduated and
// categorized renderers made and drawn offscreen through its Python
// bindings (qgis_thematic.py beside this file; Debian's qgis and
// python3-qgis, `scripts/install-deps.sh --bench`; skipped without them).
// Data from NORVIA_BENCH_DATA (bench/make-data.sh); NORVIA_BENCH_PICTURES
// names a folder that gets each case's picture.

#include <norvia/Gui.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/Definitions.h>
#include <norvia/gui/ThematicBuilder.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/render/LayerExtension.h>
#include <norvia/render/Map.h>
#include <norvia/render/MapRenderer.h>
#include <norvia/render/ThematicColors.h>
#include <norvia/render/ThematicLayer.h>
#include <norvia/style/Torvel3SymbolStyle.h>
#include <norvia/style/TorvelPatternManager.h>
#include <norvia/tab/layer/TorvelFeatureLayer.h>
#include <norvia/tab/provider/TabDataProvider.h>
#include <norvia/tab/provider/TabDataSource.h>
#include <norvia/tab/provider/TabTable.h>

#include <benchmark/benchmark.h>

#include <gdal.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

using namespace norvia;

namespace {

// The picture size in pixels for the maps drawn by this program, used for the viewport in
// drawOnce.
const QSize Size(1920, 1080);

QString dataFile(const char *name)
{
    const QByteArray dir = qgetenv("NORVIA_BENCH_DATA");
    return QDir(QString::fromLocal8Bit(dir.isEmpty() ? QByteArray("/tmp/bench-data") : dir)).filePath(name);
}

// Opens a table of the data folder read-only. Null means that the file is missing or does not open
// as a TabTable, and callers then skip their benchmark.
std::shared_ptr<TabTable> openTable(const char *name)
{
    static QTemporaryDir user;
    // Coordinate systems, pen patterns, symbols and the GDAL drivers are all loaded under this one
    // condition: once a default factory exists, later calls skip the four together.
    if (!cs::OrvexFactory::defaultOrvexFactory()) {
        auto factory = std::make_shared<cs::OrvexFactory>(QDir(QStringLiteral(":/CoordSystem")), QDir(user.path()),
                                                          QStringLiteral("en"));
        cs::OrvexFactory::setDefaultOrvexFactory(factory);
        factory->initCoordSystemEnvironment();
        TorvelPatternManager::instance().reloadPatterns(QDir(QStringLiteral(":/TorvelStyles/Pen")));
        Torvel3SymbolManager::instance().loadSymbols(QDir(QStringLiteral(":/TorvelStyles/V3Compatible")));
        GDALAllRegister();
    }
    // Sources get a pointer to this provider, so it has to outlive the tables returned from here.
    static TabDataProvider provider;
    if (!QFileInfo::exists(dataFile(name)))
        return nullptr;
    auto source = std::make_shared<TabDataSource>(
        std::make_shared<dp::FileDefinition>(dataFile(name), dp::Access_ReadOnly), &provider);
    return std::dynamic_pointer_cast<TabTable>(source->openDataObject(nullptr));
}

// Does nothing unless the folder variable is set. mkpath also succeeds for a folder that already
// exists, so repeated runs overwrite their pictures.
void keepPicture(const QImage &image, const QString &name)
{
    const QByteArray folder = qgetenv("NORVIA_BENCH_PICTURES");
    if (!folder.isEmpty() && QDir().mkpath(QString::fromLocal8Bit(folder)))
        image.save(QDir(QString::fromLocal8Bit(folder)).filePath(name + QStringLiteral(".png")));
}

// Callers pass a layer made with new and keep no pointer to it. It is handed to the local map, and
// the raw pointer is used here only while that map exists.
QImage drawOnce(render::ThematicLayer *thematic)
{
    render::Map map;
    map.addLayer(thematic);
    // Fits the layer's whole bounding rectangle, in the layer's own coordinate system, into the
    // full picture, so no part of the table lies outside the view.
    const render::MapViewport viewport(QRectF(QPointF(0, 0), QSizeF(Size)), thematic->boundingRect(),
                                       thematic->coordSystem());
    return render::MapRenderer().render(map, viewport, 96);
}

// The values read, 5 equal intervals coloured along a gradient, one draw.
void BM_Ranges(benchmark::State &state)
{
    // The table is opened before the loop and is not timed. Each iteration then repeats the full
    // way from reading the values to the finished picture.
    const auto table = openTable("points.tab");
    if (!table) {
        state.SkipWithError("no data: set NORVIA_BENCH_DATA");
        return;
    }
    QImage image;
    for (auto _ : state) {
        render::RangeThematicStyleProvider provider{render::ThematicValueSource(QStringLiteral("value"))};
        // The steps build on each other: values first, then the intervals, then the colours, and
        // last the split that sorts the values into the intervals.
        provider.initValues(render::thematicNumbers(*table, provider.source()));
        provider.initIntervals(5);
        // The gradient is made for 5 colours and has to match the 5 intervals above; a change of
        // the class count concerns both calls.
        provider.resetColorGenerator(std::make_shared<render::ThematicColorGenerator>(
            std::make_unique<render::TwoColorGradientMode>(5, false, QColor(0xff, 0xff, 0xb2), QColor(0xbd, 0, 0x26))));
        provider.splitValuesToIntervals();
        // The provider is moved into the layer and must not be used afterwards. The picture is
        // kept outside the loop, so the last one can be saved once timing has ended.
        benchmark::DoNotOptimize(image = drawOnce(new render::RangeThematicLayer(table, std::move(provider))));
    }
    keepPicture(image, QStringLiteral("ranges_points"));
}

// Every feature's value read, each distinct value a colour of its own, one draw.
void BM_Individual(benchmark::State &state)
{
    const auto table = openTable("countries.tab");
    if (!table) {
        state.SkipWithError("no data: set NORVIA_BENCH_DATA");
        return;
    }
    const render::TableLayer base(table);
    QImage image;
    for (auto _ : state) {
        // Collects one entry per feature, duplicates included; sortedDistinct reduces them
        // afterwards.
        QList<QVariant> all;
        const dp::CursorPtr cursor = table->select(dp::QuerySelectAll({QStringLiteral("A3")}));
        while (cursor->moveNext())
            all.append(cursor->item()->getAttribute(cursor->item()->schema().tryIndexOf(QStringLiteral("A3"))));
        const QList<QVariant> values = gui::ThematicBuilder::sortedDistinct(all);
        // The colour mode is sized by the number of distinct values, and the loop below asks for
        // colours 0 to size - 1, so each value is paired with the colour of its own index.
        const render::RainbowColorMode colours(values.size(), render::RainbowColorMode::Alternating, 0.0, 0.67, 0.92);
        render::IndividualThematicLayer::ValueStyles styles;
        for (int i = 0; i < values.size(); ++i)
            styles.append({values[i], render::IndividualThematicLayer::colourStyle(colours.generateColor(i))});
        benchmark::DoNotOptimize(
            image = drawOnce(new render::IndividualThematicLayer(table, QStringLiteral("A3"), styles)));
    }
    keepPicture(image, QStringLiteral("individual_countries"));
}

// Debian's python3-qgis belongs to the system's interpreter; NORVIA_BENCH_PYTHON names another.
QString qgisPython()
{
    // The named interpreter comes first, then the system's fixed path, then whatever python3 the
    // search path offers. The fixed path precedes the search path because a python3 found there
    // may be another installation that cannot see the system's packages.
    const QString named = qEnvironmentVariable("NORVIA_BENCH_PYTHON");
    if (!named.isEmpty())
        return named;
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
}

// Runs the QGIS script once per iteration and reports the time that the script prints. The
// arguments are taken by value because they are extended below, and the benchmark may be called
// again with the same captured list.
void BM_Qgis(benchmark::State &state, const char *file, QStringList arguments, const char *picture)
{
    // The probe starts an interpreter, so its result is kept for all later calls.
    // QProcess::execute returns a negative number when the program does not start or crashes, so a
    // missing interpreter counts as unavailable too.
    static const bool available =
        QProcess::execute(qgisPython(), {QStringLiteral("-c"), QStringLiteral("import qgis.core")}) == 0;
    if (!available) {
        state.SkipWithError("QGIS is not installed (bash scripts/install-deps.sh --bench)");
        return;
    }
    if (!QFileInfo::exists(dataFile(file))) {
        state.SkipWithError("no data: set NORVIA_BENCH_DATA");
        return;
    }
    // Prepending twice puts the script first and the data file second, ahead of the captured
    // arguments: script, points.tab, graduated, value, 5, and then the optional picture path.
    arguments.prepend(dataFile(file));
    arguments.prepend(QStringLiteral(NORVIA_QGIS_SCRIPT));
    const QByteArray folder = qgetenv("NORVIA_BENCH_PICTURES");
    if (!folder.isEmpty())
        arguments << QStringLiteral("--picture")
                  << QDir(QString::fromLocal8Bit(folder)).filePath(QLatin1String(picture) + QStringLiteral(".png"));
    for (auto _ : state) {
        QProcess qgis;
        // setProcessEnvironment replaces the child's whole environment, so it starts from a copy
        // of the current one and adds only the platform.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        qgis.setProcessEnvironment(environment);
        qgis.start(qgisPython(), arguments);
        bool seconds = false;
        double value = 0;
        // Only the last line of the output counts, so messages before it do no harm:
        // "ready\n0.84\n" gives 0.84. Without trimmed() the final line break would leave an empty
        // last part.
        if (qgis.waitForFinished(-1) && qgis.exitCode() == 0)
            value = QString::fromLatin1(qgis.readAllStandardOutput()).trimmed().split(QLatin1Char('\n')).last().toDouble(&seconds);
        if (!seconds) {
            // Keeps the last 400 bytes of the error output, where a Python traceback names the
            // actual error.
            state.SkipWithError(("QGIS failed: " + qgis.readAllStandardError().right(400)).constData());
            return;
        }
        // The value is taken as seconds and replaces the library's own clock, so the life of the
        // child process is not what gets reported.
        state.SetIterationTime(value);
    }
}

} // namespace

// Wall time is used here to stand beside the times that the QGIS script reports.
BENCHMARK(BM_Ranges)->Unit(benchmark::kMillisecond)->UseRealTime();
// The second name labels the case; the values after it become the file, arguments and picture name
// of BM_Qgis. UseManualTime is needed for SetIterationTime to take effect.
BENCHMARK_CAPTURE(BM_Qgis, graduated_points, "points.tab",
                  QStringList{QStringLiteral("graduated"), QStringLiteral("value"), QStringLiteral("5")},
                  "qgis_graduated_points")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_Individual)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Qgis, categorized_countries, "countries.tab",
                  QStringList{QStringLiteral("categorized"), QStringLiteral("A3")}, "qgis_categorized_countries")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

int main(int argc, char **argv)
{
    // Has to precede QApplication, which chooses its platform on construction; a platform set from
    // outside is respected.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
