// The tile layer and the raster object over the loopback tile server: the
// level for a resolution, tiles placed where the server's grid puts them,
// the level-1 picture with its waits and crops, and the raster reader.

#include <norvia/tms/TileReader.h>
#include <norvia/tms/TmsDataProvider.h>
#include <norvia/tms/TmsDataSource.h>
#include <norvia/tms/TmsLayer.h>

#include <norvia/NotificationManager.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/render/MapContext.h>
#include <norvia/testing/QtPrinters.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>
#include <norvia/testing/TileServerFixture.h>

#include <gtest/gtest.h>

#include <QBuffer>

#include <cmath>
#include <QPainter>
#include <QSignalSpy>

using namespace norvia;

namespace {

// Loads the shipped coordinate systems once, before the first test runs, since opening a layer and
// building its grid depend on them. The returned factory is not needed here; the call is made for
// its effect.
class ShippedSystems : public ::testing::Environment
{
public:
    void SetUp() override { norvia::testing::shippedFactory(); }
};
// The initialiser runs before main(), which is early enough for the environment to be registered.
// GoogleTest takes ownership of the object and deletes it, so it must not be deleted here.
const auto *const shippedSystems = ::testing::AddGlobalTestEnvironment(new ShippedSystems);

// The server starts on the first call and is then shared by all tests in the program. Its request
// log is therefore shared too, and a test that counts requests has to begin with an empty one.
norvia::testing::TileServerFixture &server()
{
    static norvia::testing::TileServerFixture fixture;
    return fixture;
}

class TmsLayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so a server that did not
        // start gives one clear message and no series of timeouts.
        ASSERT_GT(server().port(), 0) << "testing/tile-server.py did not start";
        // Drops the requests that earlier tests left in the shared log.
        server().takeRequests();
        // The provider belongs to one test and gets a scratch folder for its cache, so that tiles
        // fetched by another test do not hide the requests counted here.
        provider.setCacheDirParameters(norvia::testing::newScratchDir(), QStringLiteral("$$cache$$"));
    }
    // The waiting time is static and outlives a test. Without this reset the 300 ms set by the
    // timeout test would also apply to the tests after it.
    void TearDown() override { TmsDataObject::setPictureWaitMs(3000); }

    // Opens a layer on a path of the test server. The maximum level is 18 instead of the default
    // 19, and the level tests below count on that number. The result is null if the source opens
    // another kind of object.
    std::shared_ptr<TmsDataObject> open(const QString &path, const QString &clause = QString(), QSize tile = QSize(256, 256))
    {
        auto definition = std::make_shared<TmsDefinition>(server().url(path));
        definition->setCoordSystemStr(clause);
        definition->setTileSize(tile);
        definition->setMaxLevel(18);
        auto source = std::make_shared<TmsDataSource>(definition, &provider);
        return std::dynamic_pointer_cast<TmsDataObject>(
            source->openDataObject(std::make_shared<dp::NamedObjectDefinition>("t")));
    }
    // The spy counts only signals sent after it was made, so call this right after the requests,
    // before an event loop runs. The ASSERT leaves only this function, so the calling test goes on
    // after a failure.
    static void waitFor(TmsDataSource &source, int tiles)
    {
        QSignalSpy done(&source, &TmsDataSource::doneDownload);
        // Each wait() runs the event loop until the next signal; 20 seconds without one end the
        // loop, and the count below then reports the shortfall.
        while (done.count() < tiles && done.wait(20000)) {
        }
        ASSERT_EQ(done.count(), tiles);
    }
    // The tile as it lies in the server's folder, with x counted eastward and y southward. It is
    // converted to the format of the test pictures, so that pixel values can be compared directly.
    static QImage served(int level, int x, int y)
    {
        return QImage(QStringLiteral("%1/%2/%3/%4.png").arg(server().tilesDir()).arg(level).arg(x).arg(y))
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }

    // Sources keep a pointer to this provider. As a member of the fixture it outlives the objects
    // that a test body opens.
    TmsDataProvider provider;
};

TEST_F(TmsLayerTest, ChoosesTheCoarsestLevelAtLeastAsFineAsTheView)
{
    // 256 tile pixels over 256000 units: 1000 units a pixel at level 0.
    const auto object = open("/tiles/{LEVEL}/{ROW}/{COL}.png", "NonEarth Units \"m\" Bounds (0, 0) (256000, 256000)");
    ASSERT_TRUE(object);
    TmsLayer layer(object, nullptr);
    ASSERT_DOUBLE_EQ(layer.baseResolution(), 1000);
    // Level n has 1000 / 2^n units a pixel. For 300, level 1 with 500 is too coarse and level 2
    // with 250 will do; exactly 250 still takes level 2. 9000 is served by level 0, but 12000 is
    // beyond the limit. 0.001 is finer than level 18, which has about 0.0038. Both misses give -1
    // and report 18 as the nearest.
    const struct
    {
        double resolution;
        int level;
        int nearest;
    } cases[] = {{300, 2, 2}, {250, 2, 2}, {9000, 0, 0}, {12000, -1, 18}, {0.001, -1, 18}};
    for (const auto &c : cases) {
        // No level is -5, so the value shows whether the call wrote to its output.
        int nearest = -5;
        EXPECT_EQ(layer.neededLevel(c.resolution, nearest), c.level) << c.resolution;
        EXPECT_EQ(nearest, c.nearest) << c.resolution;
    }
    // A minimum of 19 above the maximum of 18 leaves no level at all. The call then returns -1 and
    // does not touch its output. The change is made in the definition the layer already uses, so
    // no new layer is needed.
    object->tmsSource()->tmsDefinition()->setMinLevel(19);
    int nearest = -5;
    EXPECT_EQ(layer.neededLevel(300, nearest), -1);
    EXPECT_EQ(nearest, -5);
}

// Snapping keeps the centre and the pixel size of the view and changes only its resolution. A view
// that neededLevel() refuses is snapped as well: 12000 goes to level 0 and 0.001 to level 18.
TEST_F(TmsLayerTest, SnapsAViewToTheScaleOfItsLevel)
{
    const auto object = open("/tiles/{LEVEL}/{ROW}/{COL}.png", "NonEarth Units \"m\" Bounds (0, 0) (256000, 256000)");
    TmsLayer layer(object, nullptr);
    const cs::CoordSystemPtr system = object->geoRect().coordSystem();
    QSignalSpy pushed(NotificationManager::instance(), &NotificationManager::pushed);
    const struct
    {
        double resolution;
        double snapped;
        int level;
    } cases[] = {{300, 250, 2}, {0.001, 1000.0 / (1 << 18), 18}, {12000, 1000, 0}};
    for (const auto &c : cases) {
        // At 300 units a pixel the view is 300000 units wide over 1000 pixels; snapped to level 2,
        // with 250 units, it becomes 250000 wide.
        const QRectF scene(1000, 2000, 1000 * c.resolution, 800 * c.resolution);
        const render::MapViewport viewport(QRectF(0, 0, 1000, 800), scene, system);
        const QRectF snapped = layer.nearlySceneRect(viewport);
        EXPECT_NEAR(snapped.width(), 1000 * c.snapped, 1e-6) << c.resolution;
        EXPECT_NEAR(snapped.height(), 800 * c.snapped, 1e-6) << c.resolution;
        EXPECT_NEAR(snapped.center().x(), viewport.sceneRect().center().x(), 1e-6);
        EXPECT_NEAR(snapped.center().y(), viewport.sceneRect().center().y(), 1e-6);
        // The notification may arrive during the wait or may already be in the spy, and either is
        // accepted.
        ASSERT_TRUE(pushed.wait(5000) || !pushed.isEmpty());
        // takeFirst() also removes the entry, so the next case does not read this one's message.
        // The text is compared literally, so rewording it in the layer needs the same change here.
        EXPECT_EQ(pushed.takeFirst().first().value<Notification>().text(), QStringLiteral("Устанавливаем уровень %1").arg(c.level));
    }
}

TEST_F(TmsLayerTest, PlacesTheServersTilesWhereItsGridPutsThem)
{
    const auto object = open("/tiles/{LEVEL}/{ROW}/{COL}.png");
    TmsLayer layer(object, nullptr);
    const auto source = object->tmsSource();
    // 512 pixels across the world are two tiles of 256, so the layer needs level 1 with its four
    // tiles.
    QImage picture(512, 512, QImage::Format_ARGB32_Premultiplied);
    const render::MapViewport viewport(QRectF(0, 0, 512, 512), source->geoRect().rect(), source->geoRect().coordSystem());
    // Each pass starts on white, so whatever is in the picture afterwards was drawn by that pass.
    const auto draw = [&] {
        picture.fill(Qt::white);
        QPainter painter(&picture);
        const render::MapContext ctx(&painter, viewport);
        return layer.renderInNativeProjection(ctx);
    };
    // The first pass finds nothing in the cache. It asks for the tiles, draws none of them and
    // still reports success.
    EXPECT_TRUE(draw());
    waitFor(*source, 4);
    QStringList paths;
    for (const QJsonObject &request : server().takeRequests())
        paths << request.value("path").toString();
    // Requests may reach the server in any order, so the paths are sorted before they are
    // compared.
    paths.sort();
    EXPECT_EQ(paths, (QStringList{"/tiles/1/0/0.png", "/tiles/1/0/1.png", "/tiles/1/1/0.png", "/tiles/1/1/1.png"}));
    // The tiles have arrived by now, but the picture changes only when a pass draws into it.
    EXPECT_EQ(picture.pixel(10, 10), qRgb(255, 255, 255));
    EXPECT_TRUE(draw());
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 2; ++y) {
            const QImage tile = served(1, x, y);
            // Points near two opposite corners and in the middle: a tile that is shifted, mirrored
            // or swapped with another would not match at all three.
            for (const QPoint p : {QPoint(3, 3), QPoint(128, 128), QPoint(252, 252)})
                EXPECT_EQ(picture.pixel(x * 256 + p.x(), y * 256 + p.y()), tile.pixel(p)) << x << "," << y;
        }
    // The second pass was drawn entirely from the cache.
    EXPECT_TRUE(server().takeRequests().isEmpty());
}

TEST_F(TmsLayerTest, AMapInLatitudeAndLongitudeShowsTheTilesWhereTheyLie)
{
    const auto object = open("/tiles/{LEVEL}/{ROW}/{COL}.png");
    TmsLayer layer(object, nullptr);
    const auto source = object->tmsSource();
    const cs::CoordSystemPtr wgs84 = cs::OrvexFactory::defaultOrvexFactory()->createFromEpsg(4326);
    // 720 by 340 pixels over 360 by 170 degrees make two pixels a degree, so the Mercator tiles
    // have to be reprojected row by row and cannot simply be placed.
    QImage picture(720, 340, QImage::Format_ARGB32_Premultiplied);
    const render::MapViewport viewport(QRectF(0, 0, 720, 340), QRectF(-180, -85, 360, 170), wgs84);
    const auto draw = [&] {
        picture.fill(Qt::white);
        QPainter painter(&picture);
        const render::MapContext ctx(&painter, viewport);
        layer.render(ctx);
    };
    draw();
    // Nothing has come back yet: every tile asked for is still in flight.
    const int requested = source->inProcessCount();
    ASSERT_GT(requested, 0);
    waitFor(*source, requested);
    draw();
    // The fixture's colour: red is the Mercator column (0..255 west to east), green the row, blue 128.
    const struct
    {
        double lon, lat;
    } places[] = {{90, 0}, {-90, 0}, {0, 60}, {135, -45}};
    for (const auto &p : places) {
        const QPointF device = viewport.sceneToDevice().map(QPointF(p.lon, p.lat));
        const QColor c = picture.pixelColor(device.toPoint());
        const double x = (p.lon + 180) / 360;
        // The spherical Mercator row as a fraction from the north edge. At latitude 60 the tangent
        // is that of 75 degrees, which gives y of about 0.29 and a green of about 74; a plain
        // linear latitude would give another value.
        const double y = (1 - std::log(std::tan(M_PI / 4 + p.lat * M_PI / 360)) / M_PI) / 2;
        EXPECT_NEAR(c.red(), 256 * x, 6) << p.lon << " " << p.lat;
        EXPECT_NEAR(c.green(), 256 * y, 6) << p.lon << " " << p.lat;
        EXPECT_NEAR(c.blue(), 128, 2);
    }
}

TEST_F(TmsLayerTest, APassKeepsAtMost32TilesInFlightAndRefusesHugeDevices)
{
    const auto object = open("/delay/{LEVEL}/{ROW}/{COL}.png");
    TmsLayer layer(object, nullptr);
    const auto source = object->tmsSource();
    const QRectF world = source->geoRect().rect();
    // Only the number of tiles asked for matters here. The viewport claims a device of the given
    // side, while the painter works on a small picture.
    const auto pass = [&](double side) {
        QImage picture(64, 64, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&picture);
        const render::MapViewport viewport(QRectF(0, 0, side, side), world, source->geoRect().coordSystem());
        const render::MapContext ctx(&painter, viewport);
        return layer.renderInNativeProjection(ctx);
    };
    // A device of 9000 pixels is refused before anything is requested.
    EXPECT_FALSE(pass(9000));
    EXPECT_EQ(source->inProcessCount(), 0);
    // 2048 pixels over the world: level 3, 64 tiles.
    EXPECT_TRUE(pass(2048));
    // Half of the 64 tiles are asked for. No event loop runs between the passes, so these 32 stay
    // in flight and the second pass may not add to them: the limit holds for the total, not for
    // each pass.
    EXPECT_EQ(source->inProcessCount(), 32);
    EXPECT_TRUE(pass(2048));
    EXPECT_EQ(source->inProcessCount(), 32);
}

TEST_F(TmsLayerTest, DrawOnceWithEveryTileCachedDrawsAtOnce)
{
    const auto object = open("/tiles/{LEVEL}/{ROW}/{COL}.png");
    const auto source = object->tmsSource();
    // One-digit keys are the four tiles of level 1, which are the ones a 512-pixel view of the
    // world needs.
    for (const char *key : {"0", "1", "2", "3"})
        source->requestProcess(key);
    waitFor(*source, 4);
    // Empties the log, so that the check at the end sees only what the drawing itself asked for.
    server().takeRequests();
    TmsLayer layer(object, nullptr);
    layer.setDrawOnce(true);
    QImage picture(512, 512, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        const render::MapViewport viewport(QRectF(0, 0, 512, 512), source->geoRect().rect(), source->geoRect().coordSystem());
        const render::MapContext ctx(&painter, viewport);
        EXPECT_TRUE(layer.renderInNativeProjection(ctx));
    }
    // Pixel 300 lies in the second column and row, 44 pixels inside tile (1, 1). It is there after
    // a single pass, with no earlier one to fetch it.
    EXPECT_EQ(picture.pixel(300, 300), served(1, 1, 1).pixel(300 - 256, 300 - 256));
    EXPECT_TRUE(server().takeRequests().isEmpty());
}

TEST_F(TmsLayerTest, TheLevelOnePictureWaitsForItsTilesAndCropsToTheSize)
{
    const auto object = open("/tiles/{LEVEL}/{ROW}/{COL}.png");
    // The object's size is that of level 1, two tiles each way: 2 * 256 = 512 here and 2 * 512 =
    // 1024 below.
    EXPECT_EQ(object->size(), QSize(512, 512));
    EXPECT_EQ(open("/tiles/{LEVEL}/{ROW}/{COL}.png", QString(), QSize(512, 512))->size(), QSize(1024, 1024));
    // Two of four in the cache: the picture waits for the two others.
    object->tmsSource()->requestProcess("0");
    object->tmsSource()->requestProcess("3");
    waitFor(*object->tmsSource(), 2);
    server().takeRequests();
    // This call blocks until the missing tiles are in, so no waitFor() is needed before the pixels
    // are read.
    const QImage whole = object->imageRect(QRect(0, 0, 512, 512), QSize(512, 512));
    EXPECT_EQ(server().takeRequests().size(), 2);
    ASSERT_EQ(whole.size(), QSize(512, 512));
    EXPECT_EQ(whole.pixel(300, 10), served(1, 1, 0).pixel(300 - 256, 10));
    EXPECT_EQ(whole.pixel(10, 300), served(1, 0, 1).pixel(10, 300 - 256));

    // All four cached: no request at all.
    const QImage top = object->imageRect(QRect(0, 0, 512, 512), QSize(100, 50));
    EXPECT_TRUE(server().takeRequests().isEmpty());
    ASSERT_EQ(top.size(), QSize(100, 50));
    // The picture is scaled by its longer side and then cut. 512 becomes 100, and of the 100 rows
    // the top 50 stay. The middle of pixel 10 is 10.5 * 5.12 = 53.76, hence source pixel 53; a cut
    // from the middle would show other rows.
    EXPECT_EQ(top.pixel(10, 10), whole.pixel(53, 53));
    const QImage left = object->imageRect(QRect(0, 0, 512, 512), QSize(50, 100));
    ASSERT_EQ(left.size(), QSize(50, 100));
    // The same scale with the sides exchanged: now the left 50 columns stay.
    EXPECT_EQ(left.pixel(10, 10), whole.pixel(53, 53));
}

TEST_F(TmsLayerTest, TheLevelOnePictureScalesTilesOfAnotherSizeToTheTileWidth)
{
    // The definition says 128 while the server sends tiles of 256, so each tile is halved to fit
    // its place.
    const auto object = open("/tiles/{LEVEL}/{ROW}/{COL}.png", QString(), QSize(128, 128));
    const QImage picture = object->imageRect(QRect(0, 0, 256, 256), QSize(256, 256));
    ASSERT_EQ(picture.size(), QSize(256, 256));
    // The middle of the upper right tile at (192, 64) corresponds to (128, 128) in the served
    // tile. Scaling may round the colours, so a difference of one is allowed.
    const QColor scaled = picture.pixelColor(128 + 64, 64);
    const QColor tile = QColor(served(1, 1, 0).pixel(128, 128));
    EXPECT_LE(std::abs(scaled.red() - tile.red()), 1);
    EXPECT_LE(std::abs(scaled.green() - tile.green()), 1);
}

TEST_F(TmsLayerTest, TheLevelOnePictureIsNullWhenTheServerDoesNotAnswerInTime)
{
    TmsDataObject::setPictureWaitMs(300);
    const auto object = open("/delay/{LEVEL}/{ROW}/{COL}.png");
    // A picture whose tiles are late comes back null, not as a partly filled image.
    EXPECT_TRUE(object->imageRect(QRect(0, 0, 512, 512), QSize(512, 512)).isNull());
}

// The list starts with the tile itself, followed by its four quadrants in key order. The waiting
// key 1201 is one of those quadrants and is not added again, which makes five images and not six.
TEST(TmsRasterReader, GivesTheTileAndItsQuadrantsOrNothing)
{
    QImage image(256, 256, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const RasterTileReader reader;
    const QVector<TileImage> images = reader.images(png, "120", {"1201"});
    ASSERT_EQ(images.size(), 5);
    const QStringList keys{"120", "1200", "1201", "1202", "1203"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(images[i].quadKey, keys[i]);
        // The quadrants are cut out at their own 128 pixels and not enlarged to the size of a
        // tile.
        EXPECT_EQ(images[i].image.size(), i == 0 ? QSize(256, 256) : QSize(128, 128));
    }
    EXPECT_FALSE(reader.image(png, "120").isNull());
    // Bytes that are no picture, such as an error page, give a null image from one method and an
    // empty list from the other.
    EXPECT_TRUE(reader.image("<html>", "120").isNull());
    EXPECT_TRUE(reader.images("<html>", "120", {}).isEmpty());
}

} // namespace
