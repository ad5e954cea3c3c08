// One drawn object (a rectangle in the middle of the table's extent) saved
// into countries.tab in place and into shapefile and GeoPackage copies that
// ogr2ogr makes of it, each through its provider under the table's history,
// beside GDAL's OGR_L_CreateFeature of the same feature into the same kind
// of file. Every round works on a fresh copy (copied outside the timing).
// Data from NORVIA_BENCH_DATA: countries.tab of make-data.sh.

#include <norvia/ogr/OgrFileDefinition.h>

#include <norvia/Core.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/AttributeDefinition.h>
#include <norvia/dp/DataProvider.h>
#include <norvia/dp/Definitions.h>
#include <norvia/dp/TransactionalTable.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/handles/Handles.h>
#include <norvia/plugin/PluginManager.h>

#include <benchmark/benchmark.h>

#include <gdal.h>
#include <ogr_api.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <map>

using namespace norvia;

namespace {

QString dataFile(const char *name)
{
    const QByteArray dir = qgetenv("NORVIA_BENCH_DATA");
    return QDir(QString::fromLocal8Bit(dir.isEmpty() ? QByteArray("/tmp/bench-data") : dir)).filePath(QLatin1String(name));
}

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

Core &core()
{
    static QTemporaryDir user;
    static Core *made = [] {
        auto factory = std::make_shared<cs::OrvexFactory>(QDir(QStringLiteral(":/CoordSystem")), QDir(user.path()),
                                                          QStringLiteral("en"));
        cs::OrvexFactory::setDefaultOrvexFactory(factory);
        factory->initCoordSystemEnvironment();
        GDALAllRegister();
        auto *c = new Core;
        c->pluginManager()->setPluginDirectories({QStringLiteral(NORVIA_PLUGIN_DIR)});
        c->pluginManager()->loadPlugins();
        return c;
    }();
    return *made;
}

struct Kind
{
    const char *suffix;
    const char *provider;
    const char *driver; // of ogr2ogr and GDAL
};

const Kind Tab{"tab", "TabDataProvider", "MapInfo File"};
const Kind Shp{"shp", "OgrDataProvider", "ESRI Shapefile"};
const Kind Gpkg{"gpkg", "SqliteDataProvider", "GPKG"};

// countries in the kind's format, made once.
QString source(const Kind &kind)
{
    static std::map<std::string, QString> made;
    if (made.count(kind.suffix))
        return made[kind.suffix];
    const QString tab = dataFile("countries.tab");
    if (kind.suffix == Tab.suffix)
        return made[kind.suffix] = tab;
    const QString path = workDir().filePath(QStringLiteral("countries.") + QLatin1String(kind.suffix));
    if (QProcess::execute(QStringLiteral("ogr2ogr"), {QStringLiteral("-f"), QLatin1String(kind.driver), path, tab}) != 0)
        return {};
    return made[kind.suffix] = path;
}

// A fresh copy of the kind's file set in the folder.
QString copyOf(const Kind &kind, const QDir &to)
{
    const QFileInfo file(source(kind));
    for (const QFileInfo &part :
         file.absoluteDir().entryInfoList({file.completeBaseName() + QStringLiteral(".*")}, QDir::Files))
        QFile::copy(part.absoluteFilePath(), to.filePath(part.fileName()));
    return to.filePath(file.fileName());
}

std::shared_ptr<dp::EditableTable> openTable(const Kind &kind, const QString &path)
{
    for (dp::DataProvider *provider : core().dataProviders()) {
        if (provider->id() != QLatin1String(kind.provider))
            continue;
        std::shared_ptr<dp::FileDefinition> definition;
        if (kind.suffix == Shp.suffix) {
            auto ogr = std::make_shared<OgrFileDefinition>(path);
            ogr->setAccessMode(dp::Access_ReadWrite);
            ogr->setCodecByName("UTF-8");
            definition = ogr;
        } else {
            definition = std::make_shared<dp::FileDefinition>(path, dp::Access_ReadWrite);
        }
        const dp::DataSourcePtr opened = provider->openDataSource(definition);
        if (!opened)
            return nullptr;
        const auto object = kind.suffix == Gpkg.suffix
                                ? opened->openDataObject(std::make_shared<dp::NamedObjectDefinition>("countries"))
                                : opened->openDataObject(std::make_shared<dp::NamedObjectDefinition>());
        return std::dynamic_pointer_cast<dp::EditableTable>(object);
    }
    return nullptr;
}

// A rectangle of a tenth of the extent about its centre.
QRectF drawnRect(const QRectF &extent) { return QRectF(extent.center(), extent.size() / 10); }

void ours(benchmark::State &state, const Kind &kind)
{
    if (source(kind).isEmpty()) {
        state.SkipWithError("no countries data (NORVIA_BENCH_DATA)");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const auto table = openTable(kind, copyOf(kind, QDir(dir.path())));
        if (!table) {
            state.SkipWithError("the table did not open");
            return;
        }
        const auto edited = std::make_shared<dp::TransactionalTable>(table);
        const dp::TableSchema schema = edited->tableSchema();
        int geometryAt = -1;
        const dp::GeometryAttributeDefinition *geometry = nullptr;
        for (int i = 0; i < schema.count() && !geometry; ++i)
            if ((geometry = dynamic_cast<const dp::GeometryAttributeDefinition *>(&schema.attribute(i))))
                geometryAt = i;
        if (!geometry) {
            state.SkipWithError("the table has no geometry");
            return;
        }
        const QRectF rect = drawnRect(geometry->geoRect().rect());
        auto feature = std::make_shared<dp::Feature>(schema, dp::makeTransientFeatureId());
        feature->setAttribute(geometryAt,
                              QVariant::fromValue(std::shared_ptr<serialization::Serializable>(
                                  std::make_shared<geometry::PolygonImpl>(geometry->coordSystem(), QPolygonF(rect)))),
                              true);
        edited->insertFeature(feature);
        state.ResumeTiming();
        benchmark::DoNotOptimize(edited->saveChanges());
    }
}

void gdal(benchmark::State &state, const Kind &kind)
{
    if (source(kind).isEmpty()) {
        state.SkipWithError("no countries data (NORVIA_BENCH_DATA)");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString path = copyOf(kind, QDir(dir.path()));
        handles::GdalDataset dataset(
            GDALOpenEx(path.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, nullptr, nullptr, nullptr));
        OGRLayerH layer = dataset ? GDALDatasetGetLayer(dataset.get(), 0) : nullptr;
        if (!layer) {
            state.SkipWithError("GDAL did not open the copy");
            return;
        }
        OGREnvelope extent;
        OGR_L_GetExtent(layer, &extent, TRUE);
        const QRectF rect = drawnRect(QRectF(QPointF(extent.MinX, extent.MinY), QPointF(extent.MaxX, extent.MaxY)));
        state.ResumeTiming();
        const handles::OgrFeature feature(OGR_F_Create(OGR_L_GetLayerDefn(layer)));
        OGRGeometryH ring = OGR_G_CreateGeometry(wkbLinearRing);
        for (const QPointF &p : QPolygonF(rect))
            OGR_G_AddPoint_2D(ring, p.x(), p.y());
        OGRGeometryH polygon = OGR_G_CreateGeometry(wkbPolygon);
        OGR_G_AddGeometryDirectly(polygon, ring);
        OGR_F_SetGeometryDirectly(feature.get(), polygon);
        if (OGR_L_CreateFeature(layer, feature.get()) != OGRERR_NONE)
            state.SkipWithError("GDAL did not write the feature");
        OGR_L_SyncToDisk(layer);
        dataset.reset();
    }
}

} // namespace

BENCHMARK_CAPTURE(ours, tab, Tab)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(gdal, tab, Tab)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ours, shp, Shp)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(gdal, shp, Shp)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ours, gpkg, Gpkg)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(gdal, gpkg, Gpkg)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
