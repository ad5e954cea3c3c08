// Selection by attribute over 10^6 points: the shapefile made from
// points.tab by ogr2ogr, mapped through VirtualShape, queried in the dialect
// through translate and the engine, beside the spatialite CLI over the same
// file through VirtualShape and `ogrinfo -dialect SQLite`. Every run reads to
// the last row (the peers print theirs to a pipe that is drained). Counters:
// rows, and the peak resident memory of the process (ours) or of the peer.
// The command's road: the same two queries as the program's query command
// runs them (the plug-ins loaded as the program loads them, the shapefile and
// points.tab opened by their providers and put into the catalogue, each
// statement through the query service into a result table), beside the
// spatialite CLI on the shapefile and `ogrinfo -dialect SQLite` on points.tab.
// Data from NORVIA_BENCH_DATA (bench/make-data.sh), default /tmp/bench-data.

#include <norvia/Render.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/DataCatalog.h>
#include <norvia/dp/DataProvider.h>
#include <norvia/dp/Definitions.h>
#include <norvia/dp/Json.h>
#include <norvia/engine/Engine.h>
#include <norvia/engine/EngineConversions.h>
#include <norvia/engine/EngineQueryService.h>
#include <norvia/plugin/PluginManager.h>
#include <norvia/tab/TabFamily.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>

using namespace norvia;

namespace {

const char *const Equality = "Select * From points Where value > 500 And name = 'name_17'";
const char *const Prefix = "Select * From points Where value > 500 And name Like 'name_1%'";

QString dataFile(const char *name)
{
    const QByteArray dir = qgetenv("NORVIA_BENCH_DATA");
    return QDir(QString::fromLocal8Bit(dir.isEmpty() ? QByteArray("/tmp/bench-data") : dir)).filePath(QString::fromLatin1(name));
}

// The shapefile's path without extension, made once from points.tab.
const QString &shapeBase()
{
    static QTemporaryDir dir;
    static const QString base = [] {
        const QString path = dir.filePath(QStringLiteral("points"));
        QProcess::execute(QStringLiteral("ogr2ogr"), {QStringLiteral("-f"), QStringLiteral("ESRI Shapefile"),
                                                      path + QStringLiteral(".shp"), dataFile("points.tab")});
        return path;
    }();
    return base;
}

QString createStatement()
{
    return QStringLiteral("Create Virtual Table points Using VirtualShape(\"%1\", 'UTF-8', 4326)").arg(shapeBase());
}

long peakKb(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss;
}

Engine &engine()
{
    static Engine *engine = [] {
        auto *e = new Engine(nullptr);
        QSqlQuery query(e->engineDatabase());
        if (!query.exec(createStatement()))
            qFatal("%s", qPrintable(query.lastError().text()));
        e->setTableLayout(QStringLiteral("points"), {engine::TableLayout::IdPlusOne, QStringLiteral("Geometry"), {},
                                                     QStringLiteral("PKUID")});
        return e;
    }();
    return *engine;
}

void ours(benchmark::State &state, const char *dialect)
{
    Engine &e = engine();
    long rows = 0;
    for (auto _ : state) {
        QSqlQuery query(e.engineDatabase());
        query.setForwardOnly(true);
        if (!query.exec(e.translate(std::string(dialect))))
            state.SkipWithError(qPrintable(query.lastError().text()));
        const int columns = query.record().count();
        rows = 0;
        while (query.next()) {
            for (int i = 0; i < columns; ++i)
                benchmark::DoNotOptimize(query.value(i));
            ++rows;
        }
    }
    state.counters["rows"] = double(rows);
    state.counters["peak_rss_kb"] = double(peakKb(RUSAGE_SELF));
}

// A peer program; its output is drained and its lines counted.
void peer(benchmark::State &state, const QString &program, const QStringList &args, const QByteArray &input,
          const QByteArray &rowMark)
{
    long rows = 0;
    for (auto _ : state) {
        QProcess process;
        process.start(program, args);
        process.write(input);
        process.closeWriteChannel();
        rows = 0;
        while (process.state() != QProcess::NotRunning || process.bytesAvailable()) {
            process.waitForReadyRead(1000);
            while (process.canReadLine()) {
                const QByteArray line = process.readLine();
                if (rowMark.isEmpty() || line.startsWith(rowMark))
                    ++rows;
            }
            if (process.state() == QProcess::NotRunning && !process.canReadLine()) {
                process.readAll();
                break;
            }
        }
        process.waitForFinished(-1);
    }
    state.counters["rows"] = double(rows);
    state.counters["peak_rss_kb"] = double(peakKb(RUSAGE_CHILDREN));
}

void spatialiteCli(benchmark::State &state, const char *sql)
{
    peer(state, QStringLiteral("spatialite"), {QStringLiteral("-batch"), QStringLiteral("-noheader"), QStringLiteral("-list"), QStringLiteral(":memory:")},
         (createStatement() + QStringLiteral(";\n") + QString::fromUtf8(sql) + QStringLiteral(";\n")).toUtf8(), QByteArray());
}

void ogrinfoSqlite(benchmark::State &state, const char *sql)
{
    peer(state, QStringLiteral("ogrinfo"), {QStringLiteral("-ro"), QStringLiteral("-q"), QStringLiteral("-dialect"), QStringLiteral("SQLite"),
                                            QStringLiteral("-sql"), QString::fromUtf8(sql), shapeBase() + QStringLiteral(".shp")},
         QByteArray(), QByteArray("OGRFeature"));
}

// The program's engine with its catalogue: one table per provider, under the names the catalogue gave them.
struct CommandRoad
{
    Render render;
    dp::DataCatalogWithSelection catalog;
    engine::EngineQueryService *service = nullptr;
    QString shapefile;
    QString tab;
    std::vector<dp::DataSourcePtr> sources;

    CommandRoad()
    {
        render.pluginManager()->setPluginDirectories({QStringLiteral(NORVIA_PLUGIN_DIR)});
        render.pluginManager()->loadPlugins();
        service = engine::EngineQueryService::start(&render, &catalog);
        shapefile = open(QStringLiteral("OgrDataProvider"), shapeBase() + QStringLiteral(".shp"));
        tab = open(QStringLiteral("TabDataProvider"), dataFile("points.tab"));
    }

    QString open(const QString &providerId, const QString &path)
    {
        dp::DataProvider *provider = render.dataProviderManager()->providerById(providerId);
        if (!provider)
            return {};
        dp::JsonDefinition definition;
        dp::JsonController::setSource(definition, path);
        const dp::DataSourcePtr source = provider->openJson(definition);
        const dp::DataObjectPtr table = source ? source->openDataObject(std::make_shared<dp::NamedObjectDefinition>()) : nullptr;
        if (!table)
            return {};
        sources.push_back(source);
        catalog.add(table);
        return table->name();
    }

    static CommandRoad &instance()
    {
        static CommandRoad road;
        return road;
    }
};

void command(benchmark::State &state, const char *dialect, bool overTab)
{
    CommandRoad &road = CommandRoad::instance();
    const QString table = overTab ? road.tab : road.shapefile;
    if (!road.service || table.isEmpty()) {
        state.SkipWithError("the engine, a plug-in or a table does not load");
        return;
    }
    // The dialect's statements name the table as the catalogue does.
    const QString statement = QString::fromUtf8(dialect).replace(QStringLiteral("From points"),
                                                                 QStringLiteral("From ") + table);
    long rows = 0;
    for (auto _ : state) {
        try {
            const auto result = road.service->run({statement, sql::NorviaDialect}, QStringLiteral("bench"));
            rows = long(result->count(dp::QuerySelectAll()));
        } catch (const std::exception &e) {
            state.SkipWithError(e.what());
            return;
        }
    }
    state.counters["rows"] = double(rows);
    state.counters["peak_rss_kb"] = double(peakKb(RUSAGE_SELF));
}

void ogrinfoTab(benchmark::State &state, const char *sql)
{
    peer(state, QStringLiteral("ogrinfo"), {QStringLiteral("-ro"), QStringLiteral("-q"), QStringLiteral("-dialect"), QStringLiteral("SQLite"),
                                            QStringLiteral("-sql"), QString::fromUtf8(sql), dataFile("points.tab")},
         QByteArray(), QByteArray("OGRFeature"));
}

BENCHMARK_CAPTURE(ours, equality, Equality)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(spatialiteCli, equality, Equality)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(ogrinfoSqlite, equality, Equality)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(ours, prefix, Prefix)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(spatialiteCli, prefix, Prefix)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(ogrinfoSqlite, prefix, Prefix)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(command, equality_shapefile, Equality, false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(command, prefix_shapefile, Prefix, false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(command, equality_tab, Equality, true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(ogrinfoTab, equality, Equality)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(command, prefix_tab, Prefix, true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(ogrinfoTab, prefix, Prefix)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

// A widget application with the shipped coordinate systems, as the plug-ins expect of the program.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    norvia::tab::registerTabFamily();
    const QTemporaryDir user;
    auto factory = std::make_shared<cs::OrvexFactory>(QDir(QStringLiteral(":/CoordSystem")), QDir(user.path()),
                                                      QStringLiteral("en"));
    cs::OrvexFactory::setDefaultOrvexFactory(factory);
    factory->initCoordSystemEnvironment();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
