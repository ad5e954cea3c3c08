// A full scan of points.tab (bench/make-data.sh) by SQL: "Select Count(*),
// Sum(value) From points" over the Glendor module, once on a bare SQLite
// connection and once through the program's engine with the TAB plug-in
// loaded, beside ogrinfo's SQLite dialect on the same file and beside the
// TAB provider's own cursor. Data from NORVIA_BENCH_DATA (default
// /tmp/bench-data).

#include <norvia/Render.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/DataCatalog.h>
#include <norvia/dp/DataProvider.h>
#include <norvia/dp/Definitions.h>
#include <norvia/dp/Json.h>
#include <norvia/engine/Engine.h>
#include <norvia/plugin/PluginManager.h>
#include <norvia/dp/Query.h>
#include <norvia/tab/TabFamily.h>
#include <norvia/tab/provider/TabDataProvider.h>
#include <norvia/tab/provider/TabDataSource.h>
#include <norvia/tab/provider/TabTable.h>

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace norvia;

namespace {

// An empty variable counts as unset, so the default folder is used for both.
QString dataFile(const char *name)
{
    const QByteArray dir = qgetenv("NORVIA_BENCH_DATA");
    return QDir(QString::fromLocal8Bit(dir.isEmpty() ? QByteArray("/tmp/bench-data") : dir)).filePath(name);
}

// The table name has to agree with the virtual table made in glendorScan and with the layer name
// that ogrinfo derives from points.tab. engineScan builds the same query around the name its table
// reports.
const char *const Query = "Select Count(*), Sum(value) From points";

// The shipped coordinate systems, which every TAB file needs.
void setUpCoordSystems(const QString &userFolder)
{
    auto factory = std::make_shared<cs::OrvexFactory>(QDir(QStringLiteral(":/CoordSystem")), QDir(userFolder),
                                                      QStringLiteral("en"));
    cs::OrvexFactory::setDefaultOrvexFactory(factory);
    factory->initCoordSystemEnvironment();
}

// Scans through SQLite alone: loads the module into an in-memory database, puts a virtual table
// over the file and times just the query. Both early exits close the connection themselves.
void glendorScan(benchmark::State &state)
{
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    // SQLite refuses to load extensions by default. This setting allows it for this connection and
    // only through the C function, not from SQL.
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1, nullptr);
    char *error = nullptr;
    if (sqlite3_load_extension(db, "glendor", nullptr, &error) != SQLITE_OK) {
        // The message is passed on before it is freed. It may be null, which the fallback text
        // covers and sqlite3_free accepts.
        state.SkipWithError(error ? error : "glendor does not load");
        sqlite3_free(error);
        sqlite3_close(db);
        return;
    }
    const QString path = dataFile("points.tab");
    // Single quotes are doubled for the SQL literal: /tmp/it's becomes '/tmp/it''s'. The
    // replacement works in place, hence the temporary copy of the path.
    const QByteArray create =
        QStringLiteral("Create Virtual Table points Using Glendor('%1');").arg(QString(path).replace('\'', "''")).toUtf8();
    if (sqlite3_exec(db, create.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        // The error text belongs to the connection, so it has to be read before the close.
        state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_close(db);
        return;
    }
    for (auto _ : state) {
        sqlite3_stmt *statement = nullptr;
        // Preparing inside the loop makes parsing and planning part of each measured scan.
        sqlite3_prepare_v2(db, Query, -1, &statement, nullptr);
        // An aggregate query without Group By yields exactly one row, so a single step does the
        // whole scan.
        if (sqlite3_step(statement) == SQLITE_ROW) {
            state.counters["rows"] = double(sqlite3_column_int64(statement, 0));
            benchmark::DoNotOptimize(sqlite3_column_double(statement, 1));
        }
        // A statement left open would make sqlite3_close fail with SQLITE_BUSY.
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
}

// The program's way: the core loads the TAB plug-in, whose engine bridge
// loads glendor; the table reaches the engine through the data catalogue.
void engineScan(benchmark::State &state)
{
    Render render;
    render.pluginManager()->setPluginDirectories({QStringLiteral(NORVIA_PLUGIN_DIR)});
    render.pluginManager()->loadPlugins();
    Engine *engine = Engine::load(&render);
    dp::DataCatalogWithSelection catalog;
    render.registerService(&catalog);
    // The provider is looked up by its id and comes from the plug-in, so the lookup has to follow
    // loadPlugins; a null result means that the plug-in is not there.
    dp::DataProvider *provider = render.dataProviderManager()->providerById(QStringLiteral("TabDataProvider"));
    if (!engine || !provider) {
        state.SkipWithError("the engine or the TAB plug-in does not load");
        return;
    }
    dp::JsonDefinition definition;
    dp::JsonController::setSource(definition, dataFile("points.tab"));
    const dp::DataSourcePtr source = provider->openJson(definition);
    // A source that did not open gives a null table as well, so the one check below covers both
    // failures.
    const auto table = source ? source->openDataObject(std::make_shared<dp::NamedObjectDefinition>()) : nullptr;
    if (!table) {
        state.SkipWithError("points.tab does not open");
        return;
    }
    // The statement names the table by table->name(), so the table enters the catalogue before the
    // SQL is translated and run.
    catalog.add(table);
    // Translated once before the loop, so the measured time holds the execution and not the
    // translation.
    const QString sql = engine->translate(QStringLiteral("Select Count(*), Sum(value) From %1").arg(table->name()));
    for (auto _ : state) {
        QSqlQuery query(engine->engineDatabase());
        // After exec a QSqlQuery stands before the first record; next() has to succeed before
        // value() can be read.
        if (!query.exec(sql) || !query.next()) {
            state.SkipWithError(query.lastError().text().toUtf8().constData());
            // Leaves only the loop, so that the table is still taken out of the catalogue below.
            break;
        }
        state.counters["rows"] = double(query.value(0).toLongLong());
        benchmark::DoNotOptimize(query.value(1).toDouble());
    }
    catalog.remove(table.get());
}

// Each iteration starts a new ogrinfo, so starting the process and opening the file are included.
// The child's work shows in the wall time and not in the processor time of this process.
void ogrinfoScan(benchmark::State &state)
{
    const QString path = dataFile("points.tab");
    for (auto _ : state) {
        QProcess process;
        process.start(QStringLiteral("ogrinfo"), {QStringLiteral("-ro"), QStringLiteral("-q"), QStringLiteral("-dialect"),
                                                  QStringLiteral("SQLite"), QStringLiteral("-sql"),
                                                  QString::fromLatin1(Query), path});
        process.waitForFinished(-1);
        benchmark::DoNotOptimize(process.readAllStandardOutput());
    }
}

// The same count and sum without SQL, as a measure of what the cursor alone costs.
void providerScan(benchmark::State &state)
{
    TabDataProvider provider;
    auto source = std::make_shared<TabDataSource>(
        std::make_shared<dp::FileDefinition>(dataFile("points.tab"), dp::Access_ReadOnly), &provider);
    const auto table = std::dynamic_pointer_cast<TabTable>(source->openDataObject(nullptr));
    if (!table) {
        state.SkipWithError("points.tab does not open");
        return;
    }
    for (auto _ : state) {
        // Only "value" is requested, which is why it is read as attribute 0 below.
        auto cursor = table->select(dp::QuerySelectAll({QStringLiteral("value")}));
        qint64 count = 0;
        double sum = 0;
        while (cursor->moveNext()) {
            ++count;
            sum += cursor->item()->getAttribute(0).toDouble();
        }
        // The same counter is set by glendorScan and engineScan, so differing row counts show that
        // the scans did not cover the same data.
        state.counters["rows"] = double(count);
        benchmark::DoNotOptimize(sum);
    }
}

// Three iterations are fixed for each scan, so the library does not search for a count by running
// the long scans repeatedly.
BENCHMARK(glendorScan)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(engineScan)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ogrinfoScan)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(providerScan)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// A widget application, as the plug-in expects of the program.
int main(int argc, char **argv)
{
    // Qt picks its platform while QApplication is constructed, so the variable has to be set
    // before that. A value already given from outside is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    norvia::tab::registerTabFamily();
    // Lives until main returns, so the folder given to the factory exists for as long as the
    // benchmarks run.
    const QTemporaryDir user;
    setUpCoordSystems(user.path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
