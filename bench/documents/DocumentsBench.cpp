// Opening points.tab (10^6 points) through the main window into a map
// window and as a table only, beside GDAL's summary of the same file (what
// `ogrinfo -so -al` reads): the opening reads no records. And the results
// table of all of it with ZoomToSelection, beside reading every feature id
// through OGR. A workspace of countries.tab and points.tab in two map
// windows loads beside opening both files and GDAL's summary of both: the
// load reads no features either. Data from NORVIA_BENCH_DATA (bench/make-data.sh).

#include <norvia/app/CreateMainWindow.h>
#include <norvia/app/MainWindow.h>
#include <norvia/app/MainWindowImpl.h>

#include <norvia/Gui.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/DataProviderExtension.h>
#include <norvia/dp/Query.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/WindowSystem.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/render/LayerExtension.h>
#include <norvia/tab/TabFamily.h>
#include <norvia/tab/layer/TorvelFeatureLayer.h>
#include <norvia/tab/provider/TabDataProvider.h>
#include <norvia/tab/provider/TabFileExtension.h>
#include <norvia/tab/provider/TabTable.h>

#include <benchmark/benchmark.h>

#include <gdal.h>
#include <ogr_api.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <vector>

using namespace norvia;

namespace {

// The application benchmarks share one main window, built on first use, and drive it through the
// same calls for opening files, showing results and loading workspaces. Between measurements
// closeEverything empties the window and its data catalogue with the timer paused, so that an
// opening does not find the table already there. The GDAL benchmarks read the same files without
// the window, as a yardstick. A QApplication has to exist before the first call to mainWindow(),
// and main creates it before running anything.
QString dataFile(const char *name)
{
    const QByteArray dir = qgetenv("NORVIA_BENCH_DATA");
    return QDir(QString::fromLocal8Bit(dir.isEmpty() ? QByteArray("/tmp/bench-data") : dir)).filePath(name);
}

// One Gui and main window for the run, with the TAB family as its plug-in hands it over.
MainWindow &mainWindow()
{
    // Built by whichever benchmark asks first, then kept for the rest of the process. That first
    // set-up falls before the benchmark's loop, so it is not timed. The folder is static because
    // the factory keeps working with it after this lambda returns.
    static MainWindow *window = [] {
        static QTemporaryDir user;
        auto factory = std::make_shared<cs::OrvexFactory>(QDir(QStringLiteral(":/CoordSystem")), QDir(user.path()),
                                                          QStringLiteral("en"));
        cs::OrvexFactory::setDefaultOrvexFactory(factory);
        factory->initCoordSystemEnvironment();
        GDALAllRegister();
        tab::registerTabFamily();
        auto *gui = new Gui;
        gui->initialize();
        // The TAB plug-in beside the program hands the family over itself; a
        // second provider of the same files would make every opening ask which.
        const QList<dp::DataProvider *> providers = gui->dataProviders();
        // The check has to follow initialize(), since the providers that plug-ins bring are looked
        // up by id in the list the Gui then holds.
        const bool loaded = std::any_of(providers.begin(), providers.end(), [](const dp::DataProvider *provider) {
            return provider->id() == QLatin1String("TabDataProvider");
        });
        if (!loaded) {
            // The provider, the file extension and the layer extension go in together: reading a
            // table, recognising its file and drawing it on a map are separate extensions.
            gui->extensionManager()->addExtension(new dp::DataProviderExtensionImpl<TabDataProvider>);
            gui->extensionManager()->addExtension(new TorvelTabFileExtension);
            gui->extensionManager()->addExtension(
                new render::TableLayerExtensionTemplate<TabTable, TorvelFeatureLayer>);
        }
        auto *made = qobject_cast<MainWindow *>(createMainWindow(*gui));
        // A fixed size keeps the map area the same from run to run.
        made->resize(1600, 1000);
        return made;
    }();
    return *window;
}

// Closes the windows first, then detaches the tables they showed. Callers that measure in a loop
// pause the timer around it.
void closeEverything(MainWindow &window)
{
    window.windowSystem()->closeAllWindows();
    for (const auto &ref : window.impl()->dataCatalog()->allDataObjectRefs())
        ref->detach();
    // Objects released with deleteLater wait for a DeferredDelete event, which processEvents does
    // not deliver when no event loop is running. Sending these events explicitly destroys the
    // closed windows now and not during a later measurement.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The peak belongs to the whole process and never falls, so a benchmark also reports memory used
// by those that ran before it. To compare figures, run each benchmark in a process of its own with
// --benchmark_filter. Linux gives the value in kilobytes.
void reportPeakMemory(benchmark::State &state)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["maxRSS_kB"] = double(usage.ru_maxrss);
}

void openFile(benchmark::State &state, gui::OpenModeType mode)
{
    MainWindow &window = mainWindow();
    // Any dialog request gets a default answer, so a question from the program does not wait for a
    // user.
    gui::ScopedDialogAnswerer quiet([](const gui::DialogRequest &) { return gui::DialogAnswer{}; });
    const QString path = dataFile("points.tab");
    for (auto _ : state) {
        // Success needs both a true result and a table in the catalogue. After SkipWithError the
        // loop has to be left by hand, hence the break.
        if (!window.impl()->openFile(path, mode) || window.impl()->dataCatalog()->allDataObjectRefs().isEmpty()) {
            state.SkipWithError("points.tab did not open (run bench/make-data.sh)");
            break;
        }
        state.PauseTiming();
        closeEverything(window);
        state.ResumeTiming();
    }
    reportPeakMemory(state);
}

void BM_OpenFileIntoMapWindow(benchmark::State &state)
{
    openFile(state, gui::NewWindow);
}
BENCHMARK(BM_OpenFileIntoMapWindow)->Unit(benchmark::kMillisecond);

void BM_OpenFileTableOnly(benchmark::State &state)
{
    openFile(state, gui::TableOnly);
}
BENCHMARK(BM_OpenFileTableOnly)->Unit(benchmark::kMillisecond);

// What `ogrinfo -so -al` asks of the driver: the layer's count and extent.
void BM_GdalSummary(benchmark::State &state)
{
    GDALAllRegister();
    // Converted once, outside the loop; the array has to stay alive because GDAL is handed a
    // pointer into it.
    const QByteArray path = dataFile("points.tab").toUtf8();
    for (auto _ : state) {
        GDALDatasetH ds = GDALOpenEx(path.constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
        if (!ds) {
            state.SkipWithError("GDAL cannot open points.tab");
            break;
        }
        OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
        OGREnvelope envelope;
        // TRUE lets OGR scan the layer if the driver has no ready count; the same holds for the
        // extent below.
        benchmark::DoNotOptimize(OGR_L_GetFeatureCount(layer, TRUE));
        benchmark::DoNotOptimize(OGR_L_GetExtent(layer, &envelope, TRUE));
        // Closing the dataset makes the next iteration open the file from the start, and is itself
        // part of the time.
        GDALClose(ds);
    }
    reportPeakMemory(state);
}
BENCHMARK(BM_GdalSummary)->Unit(benchmark::kMillisecond);

void BM_ShowResultsTableWithZoom(benchmark::State &state)
{
    MainWindow &window = mainWindow();
    gui::ScopedDialogAnswerer quiet([](const gui::DialogRequest &) { return gui::DialogAnswer{}; });
    // The file is opened once before the loop, so only showing the results table and the zoom that
    // follows are measured.
    if (!window.impl()->openFile(dataFile("points.tab"), gui::NewWindow)
        || window.impl()->dataCatalog()->allDataObjectRefs().isEmpty()) {
        state.SkipWithError("points.tab did not open (run bench/make-data.sh)");
        return;
    }
    // With one file open, the first reference in the catalogue is points.tab.
    const auto table = std::dynamic_pointer_cast<dp::Table>(window.impl()->dataCatalog()->allDataObjectRefs().first()->dataObject());
    // Taken before the loop, while the map window just opened is the active one.
    auto *view = window.impl()->widgetManager()->activeWidget<gui::MapView>();
    for (auto _ : state) {
        window.impl()->showResultsTable(table, gui::ZoomToSelection);
        // The zoom comes once the view's selection model reports the selection.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(view->mapViewport().center());
    }
    closeEverything(window);
    reportPeakMemory(state);
}
BENCHMARK(BM_ShowResultsTableWithZoom)->Unit(benchmark::kMillisecond);

void BM_GdalReadEveryFeatureId(benchmark::State &state)
{
    GDALAllRegister();
    const QByteArray path = dataFile("points.tab").toUtf8();
    for (auto _ : state) {
        GDALDatasetH ds = GDALOpenEx(path.constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
        if (!ds) {
            state.SkipWithError("GDAL cannot open points.tab");
            break;
        }
        OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
        // Ids only: every field, the geometry and the style are skipped.
        OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
        // names owns the text that ignored points into, so it must be complete before the pointers
        // are collected and must not change afterwards. OGR expects the list to end with a null
        // pointer: a layer with two fields gives five entries, namely the two special names, the
        // two fields and the null.
        QList<QByteArray> names{"OGR_GEOMETRY", "OGR_STYLE"};
        for (int i = 0; i < OGR_FD_GetFieldCount(definition); ++i)
            names << OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(definition, i));
        std::vector<const char *> ignored;
        for (const QByteArray &name : names)
            ignored.push_back(name.constData());
        ignored.push_back(nullptr);
        OGR_L_SetIgnoredFields(layer, ignored.data());
        qint64 sum = 0;
        // Each feature returned belongs to the caller and is destroyed before the next is read,
        // which keeps memory flat. Summing the ids gives the loop a result the compiler has to
        // keep.
        while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
            sum += OGR_F_GetFID(feature);
            OGR_F_Destroy(feature);
        }
        benchmark::DoNotOptimize(sum);
        GDALClose(ds);
    }
    reportPeakMemory(state);
}
BENCHMARK(BM_GdalReadEveryFeatureId)->Unit(benchmark::kMillisecond);

// countries.tab is opened first, and if that fails points.tab is not tried.
bool openBothInMapWindows(MainWindow &window)
{
    return window.impl()->openFile(dataFile("countries.tab"), gui::NewWindow)
        && window.impl()->openFile(dataFile("points.tab"), gui::NewWindow);
}

void BM_OpenBothFilesIntoMapWindows(benchmark::State &state)
{
    MainWindow &window = mainWindow();
    gui::ScopedDialogAnswerer quiet([](const gui::DialogRequest &) { return gui::DialogAnswer{}; });
    for (auto _ : state) {
        if (!openBothInMapWindows(window))
            state.SkipWithError("countries.tab or points.tab did not open (run bench/make-data.sh)");
        state.PauseTiming();
        closeEverything(window);
        state.ResumeTiming();
    }
    reportPeakMemory(state);
}
BENCHMARK(BM_OpenBothFilesIntoMapWindows)->Unit(benchmark::kMillisecond);

void BM_LoadWorkspaceOfBothFiles(benchmark::State &state)
{
    MainWindow &window = mainWindow();
    gui::ScopedDialogAnswerer quiet([](const gui::DialogRequest &) { return gui::DialogAnswer{}; });
    if (!openBothInMapWindows(window)) {
        state.SkipWithError("countries.tab or points.tab did not open (run bench/make-data.sh)");
        return;
    }
    // The workspace is saved while both map windows are open, and everything is closed afterwards,
    // so the first iteration loads into an empty window like the later ones.
    const QString workspace = window.impl()->saveWorkspaceToString();
    closeEverything(window);
    for (auto _ : state) {
        window.impl()->openWorkspaceFromString(workspace);
        state.PauseTiming();
        // Checked with the timer paused: one sub-window is expected for each of the two files.
        if (window.windowSystem()->subWindows().size() != 2)
            state.SkipWithError("the workspace did not load both map windows");
        closeEverything(window);
        state.ResumeTiming();
    }
    reportPeakMemory(state);
}
BENCHMARK(BM_LoadWorkspaceOfBothFiles)->Unit(benchmark::kMillisecond);

// `ogrinfo -so` of both files: each layer's count and extent.
void BM_GdalSummaryOfBothFiles(benchmark::State &state)
{
    GDALAllRegister();
    const QByteArray paths[] = {dataFile("countries.tab").toUtf8(), dataFile("points.tab").toUtf8()};
    for (auto _ : state) {
        // One iteration covers both files, to match a workspace load that opens both.
        for (const QByteArray &path : paths) {
            GDALDatasetH ds = GDALOpenEx(path.constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
            if (!ds) {
                state.SkipWithError("GDAL cannot open the benchmark files");
                return;
            }
            OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
            OGREnvelope envelope;
            benchmark::DoNotOptimize(OGR_L_GetFeatureCount(layer, TRUE));
            benchmark::DoNotOptimize(OGR_L_GetExtent(layer, &envelope, TRUE));
            GDALClose(ds);
        }
    }
    reportPeakMemory(state);
}
BENCHMARK(BM_GdalSummaryOfBothFiles)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Qt chooses its platform plug-in while QApplication is constructed, so the variable has to be
    // set before that. A value already in the environment is kept, which allows a run on a real
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // QApplication has already removed the options it knows from argc and argv, and the benchmark
    // library now takes its own from what remains.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
