// The export body of "Экспорт в БД..." over make-data.sh's points.tab
// (10^6 points) into the SQLite destination, with and without the
// progress connection, beside ogr2ogr -f SQLite -dsco SPATIALITE=YES of the
// same file. Data from NORVIA_BENCH_DATA (default /tmp/bench-data).

#include "../support/OffscreenMain.h"

#include <norvia/testing/SqliteDestination.h>

#include <norvia/concurrent/ProgressHandler.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/DatabaseJson.h>
#include <norvia/tab/provider/TabDataProvider.h>
#include <norvia/tab/provider/TabDataSource.h>
#include <norvia/tab/provider/TabTable.h>
#include <norvia/utils/Iterator.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

using namespace norvia;

namespace {

// The source table is opened once per benchmark, and each iteration then exports it into a new
// SpatiaLite file in a temporary folder. Creating the database, describing the target in JSON and
// preparing the feature iterator happen with the timer paused, so the clock covers the export call
// and, in one variant, the progress set-up. The comparison runs ogr2ogr as a child process, so its
// time also includes starting the program and opening the source.
QString dataFile(const char *name)
{
    const QByteArray dir = qgetenv("NORVIA_BENCH_DATA");
    return QDir(QString::fromLocal8Bit(dir.isEmpty() ? QByteArray("/tmp/bench-data") : dir)).filePath(QLatin1String(name));
}

// Waits without a time limit. A program that cannot be started gives false, just as a non-zero
// exit code does.
bool run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    return process.waitForFinished(-1) && process.exitCode() == 0;
}

// Both export benchmarks come through here, so the factory is set up only when no default exists
// yet. The folder and the provider are static because the factory and the returned table's source
// go on using them after the return. The result is null when the opened object is not a TabTable.
std::shared_ptr<TabTable> openPoints()
{
    static QTemporaryDir user;
    if (!cs::OrvexFactory::defaultOrvexFactory()) {
        auto factory = std::make_shared<cs::OrvexFactory>(QDir(QStringLiteral(":/CoordSystem")), QDir(user.path()),
                                                          QStringLiteral("en"));
        cs::OrvexFactory::setDefaultOrvexFactory(factory);
        factory->initCoordSystemEnvironment();
    }
    static TabDataProvider provider;
    auto source = std::make_shared<TabDataSource>(
        std::make_shared<dp::FileDefinition>(dataFile("points.tab"), dp::Access_ReadOnly), &provider);
    return std::dynamic_pointer_cast<TabTable>(source->openDataObject(nullptr));
}

void exportBody(benchmark::State &state, bool progress)
{
    const std::shared_ptr<TabTable> table = openPoints();
    if (!table) {
        state.SkipWithError("no points.tab (run make-data.sh)");
        return;
    }
    testing::SqliteDestinationProvider provider;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString database = QDir(dir.path()).filePath(QStringLiteral("out.sqlite"));
        // The spatial metadata tables are created by the external spatialite program before the
        // provider opens the file.
        run(QStringLiteral("spatialite"), {database, QStringLiteral("select InitSpatialMetadata(1);")});
        dp::DataSourcePtr destination =
            provider.openDataSource(testing::SqliteDestinationProvider::definitionOf(database));
        // Three controllers write into the same JSON object: the database, the target table name,
        // and the geometry column with its SRID. exportFeatures learns its destination from this
        // object.
        dp::JsonDefinition json;
        dp::DatabaseJsonController::setDbDef(json, *testing::SqliteDestinationProvider::definitionOf(database));
        dp::JsonController::setObject(json, QStringLiteral("points"));
        dp::DatabaseExportJsonController::setExportParams(
            json, {{dp::DatabaseProviderExportSupport::geometryColumnNameTag, QStringLiteral("GEOMETRY")},
                   {dp::DatabaseProviderExportSupport::sridTag, 4326}});
        dp::ProviderExportContext context;
        // The target schema starts from the source schema, and the query names each of its
        // columns, so the whole table is exported.
        context.sourceSchema = table->tableSchema();
        context.setTargetSchema(dp::ModifiedTableSchema(context.sourceSchema));
        const dp::QuerySelectAll query(context.sourceSchema.names());
        // The wrapper emits moved as the export advances the iterator, which is what lets progress
        // be followed from outside the export.
        utils::SignalingIterator<dp::FeaturePtr> features(table->select(query));
        auto handler = std::make_shared<concurrent::ProgressHandler>();
        state.ResumeTiming();

        if (progress) {
            // Counting the rows is inside the timed part, so the progress variant pays for it as
            // well as for the signals. With 10^6 points the range is 0 to 1000000.
            handler->setProgressRange({0, double(table->count(query))});
            // The handler is also the connection's context object, so the connection ends with it
            // and the raw pointer in the lambda cannot outlive it. A direct connection calls
            // setProgress at once, without needing an event loop.
            QObject::connect(&features, &utils::SignalingIteratorBase::moved, handler.get(),
                             [raw = handler.get()](int count) { raw->setProgress(double(count)); },
                             Qt::DirectConnection);
        }
        quint64 inserted = 0;
        provider.exportFeatures(features, context, json, inserted);
        // The row count is reported next to the time, so an export that wrote fewer rows than
        // expected shows up in the results.
        state.counters["rows"] = double(inserted);
        state.PauseTiming();
        // The destination's connection goes before its folder.
        destination.reset();
        state.ResumeTiming();
    }
}

void BM_ExportBody(benchmark::State &state) { exportBody(state, false); }
void BM_ExportBodyWithProgress(benchmark::State &state) { exportBody(state, true); }

void BM_Ogr2ogrSpatialite(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString database = QDir(dir.path()).filePath(QStringLiteral("out.sqlite"));
        state.ResumeTiming();
        if (!run(QStringLiteral("ogr2ogr"), {QStringLiteral("-f"), QStringLiteral("SQLite"), QStringLiteral("-dsco"),
                                             QStringLiteral("SPATIALITE=YES"), database, dataFile("points.tab")}))
            state.SkipWithError("ogr2ogr failed");
    }
}

} // namespace

// A single iteration is fixed for each, so the library does not repeat the export to reach its
// minimum time.
BENCHMARK(BM_ExportBody)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ExportBodyWithProgress)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Ogr2ogrSpatialite)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv) { return norvia::bench::runOffscreen(argc, argv); }
