// Drawing a 1920 x 1080 view of a ten-level gdal_retile.py pyramid (16384 x
// 16384 source, 256 x 256 tiles) at five zooms, one of them just finer than
// a level boundary so that every tile is reduced almost twice: ms per frame
// and tiles opened, beside gdal_translate -r near -projwin ... -outsize
// 1920 1080 from a VRT of the same level and from the source with
// overviews. Also the query of the root index (4096 tiles) for one view,
// with and without a .qix. The data step (make-data.py) fills
// NORVIA_BENCH_DATA (default /tmp/bench-data) once.

#include "TilePyramid.h"

#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/CatalogDefinition.h>
#include <norvia/dp/Query.h>
#include <norvia/handles/Handles.h>
#include <norvia/ogr/OgrDataProvider.h>
#include <norvia/render/MapContext.h>

#include <benchmark/benchmark.h>

#include <cpl_error.h>
#include <gdal.h>
#include <gdal_utils.h>

#include <QDir>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

using namespace norvia;

namespace {

const QSize Size(1920, 1080);
// Map units per view pixel: the root's own scale, just finer than the
// second level (root tiles reduced 1.95 times), between levels, the whole
// pyramid's width, far out.
const double Zooms[] = {10, 19.5, 30, 163840.0 / 1920, 640};

QString benchDir(const QString &name)
{
    const QByteArray dir = qgetenv("NORVIA_BENCH_DATA");
    return QDir(QString::fromLocal8Bit(dir.isEmpty() ? QByteArray("/tmp/bench-data") : dir)).filePath(name);
}

QString dataDir()
{
    const QString dir = benchDir(QStringLiteral("tile-pyramid"));
    if (!QFile::exists(QDir(dir).filePath(QStringLiteral(".complete")))) {
        QProcess make;
        make.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        make.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(NORVIA_TILE_BENCH_SCRIPT), dir});
        make.waitForFinished(-1);
    }
    return dir;
}

struct Pyramid
{
    OgrDataProvider ogr{QDir(QStringLiteral(NORVIA_OGR_DATA))};
    TileDataProvider provider{QVector<dp::DataProvider *>{&ogr}};
    std::shared_ptr<TileDataObject> object;
    std::unique_ptr<render::TileLayer> layer;

    Pyramid()
    {
        static QTemporaryDir user;
        auto factory = std::make_shared<cs::OrvexFactory>(QDir(QStringLiteral(":/CoordSystem")), QDir(user.path()),
                                                          QStringLiteral("en"));
        cs::OrvexFactory::setDefaultOrvexFactory(factory);
        factory->initCoordSystemEnvironment();
        const auto source = provider.openDataSource(
            std::make_shared<dp::CatalogDefinition>(QDir(QDir(dataDir()).filePath(QStringLiteral("pyramid")))));
        object = std::dynamic_pointer_cast<TileDataObject>(source->openDataObject(nullptr));
        layer = std::make_unique<render::TileLayer>(object, nullptr);
    }

    QRectF window(double unitsPerPixel) const
    {
        const QPointF centre = object->geoRect().rect().center();
        const QSizeF side = QSizeF(Size) * unitsPerPixel;
        return QRectF(centre - QPointF(side.width(), side.height()) / 2, side);
    }
};

Pyramid &pyramid()
{
    static Pyramid made;
    return made;
}

double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_DrawPyramidView(benchmark::State &state)
{
    Pyramid &p = pyramid();
    const double zoom = Zooms[state.range(0)];
    const render::MapViewport viewport(QRectF(QPointF(0, 0), QSizeF(Size)), p.window(zoom), p.object->coordSystem());
    QImage image(Size, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        render::MapContext context(&painter, viewport);
        benchmark::DoNotOptimize(p.layer->render(context));
    }
    // The tiles one frame opens: those of the chosen level in view.
    QPainter painter(&image);
    render::MapContext context(&painter, viewport);
    const auto &index = *p.object->tileSource()->tileIndex();
    const auto level = index.findNearParam(zoom);
    state.counters["tiles"] =
        render::drawTiles(index, *level, context, dp::GeoRect(viewport.sceneRect(), viewport.coordSystem()), nullptr);
    state.counters["level_m"] = level->widthByPixel();
    state.counters["peak_rss_mb"] = peakRssMb();
    state.SetLabel(QStringLiteral("%1 m/px").arg(zoom, 0, 'g', 4).toStdString());
}

// gdal_translate -of MEM -r near -projwin ... -outsize 1920 1080 of an open dataset.
void gdalTranslate(benchmark::State &state, GDALDatasetH dataset, const QRectF &window)
{
    const QStringList args = {"-of", "MEM", "-r", "near", "-projwin", QString::number(window.left(), 'f', 6),
                              QString::number(window.bottom(), 'f', 6), QString::number(window.right(), 'f', 6),
                              QString::number(window.top(), 'f', 6), "-outsize", QString::number(Size.width()),
                              QString::number(Size.height())};
    const handles::CplStringList argv = handles::stringList(args);
    handles::GdalTranslateOptions options(GDALTranslateOptionsNew(argv.get(), nullptr));
    for (auto _ : state) {
        handles::GdalDataset out(GDALTranslate("", dataset, options.get(), nullptr));
        benchmark::DoNotOptimize(out.get());
    }
    state.counters["peak_rss_mb"] = peakRssMb();
}

void BM_GdalTranslateFromLevelVrt(benchmark::State &state)
{
    Pyramid &p = pyramid();
    const double zoom = Zooms[state.range(0)];
    const auto level = p.object->tileSource()->tileIndex()->findNearParam(zoom);
    handles::GdalDataset vrt(
        GDALOpen(level->baseDir().filePath(QStringLiteral("level.vrt")).toUtf8().constData(), GA_ReadOnly));
    gdalTranslate(state, vrt.get(), p.window(zoom));
    state.SetLabel(QStringLiteral("%1 m/px").arg(zoom, 0, 'g', 4).toStdString());
}

void BM_GdalTranslateFromSourceWithOverviews(benchmark::State &state)
{
    Pyramid &p = pyramid();
    const double zoom = Zooms[state.range(0)];
    handles::GdalDataset source(GDALOpen(
        QDir(dataDir()).filePath(QStringLiteral("source/src-overviews.tif")).toUtf8().constData(), GA_ReadOnly));
    gdalTranslate(state, source.get(), p.window(zoom));
    state.SetLabel(QStringLiteral("%1 m/px").arg(zoom, 0, 'g', 4).toStdString());
}

// The root index's tiles in a view at the root's scale, with the index as
// gdal_retile.py leaves it (0) and with a .qix (1).
void BM_RootIndexQuery(benchmark::State &state)
{
    Pyramid &p = pyramid();
    const QString folder = state.range(0) ? QDir(dataDir()).filePath(QStringLiteral("index-qix"))
                                          : QDir(dataDir()).filePath(QStringLiteral("pyramid"));
    auto definition = std::make_shared<dp::CatalogDefinition>(QDir(folder));
    const TileIndex index(definition.get(), &p.ogr);
    const dp::Table &table = *index.levels().first()->table();
    const dp::GeoRect area(p.window(10), index.geoRect().coordSystem());
    int found = 0;
    for (auto _ : state) {
        found = 0;
        const dp::CursorPtr cursor = table.select(dp::QuerySelectInMbr(area, table.tableSchema().names()),
                                                  utils::PageRange(0, utils::PageRange::All));
        while (cursor && cursor->moveNext())
            ++found;
    }
    state.counters["tiles"] = found;
    state.SetLabel(state.range(0) ? "with .qix" : "without .qix");
}

} // namespace

BENCHMARK(BM_DrawPyramidView)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GdalTranslateFromLevelVrt)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GdalTranslateFromSourceWithOverviews)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RootIndexQuery)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Only warnings and errors: every opening logs its levels.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    GDALAllRegister();
    // Views beyond the raster are what they are: GDAL's warnings about them go nowhere.
    CPLSetErrorHandler(CPLQuietErrorHandler);
    benchmark::Initialize(&argc, argv);
    dataDir();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
