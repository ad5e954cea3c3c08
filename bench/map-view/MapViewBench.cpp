// The map view's drawing of countries.tab and points.tab at 1920 x 1080:
// the whole extent and a window of each (points 30 50 31 51, Germany's box
// of countries), repeated renders of an open layer and the first render of
// a new one, points also drawn symbol by symbol as print draws them, the
// view's pass off the GUI thread, and QGIS drawing the same files and
// windows (a script beside this file run through python3 when
// `import qgis.core` works: Debian's qgis and python3-qgis, installed by
// `scripts/install-deps.sh --bench`). Also the table window's first page
// and last row of points.tab beside GDAL's OGR_L_SetNextByIndex. Peak
// memory (max RSS, kB) is reported as a counter. Data from
// NORVIA_BENCH_DATA (bench/make-data.sh); NORVIA_BENCH_PICTURES names a
// folder that gets each case's picture for a look.

#include <norvia/Gui.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/Definitions.h>
#include <norvia/gui/MapView.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/gui/TableWindow.h>
#include <norvia/render/LayerExtension.h>
#include <norvia/render/Map.h>
#include <norvia/render/FeatureStyleProvider.h>
#include <norvia/render/MapRenderer.h>
#include <norvia/render/ShapeBatches.h>
#include <norvia/tab/provider/TabAttributeDefinition.h>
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
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

using namespace norvia;

namespace {

// Opens TAB tables, wraps each in a map with one layer and times several ways of drawing it at one
// picture size: by MapRenderer, on a painter of the caller's, feature by feature and through a
// MapView, with QGIS run as a separate process for comparison. Most cases start at mapOf, which
// goes through openTable, where the process-wide setup is done on first use, and viewportOf then
// fits the wanted window to the picture. The last cases read rows through a TableModel and through
// GDAL. A case whose table can't be opened is skipped with an error instead of ending the run.
const QSize Size(1920, 1080);

// An unset and an empty NORVIA_BENCH_DATA are treated alike: both fall back to /tmp/bench-data.
QString dataFile(const char *name)
{
    const QByteArray dir = qgetenv("NORVIA_BENCH_DATA");
    return QDir(QString::fromLocal8Bit(dir.isEmpty() ? QByteArray("/tmp/bench-data") : dir)).filePath(name);
}

// The default factory doubles as the mark that setup is done, so everything below the check runs
// once. Were a factory installed elsewhere first, the pens, symbols and GDAL drivers would not be
// loaded here.
void loadEnvironment()
{
    // Declared static because the factory, which was given this path, stays in use after the
    // function returns.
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

// Returns null when what the source opens is not a TabTable, so callers test the result before
// use.
std::shared_ptr<TabTable> openTable(const char *name)
{
    loadEnvironment();
    // The source is given a plain pointer to the provider, so the provider is static and outlasts
    // this call and the tables opened through it.
    static TabDataProvider provider;
    auto source = std::make_shared<TabDataSource>(
        std::make_shared<dp::FileDefinition>(dataFile(name), dp::Access_ReadOnly), &provider);
    return std::dynamic_pointer_cast<TabTable>(source->openDataObject(nullptr));
}

// Built on first use, which comes from a benchmark and so after main has made the QApplication. It
// is never deleted, so no destructor runs among the statics at exit, when the application object
// is already gone.
Gui &gui()
{
    static Gui *instance = [] {
        auto *made = new Gui;
        // Pairs TabTable with TorvelFeatureLayer; it has to be in place before mapOf asks for a
        // layer.
        made->extensionManager()->addExtension(new render::TableLayerExtensionTemplate<TabTable, TorvelFeatureLayer>);
        return made;
    }();
    return *instance;
}

// ru_maxrss is the highest value the whole process has reached and never falls, so a light case
// that runs after a heavy one shows the heavy one's peak. Run a case alone through the benchmark
// filter to get its own figure. Child processes are not included in RUSAGE_SELF, so this would say
// nothing about QGIS.
void reportPeakMemory(benchmark::State &state)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_kB"] = double(usage.ru_maxrss);
}

// cursor: the table's cursor kind (0 reads on the caller's thread, 1 on a
// producer thread handing over the rows); by default the table chooses, as
// in the program.
constexpr int TableChooses = -1;
// Returns a new map that the caller has to take charge of, or null if the table can't be opened.
// The cursor kind is set before the layer is made from the table.
render::Map *mapOf(const char *name, int cursor = TableChooses)
{
    const auto table = openTable(name);
    if (!table)
        return nullptr;
    if (cursor != TableChooses)
        table->setCursorType(TabTableCursorFactory::Type(cursor));
    auto *map = new render::Map;
    map->addLayer(gui().createLayerForDataObject(table));
    return map;
}

// A window in the table's coordinates; an empty one stands for the whole extent.
struct Window
{
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    // Only the x values are compared, so a window of zero width counts as the whole extent even if
    // it has a height.
    bool whole() const { return xmin == xmax; }
    // The smaller y becomes the top of the rectangle.
    QRectF rect() const { return QRectF(QPointF(xmin, ymin), QPointF(xmax, ymax)); }
};
// All four values keep their default of 0, so whole() is true.
const Window Whole;
const Window PointsWindow{30, 50, 31, 51};
const Window Germany{5.86632, 47.27011, 15.04193, 55.05857};

// Fits the extent of the map's first layer, or the given window, to the picture in that layer's
// coordinate system. The map must have a layer, which holds for those made by mapOf.
render::MapViewport viewportOf(const render::Map &map, const Window &window)
{
    const render::Layer *layer = map.layers().first();
    return render::MapViewport(QRectF(QPointF(0, 0), QSizeF(Size)), window.whole() ? layer->boundingRect() : window.rect(),
                               layer->coordSystem());
}

// The picture's file name of a case: its kind, table and window.
QString caseName(const char *kind, const char *file, const Window &window)
{
    // For example, renderer with points.tab gives renderer_points for the whole extent and
    // renderer_points_30_50 for PointsWindow. Only the lower corner goes into the name, so two
    // windows of one table that share it would write to the same file.
    QString name = QStringLiteral("%1_%2").arg(QLatin1String(kind), QFileInfo(QLatin1String(file)).completeBaseName());
    if (!window.whole())
        name += QStringLiteral("_%1_%2").arg(window.xmin).arg(window.ymin);
    return name;
}

// Does nothing unless NORVIA_BENCH_PICTURES is set; the folder is created if need be. The cases
// call it after their loop, so that saving is not timed.
void keepPicture(const QImage &image, const QString &name)
{
    const QByteArray folder = qgetenv("NORVIA_BENCH_PICTURES");
    if (!folder.isEmpty() && QDir().mkpath(QString::fromLocal8Bit(folder)))
        image.save(QDir(QString::fromLocal8Bit(folder)).filePath(name + QStringLiteral(".png")));
}

// Takes the cursor kind as an argument, so the same drawing can be timed with each kind. The table
// is opened once, before the loop, so these are repeated renders of one layer.
void BM_RendererWholeExtent(benchmark::State &state, const char *name, int cursor)
{
    std::unique_ptr<render::Map> map(mapOf(name, cursor));
    if (!map) {
        state.SkipWithError("no data: set NORVIA_BENCH_DATA");
        return;
    }
    const render::MapViewport viewport = viewportOf(*map, Whole);
    for (auto _ : state)
        benchmark::DoNotOptimize(render::MapRenderer().render(*map, viewport, 96));
    reportPeakMemory(state);
}

void BM_Renderer(benchmark::State &state, const char *name, Window window)
{
    std::unique_ptr<render::Map> map(mapOf(name));
    if (!map) {
        state.SkipWithError("no data: set NORVIA_BENCH_DATA");
        return;
    }
    const render::MapViewport viewport = viewportOf(*map, window);
    // Declared outside the loop so that the last picture is still there to be kept.
    QImage image;
    for (auto _ : state)
        benchmark::DoNotOptimize(image = render::MapRenderer().render(*map, viewport, 96));
    keepPicture(image, caseName("renderer", name, window));
    reportPeakMemory(state);
}

// The reading alone of what BM_Renderer draws of a table of lines and
// areas: its shape batches walked in the view, nothing drawn.
void BM_ShapeBatches(benchmark::State &state, const char *name, Window window)
{
    std::unique_ptr<render::Map> map(mapOf(name));
    // A second opening of the same table: the map only supplies the viewport, and the batches are
    // read from this one.
    const auto table = openTable(name);
    if (!map || !table) {
        state.SkipWithError("no data: set NORVIA_BENCH_DATA");
        return;
    }
    const render::MapViewport viewport = viewportOf(*map, window);
    const dp::GeoRect view(viewport.sceneRect(), viewport.coordSystem());
    for (auto _ : state) {
        // Each pass needs a cursor of its own, since the loop below runs it to its end.
        const auto cursor = table->selectShapeBatches(view, viewport.sceneToDevice(), viewport.deviceRect());
        if (!cursor) {
            // The library requires the loop to be left once a case is skipped, hence the return.
            state.SkipWithError("the table has no shape batches");
            return;
        }
        // One batch object is handed to next again and again instead of being made anew for each
        // call.
        render::ShapeBatch batch;
        std::size_t points = 0;
        while (cursor->next(batch))
            for (const render::ShapeBatch::Entry &entry : batch.entries)
                points += entry.shape.pointCount();
        // The sum depends on each entry read, so the compiler can't drop the walk as unused.
        benchmark::DoNotOptimize(points);
    }
    reportPeakMemory(state);
}

// Each time a table opened anew, its layer made and drawn once.
void BM_RendererFirst(benchmark::State &state, const char *name, Window window)
{
    for (auto _ : state) {
        // Map, layer and table are made inside the loop and let go at the end of each pass, so
        // both opening and release are timed with the render.
        std::unique_ptr<render::Map> map(mapOf(name));
        if (!map) {
            state.SkipWithError("no data: set NORVIA_BENCH_DATA");
            return;
        }
        benchmark::DoNotOptimize(render::MapRenderer().render(*map, viewportOf(*map, window), 96));
    }
    reportPeakMemory(state);
}

// The renderer's layers on a context of the caller's: every point draws its
// symbol anew, as on print and other vector devices.
void BM_RendererPerPoint(benchmark::State &state, const char *name, Window window)
{
    std::unique_ptr<render::Map> map(mapOf(name));
    if (!map) {
        state.SkipWithError("no data: set NORVIA_BENCH_DATA");
        return;
    }
    const render::MapViewport viewport = viewportOf(*map, window);
    QImage image(Size, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        // Painter and context live for one pass only. The context is declared after the painter it
        // points to and so is destroyed before it, and the image has no active painter when the
        // next pass fills it.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        render::MapContext ctx(&painter, viewport, 96, map.get());
        // BM_RendererFullGeometry uses the same two settings, so the pictures of both cases can be
        // compared.
        ctx.setResolutionMode(render::Context::ContextResolution);
        ctx.setSymbolScaling(render::Context::ScaleTo96);
        benchmark::DoNotOptimize(render::MapRenderer().render(*map, ctx));
    }
    keepPicture(image, caseName("per_point", name, window));
    reportPeakMemory(state);
}

// The layer's loop as it stood before drawing thinned vertices within a
// pixel: every feature's full geometry through the viewport, drawn
// symbol by symbol.
void BM_RendererFullGeometry(benchmark::State &state, const char *name, Window window)
{
    // This table is the one that is read; the map below only gives the viewport and the context.
    const auto table = openTable(name);
    if (!table) {
        state.SkipWithError("no data: set NORVIA_BENCH_DATA");
        return;
    }
    std::unique_ptr<render::Map> map(mapOf(name));
    const render::MapViewport viewport = viewportOf(*map, window);
    // The provider finds a feature's style under this attribute name, so the name must also be
    // among the selected columns.
    const render::RenditionAttributeStyleProvider provider(TabRenditionAttributeDefinition::Name);
    // Only geometry and style are selected, so the other columns aren't asked for. The geometry
    // has to stay first, as the loop looks it up through names.first().
    const QStringList names{QStringLiteral("object"), TabRenditionAttributeDefinition::Name};
    QImage image(Size, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        render::MapContext ctx(&painter, viewport, 96, map.get());
        ctx.setResolutionMode(render::Context::ContextResolution);
        ctx.setSymbolScaling(render::Context::ScaleTo96);
        // The whole extent is read without a spatial condition; a window selects by bounding
        // rectangle, so a feature may come back whose shape itself misses the window.
        const dp::CursorPtr cursor = window.whole()
                                         ? table->select(dp::QuerySelectAll(names))
                                         : table->select(dp::QuerySelectInMbr(dp::GeoRect(window.rect(), table->coordSystem()), names));
        while (cursor->moveNext()) {
            const dp::FeaturePtr feature = cursor->item();
            // The attribute comes as a general serializable pointer. The cast gives null for a
            // feature without geometry, which is then passed over.
            const auto geometry = std::dynamic_pointer_cast<const geometry::Geometry>(
                feature->getAttribute(feature->schema().tryIndexOf(names.first())).value<serialization::SerializablePtr>());
            const render::StylePtr style = geometry ? provider.style(feature, ctx) : nullptr;
            // Each geometry is transformed in full to device coordinates, as a new object that the
            // shared pointer takes over, and drawn before the next feature is read. A feature
            // without a style is left out.
            if (style)
                style->draw(geometry::GeometryConstPtr(geometry->transformed(viewport.sceneToDevice())), ctx);
        }
    }
    keepPicture(image, caseName("full_geometry", name, window));
    reportPeakMemory(state);
}

// QGIS's QgsMapRendererParallelJob on the same file and window; the
// script prints the seconds of the render job alone.
// Debian's python3-qgis belongs to the system's interpreter; NORVIA_BENCH_PYTHON names another.
QString qgisPython()
{
    // A named interpreter is taken as given, without a check that it exists.
    const QString named = qEnvironmentVariable("NORVIA_BENCH_PYTHON");
    if (!named.isEmpty())
        return named;
    // The python3 found first in PATH may be another one, such as that of a virtual environment,
    // which doesn't see the system's packages; it serves only when the fixed path is absent.
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
}

void BM_Qgis(benchmark::State &state, const char *name, Window window)
{
    // Static, so Python is started for this test once and the answer serves all QGIS cases.
    // QProcess::execute gives a negative value if the program can't start or crashes, so 0 means
    // that the import worked.
    static const bool available =
        QProcess::execute(qgisPython(), {QStringLiteral("-c"), QStringLiteral("import qgis.core")}) == 0;
    if (!available) {
        state.SkipWithError("QGIS is not installed (bash scripts/install-deps.sh --bench)");
        return;
    }
    // NORVIA_QGIS_SCRIPT has to be defined by the build as a string literal, since QStringLiteral
    // accepts nothing else.
    QStringList arguments{QStringLiteral(NORVIA_QGIS_SCRIPT), dataFile(name)};
    // The script gets four coordinates for a window and none for the whole extent. Ten significant
    // digits are written because the default of six would turn 47.27011 into 47.2701 and shift the
    // window.
    if (!window.whole())
        for (double value : {window.xmin, window.ymin, window.xmax, window.ymax})
            arguments << QString::number(value, 'g', 10);
    const QByteArray folder = qgetenv("NORVIA_BENCH_PICTURES");
    // The names follow the same pattern as ours, so qgis_points_30_50.png lies beside
    // renderer_points_30_50.png.
    if (!folder.isEmpty())
        arguments << QStringLiteral("--picture")
                  << QDir(QString::fromLocal8Bit(folder))
                         .filePath(caseName("qgis", name, window)
                                   + QStringLiteral(".png"));
    for (auto _ : state) {
        QProcess qgis;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Replaces whatever platform this process runs on, so the child opens no window; the rest
        // of the environment is passed on.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        qgis.setProcessEnvironment(environment);
        qgis.start(qgisPython(), arguments);
        bool seconds = false;
        double value = 0;
        // -1 waits without a limit, where the default would give up after 30 seconds. Only the
        // last line of the output is read as a number, so messages printed before it do no harm: a
        // warning followed by 0.412 gives 0.412. If the script fails, the flag stays false.
        if (qgis.waitForFinished(-1) && qgis.exitCode() == 0)
            value = QString::fromLatin1(qgis.readAllStandardOutput()).trimmed().split(QLatin1Char('\n')).last().toDouble(&seconds);
        if (!seconds) {
            // The end of the error output is kept because a Python traceback names the error in
            // its last line.
            state.SkipWithError(("QGIS failed: " + qgis.readAllStandardError().right(400)).constData());
            return;
        }
        // Reports the seconds the script measured, so starting Python and loading QGIS are left
        // out of the result.
        state.SetIterationTime(value);
    }
}

void BM_MapViewWholeExtent(benchmark::State &state, const char *name)
{
    // Not held in a unique_ptr as in the other cases: the map is handed to createMapView below and
    // nothing here deletes it.
    render::Map *map = mapOf(name);
    if (!map) {
        state.SkipWithError("no data: set NORVIA_BENCH_DATA");
        return;
    }
    std::unique_ptr<gui::MapView> view(gui().createMapView(map));
    view->resize(Size);
    view->show();
    // Lets the first picture finish before timing starts, so the loop measures redraws of a view
    // already shown.
    view->waitForRender();
    for (auto _ : state) {
        view->redraw();
        // The drawing runs off the GUI thread, so without this wait the loop would time only the
        // request for a picture.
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
        // A new model in each pass, so no rows held by an earlier one are reused; the table itself
        // stays open throughout.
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
        // Rows are counted from 0, so finding the last one needs the row count first, and that
        // count is part of the timed work.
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
        // Opening is inside the loop here, while the TableModel cases open their table before it;
        // keep this in mind when comparing the figures.
        GDALDatasetH ds = GDALOpenEx(path.constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
        if (!ds) {
            state.SkipWithError("no data: set NORVIA_BENCH_DATA");
            return;
        }
        OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
        // TRUE asks for an exact count even if the driver has to scan the layer for it.
        const GIntBig count = OGR_L_GetFeatureCount(layer, TRUE);
        // The index starts at 0. A driver without quick random access steps through the features
        // up to the one wanted.
        OGR_L_SetNextByIndex(layer, lastRow ? count - 1 : 0);
        // One row, or as many as the model's default page; a shorter table ends the loop early
        // through the null feature.
        for (int row = 0; row < (lastRow ? 1 : gui::TableModel::DefaultPageSize); ++row) {
            OGRFeatureH feature = OGR_L_GetNextFeature(layer);
            if (!feature)
                break;
            // The returned text belongs to the feature and must not be freed.
            for (int i = 0; i < OGR_F_GetFieldCount(feature); ++i)
                benchmark::DoNotOptimize(OGR_F_GetFieldAsString(feature, i));
            // The feature belongs to the caller and has to be released before its dataset is
            // closed.
            OGR_F_Destroy(feature);
        }
        GDALClose(ds);
    }
    reportPeakMemory(state);
}

void BM_GdalFirstPage(benchmark::State &state) { gdalRows(state, false); }
void BM_GdalLastRow(benchmark::State &state) { gdalRows(state, true); }

} // namespace

// Wall time is used because a render may work on other threads, whose time the default CPU clock
// of the main thread would miss.
BENCHMARK_CAPTURE(BM_RendererWholeExtent, countries, "countries.tab", TabTableCursorFactory::Job)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RendererWholeExtent, points, "points.tab", TabTableCursorFactory::Job)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
// The same two tables with the other cursor kind, so each result has a partner above.
BENCHMARK_CAPTURE(BM_RendererWholeExtent, countries_reader_cursor, "countries.tab", TabTableCursorFactory::Reader)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RendererWholeExtent, points_reader_cursor, "points.tab", TabTableCursorFactory::Reader)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Renderer, points_window, "points.tab", PointsWindow)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Renderer, countries_germany, "countries.tab", Germany)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Renderer, points, "points.tab", Whole)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Renderer, countries, "countries.tab", Whole)->Unit(benchmark::kMillisecond)->UseRealTime();
// The tables and windows match BM_Renderer's two countries cases, so the difference between the
// results is roughly what drawing adds to reading.
BENCHMARK_CAPTURE(BM_ShapeBatches, countries, "countries.tab", Whole)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ShapeBatches, countries_germany, "countries.tab", Germany)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_RendererFirst, points, "points.tab", Whole)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RendererFirst, countries, "countries.tab", Whole)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RendererFirst, points_window, "points.tab", PointsWindow)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RendererPerPoint, points, "points.tab", Whole)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RendererPerPoint, points_window, "points.tab", PointsWindow)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RendererFullGeometry, countries, "countries.tab", Whole)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RendererFullGeometry, countries_germany, "countries.tab", Germany)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
// Manual time makes the library use what BM_Qgis passes to SetIterationTime; with another clock it
// would count the start of the process as well.
BENCHMARK_CAPTURE(BM_Qgis, points, "points.tab", Whole)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_Qgis, points_window, "points.tab", PointsWindow)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_Qgis, countries, "countries.tab", Whole)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_Qgis, countries_germany, "countries.tab", Germany)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_MapViewWholeExtent, countries, "countries.tab")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_MapViewWholeExtent, points, "points.tab")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TableWindowFirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GdalFirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableWindowLastRow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GdalLastRow)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform plugin on construction. A platform
    // already set in the environment is kept, so the cases can also be run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
