// One edit saved on a shapefile of 500 000 points (the rewrite beside the
// file and the replacement of its set) beside ogr2ogr copying the same file,
// and an export of 10^6 points into a shapefile beside
// ogr2ogr -f "ESRI Shapefile". Data from NORVIA_BENCH_DATA: points_half.shp
// (ogr2ogr -limit 500000 of make-data.sh's points.tab) and points.shp.
// Counter "bytes": the size of the file set written.

#include <norvia/ogr/OgrDataProvider.h>
#include <norvia/ogr/OgrDataSource.h>
#include <norvia/ogr/OgrFileDefinition.h>
#include <norvia/ogr/OgrRegistration.h>
#include <norvia/ogr/OgrTable.h>

#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/Cursor.h>
#include <norvia/dp/Json.h>
#include <norvia/dp/TransactionalTable.h>

#include <benchmark/benchmark.h>

#include <gdal.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Times one saved edit and one full export through the norvia OGR classes, each paired with an
// ogr2ogr process that writes a shapefile from the same input. The norvia benchmarks call setUp
// before openTable, and both ogr2ogr benchmarks go through runProcess. Each iteration writes into
// a temporary directory of its own, and setSize adds up what lies there for the "bytes" counter.
// The edit works on a copy made by copySet, so the input set stays as it was for the next
// benchmark.
QString dataFile(const char *name)
{
    const QByteArray dir = qgetenv("NORVIA_BENCH_DATA");
    return QDir(QString::fromLocal8Bit(dir.isEmpty() ? QByteArray("/tmp/bench-data") : dir)).filePath(QLatin1String(name));
}

// Can be called by several benchmarks in one process: the factory is made only when no default one
// is set, and GDALAllRegister tolerates repeated calls.
void setUp()
{
    // Static because the factory receives this path, and a QTemporaryDir deletes its folder when
    // it is destroyed.
    static QTemporaryDir user;
    if (!norvia::cs::OrvexFactory::defaultOrvexFactory()) {
        auto factory = std::make_shared<norvia::cs::OrvexFactory>(QDir(QStringLiteral(":/CoordSystem")), QDir(user.path()),
                                                                  QStringLiteral("en"));
        norvia::cs::OrvexFactory::setDefaultOrvexFactory(factory);
        factory->initCoordSystemEnvironment();
    }
    norvia::registerOgrTypes();
    norvia::OgrDataProvider::setCustomSettings();
    GDALAllRegister();
}

// Access mode and codec are put on the definition before the source is built from it. The result
// is null when the opened object is not an OgrTable.
std::shared_ptr<norvia::OgrTable> openTable(const QString &path, norvia::dp::AccessMode mode)
{
    auto definition = std::make_shared<norvia::OgrFileDefinition>(path);
    definition->setAccessMode(mode);
    definition->setCodecByName("UTF-8");
    auto source = std::make_shared<norvia::OgrDataSource>(definition, nullptr);
    return std::dynamic_pointer_cast<norvia::OgrTable>(source->openDataObject(std::make_shared<norvia::dp::NamedObjectDefinition>()));
}

// Sums the files directly inside the directory, which takes in all parts of a shapefile set and
// not just the .shp. An empty directory gives 0.
qint64 setSize(const QDir &dir)
{
    qint64 bytes = 0;
    for (const QFileInfo &file : dir.entryInfoList(QDir::Files))
        bytes += file.size();
    return bytes;
}

// Copies every file that shares the base name, since a shapefile is unusable without its
// companions: points_half.shp selects points_half.*, so .shx and .dbf come along. Returns the path
// of the copied .shp.
QString copySet(const QString &shp, const QDir &to)
{
    const QFileInfo file(shp);
    for (const QFileInfo &part : file.absoluteDir().entryInfoList({file.completeBaseName() + QStringLiteral(".*")}, QDir::Files))
        QFile::copy(part.absoluteFilePath(), to.filePath(part.fileName()));
    return to.filePath(file.fileName());
}

void ourSaveOneEdit(benchmark::State &state)
{
    setUp();
    qint64 bytes = 0;
    for (auto _ : state) {
        // Copying, opening and staging the edit are kept off the clock. They are repeated each
        // round because the save rewrites the set, and every round should start from the same
        // unedited file.
        state.PauseTiming();
        QTemporaryDir dir;
        const QString path = copySet(dataFile("points_half.shp"), QDir(dir.path()));
        const auto table = openTable(path, norvia::dp::Access_ReadWrite);
        const auto edited = std::make_shared<norvia::dp::TransactionalTable>(
            std::static_pointer_cast<norvia::dp::EditableTable>(table->shared_from_this()));
        // All columns are requested, so the feature passed to modifyFeature carries its other
        // attributes too and not just the changed name.
        auto cursor = table->select(norvia::dp::QuerySelectById({QVariant(qlonglong(1000))}, table->tableSchema().names()));
        cursor->moveNext();
        const norvia::dp::FeaturePtr feature = cursor->item();
        feature->setAttribute(QStringLiteral("name"), QStringLiteral("edited"));
        edited->modifyFeature(feature);
        state.ResumeTiming();
        edited->saveChanges();
        state.PauseTiming();
        bytes = setSize(QDir(dir.path()));
        state.ResumeTiming();
    }
    state.counters["bytes"] = double(bytes);
}

void runProcess(benchmark::State &state, const QStringList &arguments, const QString &out)
{
    qint64 bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        state.ResumeTiming();
        QProcess process;
        // The output path stands before the input because ogr2ogr takes its destination first, as
        // in: ogr2ogr -f "ESRI Shapefile" out.shp in.shp -lco ENCODING=UTF-8.
        process.start(QStringLiteral("ogr2ogr"),
                      QStringList{QStringLiteral("-f"), QStringLiteral("ESRI Shapefile"), QDir(dir.path()).filePath(out)} + arguments);
        // The -1 turns off QProcess's default limit of 30 seconds, which a long copy could exceed.
        // The wait also returns false when the program could not be started.
        if (!process.waitForFinished(-1) || process.exitCode() != 0) {
            state.SkipWithError("ogr2ogr failed");
            return;
        }
        state.PauseTiming();
        bytes = setSize(QDir(dir.path()));
        state.ResumeTiming();
    }
    state.counters["bytes"] = double(bytes);
}

void ogr2ogrCopy(benchmark::State &state)
{
    runProcess(state, {dataFile("points_half.shp"), QStringLiteral("-lco"), QStringLiteral("ENCODING=UTF-8")},
               QStringLiteral("points_half.shp"));
}

void ourExport(benchmark::State &state)
{
    setUp();
    norvia::OgrDataProvider provider{QDir(QStringLiteral(NORVIA_DATA_DIR))};
    const auto table = openTable(dataFile("points.shp"), norvia::dp::Access_ReadOnly);
    qint64 bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        state.ResumeTiming();
        // The cursor is created on the clock, so reading the source counts as part of the export.
        // The table itself was opened once, before the loop.
        auto cursor = table->select(norvia::dp::QuerySelectAll(table->tableSchema().names()));
        norvia::dp::ProviderExportContext context;
        context.sourceSchema = table->tableSchema();
        norvia::dp::JsonDefinition definition;
        norvia::dp::JsonController::setSource(definition, QDir(dir.path()).filePath(QStringLiteral("points.shp")));
        norvia::dp::JsonController::setCodec(definition, QStringLiteral("UTF-8"));
        quint64 count = 0;
        // Any result other than Opening_Accepted ends the benchmark with an error, so a refused
        // export does not show up as a fast one.
        if (provider.exportFeatures(*cursor, context, definition, count) != norvia::dp::Opening_Accepted) {
            state.SkipWithError("export failed");
            return;
        }
        state.PauseTiming();
        bytes = setSize(QDir(dir.path()));
        state.ResumeTiming();
    }
    state.counters["bytes"] = double(bytes);
}

void ogr2ogrExport(benchmark::State &state)
{
    runProcess(state, {dataFile("points.shp"), QStringLiteral("-lco"), QStringLiteral("ENCODING=UTF-8")},
               QStringLiteral("points.shp"));
}

} // namespace

BENCHMARK(ourSaveOneEdit)->Unit(benchmark::kMillisecond)->Iterations(3);
// Wall time is used for the ogr2ogr runs because their work happens in a child process, whose CPU
// time is not part of this process's own.
BENCHMARK(ogr2ogrCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ourExport)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(ogr2ogrExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
