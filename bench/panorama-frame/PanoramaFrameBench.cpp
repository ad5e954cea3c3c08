// What a kit map's picture costs around the kit's own painting: image() of
// a kit raster map whose painting the stand-in skips (the bitmap, its
// bottom-up rows flipped and the conversion to premultiplied pixels remain)
// at 1920 x 1080 and 3840 x 2160, beside a loop of QImage::mirrored() plus
// convertToFormat() on pictures of the same sizes.

#include <norvia/panorama/PanoramaInterface.h>

#include <norvia/render/Viewport.h>

#include <kitlite/mapapi.h>

#include <benchmark/benchmark.h>

#include <gdal.h>
#include <gdal_utils.h>
#include <ogr_srs_api.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

using namespace norvia;

namespace {

const QSize Sizes[] = {{1920, 1080}, {3840, 2160}};

// A small raster map (16 x 9 cells of 100 m): with painting skipped its size does not count.
QString writeMap(const QString &dir)
{
    const QString path = QDir(dir).filePath(QStringLiteral("frame.rsw"));
    GDALDatasetH memory = GDALCreate(GDALGetDriverByName("MEM"), "", 16, 9, 1, GDT_Byte, nullptr);
    double transform[6] = {500000, 100, 0, 6200000, 0, -100};
    GDALSetGeoTransform(memory, transform);
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, 3395);
    GDALSetSpatialRef(memory, srs);
    OSRRelease(srs);
    const char *options[] = {"-of", "RMF", nullptr};
    GDALTranslateOptions *translate = GDALTranslateOptionsNew(const_cast<char **>(options), nullptr);
    GDALDatasetH written = GDALTranslate(QFile::encodeName(path).constData(), memory, translate, nullptr);
    GDALTranslateOptionsFree(translate);
    GDALClose(memory);
    if (!written)
        return {};
    GDALClose(written);
    return path;
}

struct KitMap
{
    KitMap()
    {
        const QString path = writeMap(dir.path());
        if (path.isEmpty() || !kitMap.openMapFile(path)) {
            std::fprintf(stderr, "cannot open the kit map in %s\n", qPrintable(dir.path()));
            std::exit(1);
        }
        mapSetPaintSkipped(kitMap.mapHandle(), 1);
        frame = kitMap.boundingRect();
    }
    ~KitMap() { kitMap.closeMap(); }

    QTemporaryDir dir;
    PanoramaInterface kitMap;
    QRectF frame;
};

KitMap &kitMap()
{
    static KitMap map;
    return map;
}

void BM_KitImageFrame(benchmark::State &state)
{
    const QSize size = Sizes[state.range(0)];
    KitMap &map = kitMap();
    // The whole map across the device: the picture is the device's size.
    const render::MapViewport viewport(QRectF(QPointF(0, 0), size), map.frame);
    for (auto _ : state) {
        PanoramaImageParams painted = map.kitMap.image(viewport, 1000);
        if (painted.image.isNull()) {
            state.SkipWithError("no picture");
            break;
        }
        benchmark::DoNotOptimize(painted.image.constBits());
    }
    state.SetLabel(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
}

void BM_MirrorAndConvert(benchmark::State &state)
{
    const QSize size = Sizes[state.range(0)];
    QImage bitmap(size, QImage::Format_RGB32);
    bitmap.fill(QColor(0x0F, 0x0F, 0x0F));
    for (auto _ : state) {
        QImage image = bitmap.mirrored(false, true).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
}

} // namespace

BENCHMARK(BM_KitImageFrame)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MirrorAndConvert)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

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
