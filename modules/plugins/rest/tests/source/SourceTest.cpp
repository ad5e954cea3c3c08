// The provider's sources and their one raster: the image system's bounds
// (ArcGIS's 102100 read as spherical Mercator), a code the factory refuses,
// the JSON defaults, the raster's name, and the whole-extent picture fetched
// once through the progress dialog, cut and stretched, and fetched again
// after a failure.

#include <norvia/rest/RestDataProvider.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/testing/QtPrinters.h>
#include <norvia/testing/RestServerFixture.h>
#include <norvia/testing/ShippedCoordSystems.h>

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QThread>

using namespace norvia;

namespace {

// Follows a REST source from its definition to the picture. The base fixture opens sources on one
// shared provider and asks them for their raster; the derived fixture adds a local server shared
// by its tests and counts the export requests that reach it. A source keeps its definition
// reachable, so the tests can change the size or address after opening and before the next
// imageRect(). The request log and the wait time outlive a single test, so the derived fixture
// empties the one before a test and resets the other after it.
class RestSource : public ::testing::Test
{
protected:
    void SetUp() override { norvia::testing::shippedFactory(); }

    // Both codes get the same value, so the box sent with an export and the picture asked for are
    // in one coordinate system.
    static std::shared_ptr<RestDataSource> open(const QString &url, int imageSR = 102100)
    {
        auto definition = std::make_shared<RestDefinition>(QUrl(url));
        definition->setImageSR(imageSR);
        definition->setBboxSR(imageSR);
        return std::make_shared<RestDataSource>(definition, &provider());
    }
    // Sources are given the bare address of this provider, so it is a local static: built at the
    // first call and alive until the program ends.
    static RestDataProvider &provider()
    {
        static RestDataProvider instance;
        return instance;
    }
    // The cast gives null, not an exception, when the source returns no object or one of another
    // type.
    static std::shared_ptr<RestDataObject> raster(const std::shared_ptr<RestDataSource> &source)
    {
        return std::dynamic_pointer_cast<RestDataObject>(
            source->openDataObject(std::make_shared<dp::NamedObjectDefinition>(QString())));
    }
};

TEST_F(RestSource, BoundsAreThoseOfTheImageSystem)
{
    const cs::CoordSystemPtr mercator = cs::OrvexFactory::defaultOrvexFactory()->createFromEpsg(3857);
    // 102100 is Esri's own number for the system EPSG lists as 3857, so both codes are held
    // against the one mercator built from 3857.
    for (int code : {3857, 102100}) {
        const auto source = open(QStringLiteral("http://a.b.c/MapServer"), code);
        ASSERT_TRUE(source->geoRect().coordSystem()) << code;
        EXPECT_EQ(source->geoRect().coordSystem()->prjStr(), mercator->prjStr()) << code;
        EXPECT_EQ(source->geoRect().rect(), mercator->rectNumericOrvex()) << code;
    }
    const auto geographic = open(QStringLiteral("http://a.b.c/MapServer"), 4326);
    EXPECT_TRUE(geographic->geoRect().coordSystem()->isLatLong());

    // Opening a definition with code 0 throws. The JSON path below differs: there a 0 is replaced
    // by the default before the source is made.
    EXPECT_ANY_THROW(open(QStringLiteral("http://a.b.c/MapServer"), 0));
}

TEST_F(RestSource, JsonWithOnlyASourceOpensWithTheDefaults)
{
    // Only the values that differ between cases are fields; the other expectations in the loop
    // hold for all of them.
    struct Case
    {
        const char *json;
        int imageSR;
        bool transparent;
    };
    // The system is absent, then 0, then given: the first two must both end as 102100, the third
    // stays 3857.
    for (const Case &c : std::vector<Case>{{R"({"source": "http://a.b.c/rest/MapServer/export"})", 102100, false},
                                           {R"({"source": "http://a.b.c/rest/MapServer/export", "imageSR": 0})", 102100, false},
                                           {R"({"source": "http://a.b.c/rest/MapServer/export", "imageSR": 3857,)"
                                            R"( "transparent": true, "maxAttempts": 2})",
                                            3857, true}}) {
        SCOPED_TRACE(c.json);
        const dp::DataSourcePtr opened = provider().openJson(dp::JsonDefinition(QJsonDocument::fromJson(c.json).object()));
        const auto source = std::dynamic_pointer_cast<RestDataSource>(opened);
        ASSERT_TRUE(source);
        const RestDefinition &definition = *source->restDefinition();
        EXPECT_EQ(definition.url().path(), "/rest/MapServer/export") << "kept as given";
        EXPECT_EQ(definition.format(), "png32");
        EXPECT_EQ(definition.transparent(), c.transparent);
        EXPECT_EQ(definition.dpi(), 96);
        EXPECT_TRUE(definition.layers().isEmpty());
        EXPECT_EQ(definition.imageSR(), c.imageSR);
        // No case names a bboxSR, so it has to follow the image system: 3857 in the third case,
        // not the default 102100.
        EXPECT_EQ(definition.bboxSR(), c.imageSR);
        EXPECT_EQ(definition.f(), "image");
        EXPECT_EQ(definition.size(), QSize(1024, 1024));

        // The requested name "x" does not become the raster's name. That is made from the host,
        // with a.b.c turned into a_b_c.
        const auto object = std::dynamic_pointer_cast<RestDataObject>(
            source->openJson(dp::JsonDefinition(QJsonDocument::fromJson(R"({"object": "x"})").object())));
        ASSERT_TRUE(object);
        EXPECT_EQ(object->name(), "a_b_c");
        EXPECT_EQ(object->accessMode(), dp::Access_ReadOnly);
        EXPECT_TRUE(object->isSpatial());
        EXPECT_EQ(object->originalSource(), source);
    }
    // Input that the provider or source cannot use gives null here: JSON without a source, a
    // definition that is not a RestDefinition, and a null object definition.
    EXPECT_FALSE(provider().openJson(dp::JsonDefinition(QJsonDocument::fromJson(R"({"dpi": 200})").object())));
    EXPECT_FALSE(provider().openDataSource(std::make_shared<dp::WebDefinition>(QUrl("http://a.b.c/MapServer"))));
    EXPECT_FALSE(open(QStringLiteral("http://a.b.c/MapServer"))->openDataObject(nullptr));
}

class RestRasterPicture : public RestSource
{
protected:
    // Runs once before the first test of this fixture, so one server process of requests serves
    // them all; TearDownTestSuite() deletes it.
    static void SetUpTestSuite() { server = new norvia::testing::RestServerFixture; }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        // The base set-up must still run, as this override hides it. Taking the requests then
        // drops whatever an earlier test left in the log.
        RestSource::SetUp();
        server->takeRequests();
    }
    // The wait is a static setting of RestDataObject, so without this the hour set by one test
    // would carry over into the next.
    void TearDown() override { RestDataObject::setWaitMs(30000); }

    // Counting empties the log, so a second call reports only the exports made since the first.
    int exports() const
    {
        int count = 0;
        for (const QJsonObject &request : server->takeRequests())
            count += request.value("path").toString().contains("/export?");
        return count;
    }

    static norvia::testing::RestServerFixture *server;
};

norvia::testing::RestServerFixture *RestRasterPicture::server = nullptr;

TEST_F(RestRasterPicture, FetchedOnceThenCutAndStretched)
{
    QStringList asked;
    const gui::ScopedDialogAnswerer answerer([&](const gui::DialogRequest &request) {
        asked << QStringLiteral("%1:%2").arg(request.kind).arg(request.title);
        return gui::DialogAnswer{};
    });
    const auto source = open(server->service(), 3857);
    // Set before the first picture is fetched: the raster takes its size from here, and the 64 by
    // 64 request below is then the whole raster unscaled.
    source->restDefinition()->setSize(QSize(64, 64));
    source->restDefinition()->setTransparent(false);
    const auto object = raster(source);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->size(), QSize(64, 64));

    const QImage whole = object->imageRect(QRect(0, 0, 64, 64), QSize(64, 64));
    ASSERT_FALSE(whole.isNull());
    EXPECT_EQ(whole.size(), QSize(64, 64));
    EXPECT_EQ(asked, QStringList{QStringLiteral("%1:Получение растра").arg(gui::DialogRequest::Progress)});
    // This also clears the log, so the exports() check at the end sees only requests made by the
    // later calls.
    const QVector<QJsonObject> requests = server->takeRequests();
    ASSERT_EQ(requests.size(), 1);
    // The order is xmin, ymin, xmax, ymax: in a QRectF of positive height top() is the smaller y.
    // coordinateText() is used so that the digits match those in the request.
    EXPECT_TRUE(requests.first().value("path").toString().contains(
        QStringLiteral("bbox=%1,%2,%3,%4")
            .arg(RestDefinition::coordinateText(object->geoRect().rect().left()),
                 RestDefinition::coordinateText(object->geoRect().rect().top()),
                 RestDefinition::coordinateText(object->geoRect().rect().right()),
                 RestDefinition::coordinateText(object->geoRect().rect().bottom()))))
        << requests.first().value("path").toString().toStdString();

    // 32 source columns fill 64 target columns while the rows stay one to one, so target columns 0
    // and 1 both show source column 0. Smooth scaling would blend neighbours and break the
    // equality.
    const QImage left = object->imageRect(QRect(0, 0, 32, 64), QSize(64, 64));
    EXPECT_EQ(left, whole.copy(0, 0, 32, 64).scaled(64, 64, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    EXPECT_EQ(left.pixel(1, 10), whole.pixel(0, 10)) << "stretched by nearest pixels";
    EXPECT_EQ(object->imageRect(QRect(16, 16, 8, 8), QSize(2, 2)).size(), QSize(2, 2));
    EXPECT_EQ(exports(), 0) << "later parts come from the stored picture";
}

TEST_F(RestRasterPicture, AFailedFetchEndsAtTheErrorAndIsNotKept)
{
    const gui::ScopedDialogAnswerer answerer([](const gui::DialogRequest &) { return gui::DialogAnswer{}; });
    // Far longer than any test may run: only the error can end the wait.
    RestDataObject::setWaitMs(3600 * 1000);
    const auto object = raster(open(server->service("status=500"), 3857));
    EXPECT_TRUE(object->imageRect(QRect(0, 0, 8, 8), QSize(8, 8)).isNull());
    // The repeat is the point: had the empty result been stored, this call would return it without
    // a request and the count would be 1.
    EXPECT_TRUE(object->imageRect(QRect(0, 0, 8, 8), QSize(8, 8)).isNull());
    EXPECT_EQ(exports(), 2) << "each call tries again";

    // The hour-long wait is still in force, so this address too has to end in an error of its own,
    // reported as a null picture.
    const auto refused = raster(open(QStringLiteral("ftp://127.0.0.1/MapServer"), 3857));
    EXPECT_TRUE(refused->imageRect(QRect(0, 0, 8, 8), QSize(8, 8)).isNull());

    const auto noAddress = raster(open(QString(), 3857));
    // A missing address is thrown, not returned as a null picture. The block is written out
    // because the message is compared as well as the type.
    try {
        noAddress->imageRect(QRect(0, 0, 8, 8), QSize(8, 8));
        ADD_FAILURE() << "no error";
    } catch (const std::logic_error &error) {
        EXPECT_STREQ(error.what(), "Адрес не указан");
    }
}

TEST_F(RestRasterPicture, CancelEndsTheFetchAndKeepsNothing)
{
    // Far longer than any test may run: only Cancel can end the wait.
    RestDataObject::setWaitMs(3600 * 1000);
    // The answerer captures this by reference, so clearing it later lets the second fetch run
    // without installing another answerer.
    bool cancel = true;
    const gui::ScopedDialogAnswerer answerer([&](const gui::DialogRequest &) {
        gui::DialogAnswer answer;
        answer.cancel = cancel;
        return answer;
    });
    const auto object = raster(open(server->service("delay=600000"), 3857));
    EXPECT_TRUE(object->imageRect(QRect(0, 0, 8, 8), QSize(8, 8)).isNull());
    cancel = false;
    // The address is changed under the same raster object; a new object would not show whether the
    // cancelled fetch had left something behind.
    object->restSource()->restDefinition()->setUrl(QUrl(server->service()));
    EXPECT_FALSE(object->imageRect(QRect(0, 0, 8, 8), QSize(8, 8)).isNull()) << "a cancelled fetch is not kept";
}

TEST_F(RestRasterPicture, ADrawingThreadNeverStartsTheFetch)
{
    int asked = 0;
    const gui::ScopedDialogAnswerer answerer([&](const gui::DialogRequest &) {
        ++asked;
        return gui::DialogAnswer{};
    });
    const auto object = raster(open(server->service(), 3857));
    // Starts as a real 1 by 1 image, so a null image afterwards proves that the thread ran and
    // assigned its result.
    QImage fromThread(1, 1, QImage::Format_ARGB32);
    // The calling thread blocks in wait() until the function has finished, so fromThread and asked
    // can be read afterwards without a lock.
    std::unique_ptr<QThread> thread(QThread::create([&] { fromThread = object->imageRect(QRect(0, 0, 8, 8), QSize(8, 8)); }));
    thread->start();
    thread->wait();
    EXPECT_TRUE(fromThread.isNull());
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(exports(), 0);
    EXPECT_FALSE(object->imageRect(QRect(0, 0, 8, 8), QSize(8, 8)).isNull()) << "the GUI thread still fetches it";
}

} // namespace
