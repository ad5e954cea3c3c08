// The layer: the squares a view is cut into, the picture it draws over the
// stub beside what GDAL's AGS reader makes of the same service (in the
// service's system and reprojected into latitude/longitude), replies placed
// by their request after a redirect, one notification for a failing
// service, and sizes that tile nothing.

#include <norvia/rest/RestLayer.h>

#include <norvia/NotificationManager.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/testing/LayerPicture.h>
#include <norvia/testing/QtPrinters.h>
#include <norvia/testing/RestServerFixture.h>
#include <norvia/testing/ShippedCoordSystems.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <cmath>

using namespace norvia;

namespace {

// Checks how a view is split into tile rectangles, then draws real layers over the stub server and
// judges the pictures. Layers come from one helper that builds definition, source and object in
// turn, with settings equal to those GDAL is given, so that both pictures are comparable. Drawing
// is judged by pixels, by the number of export requests the stub logged and by pushed
// notifications. The wait limit for replies is a global setting; tests that raise it depend on the
// teardown to put it back.
TEST(RestLayerTiles, ViewsAreCutColumnByColumnIntoSquares)
{
    struct Case
    {
        const char *name;
        QSizeF view;
        QSize tile;
        QTransform toScene;
        int count;
    };
    // The translation is applied first, so a view point (x, y) lands at (10x, 6000 - 10y): the top
    // of the 600-high view is at 6000 and its bottom at 0.
    const QTransform flip = QTransform::fromScale(10, -10).translate(0, -600);
    // A side yields the whole number of tiles that fit plus one: 800 / 256 gives 4 columns and 600
    // / 256 gives 3 rows, hence 12. An exact 512 / 256 gives 3, hence 9, and a side of 0 still
    // gives 1.
    const std::vector<Case> cases = {
        {"800 x 600 in 256", QSizeF(800, 600), QSize(256, 256), flip, 12},
        {"512 x 512 in 256: an edge on a multiple starts one more", QSizeF(512, 512), QSize(256, 256), flip, 9},
        {"0 x 0 still one", QSizeF(0, 0), QSize(256, 256), flip, 1},
        {"no side", QSizeF(800, 600), QSize(0, 0), flip, 0},
        {"negative width", QSizeF(-1, 600), QSize(256, 256), flip, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QVector<QRectF> rects = RestLayer::tileRects(c.view.width(), c.view.height(), c.tile, c.toScene);
        EXPECT_EQ(rects.size(), c.count);
    }

    const QVector<QRectF> rects = RestLayer::tileRects(800, 600, QSize(256, 256), flip);
    ASSERT_EQ(rects.size(), 12);
    // Top to bottom within a column, then the next column.
    EXPECT_EQ(rects[0], QRectF(0, 3440, 2560, 2560));
    // One tile further down the view: 256 pixels are 2560 scene units, so y drops from 3440 to
    // 880.
    EXPECT_EQ(rects[1], QRectF(0, 880, 2560, 2560));
    EXPECT_EQ(rects[3], QRectF(2560, 3440, 2560, 2560));
    // Fourth column, third row: x is 3 * 2560 = 7680 and y is 6000 - 7680 = -1680. Tiles keep
    // their full size and may reach past the view.
    EXPECT_EQ(rects[11], QRectF(7680, -1680, 2560, 2560));

    // x stretched twice as much as y: squares of the longer side around each tile.
    const QVector<QRectF> stretched = RestLayer::tileRects(100, 100, QSize(100, 100), QTransform::fromScale(2, 1));
    // The first tile maps to 200 by 100 with its centre at (100, 50). A square of 200 around that
    // centre starts at y = -50, and the one below starts at 50, so neighbours overlap.
    ASSERT_EQ(stretched.size(), 4);
    EXPECT_EQ(stretched[0], QRectF(0, -50, 200, 200));
    EXPECT_EQ(stretched[1], QRectF(0, 50, 200, 200));
}

class RestLayerOnStub : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { server = new norvia::testing::RestServerFixture; }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        norvia::testing::shippedFactory();
        server->takeRequests();
    }
    // The limit belongs to the class, not to one object, so a raised value would carry over into
    // the next test.
    void TearDown() override { RestDataObject::setWaitMs(30000); }

    // Transparency off and the png format repeat what the GDAL description asks for; different
    // values would make the comparison meaningless. The name is the one expected later in the
    // notification title and on the copy.
    static std::unique_ptr<RestLayer> layer(const QString &url, const QSize &size = QSize(256, 256))
    {
        auto definition = std::make_shared<RestDefinition>(QUrl(url));
        definition->setSize(size);
        definition->setTransparent(false);
        definition->setFormat("png");
        auto source = std::make_shared<RestDataSource>(definition, &provider());
        auto object = std::dynamic_pointer_cast<RestDataObject>(
            source->openDataObject(std::make_shared<dp::NamedObjectDefinition>(QString())));
        auto made = std::make_unique<RestLayer>(object, nullptr);
        made->setName(QStringLiteral("Мир"));
        return made;
    }
    // Created on first use and kept until the program ends, because the sources are handed its
    // address.
    static RestDataProvider &provider()
    {
        static RestDataProvider instance;
        return instance;
    }
    static cs::CoordSystemPtr epsg(int code) { return cs::OrvexFactory::defaultOrvexFactory()->createFromEpsg(code); }

    // Taking the log empties it, so each call counts only the exports since the previous one.
    int exports() const
    {
        int count = 0;
        for (const QJsonObject &request : server->takeRequests())
            count += request.value("path").toString().contains("/export?");
        return count;
    }

    // What GDAL's WMS driver with its AGS minidriver makes of the stub.
    static QImage gdalPicture(const QStringList &arguments, const QString &program)
    {
        const QString folder = server->folder();
        QFile xml(folder + "/ags.xml");
        EXPECT_TRUE(xml.open(QIODevice::WriteOnly));
        // Describes the full Web Mercator square as 4096 by 4096 pixels in blocks of 256. The
        // first drawing test derives its resolution from the same 4096.
        xml.write(QStringLiteral(R"(<GDAL_WMS><Service name="AGS"><ServerUrl>%1</ServerUrl><BBoxOrder>xyXY</BBoxOrder>
<SRS>EPSG:3857</SRS><Transparent>FALSE</Transparent><ImageFormat>png</ImageFormat></Service>
<DataWindow><UpperLeftX>-20037508.342789244</UpperLeftX><UpperLeftY>20037508.342789244</UpperLeftY>
<LowerRightX>20037508.342789244</LowerRightX><LowerRightY>-20037508.342789244</LowerRightY>
<SizeX>4096</SizeX><SizeY>4096</SizeY></DataWindow><BandsCount>3</BandsCount>
<BlockSizeX>256</BlockSizeX><BlockSizeY>256</BlockSizeY></GDAL_WMS>)")
                      .arg(server->service())
                      .toUtf8());
        xml.close();
        const QString out = folder + "/gdal.png";
        // Without this a failed run could leave the picture of an earlier call to be compared.
        QFile::remove(out);
        QProcess process;
        process.start(program, QStringList{"-q", "-of", "PNG", "-r", "near"} + arguments + QStringList{xml.fileName(), out});
        EXPECT_TRUE(process.waitForFinished(120000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        // A missing or unreadable file gives a null image, which then fails the size comparison.
        return QImage(out).convertToFormat(QImage::Format_ARGB32);
    }

    // The mean difference of the colour channels where GDAL drew something.
    static double meanDifference(const QImage &ours, const QImage &theirs)
    {
        EXPECT_EQ(ours.size(), theirs.size());
        double sum = 0;
        int count = 0;
        for (int y = 0; y < std::min(ours.height(), theirs.height()); ++y) {
            for (int x = 0; x < std::min(ours.width(), theirs.width()); ++x) {
                const QRgb a = ours.pixel(x, y);
                const QRgb b = theirs.pixel(x, y);
                // Transparent and pure black pixels of GDAL's picture count as not drawn and are
                // skipped.
                if (qAlpha(b) == 0 || (qRed(b) == 0 && qGreen(b) == 0 && qBlue(b) == 0))
                    continue;
                sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
                count += 3;
            }
        }
        // Each compared pixel adds 3 to the count, so this requires more than a third of the
        // picture: over 40000 of the 120000 pixels at 400 by 300.
        EXPECT_GT(count, ours.width() * ours.height()) << "GDAL drew too little to compare";
        // With nothing compared the result is the largest possible difference, which also avoids
        // dividing by zero.
        return count ? sum / count : 255;
    }

    static norvia::testing::RestServerFixture *server;
};

norvia::testing::RestServerFixture *RestLayerOnStub::server = nullptr;

TEST_F(RestLayerOnStub, DrawsWhereGdalsAgsReaderDraws)
{
    const auto rest = layer(server->service());
    // 400 x 300 pixels at the resolution of GDAL's 4096-pixel level.
    const double resolution = 2 * 20037508.342789244 / 4096;
    const QRectF scene(-1000000, 500000, 400 * resolution, 300 * resolution);
    const QImage ours = norvia::testing::drawLayer(*rest, scene, epsg(3857), QSize(400, 300));
    // With tiles of 256, a width of 400 takes 2 columns and a height of 300 takes 2 rows: 4
    // requests.
    EXPECT_EQ(exports(), 4);
    // The option wants the upper left corner first. In the scene y grows upwards, so the larger y,
    // which QRectF calls bottom, is the upper edge.
    const QImage theirs = gdalPicture({"-projwin", QString::number(scene.left(), 'f', 6), QString::number(scene.bottom(), 'f', 6),
                                       QString::number(scene.right(), 'f', 6), QString::number(scene.top(), 'f', 6),
                                       "-outsize", "400", "300"},
                                      "gdal_translate");
    EXPECT_LT(meanDifference(ours, theirs), 1.5);

    const QRectF degrees(-40, -20, 80, 40);
    const QImage geographic = norvia::testing::drawLayer(*rest, degrees, epsg(4326), QSize(400, 200));
    const QImage warped = gdalPicture({"-t_srs", "EPSG:4326", "-te", "-40", "-20", "40", "20", "-ts", "400", "200"},
                                      "gdalwarp");
    // The limit is wider than above because two separate reprojections need not pick the same
    // source pixel.
    EXPECT_LT(meanDifference(geographic, warped), 3.0);
}

TEST_F(RestLayerOnStub, RepliesFromAMovedAddressAreDrawnWhereTheyWereAsked)
{
    // Far longer than any test may run: only the last reply can end the drawing.
    RestDataObject::setWaitMs(3600 * 1000);
    const QRectF scene(-2000000, -1000000, 4000000, 3000000);
    const QImage direct = norvia::testing::drawLayer(*layer(server->service()), scene, epsg(3857), QSize(400, 300));
    const QImage moved =
        norvia::testing::drawLayer(*layer(server->service("redirect=1")), scene, epsg(3857), QSize(400, 300));
    // Every pixel has to agree, so a tile placed by the redirected address instead of the
    // requested one would show.
    EXPECT_EQ(moved, direct);
    // Two empty pictures would be equal as well; the centre pixel proves that something was drawn.
    EXPECT_NE(moved.pixel(200, 150), qRgba(0, 0, 0, 0));
}

TEST_F(RestLayerOnStub, AFailingServiceEndsTheDrawingWithOneNotification)
{
    // With an hour to wait, the drawing can only end in time if failed replies count as finished.
    // A picture of 800 by 600 takes 4 by 3 tiles, so a dozen failures have to lead to a single
    // notification.
    RestDataObject::setWaitMs(3600 * 1000);
    QList<Notification> pushed;
    const auto listening = QObject::connect(NotificationManager::instance(), &NotificationManager::pushed,
                                            [&](const Notification &n) { pushed << n; });
    const QImage picture =
        norvia::testing::drawLayer(*layer(server->service("status=500")), QRectF(0, 0, 4e6, 3e6), epsg(3857), QSize(800, 600));
    // Delivers notifications still queued; the second pass takes up events posted during the
    // first.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // The lambda refers to a local list, while the manager outlives this test.
    QObject::disconnect(listening);
    ASSERT_EQ(pushed.size(), 1);
    EXPECT_EQ(pushed.first().title(), QStringLiteral("Загрузка 'Мир'"));
    EXPECT_EQ(pushed.first().role(), Notification::Warning);
    EXPECT_EQ(pushed.first().msec(), 5000);
    EXPECT_EQ(picture.pixel(400, 300), qRgba(0, 0, 0, 0));
}

TEST_F(RestLayerOnStub, AnImageSizeWithoutASideDrawsNothing)
{
    // Both sides zero, one side zero and both negative.
    for (const QSize &size : {QSize(0, 0), QSize(256, 0), QSize(-1, -1)}) {
        const auto rest = layer(server->service(), size);
        const QImage picture = norvia::testing::drawLayer(*rest, QRectF(0, 0, 4e6, 3e6), epsg(3857), QSize(80, 60));
        EXPECT_EQ(picture.pixel(40, 30), qRgba(0, 0, 0, 0));
    }
    // Covers the three drawings together: such a size must not even reach the server.
    EXPECT_EQ(exports(), 0);
}

TEST_F(RestLayerOnStub, AFullCloneIsANewLayerOverTheSameObject)
{
    const auto rest = layer(server->service());
    // The caller owns the returned layer, as it does with clone below. Both layers share one data
    // object, but the name is not carried over; clone does keep it.
    const std::unique_ptr<RestLayer> clone(rest->fullClone());
    EXPECT_EQ(clone->restObject(), rest->restObject());
    EXPECT_NE(clone->name(), QStringLiteral("Мир"));
    EXPECT_FALSE(clone->canBeSelectable());
    const std::unique_ptr<render::Layer> copy(rest->clone());
    EXPECT_EQ(copy->name(), QStringLiteral("Мир"));
    // The same system may be written differently, so either equal definition strings or isEqual is
    // enough.
    EXPECT_TRUE(rest->coordSystem()->prjStr() == epsg(3857)->prjStr() || rest->coordSystem()->isEqual(epsg(3857)));
}

} // namespace
