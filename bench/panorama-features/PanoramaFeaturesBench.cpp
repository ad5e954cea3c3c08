// A kit layer of 100,000 objects with 10 semantics each read as features
// (layerAsCursor: the kit's seeks, the records, the attribute pass, the
// geometries and their styles), beside GDAL's `ogrinfo -al -q` of the same GeoPackage; and
// the frame of a kit layer over a map with nothing to paint, at 1920 x 1080
// and 3840 x 2160 (the kit's empty picture, its copy with the layer's
// raster settings applied and drawImage).

#include "PanoramaFeatures.h"
#include "PanoramaLayer.h"

#include <norvia/testing/KitFixtures.h>
#include <norvia/testing/ScopedService.h>

#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/Cursor.h>
#include <norvia/render/MapContext.h>
#include <norvia/render/StyleService.h>
#include <norvia/dp/TableSchema.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

using namespace norvia;
namespace kit = norvia::testing::kit;

namespace {

// Generates kit maps with writeMap and measures two uses of them: walking a full layer as
// features, with ogrinfo reading the same file for comparison, and rendering a layer that has no
// objects. The large map is built once, on the first call of data(), and shared by both reading
// benchmarks, which call it before their timed loops. The frame benchmark writes its own empty
// map. main prepares the style service, the GDAL drivers and the coordinate systems before any
// benchmark runs. This constant sets both the map's size and the expected count.
constexpr int Objects = 100000;

// The map at `path`: one layer of `count` points, 10 semantics each, written in one transaction.
bool writeMap(const QString &path, int count)
{
    kit::VectorMap map;
    map.sheets = {{QStringLiteral("N-37"), QStringLiteral("Лист")}};
    map.layers = QStringList{QStringLiteral("Точки")};
    // The values 0, 100 and 2 recur in every object row written below, so keep the two places in
    // step.
    map.classifier = {{0, 100, 2, QStringLiteral("Пункт"), -1}};
    if (!kit::writeVectorMap(path, map))
        return false;
    handles::GdalDataset dataset(GDALOpenEx(path.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, nullptr, nullptr, nullptr));
    OGRLayerH objects = dataset ? GDALDatasetGetLayerByName(dataset.get(), kitlite::layout::ObjectTable) : nullptr;
    // FALSE asks for a transaction only where the driver supports it efficiently; otherwise the
    // call fails and so does the map. One transaction spares a commit per object.
    if (!objects || GDALDatasetStartTransaction(dataset.get(), FALSE) != OGRERR_NONE)
        return false;
    for (int i = 0; i < count; ++i) {
        // Ten lines of key=value text whose values differ between objects: object 7 gets Поле0=70
        // up to Поле9=79.
        QStringList semantics;
        for (int s = 0; s < 10; ++s)
            semantics << QStringLiteral("Поле%1=%2").arg(s).arg(i * 10 + s);
        // Ids start at 1. Every object has its own position within a square of about 1000 by 1000
        // units: i = 12345 lands at 7300345, 6200123.
        if (!kit::detail::add(objects,
                              {i + 1, 1, 0, 100, 2, QString(), semantics.join(QLatin1Char('\n')), 0, 0, 0, QString()},
                              QStringLiteral("POINT(%1 %2)").arg(7300000 + i % 1000).arg(6200000 + i / 100)))
            return false;
    }
    return GDALDatasetCommitTransaction(dataset.get()) == OGRERR_NONE;
}

// Usable only when ok is true and object is not null. The directory and the provider are declared
// before the object, so they are destroyed after it.
struct Data
{
    Data()
    {
        path = QDir(dir.path()).filePath(QStringLiteral("точки.map"));
        ok = writeMap(path, Objects);
        if (!ok)
            return;
        const dp::DataSourcePtr source =
            provider.openDataSource(std::make_shared<dp::FileDefinition>(path, dp::Access_ReadOnly));
        object = std::dynamic_pointer_cast<PanoramaDataObject>(source->openDataObject(source->contents().first()));
    }
    QTemporaryDir dir;
    QString path;
    bool ok = false;
    PanoramaDataProvider provider;
    std::shared_ptr<PanoramaDataObject> object;
};

// The static is built on first use, so a run filtered to the frame benchmark does not pay for
// writing 100,000 objects.
Data &data()
{
    static Data made;
    return made;
}

void BM_LayerAsCursor(benchmark::State &state)
{
    Data &d = data();
    if (!d.ok || !d.object) {
        state.SkipWithError("the map could not be written");
        return;
    }
    PanoramaRasterAsVectorExtension extension;
    for (auto _ : state) {
        dp::TableSchema schema;
        quint64 count = 0;
        dp::CursorPtr cursor = extension.layerAsCursor(d.object, 0, schema, &count);
        if (!cursor) {
            state.SkipWithError("no features");
            return;
        }
        // The cursor is walked to its end so that features are timed whether they are made up
        // front or on demand.
        int read = 0;
        while (cursor->moveNext())
            ++read;
        benchmark::DoNotOptimize(read);
        // Checks the count reported by layerAsCursor, so a partly read layer is not taken for a
        // fast one.
        if (count != quint64(Objects))
            state.SkipWithError("not every object was read");
    }
    state.SetItemsProcessed(state.iterations() * Objects);
}
BENCHMARK(BM_LayerAsCursor)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OgrinfoAll(benchmark::State &state)
{
    Data &d = data();
    for (auto _ : state) {
        QProcess ogrinfo;
        // The output is discarded by the system; otherwise QProcess would collect all of it in
        // this process's memory.
        ogrinfo.setStandardOutputFile(QProcess::nullDevice());
        ogrinfo.start(QStringLiteral("ogrinfo"), {QStringLiteral("-ro"), QStringLiteral("-al"), QStringLiteral("-q"), d.path,
                                                  QString::fromLatin1(kitlite::layout::ObjectTable)});
        // Waits at most 600,000 ms, which is ten minutes.
        if (!ogrinfo.waitForFinished(600000) || ogrinfo.exitCode() != 0)
            state.SkipWithError("ogrinfo failed");
    }
    state.SetItemsProcessed(state.iterations() * Objects);
}
BENCHMARK(BM_OgrinfoAll)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EmptyKitFrame(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("пусто.map"));
    if (!writeMap(path, 0)) {
        state.SkipWithError("the map could not be written");
        return;
    }
    PanoramaDataProvider provider;
    const dp::DataSourcePtr source = provider.openDataSource(std::make_shared<dp::FileDefinition>(path, dp::Access_ReadOnly));
    const auto object = std::dynamic_pointer_cast<PanoramaDataObject>(source->openDataObject(source->contents().first()));
    render::PanoramaLayer layer(object, nullptr);
    const QSize size(int(state.range(0)), int(state.range(1)));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // The height follows the image's proportions, so a pixel covers the same distance both ways:
    // 1000 x 1080 / 1920 = 562.5, and the same for 3840 x 2160.
    const QRectF scene(7300000, 6200000, 1000, 1000.0 * size.height() / size.width());
    for (auto _ : state) {
        // Clearing the image and setting up the painter are part of the measured frame.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        render::MapViewport viewport(QRectF(QPointF(0, 0), QSizeF(size)), scene, object->coordSystem());
        render::MapContext context(&painter, viewport);
        if (!layer.render(context))
            state.SkipWithError("the layer did not draw");
    }
}
BENCHMARK(BM_EmptyKitFrame)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    // Features carry the style of new objects.
    const norvia::testing::ScopedService<render::StyleService> styles;
    GDALAllRegister();
    QTemporaryDir userSystems;
    auto factory = std::make_shared<cs::OrvexFactory>(QDir(QStringLiteral(":/CoordSystem")), QDir(userSystems.path()),
                                                      QStringLiteral("en"));
    // The factory becomes the default before its environment is initialised, and a failed
    // initialisation ends the program with code 1 before anything is measured.
    cs::OrvexFactory::setDefaultOrvexFactory(factory);
    if (!factory->initCoordSystemEnvironment())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
