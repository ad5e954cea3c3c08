// Opening a WMTS TAB file over MapProxy's fixture, behind its proxy that
// answers each request after 50 ms, until the first complete 1920 x 1080
// picture of the world in web Mercator: the TAB dispatcher (capabilities read
// by our reader and by GDAL), then the GDAL layer's drawing; beside
// gdal_translate -outsize 1920 1080 of the same GDAL_WMTS string (GDAL's own
// library call). Time, and the requests the proxy answered per opening.

#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/TabFileExtension.h>
#include <norvia/raster/GdalRaster.h>
#include <norvia/render/MapContext.h>
#include <norvia/testing/WmtsServerFixture.h>
#include <norvia/wmts/WmtsDataProvider.h>
#include <norvia/wmts/WmtsTabFile.h>

#include <benchmark/benchmark.h>

#include <gdal.h>
#include <gdal_utils.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextCodec>
#include <QTextStream>

using namespace norvia;

namespace {

const QSize Picture(1920, 1080);
// Half the width of the web Mercator world in metres: scene() runs from -World to World.
const double World = 20037508.342789244;

// Built at the first call and shared by both benchmarks. main() makes that call before any
// benchmark runs, so starting the server is not timed.
norvia::testing::WmtsServerFixture &server()
{
    static norvia::testing::WmtsServerFixture fixture(50);
    return fixture;
}

// The layer string and the TAB file of the roads over the delaying proxy.
std::pair<QString, QString> roads()
{
    // The lambda runs once, for whichever benchmark asks first; the other reuses the same string
    // and file. Both call it ahead of their timed loops.
    static const std::pair<QString, QString> made = [] {
        WmtsDownloader client(server().slowUrl(), QAuthenticator());
        client.capabilities();
        QString name;
        // Without a break, the last matching layer wins.
        for (const WmtsLayerProperties &layer : client.layerProperties())
            if (layer.name.contains("layer=roads-main,tilematrixset=webmercator"))
                name = layer.name;
        const QString tab = QDir(norvia::testing::newScratchDir()).filePath("roads.tab");
        WmtsTabFileParser parser(tab);
        parser.setCodecFile(QTextCodec::codecForName("UTF-8"));
        QFile file(tab);
        file.open(QIODevice::WriteOnly);
        QTextStream stream(&file);
        parser.save(stream, {{WmtsTabFileParser::CapabilitiesUrlKey, server().slowUrl()},
                             {WmtsTabFileParser::GetTilesUrlKey, client.layerParams(name).value("TILETEMPLATE")}});
        // On return the stream and then the file are destroyed, which flushes the TAB file to disk
        // before anyone opens it.
        return std::make_pair(client.stringForLayerFromGdalString(name), tab);
    }();
    return made;
}

// The world's height at the picture's aspect, centred on the equator.
QRectF scene()
{
    // 40075016.69 m over 1920 pixels is about 20872.4 m per pixel; times 1080 that gives a height
    // of 22542196.89 m, so pixels are square on the map.
    const double height = 2 * World * Picture.height() / Picture.width();
    return QRectF(-World, -height / 2, 2 * World, height);
}

void count(benchmark::State &state, qint64 requests)
{
    // kAvgIterations divides the total by the iterations: 60 requests over 3 openings are shown as
    // 20.
    state.counters["requests"] = benchmark::Counter(double(requests), benchmark::Counter::kAvgIterations);
}

void TabFileToFirstPicture(benchmark::State &state)
{
    const QString tab = roads().second;
    // Declared before the objects that are given its address, so it is destroyed after them.
    raster::GdalDataProvider gdal;
    WmtsDataProvider provider(&gdal);
    dp::TabFileExtensionManager extensions;
    extensions.registerExtension(new WmtsTabFileExtension);
    const dp::FileOpeningWorkflow workflow({&gdal, &provider}, &extensions);
    // Drops what the preparation requested, so the sum holds only the openings' own requests.
    server().takeRequests();
    qint64 requests = 0;
    for (auto _ : state) {
        const dp::DataObjectPtr object = workflow.tryOpenTabFile(tab);
        const auto raster = std::dynamic_pointer_cast<dp::RasterDataObject>(object);
        // A failed open or an object that is not a raster both end here with null, and the
        // benchmark stops without a requests counter.
        if (!raster) {
            state.SkipWithError("the TAB file did not open");
            return;
        }
        raster::GdalRasterLayer layer(raster, nullptr);
        QImage image(Picture, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has uninitialised pixels, and parts the layer leaves undrawn would show
        // them.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // The scene is in web Mercator metres and is labelled with the raster's own system; the
        // two agree because roads() picks a layer of the webmercator matrix set.
        render::MapViewport viewport(QRectF(QPointF(0, 0), QSizeF(Picture)), scene(), raster->coordSystem());
        render::MapContext context(&painter, viewport);
        layer.render(context);
        // Painting has to be finished before the pixels are read.
        painter.end();
        benchmark::DoNotOptimize(image.bits());
        requests += server().takeRequests().size();
    }
    count(state, requests);
}
BENCHMARK(TabFileToFirstPicture)->Unit(benchmark::kMillisecond)->Iterations(3);

void GdalTranslate(benchmark::State &state)
{
    const QByteArray connection = roads().first.toUtf8();
    const QRectF box = scene();
    // -projwin wants the upper left corner, then the lower right. Here y grows northwards, so
    // QRectF's bottom() is the northern edge: -20037508.343 11271098.443 20037508.343
    // -11271098.443. The MEM output holds the pixels themselves, so the tiles are fetched within
    // the call.
    const QByteArray args[] = {"-of", "MEM", "-projwin", QByteArray::number(box.left(), 'f', 3),
                               QByteArray::number(box.bottom(), 'f', 3), QByteArray::number(box.right(), 'f', 3),
                               QByteArray::number(box.top(), 'f', 3), "-outsize", "1920", "1080"};
    std::vector<char *> argv;
    // The pointers borrow the buffers of args, which must outlive argv; GDAL finds the end of the
    // list by the closing null.
    for (const QByteArray &arg : args)
        argv.push_back(const_cast<char *>(arg.constData()));
    argv.push_back(nullptr);
    server().takeRequests();
    qint64 requests = 0;
    for (auto _ : state) {
        // Opened anew in each iteration, so reading the capabilities is part of the time, as in
        // the TAB benchmark.
        GDALDatasetH source = GDALOpen(connection.constData(), GA_ReadOnly);
        GDALTranslateOptions *options = GDALTranslateOptionsNew(argv.data(), nullptr);
        // A source that did not open also leaves out null, so one test below covers both failures.
        // The options are freed before it, and the early return has only the source left to close.
        GDALDatasetH out = source ? GDALTranslate("", source, options, nullptr) : nullptr;
        GDALTranslateOptionsFree(options);
        if (!out) {
            state.SkipWithError("gdal_translate failed");
            if (source)
                GDALClose(source);
            return;
        }
        GDALClose(out);
        GDALClose(source);
        requests += server().takeRequests().size();
    }
    count(state, requests);
}
BENCHMARK(GdalTranslate)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // Must precede the QGuiApplication, which chooses its platform plug-in while it is
    // constructed; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    GDALAllRegister();
    // The layer's system comes from the shipped catalogues.
    const auto factory = std::make_shared<cs::OrvexFactory>(QDir(QStringLiteral(":/CoordSystem")),
                                                            QDir(norvia::testing::newScratchDir()), QStringLiteral("en"));
    cs::OrvexFactory::setDefaultOrvexFactory(factory);
    factory->initCoordSystemEnvironment();
    // installed() is asked first: when it is false, server() is not called and no fixture is
    // built.
    if (!norvia::testing::WmtsServerFixture::installed() || !server().started()) {
        fprintf(stderr, "MapProxy's fixture does not start (python3-mapproxy, scripts/install-deps.sh)\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
