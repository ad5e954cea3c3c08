// The Oracle export's SQL-text mode (the statements a log file gets, none
// run) over make-data.sh's countries.tab (8.1 million vertices) and
// points.tab (10^6 points) into a sink that only counts, beside ogr2ogr
// -f PGDump writing the same files as SQL. No Oracle runs here: the SQLite
// stand-in answers the few dictionary queries the export asks. Data from
// NORVIA_BENCH_DATA (default /tmp/bench-data).

#include "../support/OffscreenMain.h"

#include <norvia/oracle/OracleDataProvider.h>
#include <norvia/oracle/OracleDataSource.h>

#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/DataProvider.h>
#include <norvia/dp/Definitions.h>
#include <norvia/ora/testing/SqliteOraBackend.h>
#include <norvia/tab/provider/TabDataProvider.h>
#include <norvia/tab/provider/TabDataSource.h>
#include <norvia/tab/provider/TabTable.h>
#include <norvia/utils/Iterator.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

using namespace norvia;

namespace {

// Measures how fast a TAB table is turned into Oracle SQL text, beside an ogr2ogr process dumping
// the same file. openTable supplies the features and StandIn supplies an OracleDataSource whose
// queries SQLite answers; exportFeaturesSql joins the two and hands each statement to a lambda
// that only counts. StandIn installs its backend globally and removes it in its destructor, so
// just one should exist at a time. Missing data or a source that fails to open is reported as a
// skipped benchmark.
QString dataFile(const QString &name)
{
    const QByteArray dir = qgetenv("NORVIA_BENCH_DATA");
    return QDir(QString::fromLocal8Bit(dir.isEmpty() ? QByteArray("/tmp/bench-data") : dir)).filePath(name);
}

// Returns null when the file does not exist or the opened object is not a TabTable; the caller
// turns both into a skip.
std::shared_ptr<TabTable> openTable(const QString &base)
{
    static QTemporaryDir user;
    if (!cs::OrvexFactory::defaultOrvexFactory()) {
        auto factory = std::make_shared<cs::OrvexFactory>(QDir(QStringLiteral(":/CoordSystem")), QDir(user.path()),
                                                          QStringLiteral("en"));
        cs::OrvexFactory::setDefaultOrvexFactory(factory);
        factory->initCoordSystemEnvironment();
    }
    // The source is given this provider's address, so the provider is static and outlives the
    // tables returned from here.
    static TabDataProvider provider;
    const QString path = dataFile(base + QStringLiteral(".tab"));
    if (!QFileInfo::exists(path))
        return nullptr;
    auto source = std::make_shared<TabDataSource>(std::make_shared<dp::FileDefinition>(path, dp::Access_ReadOnly), &provider);
    return std::dynamic_pointer_cast<TabTable>(source->openDataObject(nullptr));
}

// The stand-in's schema GIS, which knows the SRID 4326, and a source on it.
struct StandIn
{
    StandIn()
    {
        const QString gis = QDir(dir.path()).filePath(QStringLiteral("gis.db"));
        const QString mdsys = QDir(dir.path()).filePath(QStringLiteral("mdsys.db"));
        // This backend is a temporary that ends with the statement. The file it fills is attached
        // to the main backend below under the schema name MDSYS.
        ora::testing::SqliteOraBackend(mdsys).runScript(
            QStringLiteral("create table cs_srs(SRID NUMBER, WKTEXT VARCHAR2(2046)); insert into cs_srs values (4326, NULL);"));
        backend = std::make_shared<ora::testing::SqliteOraBackend>(gis);
        // The column of dual is named "user", so selecting user from dual yields GIS. all_tables
        // stays empty, so a lookup of an existing target table finds no row.
        backend->runScript(QStringLiteral("create table dual(\"user\" VARCHAR2(30)); insert into dual values ('GIS');"
                                          "create table all_tables(OWNER VARCHAR2(30), TABLE_NAME VARCHAR2(30));"));
        backend->attachSchema(QStringLiteral("MDSYS"), mdsys);
        ora::installBackend(backend);
        provider = std::make_unique<OracleDataProvider>();
        // The cast leaves source null when no Oracle source was opened, which the benchmark checks
        // before using it.
        source = std::dynamic_pointer_cast<OracleDataSource>(provider->openDataSource(std::make_shared<dp::DatabaseDefinition>(
            QStringLiteral("OracleDataProvider"), QStringLiteral("gis01"), 0, QStringLiteral("ORCL"))));
    }
    // The source goes before the provider that opened it, and the backend is uninstalled last.
    // Without the explicit resets both members would be destroyed after this body, when the
    // backend is already gone.
    ~StandIn()
    {
        source.reset();
        provider.reset();
        ora::installBackend(nullptr);
    }

    // Declared first and so destroyed last: the folder with the two database files is removed
    // after the backend has been released.
    QTemporaryDir dir;
    std::shared_ptr<ora::testing::SqliteOraBackend> backend;
    std::unique_ptr<OracleDataProvider> provider;
    std::shared_ptr<OracleDataSource> source;
};

void BM_OracleExportSqlText(benchmark::State &state, const QString &base)
{
    const std::shared_ptr<TabTable> table = openTable(base);
    if (!table) {
        state.SkipWithError("no data file (run make-data.sh, set NORVIA_BENCH_DATA)");
        return;
    }
    StandIn standIn;
    if (!standIn.source) {
        state.SkipWithError("the stand-in did not open");
        return;
    }
    const dp::TableSchema schema = table->tableSchema();
    const dp::ModifiedTableSchema mapping(schema);
    // The SRID must be one that StandIn put into cs_srs, where 4326 is the single row.
    const QJsonObject options{{dp::DatabaseProviderExportSupport::logFileTag, QStringLiteral("export.sql")},
                              {dp::DatabaseProviderExportSupport::sridTag, 4326}};
    unsigned long long written = 0, statements = 0, bytes = 0;
    for (auto _ : state) {
        // A fresh selection is made for each pass, since the export consumes the iterator.
        utils::SignalingIterator<dp::FeaturePtr> features(table->select(dp::QuerySelectAll(schema.names())));
        dp::DatabaseSource::TableNameParams names{base.toUpper(), QStringLiteral("GIS"), base.toUpper()};
        // Reset for each pass, so the counters describe one export and not the sum over the
        // iterations.
        written = statements = bytes = 0;
        const auto counting = [&](const QString &text, bool) {
            ++statements;
            // QString::size counts UTF-16 units, hence the name sql_chars. The sql_bytes of the
            // other benchmark is a file size: a Cyrillic letter counts as 1 here and as 2 in a
            // UTF-8 file.
            bytes += unsigned(text.size());
        };
        standIn.source->exportFeaturesSql(features, options, mapping, mapping, written, counting,
                                          dp::DatabaseSource::ErrorSink(), names);
    }
    state.counters["rows"] = double(written);
    state.counters["statements"] = double(statements);
    state.counters["sql_chars"] = double(bytes);
    // This flag multiplies the value by the number of iterations before dividing by the time, so
    // it needs the rows of one pass: 10^6 rows in 4 s show as 250,000 per second.
    state.counters["rows_per_s"] = benchmark::Counter(double(written), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Ogr2ogrPgDump(benchmark::State &state, const QString &base)
{
    const QString input = dataFile(base + QStringLiteral(".tab"));
    if (!QFileInfo::exists(input)) {
        state.SkipWithError("no data file (run make-data.sh, set NORVIA_BENCH_DATA)");
        return;
    }
    qint64 bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString output = QDir(dir.path()).filePath(QStringLiteral("export.sql"));
        state.ResumeTiming();
        QProcess process;
        process.start(QStringLiteral("ogr2ogr"), {QStringLiteral("-f"), QStringLiteral("PGDump"), output, input});
        if (!process.waitForFinished(-1) || process.exitCode() != 0) {
            state.SkipWithError("ogr2ogr failed");
            return;
        }
        state.PauseTiming();
        bytes = QFileInfo(output).size();
        state.ResumeTiming();
    }
    state.counters["sql_bytes"] = double(bytes);
}

} // namespace

// Each case runs once, and the two exporters alternate so that the results for the same file stand
// next to each other.
BENCHMARK_CAPTURE(BM_OracleExportSqlText, countries, QStringLiteral("countries"))->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Ogr2ogrPgDump, countries, QStringLiteral("countries"))->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_OracleExportSqlText, points, QStringLiteral("points"))->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Ogr2ogrPgDump, points, QStringLiteral("points"))->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv) { return norvia::bench::runOffscreen(argc, argv); }
