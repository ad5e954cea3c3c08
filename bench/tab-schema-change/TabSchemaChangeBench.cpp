// Schema changes of points.tab (10^6 points, bench/make-data.sh): a column
// added, then one retyped, by our provider, beside GDAL's ogrinfo running
// the same ALTER TABLE statements on another copy. Each run starts from a
// fresh copy; counters give the sizes of the resulting DAT, MAP and ID
// files in bytes. Data from NORVIA_BENCH_DATA, default /tmp/bench-data.

#include "../support/OffscreenMain.h"

#include <norvia/tab/TabFamily.h>
#include <norvia/tab/provider/TabAttributeDefinition.h>
#include <norvia/tab/provider/TabDataProvider.h>
#include <norvia/tab/provider/TabDataSource.h>
#include <norvia/tab/provider/TabTable.h>

#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/Definitions.h>

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace norvia;

namespace {

// One table is spread over these four files, which share a base name and have to be copied
// together.
const char *const Suffixes[] = {"tab", "dat", "map", "id"};

QString dataFile(const QString &name)
{
    // qgetenv gives an empty array both for an unset and for an empty variable, so either one
    // selects the default folder.
    const QByteArray dir = qgetenv("NORVIA_BENCH_DATA");
    return QDir(QString::fromLocal8Bit(dir.isEmpty() ? QByteArray("/tmp/bench-data") : dir)).filePath(name);
}

QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// A fresh copy of points.tab under the name; empty when the data is missing.
QString freshCopy(const QString &name)
{
    for (const char *suffix : Suffixes) {
        const QString target = QDir(scratch().path()).filePath(name + QLatin1Char('.') + QLatin1String(suffix));
        // QFile::copy refuses to overwrite, so the copy left by the previous iteration has to go
        // first.
        QFile::remove(target);
        if (!QFile::copy(dataFile(QStringLiteral("points.") + QLatin1String(suffix)), target))
            return QString();
    }
    return QDir(scratch().path()).filePath(name + QStringLiteral(".tab"));
}

// Reports the size of each companion file as a counter named after its suffix: for ours.tab the
// counter "dat" holds the size of ours.dat. QFileInfo gives 0 for a file that does not exist.
void fileSizes(benchmark::State &state, const QString &tab)
{
    const QFileInfo info(tab);
    for (const char *suffix : {"dat", "map", "id"})
        state.counters[suffix] =
            double(QFileInfo(info.dir().filePath(info.completeBaseName() + QLatin1Char('.') + QLatin1String(suffix))).size());
}

// Keeps the data source together with the table opened from it. Members are destroyed in reverse
// order, so the table is let go before the source.
struct Opened
{
    std::shared_ptr<TabDataSource> source;
    std::shared_ptr<TabTable> table;
};

// Opens the file for reading and writing. The table is null when the opened object is not a
// TabTable, which the caller has to check.
Opened openTable(const QString &path)
{
    if (!cs::OrvexFactory::defaultOrvexFactory()) {
        auto factory = std::make_shared<cs::OrvexFactory>(QDir(QStringLiteral(":/CoordSystem")), QDir(scratch().path()),
                                                          QStringLiteral("en"));
        cs::OrvexFactory::setDefaultOrvexFactory(factory);
        factory->initCoordSystemEnvironment();
    }
    // Each source is given a pointer to this provider, so it is static and outlives the sources
    // opened during the benchmarks.
    static TabDataProvider provider;
    auto source =
        std::make_shared<TabDataSource>(std::make_shared<dp::FileDefinition>(path, dp::Access_ReadWrite), &provider);
    return {source, std::dynamic_pointer_cast<TabTable>(source->openDataObject(nullptr))};
}

dp::AttributeDefinitionPtr field(const char *name, dp::TabFieldType type, int length, int precision)
{
    return dp::AttributeDefinitionPtr(new TabSimpleAttributeDefinition(QString::fromLatin1(name), type, length, precision));
}

// The table's fields with "extra" (Integer) added after them.
dp::ModifiedTableSchema withExtra(const dp::TableSchema &schema)
{
    dp::AttributeList list = schema.attributes();
    // The new field goes directly behind "value": with "value" at index 2 it is inserted at index
    // 3.
    list.insert(schema.indexOf(QStringLiteral("value")) + 1, field("extra", dp::TabFieldType::Integer, 0, 0));
    return dp::ModifiedTableSchema(list, {});
}

// "value" retyped to Char (12).
dp::ModifiedTableSchema valueAsText(const dp::TableSchema &schema)
{
    // The list is a copy, so the schema of the open table stays as it is until modifyTableSchema
    // receives the new one.
    dp::AttributeList list = schema.attributes();
    const int at = schema.indexOf(QStringLiteral("value"));
    dp::AttributeDefinitionPtr retyped = field("value", dp::TabFieldType::Char, 12, 0);
    // The new definition takes over the id of the field it replaces, which ties it to the existing
    // column. This has to happen before the next line, after which list[at] is already the new
    // definition.
    retyped->setId(list[at]->id());
    list[at] = retyped;
    return dp::ModifiedTableSchema(list, {});
}

// Times two schema changes in a row on one open table. Copying and opening are left out, but the
// table and source are released at the end of the loop body, while the clock runs, so closing them
// is counted.
void ourAddThenRetype(benchmark::State &state)
{
    QString path;
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration needs an unchanged table, since the previous one has already added
        // "extra" and retyped "value" in its copy.
        path = freshCopy(QStringLiteral("ours"));
        if (path.isEmpty()) {
            state.SkipWithError("points.tab is missing: run bench/make-data.sh");
            return;
        }
        Opened opened = openTable(path);
        if (!opened.table) {
            state.SkipWithError("points.tab does not open");
            return;
        }
        state.ResumeTiming();
        opened.table->modifyTableSchema(withExtra(opened.table->tableSchema()));
        // The schema is read again after the first change, so the list that is modified here
        // already contains "extra".
        opened.table->modifyTableSchema(valueAsText(opened.table->tableSchema()));
    }
    // Measured after the loop, when the last iteration's table has been released; the counters
    // describe that last copy.
    fileSizes(state, path);
}

// Runs one SQL statement in a process of its own and waits without a time limit. The result is
// false when the program does not start or ends with a nonzero code.
bool ogrinfo(const QString &path, const QString &sql)
{
    QProcess process;
    process.start(QStringLiteral("ogrinfo"), {QStringLiteral("-q"), path, QStringLiteral("-sql"), sql});
    return process.waitForFinished(-1) && process.exitCode() == 0;
}

void gdalAddThenRetype(benchmark::State &state)
{
    QString path;
    for (auto _ : state) {
        state.PauseTiming();
        path = freshCopy(QStringLiteral("gdal"));
        if (path.isEmpty()) {
            state.SkipWithError("points.tab is missing: run bench/make-data.sh");
            return;
        }
        state.ResumeTiming();
        // The layer takes its name from the file, so "gdal" in the statements must match the name
        // given to freshCopy. The second statement runs only if the first succeeded, and both
        // process starts are part of the time.
        if (!ogrinfo(path, QStringLiteral("ALTER TABLE gdal ADD COLUMN extra integer"))
            || !ogrinfo(path, QStringLiteral("ALTER TABLE gdal ALTER COLUMN value TYPE character(12)")))
            state.SkipWithError("ogrinfo failed");
    }
    fileSizes(state, path);
}

} // namespace

// The count is fixed because every iteration copies the whole data set. Wall time is used because
// ogrinfo works in a child process, whose processor time this process would not show.
BENCHMARK(ourAddThenRetype)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(gdalAddThenRetype)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char **argv)
{
    norvia::tab::registerTabFamily();
    return norvia::bench::runOffscreen(argc, argv);
}
