// Per-feature expressions and the engine's geometry blobs, each beside its
// peer in the same run:
// - fill + exec of one expression over the 10^6 features of points.tab read
//   through the TAB provider, beside the sqlite3 program evaluating the same
//   expression over the same rows in a table (rows per second, both); the
//   provider's read alone is shown too;
// - norGeo write and read of every geometry of countries.tab, beside
//   SpatiaLite's GeomFromWKB/AsBinary round trip of the same geometries.
// Data from NORVIA_BENCH_DATA (bench/make-data.sh), default /tmp/bench-data.

#include "../support/OffscreenMain.h"

#include <norvia/engine/EngineCache.h>
#include <norvia/engine/EngineConversions.h>
#include <norvia/engine/EngineExpression.h>

#include <norvia/tab/TabFamily.h>
#include <norvia/tab/provider/TabDataProvider.h>
#include <norvia/tab/provider/TabDataSource.h>
#include <norvia/tab/provider/TabTable.h>

#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/Definitions.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/handles/Handles.h>

#include <benchmark/benchmark.h>

#include <spatialite.h>

#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QTemporaryDir>

using namespace norvia;

namespace {

// Engine and sqlite3 program evaluate this same text, so it has to stay valid in both dialects. A
// row matches when value is above 250 and name fits the pattern; in SQLite's Like the underscore
// stands for any one character.
const QString Expression = QStringLiteral("value * 2 > 500 And name Like 'name_1%'");

// An unset variable and an empty one both read as empty here, so either falls back to the default
// folder.
QString dataFile(const char *name)
{
    const QByteArray dir = qgetenv("NORVIA_BENCH_DATA");
    return QDir(QString::fromLocal8Bit(dir.isEmpty() ? QByteArray("/tmp/bench-data") : dir)).filePath(name);
}

// One folder for the whole process, shared by the coordinate system factory and the imported
// SQLite file. It is deleted when the static is destroyed at exit, so both are made anew in each
// run.
QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// Tables are opened read-only. The first call also installs the default coordinate system factory;
// later calls find it set and leave it alone. The cast yields null when the opened object is not a
// TabTable.
std::shared_ptr<TabTable> openTable(const char *name)
{
    if (!cs::OrvexFactory::defaultOrvexFactory()) {
        auto f = std::make_shared<cs::OrvexFactory>(QDir(QStringLiteral(":/CoordSystem")), QDir(scratch().path()), QStringLiteral("en"));
        cs::OrvexFactory::setDefaultOrvexFactory(f);
        f->initCoordSystemEnvironment();
    }
    // The source receives the provider's address and the table is used after this function
    // returns, so the provider must not be a local.
    static TabDataProvider provider;
    auto source = std::make_shared<TabDataSource>(std::make_shared<dp::FileDefinition>(dataFile(name), dp::Access_ReadOnly), &provider);
    return std::dynamic_pointer_cast<TabTable>(source->openDataObject(nullptr));
}

class BenchCache : public engine::EngineCache
{
public:
    cs::CoordSystemPtr tableCoordSystem(const QString &) override { return nullptr; }
};

// The initialiser opens the in-memory connection once; later calls look it up by name and reach
// the same database. The static keeps the name rather than a QSqlDatabase, so no connection handle
// is held in it until exit.
QSqlDatabase engineDatabase()
{
    static const QString name = [] {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(QStringLiteral(":memory:"));
        db.open();
        // The variant holds a sqlite3 pointer, so constData() is the address of that pointer,
        // hence the double indirection. The connection has to be open by now, or there is no
        // handle on which to register the collation.
        const QVariant handle = db.driver()->handle();
        engine::registerLocaleCollation(*static_cast<sqlite3 *const *>(handle.constData()));
        return QStringLiteral("bench");
    }();
    return QSqlDatabase::database(name);
}

// The baseline for expressionPerFeature: the same select and the same walk, without fill and exec.
// The difference between the two is the cost of the expression.
void providerRead(benchmark::State &state)
{
    const auto table = openTable("points.tab");
    const QStringList names = table->tableSchema().names();
    int64_t rows = 0;
    for (auto _ : state) {
        auto cursor = table->select(dp::QuerySelectAll(names));
        while (cursor->moveNext()) {
            benchmark::DoNotOptimize(cursor->item());
            ++rows;
        }
    }
    state.SetItemsProcessed(rows);
}

void expressionPerFeature(benchmark::State &state)
{
    const auto table = openTable("points.tab");
    const QStringList names = table->tableSchema().names();
    BenchCache cache;
    engine::EngineExpression expression(engineDatabase(), table->tableSchema(), &cache);
    // The expression is set once, before timing starts; the loop only fills in a feature and
    // executes.
    if (!expression.isValid() || !expression.setExpression(Expression)) {
        state.SkipWithError(expression.lastError().toUtf8().constData());
        return;
    }
    int64_t rows = 0, matches = 0;
    for (auto _ : state) {
        auto cursor = table->select(dp::QuerySelectAll(names));
        while (cursor->moveNext()) {
            expression.fill(cursor->item());
            // A true result adds 1, while false or an empty result adds 0.
            matches += expression.exec().toInt();
            ++rows;
        }
    }
    state.SetItemsProcessed(rows);
    // The sum runs over all iterations, so it is divided to give matches per pass, the figure
    // sqliteProgram reports. The two should agree if both evaluate the expression alike.
    state.counters["matches"] = double(matches) / double(state.iterations());
}

// The same rows in an SQLite file, written once through the provider.
QString importedRows()
{
    static const QString path = [] {
        const QString file = QDir(scratch().path()).filePath(QStringLiteral("points.sqlite"));
        const auto table = openTable("points.tab");
        sqlite3 *raw = nullptr;
        sqlite3_open(file.toUtf8().constData(), &raw);
        const handles::SqliteDatabase db(raw);
        // One transaction spans all the inserts; otherwise SQLite would commit each row to disk
        // separately.
        sqlite3_exec(raw, "CREATE TABLE points(id Integer, name Varchar(20), value Double); BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(raw, "INSERT INTO points VALUES(?1, ?2, ?3)", -1, &insert, nullptr);
        // Declared after db and so destroyed before it: SQLite does not close a connection that
        // still has unfinalized statements.
        const handles::SqliteStatement statement(insert);
        const dp::TableSchema schema = table->tableSchema();
        // Columns are found by name, so the field order in the TAB file does not matter.
        const int id = schema.indexOf(QStringLiteral("id")), name = schema.indexOf(QStringLiteral("name")),
                  value = schema.indexOf(QStringLiteral("value"));
        auto cursor = table->select(dp::QuerySelectAll(schema.names()));
        while (cursor->moveNext()) {
            const dp::FeaturePtr f = cursor->item();
            sqlite3_bind_int64(insert, 1, f->getAttribute(id).toLongLong());
            const QByteArray text = f->getAttribute(name).toString().toUtf8();
            sqlite3_bind_text(insert, 2, text.constData(), text.size(), SQLITE_TRANSIENT);
            sqlite3_bind_double(insert, 3, f->getAttribute(value).toDouble());
            sqlite3_step(insert);
            // A stepped statement must be reset before new values can be bound to it.
            sqlite3_reset(insert);
        }
        sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
        return file;
    }();
    return path;
}

// Sum adds the 1 or 0 of each row's expression, so the program prints matches and rows, for
// example "120|1000", which splits into two parts. If it fails to start, the output is empty, the
// split gives one part and the benchmark is skipped. The import happens before the loop, but
// starting the process is timed.
void sqliteProgram(benchmark::State &state)
{
    const QString file = importedRows();
    const QString sql = QStringLiteral("SELECT sum(%1), count(*) FROM points;").arg(Expression);
    int64_t rows = 0;
    for (auto _ : state) {
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"), {file, sql});
        sqlite.waitForFinished(-1);
        const QList<QByteArray> answer = sqlite.readAllStandardOutput().trimmed().split('|');
        if (answer.size() != 2) {
            state.SkipWithError("sqlite3 gave no answer");
            return;
        }
        rows += answer[1].toLongLong();
        state.counters["matches"] = answer[0].toDouble();
    }
    state.SetItemsProcessed(rows);
}

// Every attribute of each feature is tried and kept only if it casts to a geometry, so no geometry
// column has to be known. The list is read once and shared by the three geometry benchmarks.
std::vector<geometry::GeometryConstPtr> &countries()
{
    static std::vector<geometry::GeometryConstPtr> all = [] {
        std::vector<geometry::GeometryConstPtr> out;
        const auto table = openTable("countries.tab");
        const dp::TableSchema schema = table->tableSchema();
        auto cursor = table->select(dp::QuerySelectAll(schema.names()));
        while (cursor->moveNext()) {
            for (const QVariant &v : cursor->item()->values()) {
                auto g = std::dynamic_pointer_cast<const geometry::Geometry>(v.value<serialization::SerializablePtr>());
                if (g)
                    out.push_back(g);
            }
        }
        return out;
    }();
    return all;
}

void norGeoWrite(benchmark::State &state)
{
    const auto &geometries = countries();
    BenchCache cache;
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const auto &g : geometries)
            bytes += engine::toNorGeo(g, &cache).size();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(geometries.size()));
    state.SetBytesProcessed(bytes);
}

// The blobs are encoded before timing, so only reading is measured. The cache is bypassed, as the
// same blobs return in every iteration and a lookup could otherwise replace the decoding.
void norGeoRead(benchmark::State &state)
{
    BenchCache cache;
    std::vector<QByteArray> blobs;
    for (const auto &g : countries())
        blobs.push_back(engine::toNorGeo(g, &cache));
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const QByteArray &blob : blobs) {
            benchmark::DoNotOptimize(cache.geometryInfo(blob, engine::EngineGeometryBase::UseCache::No, 0));
            bytes += blob.size();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(blobs.size()));
    state.SetBytesProcessed(bytes);
}

// One step both parses the WKB and writes it again, so its time compares with norGeoWrite and
// norGeoRead together. The input WKB is made before timing.
void spatialiteWkbRoundTrip(benchmark::State &state)
{
    std::vector<QByteArray> wkbs;
    for (const auto &g : countries())
        wkbs.push_back(geometry::GeometryFactory::toWkb(*g));
    void *connection = spatialite_alloc_connection();
    sqlite3 *raw = nullptr;
    sqlite3_open(":memory:", &raw);
    spatialite_init_ex(raw, connection, 0);
    {
        // This scope ends the statement and the connection before spatialite_cleanup_ex, which
        // must come after the database is closed.
        const handles::SqliteDatabase db(raw);
        sqlite3_stmt *roundTrip = nullptr;
        sqlite3_prepare_v2(raw, "SELECT AsBinary(GeomFromWKB(?1, 4326))", -1, &roundTrip, nullptr);
        const handles::SqliteStatement statement(roundTrip);
        int64_t bytes = 0;
        for (auto _ : state) {
            for (const QByteArray &wkb : wkbs) {
                // The wkbs vector outlives the loop, so SQLite may use the bytes in place and no
                // copy is timed.
                sqlite3_bind_blob(roundTrip, 1, wkb.constData(), wkb.size(), SQLITE_STATIC);
                sqlite3_step(roundTrip);
                // The size has to be read before the reset, which discards the result row. A NULL
                // result counts as 0 bytes.
                bytes += sqlite3_column_bytes(roundTrip, 0);
                sqlite3_reset(roundTrip);
            }
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(wkbs.size()));
        state.SetBytesProcessed(bytes);
    }
    spatialite_cleanup_ex(connection);
}

} // namespace

BENCHMARK(providerRead)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(expressionPerFeature)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
// The work happens in the sqlite3 process: wall-clock time.
BENCHMARK(sqliteProgram)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
// No fixed iteration count here: these passes run in memory, and the library repeats them until
// the timing is stable.
BENCHMARK(norGeoWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(norGeoRead)->Unit(benchmark::kMillisecond);
BENCHMARK(spatialiteWkbRoundTrip)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Registration comes before any benchmark opens a table.
    norvia::tab::registerTabFamily();
    return norvia::bench::runOffscreen(argc, argv);
}
