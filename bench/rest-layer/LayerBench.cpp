// A 1920 x 1080 view of an ArcGIS REST service with 512 x 512 export images
// (12 requests) over the loopback stub answering after 50 ms: the time until
// the REST layer has drawn the view, its requests and connections, beside
// GDAL's WMS driver with its AGS minidriver (gdal_translate) reading the
// same window at the same size from the same stub.

#include <norvia/rest/RestLayer.h>

#include <norvia/cs/OrvexFactory.h>
#include <norvia/render/MapContext.h>
#include <norvia/testing/RestServerFixture.h>
#include <norvia/testing/ShippedCoordSystems.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QSet>

using namespace norvia;

namespace {

const QSize View(1920, 1080);
// In EPSG:3857, 4000 units to a pixel: x runs from -4,000,000 to 3,680,000 and y from 2,000,000 to
// 6,320,000.
const QRectF Scene(-4000000, 2000000, 1920 * 4000.0, 1080 * 4000.0);

// Both benchmarks share this stub. It is made on the first call, which must come after main has
// set the sandbox variable.
norvia::testing::RestServerFixture &server()
{
    static norvia::testing::RestServerFixture fixture;
    return fixture;
}

// Takes the requests logged since the last take and reports them per iteration: 60 exports in 5
// iterations give 12. Connections are counted by distinct number over the whole run, so 4
// connections reused through all 5 iterations give 0.8.
void count(benchmark::State &state)
{
    int requests = 0;
    QSet<int> connections;
    for (const QJsonObject &request : server().takeRequests()) {
        // The comparison adds 1 for an export request and 0 for any other, while the connection is
        // noted for both.
        requests += request.value("path").toString().contains("export");
        connections.insert(request.value("connection").toInt());
    }
    state.counters["requests"] = double(requests) / double(state.iterations());
    state.counters["connections"] = double(connections.size()) / double(state.iterations());
}

void RestLayerView(benchmark::State &state)
{
    norvia::testing::shippedFactory();
    auto definition = std::make_shared<RestDefinition>(QUrl(server().service(QString(), "delay-50")));
    definition->setSize(QSize(512, 512));
    definition->setTransparent(false);
    // Images, request boxes and the viewport below share one system, the same one that GDAL's
    // description names.
    definition->setImageSR(3857);
    definition->setBboxSR(3857);
    // The data source gets a plain pointer to the provider, so the provider is static and outlives
    // it.
    static RestDataProvider provider;
    auto source = std::make_shared<RestDataSource>(definition, &provider);
    auto object = std::dynamic_pointer_cast<RestDataObject>(
        source->openDataObject(std::make_shared<dp::NamedObjectDefinition>(QString())));
    RestLayer layer(object, nullptr);
    const cs::CoordSystemPtr system = cs::OrvexFactory::defaultOrvexFactory()->createFromEpsg(3857);
    // Drops what opening the service requested, so that count sees only the drawing.
    server().takeRequests();
    for (auto _ : state) {
        // Each iteration draws on a new white image; making and filling it is part of the time.
        QImage image(View, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        render::MapViewport viewport(QRectF(QPointF(0, 0), QSizeF(View)), Scene, system);
        render::MapContext context(&painter, viewport);
        layer.render(context);
    }
    count(state);
}
// Wall time, because much of a view is spent waiting for the stub, which CPU time would not show.
BENCHMARK(RestLayerView)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void GdalAgsView(benchmark::State &state)
{
    const QString xml = server().folder() + "/bench-ags.xml";
    {
        // The block ends before gdal_translate starts, so that the file is closed and its text
        // written out by then.
        QFile file(xml);
        file.open(QIODevice::WriteOnly);
        // 10018 pixels over the 40,075,016.69 units of the data window make about 4000.3 units a
        // pixel, close to the 4000 of the view, so GDAL reads at nearly the same scale.
        file.write(QStringLiteral(R"(<GDAL_WMS><Service name="AGS"><ServerUrl>%1</ServerUrl><BBoxOrder>xyXY</BBoxOrder>
<SRS>EPSG:3857</SRS><Transparent>FALSE</Transparent><ImageFormat>png</ImageFormat></Service>
<DataWindow><UpperLeftX>-20037508.342789244</UpperLeftX><UpperLeftY>20037508.342789244</UpperLeftY>
<LowerRightX>20037508.342789244</LowerRightX><LowerRightY>-20037508.342789244</LowerRightY>
<SizeX>10018</SizeX><SizeY>10018</SizeY></DataWindow><BandsCount>3</BandsCount>
<BlockSizeX>512</BlockSizeX><BlockSizeY>512</BlockSizeY></GDAL_WMS>)")
                       .arg(server().service(QString(), "delay-50"))
                       .toUtf8());
    }
    const QString out = server().folder() + "/bench-ags.png";
    server().takeRequests();
    for (auto _ : state) {
        QProcess process;
        // -projwin wants the upper edge first. The scene's y grows northwards, so QRectF's bottom
        // (6,320,000) is the upper edge and its top (2,000,000) the lower one.
        process.start("gdal_translate",
                      {"-q", "-of", "PNG", "-projwin", QString::number(Scene.left(), 'f', 3),
                       QString::number(Scene.bottom(), 'f', 3), QString::number(Scene.right(), 'f', 3),
                       QString::number(Scene.top(), 'f', 3), "-outsize", QString::number(View.width()),
                       QString::number(View.height()), xml, out});
        // Five minutes in place of QProcess's default of 30 seconds.
        process.waitForFinished(300000);
        if (process.exitCode() != 0)
            state.SkipWithError(process.readAllStandardError().constData());
    }
    count(state);
}
BENCHMARK(GdalAgsView)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform while QApplication is constructed, so this has to be set before it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The stub's picture and GDAL's files go to a folder that goes with the run.
    const auto sandbox = norvia::testing::makeSandbox();
    qputenv("NORVIA_TEST_SANDBOX", QFile::encodeName(sandbox->path()));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
