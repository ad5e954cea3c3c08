// The WMS layer against the fixture server (MapServer): a pass without a
// picture asks for one and says so, the redraw it asks for draws the
// server's picture pixel for pixel where it was asked, the next pass asks
// again; a draw-once pass on a drawing thread holds the picture; a view
// beside the layers asks nothing; a server error becomes the error picture.

#include <norvia/cs/OrvexFactory.h>
#include <norvia/render/MapContext.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/WmsServerFixture.h>
#include <norvia/wms/WmsLayer.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

using namespace norvia;
using norvia::testing::WmsServerFixture;

namespace {

// Draws a WMS layer onto white canvases and compares the result, pixel for pixel, with what a real
// MapServer returns for the same address. The fixture opens a source and then a data object from
// one JSON definition; each test builds its layer on that object, draws, and reads the GetMap
// requests back from the server's log. Requests and redraw signals need a running event loop, so
// the tests wait with signal spies or by polling. The last test works on the request handler
// alone, without this fixture.
class WmsLayerOnServer : public ::testing::Test
{
protected:
    // A skip or a failed assertion in here keeps the test body from running, so the tests can use
    // source and object without checking them for null.
    void SetUp() override
    {
        if (!WmsServerFixture::installed())
            GTEST_SKIP() << "mapserver-bin not installed (scripts/install-deps.sh)";
        ASSERT_GT(server.port(), 0);
        factory = norvia::testing::shippedFactory();
        // One definition serves both steps: the source is opened from it first, then the object
        // with the layer roads from that source.
        const dp::JsonDefinition json(QJsonObject{
            {"source", server.url().toString()}, {"openWith", "WmsDataProvider"}, {"layers", QJsonArray{"roads"}}});
        source = std::dynamic_pointer_cast<WmsDataSource>(provider.openJson(json));
        ASSERT_TRUE(source);
        object = std::dynamic_pointer_cast<WmsDataObject>(source->openJson(json));
        ASSERT_TRUE(object);
        // The returned text is dropped, so the requests made while opening do not get into the log
        // member that the tests search.
        server.takeLog();
    }

    // 0.1 degree a pixel over -10 … 30 east, 40 … 70 north.
    render::MapViewport view(const QPointF &origin = {-10, 40}) const
    {
        return render::MapViewport(QRectF(0, 0, 400, 300), QRectF(origin, QSizeF(40, 30)), factory->createFromEpsg(4326));
    }
    static QImage draw(const render::Layer &layer, const render::MapViewport &viewport)
    {
        // RGB32 is also the format fetch() converts to; images of different formats would not
        // compare as equal pixel for pixel.
        QImage canvas(viewport.deviceRect().size().toSize(), QImage::Format_RGB32);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        render::MapContext context(&painter, viewport);
        layer.render(context);
        return canvas;
    }
    // Adds the new server output to the log member and searches all of it, so each call returns
    // the requests since SetUp and the count grows through a test.
    QStringList getMaps()
    {
        log += server.takeLog();
        QStringList paths;
        // The capture runs from /wms to the blank before HTTP, which makes it a relative address
        // that fetch() can resolve and send again unchanged.
        const QRegularExpression line(QStringLiteral("GET (/wms\\?\\S*REQUEST=GetMap\\S*) HTTP"));
        for (auto it = line.globalMatch(log); it.hasNext();)
            paths << it.next().captured(1);
        return paths;
    }
    QImage fetch(const QString &path) const
    {
        QNetworkAccessManager manager;
        QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(server.url().resolved(QUrl(path)))));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Blocks until the reply has finished, while the local loop keeps network events going.
        loop.exec();
        // Only schedules the deletion for a later turn of the event loop, so the reply can still
        // be read in the next line.
        reply->deleteLater();
        return QImage::fromData(reply->readAll()).convertToFormat(QImage::Format_RGB32);
    }
    static bool waitFor(const std::function<bool()> &done, int ms = 30000)
    {
        // Each turn handles pending events for 50 ms, so 30000 ms are 600 turns; the time spent in
        // done() itself is not counted.
        for (int i = 0; i < ms / 50 && !done(); ++i)
            QTest::qWait(50);
        return done();
    }

    // Declared first and so destroyed last: the server is still there while the members below it
    // go.
    WmsServerFixture server;
    std::shared_ptr<cs::OrvexFactory> factory;
    WmsDataProvider provider;
    std::shared_ptr<WmsDataSource> source;
    std::shared_ptr<WmsDataObject> object;
    QString log;
};

TEST_F(WmsLayerOnServer, APassAsksTheRedrawShowsTheServersPictureTheNextPassAsksAgain)
{
    WmsLayer layer(object, nullptr);
    EXPECT_EQ(layer.coordSystem()->epsg(), 4326);
    // Connected before the first pass, so a redraw signal cannot be missed.
    QSignalSpy redraws(&layer, &render::MapItem::redrawNeeded);

    const QImage asking = draw(layer, view());
    EXPECT_NE(asking.copy(0, 0, 150, 30), QImage(150, 30, QImage::Format_RGB32)) << "no request text";
    ASSERT_TRUE(redraws.wait(30000));
    ASSERT_EQ(getMaps().size(), 1);
    EXPECT_EQ(redraws[0][1].toInt(), 16);
    // The roads' bounds, 0 … 25 east and 42 … 55 north, clip the view.
    const QString sent = getMaps().first();
    // At 0.1 degree a pixel, 25 degrees of longitude are 250 pixels and 13 of latitude are 130.
    EXPECT_TRUE(sent.contains("CRS=EPSG:4326&WIDTH=250&HEIGHT=130")) << sent.toStdString();
    // The request uses version 1.3.0 order for EPSG:4326, latitude first.
    EXPECT_TRUE(sent.contains("BBOX=42.000000,0.000000,55.000000,25.000000")) << sent.toStdString();

    // A shallow copy, as a map view draws, takes the picture.
    std::unique_ptr<render::Layer> copy(layer.clone());
    const QImage drawn = draw(*copy, view());
    const QImage picture = fetch(sent);
    ASSERT_EQ(picture.size(), QSize(250, 130));
    QImage blank(picture.size(), QImage::Format_RGB32);
    blank.fill(Qt::white);
    // Without this check two white pictures would satisfy the comparison below.
    EXPECT_NE(picture, blank) << "the server drew no road";
    // The roads start 10 degrees east of the view's left edge at -10 and 15 degrees below its top
    // at 70, which puts the picture at pixel 100, 150.
    EXPECT_EQ(drawn.copy(100, 150, 250, 130), picture);

    draw(layer, view());
    // The log is cumulative, so two entries mean the earlier request and one new one.
    EXPECT_TRUE(waitFor([&] { return getMaps().size() == 2; })) << log.toStdString();
}

TEST_F(WmsLayerOnServer, ADrawOncePassOnADrawingThreadHoldsThePicture)
{
    // The temporary layer is gone after this statement, so the pass below depends on the full
    // clone alone.
    std::unique_ptr<WmsLayer> layer(WmsLayer(object, nullptr).fullClone());
    layer->setDrawOnce(true);
    QImage drawn;
    const render::MapViewport viewport = view();
    std::unique_ptr<QThread> thread(QThread::create([&] { drawn = draw(*layer, viewport); }));
    thread->start();
    // This thread keeps handling events while the other one draws, and the image is read only
    // after the thread has finished.
    ASSERT_TRUE(waitFor([&] { return thread->isFinished(); }, 40000));
    const QStringList sent = getMaps();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(drawn.copy(100, 150, 250, 130), fetch(sent.first()));
}

TEST_F(WmsLayerOnServer, AViewBesideTheLayersAsksNothingAndADrawOncePassEndsAtOnce)
{
    WmsLayer layer(object, nullptr);
    QSignalSpy redraws(&layer, &render::MapItem::redrawNeeded);
    // The view covers 100 … 140 east and -60 … -30 north, far from the roads' 0 … 25 and 42 … 55.
    draw(layer, view({100, -60}));
    QTest::qWait(500);
    EXPECT_TRUE(redraws.isEmpty());
    layer.setDrawOnce(true);
    QElapsedTimer clock;
    clock.start();
    const QImage drawn = draw(layer, view({100, -60}));
    // With nothing to ask for there is nothing to wait for, even in a draw-once pass.
    EXPECT_LT(clock.elapsed(), 10000);
    QImage white(drawn.size(), QImage::Format_RGB32);
    white.fill(Qt::white);
    // A canvas that stayed white shows neither a picture nor a request text.
    EXPECT_EQ(drawn, white);
    EXPECT_TRUE(getMaps().isEmpty()) << log.toStdString();
}

TEST(WmsRequestHandler, AServerErrorBecomesTheErrorPictureOfTheView)
{
    if (!WmsServerFixture::installed())
        GTEST_SKIP() << "mapserver-bin not installed";
    norvia::testing::shippedFactory();
    WmsServerFixture server;
    WmsDataProvider provider;
    // A format the server does not draw: it answers a service exception.
    const dp::JsonDefinition json(QJsonObject{{"source", server.url().toString()},
                                              {"openWith", "WmsDataProvider"},
                                              {"layers", QJsonArray{"roads"}},
                                              {"imageFormat", "image/none"}});
    const auto source = std::dynamic_pointer_cast<WmsDataSource>(provider.openJson(json));
    ASSERT_TRUE(source);
    const auto object = std::dynamic_pointer_cast<WmsDataObject>(source->openJson(json));
    ASSERT_TRUE(object);
    WmsRequestHandler handler(object);
    QSignalSpy ready(&handler, &WmsRequestHandler::readyImage);
    // The view of 0 … 20 east and 40 … 55 north overlaps the roads, so a request does go out. One
    // pixel is 0.025 degree.
    emit handler.request(render::ViewportImpl(QRectF(0, 0, 800, 600), QRectF(0, 40, 20, 15), render::ViewportImpl::FlipY,
                                              norvia::testing::shippedFactory()->createFromEpsg(4326)));
    ASSERT_TRUE(ready.wait(30000));
    const auto placed = ready[0][0].value<render::ImageCoordSystem>();
    // The error picture has the size of the view, not of the clipped request: cut to 42 … 55 north
    // it would be only 520 pixels high.
    ASSERT_EQ(placed.image.size(), QSize(800, 600));
    EXPECT_EQ(placed.image.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(placed.image.pixel(799, 599), qRgb(255, 255, 255));
    EXPECT_EQ(handler.delay(), 0);
}

} // namespace
