// A full scan of points.tab (bench/make-data.sh) by SQL: "Select Count(*),
// Sum(value) From points" over the Glendor module, beside ogrinfo's SQLite
// dialect on the same file and beside the TAB provider's own cursor. Data
// from NORVIA_BENCH_DATA (default /tmp/bench-data).

#include "../support/OffscreenMain.h"

#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/Definitions.h>
#include <norvia/dp/Query.h>
#include <norvia/tab/TabFamily.h>
#include <norvia/tab/provider/TabDataProvider.h>
#include <norvia/tab/provider/TabDataSource.h>
#include <norvia/tab/provider/TabTable.h>

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

using namespace norvia;

namespace {

QString dataFile(const char *name)
{
    const QByteArray dir = qgetenv("NORVIA_BENCH_DATA");
    return QDir(QString::fromLocal8Bit(dir.isEmpty() ? QByteArray("/tmp/bench-data") : dir)).filePath(name);
}

const char *const Query = "Select Count(*), Sum(value) From points";

void glendorScan(benchmark::State &state)
{
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1, nullptr);
    char *error = nullptr;
    if (sqlite3_load_extension(db, "glendor", nullptr, &error) != SQLITE_OK) {
        state.SkipWithError(error ? error : "glendor does not load");
        sqlite3_free(error);
        sqlite3_close(db);
        return;
    }
    const QString path = dataFile("points.tab");
    const QByteArray create =
        QStringLiteral("Create Virtual Table points Using Glendor('%1');").arg(QString(path).replace('\'', "''")).toUtf8();
    if (sqlite3_exec(db, create.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_close(db);
        return;
    }
    for (auto _ : state) {
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db, Query, -1, &statement, nullptr);
        if (sqlite3_step(statement) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_int64(statement, 0));
            benchmark::DoNotOptimize(sqlite3_column_double(statement, 1));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
}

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

void providerScan(benchmark::State &state)
{
    static QTemporaryDir user;
    if (!cs::OrvexFactory::defaultOrvexFactory()) {
        auto f = std::make_shared<cs::OrvexFactory>(QDir(QStringLiteral(":/CoordSystem")), QDir(user.path()),
                                                    QStringLiteral("en"));
        cs::OrvexFactory::setDefaultOrvexFactory(f);
        f->initCoordSystemEnvironment();
    }
    static TabDataProvider provider;
    auto source = std::make_shared<TabDataSource>(
        std::make_shared<dp::FileDefinition>(dataFile("points.tab"), dp::Access_ReadOnly), &provider);
    const auto table = std::dynamic_pointer_cast<TabTable>(source->openDataObject(nullptr));
    if (!table) {
        state.SkipWithError("points.tab does not open");
        return;
    }
    for (auto _ : state) {
        auto cursor = table->select(dp::QuerySelectAll({QStringLiteral("value")}));
        qint64 count = 0;
        double sum = 0;
        while (cursor->moveNext()) {
            ++count;
            sum += cursor->item()->getAttribute(0).toDouble();
        }
        benchmark::DoNotOptimize(count);
        benchmark::DoNotOptimize(sum);
    }
}

BENCHMARK(glendorScan)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ogrinfoScan)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(providerScan)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    norvia::tab::registerTabFamily();
    return norvia::bench::runOffscreen(argc, argv);
}
