// Attribute indices and the SQL function library, each beside its peer:
// - an index build over the 10^6 features of points.tab read through the TAB
//   provider (getInserter, addFeature per feature, flushInserter) for (name),
//   (value) and (name, value), then 1000 findRows of equalities, ranges and
//   LIKE prefixes; beside the sqlite3 program building the same temporary
//   table with the same primary key from the CSV that ogr2ogr writes of the
//   same rows and running the same searches (time, peak memory of the
//   program by /usr/bin/time);
// - IndexOf, formatNumber and stringToDate over 10^6 rows beside SQLite's
//   instr, printf and date.
// Data from NORVIA_BENCH_DATA (bench/make-data.sh), default /tmp/bench-data.

#include "../support/OffscreenMain.h"

#include <norvia/engine/EngineCache.h>
#include <norvia/engine/EngineFunctions.h>
#include <norvia/engine/EngineIndices.h>

#include <norvia/tab/provider/TabDataProvider.h>
#include <norvia/tab/provider/TabDataSource.h>
#include <norvia/tab/provider/TabTable.h>

#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/Definitions.h>
#include <norvia/handles/Handles.h>

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

using namespace norvia;

namespace {

QString dataFile(const char *name)
{
    const QByteArray dir = qgetenv("NORVIA_BENCH_DATA");
    return QDir(QString::fromLocal8Bit(dir.isEmpty() ? QByteArray("/tmp/bench-data") : dir)).filePath(name);
}

QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

std::shared_ptr<TabTable> openTable(const char *name)
{
    if (!cs::OrvexFactory::defaultOrvexFactory()) {
        auto f = std::make_shared<cs::OrvexFactory>(QDir(QStringLiteral(":/CoordSystem")), QDir(scratch().path()),
                                                    QStringLiteral("en"));
        cs::OrvexFactory::setDefaultOrvexFactory(f);
        f->initCoordSystemEnvironment();
    }
    static TabDataProvider provider;
    auto source = std::make_shared<TabDataSource>(
        std::make_shared<dp::FileDefinition>(dataFile(name), dp::Access_ReadOnly), &provider);
    return std::dynamic_pointer_cast<TabTable>(source->openDataObject(nullptr));
}

class BenchCache : public engine::EngineCache
{
public:
    cs::CoordSystemPtr tableCoordSystem(const QString &) override { return nullptr; }
};

long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

using Indices = engine::EngineIndices;

// The same 1000 searches on both sides: name equalities, value ranges, name prefixes.
struct Search
{
    int attribute;
    quint8 operation;
    QVariant value;
    QVariant upper; // ranges: value >= value And value < upper
};

std::vector<Search> searches()
{
    std::vector<Search> out;
    for (int i = 0; i < 1000; ++i) {
        if (i % 3 == 0)
            out.push_back({1, Indices::Equal, QStringLiteral("name_%1").arg(i % 977), {}});
        else if (i % 3 == 1)
            out.push_back({2, Indices::GreaterOrEqual, double(i % 997), double(i % 997) + 0.5});
        else
            out.push_back({1, Indices::Like, QStringLiteral("NAME_%1%").arg(100 + i % 97), {}});
    }
    return out;
}

void indexBuildAndSearch(benchmark::State &state)
{
    const auto table = openTable("points.tab");
    if (!table) {
        state.SkipWithError("points.tab does not open");
        return;
    }
    const dp::TableSchema schema = table->tableSchema();
    const int name = schema.indexOf(QStringLiteral("name"));
    const int value = schema.indexOf(QStringLiteral("value"));
    BenchCache cache;
    engine::EngineIndicesSetup setup;
    setup.values = {{"Collate", QStringLiteral("Locale")}, {"UseCaseInsensitiveLike", true}, {"UseCaseInsensitiveGlob", true}};
    const long before = peakKilobytes();
    int64_t found = 0;
    for (auto _ : state) {
        auto store = engine::EngineIndicesFactory::instance().construct(setup, cache);
        store->createStorage(schema);
        const std::vector<std::vector<int>> layouts{{name}, {value}, {name, value}};
        std::vector<int> ids;
        std::vector<std::unique_ptr<Indices::InserterInterface>> inserters;
        std::vector<dp::TableSchema> projections;
        for (const auto &layout : layouts) {
            Indices::ColumnList columns;
            dp::AttributeList attributes;
            for (const int a : layout) {
                columns.push_back({a, Indices::Equal});
                attributes << schema.attributePtr(a);
            }
            ids.push_back(store->addIndex(columns));
            inserters.push_back(store->getInserter(ids.back()));
            projections.emplace_back(attributes);
        }
        auto cursor = table->select(dp::QuerySelectAll(schema.names()));
        while (cursor->moveNext()) {
            const dp::FeaturePtr f = cursor->item();
            cache.assignIdToInt(f->id());
            for (size_t k = 0; k < layouts.size(); ++k) {
                QVector<QVariant> values;
                for (const int a : layouts[k])
                    values << f->getAttribute(a);
                inserters[k]->addFeature(dp::Feature(projections[k], f->id(), values));
            }
        }
        for (auto &inserter : inserters)
            store->flushInserter(std::move(inserter));
        for (const Search &s : searches()) {
            Indices::ConstantList constants{{s.attribute == 1 ? name : value, s.operation, s.value}};
            if (s.upper.isValid())
                constants.push_back({value, Indices::Less, s.upper});
            found += int64_t(store->findRows(s.attribute == 1 ? ids[0] : ids[1], constants).size());
        }
    }
    state.counters["found"] = double(found) / double(state.iterations());
    state.counters["peak_MB_growth"] = double(peakKilobytes() - before) / 1024.0;
}

// The CSV ogr2ogr writes of points.tab, made once.
QString pointsCsv()
{
    static const QString path = [] {
        const QString csv = QDir(scratch().path()).filePath(QStringLiteral("points.csv"));
        QProcess::execute(QStringLiteral("ogr2ogr"), {QStringLiteral("-f"), QStringLiteral("CSV"), csv, dataFile("points.tab")});
        return csv;
    }();
    return path;
}

void sqliteProgramBuildAndSearch(benchmark::State &state)
{
    const QString csv = pointsCsv();
    QString script = QStringLiteral(".mode csv\n.import %1 src\n"
                                    "Create Temporary Table i1(c1 Varchar(20) Collate NoCase, id Int, Primary Key(c1, id));\n"
                                    "Create Temporary Table i2(c2 Double, id Int, Primary Key(c2, id));\n"
                                    "Create Temporary Table i3(c1 Varchar(20) Collate NoCase, c2 Double, id Int, Primary Key(c1, c2, id));\n"
                                    "Begin; Insert Into i1 Select name, id From src; Insert Into i2 Select CAST(value AS REAL), id From src;\n"
                                    "Insert Into i3 Select name, CAST(value AS REAL), id From src; Commit;\n"
                                    ".mode list\n")
                         .arg(csv);
    for (const Search &s : searches()) {
        if (s.operation == Indices::Equal)
            script += QStringLiteral("Select count(id) From i1 Where c1 = '%1';\n").arg(s.value.toString());
        else if (s.operation == Indices::Like)
            script += QStringLiteral("Select count(id) From i1 Where c1 Like '%1';\n").arg(s.value.toString());
        else
            script += QStringLiteral("Select count(id) From i2 Where c2 >= %1 And c2 < %2;\n")
                          .arg(s.value.toDouble())
                          .arg(s.upper.toDouble());
    }
    const QString scriptFile = QDir(scratch().path()).filePath(QStringLiteral("search.sql"));
    QFile out(scriptFile);
    out.open(QIODevice::WriteOnly);
    out.write(script.toUtf8());
    out.close();
    double peak = 0;
    int64_t found = 0;
    for (auto _ : state) {
        QProcess sqlite;
        sqlite.setStandardInputFile(scriptFile);
        sqlite.start(QStringLiteral("/usr/bin/time"), {QStringLiteral("-f"), QStringLiteral("peak_kb=%M"),
                                                       QStringLiteral("sqlite3"), QStringLiteral(":memory:")});
        sqlite.waitForFinished(-1);
        found = 0;
        for (const QByteArray &line : sqlite.readAllStandardOutput().split('\n'))
            found += line.toLongLong();
        const QByteArray errors = sqlite.readAllStandardError();
        const int at = errors.lastIndexOf("peak_kb=");
        if (at >= 0)
            peak = errors.mid(at + 8).trimmed().toDouble() / 1024.0;
    }
    state.counters["found"] = double(found);
    state.counters["peak_MB"] = peak;
}

// 10^6 rows of names, numbers and date texts in an in-memory database with the library registered.
struct FunctionRows
{
    BenchCache cache;
    handles::SqliteDatabase db;

    FunctionRows()
    {
        sqlite3 *raw = nullptr;
        sqlite3_open(":memory:", &raw);
        db.reset(raw);
        engine::registerFunctions(raw, &cache);
        sqlite3_exec(raw,
                     "Create Table t(name Text, x Double, d Text);"
                     "With Recursive n(i) As (Select 0 Union All Select i + 1 From n Where i < 999999) "
                     "Insert Into t Select 'name_' || (i % 977), i * 1.25, date(2451545 + i % 36500) From n;",
                     nullptr, nullptr, nullptr);
    }
};

FunctionRows &functionRows()
{
    static FunctionRows rows;
    return rows;
}

void runOverRows(benchmark::State &state, const char *sql)
{
    sqlite3 *db = functionRows().db.get();
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        return;
    }
    const handles::SqliteStatement statement(raw);
    for (auto _ : state) {
        sqlite3_step(raw);
        benchmark::DoNotOptimize(sqlite3_column_int64(raw, 0));
        sqlite3_reset(raw);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000000);
}

void indexOf(benchmark::State &state) { runOverRows(state, "Select sum(IndexOf(name, '_9')) From t"); }
void sqliteInstr(benchmark::State &state) { runOverRows(state, "Select sum(instr(lower(name), '_9')) From t"); }
void formatNumber(benchmark::State &state) { runOverRows(state, "Select sum(length(formatNumber(x))) From t"); }
void sqlitePrintf(benchmark::State &state) { runOverRows(state, "Select sum(length(printf('%,d', x))) From t"); }
void stringToDate(benchmark::State &state) { runOverRows(state, "Select count(stringToDate(d)) From t"); }
void sqliteDate(benchmark::State &state) { runOverRows(state, "Select count(date(d)) From t"); }

} // namespace

BENCHMARK(indexBuildAndSearch)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
// The work happens in the sqlite3 process: wall-clock time.
BENCHMARK(sqliteProgramBuildAndSearch)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(indexOf)->Unit(benchmark::kMillisecond);
BENCHMARK(sqliteInstr)->Unit(benchmark::kMillisecond);
BENCHMARK(formatNumber)->Unit(benchmark::kMillisecond);
BENCHMARK(sqlitePrintf)->Unit(benchmark::kMillisecond);
BENCHMARK(stringToDate)->Unit(benchmark::kMillisecond);
BENCHMARK(sqliteDate)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return norvia::bench::runOffscreen(argc, argv);
}
