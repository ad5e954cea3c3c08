// One frame of a drawing at 1920 x 1080 and 3840 x 2160: the rasterizer's
// own steps over a view whose buffer is ready (copy and swap, raster
// properties, draw), and a whole layer render of countries.tab written as
// DXF lines (ogr2ogr -f DXF -nlt MULTILINESTRING; when NORVIA_BENCH_DATA
// holds countries.tab) beside GDALRasterize of the same DXF at the same
// size, so the frame splits into our share and the stand-in's.

#include <norvia/drawings/DwgDgnData.h>
#include <norvia/drawings/DwgDgnLayer.h>

#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/Json.h>
#include <norvia/handles/Handles.h>
#include <norvia/render/MapContext.h>

#include <benchmark/benchmark.h>

#include <gdal.h>
#include <gdal_utils.h>

#include <QDir>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <vector>

using namespace norvia;
using namespace norvia::drawings;

namespace {

const QSize Sizes[] = {{1920, 1080}, {3840, 2160}};

// A view whose buffer is ready: what is measured is ours alone.
struct ReadyView final : DwgDgn::RasterView
{
    explicit ReadyView(QSize device)
        : size{device.width(), device.height()},
          buffer(std::size_t((device.width() * 3 + 3) / 4 * 4 * device.height()), 0x80)
    {
    }
    void release() override { delete this; }
    bool setViewplaneBounds(double, double, double, double) override { return true; }
    void getViewplaneExtents(vmath::vec2<double> &, vmath::vec2<double> &) override { }
    bool setWorldToViewplane(const vmath::mat4<double> &) override { return true; }
    const unsigned char *pixelBuffer() override { return buffer.data(); }
    std::uint32_t backgroundColor() override { return 0x00ffffff; }
    void setBackgroundColor(std::uint32_t) override { }
    vmath::vec2<int> getDeviceSize() override { return size; }
    bool setDeviceSize(const vmath::vec2<int> &) override { return true; }
    vmath::vec2<int> size;
    std::vector<unsigned char> buffer;
};

DwgDgnRasterizer readyRasterizer(QSize size)
{
    return DwgDgnRasterizer(
        DwgDgn::RasterViewSynchroPtr(std::unique_ptr<DwgDgn::RasterView, DwgDgn::Deleter>(new ReadyView(size))));
}

void BM_CopyAndSwap(benchmark::State &state)
{
    const DwgDgnRasterizer rasterizer = readyRasterizer(Sizes[state.range(0)]);
    for (auto _ : state)
        benchmark::DoNotOptimize(rasterizer.makeImage());
}

void BM_RasterProperties(benchmark::State &state)
{
    const QImage image = readyRasterizer(Sizes[state.range(0)]).makeImage();
    dp::RasterDisplaySettings settings;
    settings.transparency = 30;
    const auto properties = std::make_shared<render::RasterLayerProperties>(settings);
    for (auto _ : state) {
        QImage copy = image;
        render::RasterLayerWithProperties::applyRasterLayerProperties(copy, properties);
        benchmark::DoNotOptimize(copy.constBits());
    }
}

void BM_DrawImage(benchmark::State &state)
{
    const QImage image = readyRasterizer(Sizes[state.range(0)]).makeImage();
    QImage target(image.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&target);
        painter.drawImage(QPointF(0, 0), image);
    }
}

QString countriesDxf()
{
    static const QString made = [] {
        const QByteArray data = qgetenv("NORVIA_BENCH_DATA");
        const QString tab = QDir(QString::fromLocal8Bit(data.isEmpty() ? QByteArray("/tmp/bench-data") : data))
                                .filePath(QStringLiteral("countries.tab"));
        if (!QFile::exists(tab))
            return QString();
        static QTemporaryDir dir;
        const QString dxf = QDir(dir.path()).filePath(QStringLiteral("countries.dxf"));
        QProcess::execute(QStringLiteral("ogr2ogr"),
                          {QStringLiteral("-f"), QStringLiteral("DXF"), QStringLiteral("-nlt"),
                           QStringLiteral("MULTILINESTRING"), dxf, tab});
        return dxf;
    }();
    return made;
}

void BM_LayerFrame(benchmark::State &state)
{
    const QString dxf = countriesDxf();
    if (dxf.isEmpty()) {
        state.SkipWithError("NORVIA_BENCH_DATA holds no countries.tab");
        return;
    }
    static QTemporaryDir user;
    auto factory = std::make_shared<cs::OrvexFactory>(QDir(QStringLiteral(":/CoordSystem")), QDir(user.path()),
                                                      QStringLiteral("en"));
    cs::OrvexFactory::setDefaultOrvexFactory(factory);
    factory->initCoordSystemEnvironment();
    DwgDgn_createSystemInterface();
    DwgDgnFileProvider provider;
    dp::JsonDefinition json;
    dp::JsonController::setSource(json, dxf);
    const auto source = provider.openJson(json);
    const auto object = std::dynamic_pointer_cast<DwgDgnDataObject>(source->openDataObject(source->contents().first()));
    const DwgDgnLayer layer(object, nullptr);
    const QSize size = Sizes[state.range(0)];
    const render::MapViewport viewport(QRectF(QPointF(0, 0), QSizeF(size)), layer.boundingRect(), layer.coordSystem());
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        layer.renderInNativeProjection(render::MapContext(&painter, viewport));
    }
}

void BM_GdalRasterize(benchmark::State &state)
{
    const QString dxf = countriesDxf();
    if (dxf.isEmpty()) {
        state.SkipWithError("NORVIA_BENCH_DATA holds no countries.tab");
        return;
    }
    const QSize size = Sizes[state.range(0)];
    const handles::GdalDataset input(GDALOpenEx(dxf.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    const handles::CplStringList argv =
        handles::stringList(QStringList{"-of", "MEM", "-burn", "255", "-ot", "Byte", "-ts",
                                        QString::number(size.width()), QString::number(size.height())});
    const handles::GdalRasterizeOptions options(GDALRasterizeOptionsNew(argv.get(), nullptr));
    for (auto _ : state) {
        const handles::GdalDataset out(GDALRasterize("", nullptr, input.get(), options.get(), nullptr));
        benchmark::DoNotOptimize(out.get());
    }
}

} // namespace

BENCHMARK(BM_CopyAndSwap)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RasterProperties)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawImage)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerFrame)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GdalRasterize)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    GDALAllRegister();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
