// The map view's drawing of the whole extent of countries.tab and
// points.tab at 1920 x 1080 (the renderer alone and the view's pass off the
// GUI thread), and the table window's first page and last row of
// points.tab beside GDAL's OGR_L_SetNextByIndex. Peak memory (max RSS, kB)
// is reported as a counter. Data from NORVIA_BENCH_DATA (bench/make-data.sh).

#include <norvia/Gui.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/Definitions.h>
#include <norvia/gui/MapView.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/gui/TableWindow.h>
#include <norvia/render/LayerExtension.h>
#include <norvia/render/Map.h>
#include <norvia/render/MapRenderer.h>
#include <norvia/style/Torvel3SymbolStyle.h>
#include <norvia/style/TorvelPatternManager.h>
#include <norvia/tab/layer/TorvelFeatureLayer.h>
#include <norvia/tab/provider/TabDataProvider.h>
#include <norvia/tab/provider/TabDataSource.h>
#include <norvia/tab/provider/TabTable.h>

#include <benchmark/benchmark.h>

#include <gdal.h>
#include <ogr_api.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <sys/resource.h>

using namespace norvia;

namespace {

const QSize Size(1920, 1080);

QString dataFile(const char *name)
{
    const QByteArray dir = qgetenv("NORVIA_BENCH_DATA");
    return QDir(QString::fromLocal8Bit(dir.isEmpty() ? QByteArray("/tmp/bench-data") : dir)).filePath(name);
}

void loadEnvironment()
{
    static QTemporaryDir user;
    if (cs::OrvexFactory::defaultOrvexFactory())
        return;
    auto factory = std::make_shared<cs::OrvexFactory>(QDir(QStringLiteral(":/CoordSystem")), QDir(user.path()),
                                                      QStringLiteral("en"));
    cs::OrvexFactory::setDefaultOrvexFactory(factory);
    factory->initCoordSystemEnvironment();
    TorvelPatternManager::instance().reloadPatterns(QDir(QStringLiteral(":/TorvelStyles/Pen")));
    Torvel3SymbolManager::instance().loadSymbols(QDir(QStringLiteral(":/TorvelStyles/V3Compatible")));
    GDALAllRegister();
}

std::shared_ptr<TabTable> openTable(const char *name)
{
    loadEnvironment();
    static TabDataProvider provider;
    auto source = std::make_shared<TabDataSource>(
        std::make_shared<dp::FileDefinition>(dataFile(name), dp::Access_ReadOnly), &provider);
    return std::dynamic_pointer_cast<TabTable>(source->openDataObject(nullptr));
}

Gui &gui()
{
    static Gui *instance = [] {
        auto *made = new Gui;
        made->extensionManager()->addExtension(new render::TableLayerExtensionTemplate<TabTable, TorvelFeatureLayer>);
        return made;
    }();
    return *instance;
}

void reportPeakMemory(benchmark::State &state)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_kB"] = double(usage.ru_maxrss);
}

// cursor: the table's cursor kind (0 reads on the caller's thread, 1 the
// default, a producer thread handing over each row).
render::Map *mapOf(const char *name, int cursor = TabTableCursorFactory::Job)
{
    const auto table = openTable(name);
    if (!table)
        return nullptr;
    table->setCursorType(TabTableCursorFactory::Type(cursor));
    auto *map = new render::Map;
    map->addLayer(gui().createLayerForDataObject(table));
    return map;
}

void BM_RendererWholeExtent(benchmark::State &state, const char *name, int cursor)
{
    std::unique_ptr<render::Map> map(mapOf(name, cursor));
    if (!map) {
        state.SkipWithError("no data: set NORVIA_BENCH_DATA");
        return;
    }
    const render::MapViewport viewport(QRectF(QPointF(0, 0), QSizeF(Size)), map->layers().first()->boundingRect(),
                                       map->layers().first()->coordSystem());
    for (auto _ : state)
        benchmark::DoNotOptimize(render::MapRenderer().render(*map, viewport, 96));
    reportPeakMemory(state);
}

void BM_MapViewWholeExtent(benchmark::State &state, const char *name)
{
    render::Map *map = mapOf(name);
    if (!map) {
        state.SkipWithError("no data: set NORVIA_BENCH_DATA");
        return;
    }
    std::unique_ptr<gui::MapView> view(gui().createMapView(map));
    view->resize(Size);
    view->show();
    view->waitForRender();
    for (auto _ : state) {
        view->redraw();
        view->waitForRender();
    }
    reportPeakMemory(state);
}

void BM_TableWindowFirstPage(benchmark::State &state)
{
    const auto table = openTable("points.tab");
    if (!table) {
        state.SkipWithError("no data: set NORVIA_BENCH_DATA");
        return;
    }
    for (auto _ : state) {
        gui::TableModel model(table);
        for (int row = 0; row < model.pageSize(); ++row)
            for (int column = 0; column < model.columnCount(); ++column)
                benchmark::DoNotOptimize(model.data(model.index(row, column)));
    }
    reportPeakMemory(state);
}

void BM_TableWindowLastRow(benchmark::State &state)
{
    const auto table = openTable("points.tab");
    if (!table) {
        state.SkipWithError("no data: set NORVIA_BENCH_DATA");
        return;
    }
    for (auto _ : state) {
        gui::TableModel model(table);
        const int last = model.rowCount() - 1;
        for (int column = 0; column < model.columnCount(); ++column)
            benchmark::DoNotOptimize(model.data(model.index(last, column)));
    }
    reportPeakMemory(state);
}

// GDAL's way to the same rows: open, jump by index, read.
void gdalRows(benchmark::State &state, bool lastRow)
{
    GDALAllRegister();
    const QByteArray path = dataFile("points.tab").toUtf8();
    for (auto _ : state) {
        GDALDatasetH ds = GDALOpenEx(path.constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
        if (!ds) {
            state.SkipWithError("no data: set NORVIA_BENCH_DATA");
            return;
        }
        OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
        const GIntBig count = OGR_L_GetFeatureCount(layer, TRUE);
        OGR_L_SetNextByIndex(layer, lastRow ? count - 1 : 0);
        for (int row = 0; row < (lastRow ? 1 : gui::TableModel::DefaultPageSize); ++row) {
            OGRFeatureH feature = OGR_L_GetNextFeature(layer);
            if (!feature)
                break;
            for (int i = 0; i < OGR_F_GetFieldCount(feature); ++i)
                benchmark::DoNotOptimize(OGR_F_GetFieldAsString(feature, i));
            OGR_F_Destroy(feature);
        }
        GDALClose(ds);
    }
    reportPeakMemory(state);
}

void BM_GdalFirstPage(benchmark::State &state) { gdalRows(state, false); }
void BM_GdalLastRow(benchmark::State &state) { gdalRows(state, true); }

} // namespace

BENCHMARK_CAPTURE(BM_RendererWholeExtent, countries, "countries.tab", TabTableCursorFactory::Job)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RendererWholeExtent, points, "points.tab", TabTableCursorFactory::Job)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RendererWholeExtent, countries_reader_cursor, "countries.tab", TabTableCursorFactory::Reader)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RendererWholeExtent, points_reader_cursor, "points.tab", TabTableCursorFactory::Reader)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_MapViewWholeExtent, countries, "countries.tab")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_MapViewWholeExtent, points, "points.tab")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TableWindowFirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GdalFirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableWindowLastRow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GdalLastRow)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
