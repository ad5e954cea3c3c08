// The service client against the loopback stub: what the description and
// layer-list readers make of each reply, export replies placed by the
// rectangle sent with their request (also after a redirect), failures as
// errorServer, and the records crossing a queued connection.

#include <norvia/rest/RestDefinition.h>
#include <norvia/rest/RestDownloader.h>

#include <norvia/testing/QtPrinters.h>
#include <norvia/testing/RestServerFixture.h>

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

using namespace norvia;

namespace {

// One stub server serves the whole suite: it is created before the first test and deleted after
// the last, and tests shape its replies through the query string of the address.
class RestClient : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { server = new norvia::testing::RestServerFixture; }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    // The service whose every answer is `reply`.
    static QUrl scripted(const QString &name, const QString &value)
    {
        // The value is percent-encoded before it goes into the query, so quotes, ampersands or
        // percent signs in a JSON text stay part of this one item.
        QUrlQuery query;
        query.addQueryItem(name, QString::fromUtf8(QUrl::toPercentEncoding(value)));
        return QUrl(server->service(query.toString(QUrl::FullyEncoded)));
    }

    static norvia::testing::RestServerFixture *server;
};

norvia::testing::RestServerFixture *RestClient::server = nullptr;

// Collects what the client signalled. An unset optional means that the signal did not come, which
// differs from a set image that is null or a set list that is empty.
struct Outcome
{
    std::optional<RestJsonCapabilities> capabilities;
    std::optional<RestJsonLayerInfoList> layers;
    std::optional<std::pair<QImage, QRectF>> image;
    QStringList errors;
};

// Runs one request on a fresh client and blocks until a signal comes or 20 seconds pass. The
// connections are made before the request goes out, and the answer has to come from inside exec,
// because a quit before the loop starts is lost. After a timeout the outcome is empty, so the
// tests fail on their checks.
template <class Request>
Outcome waitFor(Request request)
{
    RestDownloader client;
    Outcome outcome;
    QEventLoop loop;
    QObject::connect(&client, &RestDownloader::readyCapabilities, &loop, [&](const RestJsonCapabilities &c) {
        outcome.capabilities = c;
        loop.quit();
    });
    QObject::connect(&client, &RestDownloader::readyLayerList, &loop, [&](const RestJsonLayerInfoList &l) {
        outcome.layers = l;
        loop.quit();
    });
    // The image arrives as a reference that belongs to the emitter, so it is copied out before the
    // handler returns.
    QObject::connect(&client, &RestDownloader::readyImage, &loop, [&](QImage &image, QRectF r) {
        outcome.image = std::make_pair(image, r);
        loop.quit();
    });
    QObject::connect(&client, &Downloader::errorServer, &loop, [&](const QString &message, const QString &) {
        outcome.errors << message;
        loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    request(client);
    loop.exec();
    return outcome;
}

TEST_F(RestClient, DescriptionFieldsAsTheReplyHoldsThem)
{
    struct Case
    {
        const char *reply;
        // Null: the error text expected instead of a record.
        const char *error;
        QString mapName = {}, description = {};
        int width = -1, height = -1, wkid = 0;
    };
    const char *noMap = "Поддержка карты отсутствует";
    // The first reply has an empty description, so serviceDescription supplies S. In the second D
    // wins, and the width alone leaves both limits at -1. The rest are refused: capabilities
    // without Map, Map in lower case, an error object, and an array whose root converts to an
    // empty object.
    const std::vector<Case> cases = {
        {R"({"mapName":"M","description":"","serviceDescription":"S","capabilities":"Map,Query",)"
         R"("spatialReference":{"wkid":3857},"maxImageWidth":2048,"maxImageHeight":1024})",
         nullptr, "M", "S", 2048, 1024, 3857},
        {R"({"description":"D","serviceDescription":"S","capabilities":"Map","maxImageWidth":2048})", nullptr, "", "D",
         -1, -1, 0},
        {R"({"capabilities":"Query,Data","mapName":"M"})", noMap},
        {R"({"capabilities":"map"})", noMap},
        {R"({"error":{"code":499,"message":"Token Required"}})", noMap},
        {R"([{"capabilities":"Map"}])", noMap},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        const QUrl url = RestDefinition(scripted("reply", c.reply)).urlForCapabilities();
        const Outcome outcome = waitFor([&](RestDownloader &client) { client.requestCapabilities(url); });
        if (c.error) {
            EXPECT_FALSE(outcome.capabilities);
            EXPECT_EQ(outcome.errors, QStringList{QString::fromUtf8(c.error)});
            continue;
        }
        ASSERT_TRUE(outcome.capabilities) << outcome.errors.join(";").toStdString();
        EXPECT_EQ(outcome.capabilities->mapName, c.mapName);
        EXPECT_EQ(outcome.capabilities->description, c.description);
        EXPECT_EQ(outcome.capabilities->maxImageWidth, c.width);
        EXPECT_EQ(outcome.capabilities->maxImageHeight, c.height);
        EXPECT_EQ(outcome.capabilities->wkid, c.wkid);
        EXPECT_EQ(outcome.capabilities->data, QByteArray(c.reply));
        EXPECT_EQ(outcome.capabilities->url, url);
    }

    const Outcome broken = waitFor([&](RestDownloader &client) {
        client.requestCapabilities(RestDefinition(scripted("reply", "{not json")).urlForCapabilities());
    });
    // The message is the JSON parser's own text, so the test asks for one non-empty error and not
    // for its wording.
    EXPECT_FALSE(broken.capabilities);
    ASSERT_EQ(broken.errors.size(), 1);
    EXPECT_FALSE(broken.errors.first().isEmpty());
}

TEST_F(RestClient, LayerListsAsTheReplyHoldsThem)
{
    // layers lists id, name and parent id in reply order; error marks a reply whose full text is
    // expected as the message.
    struct Case
    {
        const char *reply;
        QList<std::tuple<int, QString, int>> layers;
        bool error;
    };
    // An array root and an object without layers both give an empty list without an error. In the
    // third reply {} is skipped, a null parent leaves -1, parent 3 is read from its object, and C
    // without an id gets 0.
    const std::vector<Case> cases = {
        {R"([{"id":1}])", {}, false},
        {R"({})", {}, false},
        {R"({"layers":[{},{"id":4,"name":"A","parentLayer":null},{"id":5,"name":"B","parentLayer":{"id":3}},)"
         R"({"name":"C"}]})",
         {{4, "A", -1}, {5, "B", 3}, {0, "C", -1}},
         false},
        {R"({"error":{"code":498,"message":"Invalid Token"}})", {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        const Outcome outcome = waitFor([&](RestDownloader &client) {
            client.requestData(RestDefinition(scripted("reply", c.reply)).urlForLayers());
        });
        if (c.error) {
            EXPECT_FALSE(outcome.layers);
            EXPECT_EQ(outcome.errors, QStringList{QString::fromUtf8(c.reply)});
            continue;
        }
        ASSERT_TRUE(outcome.layers) << outcome.errors.join(";").toStdString();
        QList<std::tuple<int, QString, int>> read;
        for (const RestJsonLayerInfo &layer : *outcome.layers)
            read << std::make_tuple(layer.id, layer.name, layer.parentId);
        EXPECT_EQ(read, c.layers);
    }

    const Outcome tree = waitFor(
        [&](RestDownloader &client) { client.requestData(RestDefinition(QUrl(server->service())).urlForLayers()); });
    ASSERT_TRUE(tree.layers);
    ASSERT_EQ(tree.layers->size(), 4);
    // The value -1 marks a top-level layer, which keeps it apart from Minor, whose parent is the
    // layer with id 0.
    EXPECT_EQ(tree.layers->at(0).parentId, -1);
    EXPECT_EQ(tree.layers->at(2).name, "Minor");
    EXPECT_EQ(tree.layers->at(2).parentId, 0);
}

// Calls bboxFromUrl directly, so no server is needed; an address that does not match yields a null
// rectangle.
TEST(RestBbox, ReadBackOnlyInTheWrittenNumberForm)
{
    const std::vector<std::pair<const char *, QRectF>> cases = {
        {"http://h/MapServer/export?bbox=-1.5,2.25,10.5,20.75&f=image", QRectF(-1.5, 2.25, 12, 18.5)},
        {"http://h/MapServer/export?bbox=0,0,1,1", QRectF()},
        {"http://h/MapServer/export?bbox=10,20,30,40", QRectF()},
        {"http://h/MapServer/export?bbox=100,200,300,400", QRectF(100, 200, 200, 200)},
        {"http://h/MapServer/export?size=1,2", QRectF()},
    };
    for (const auto &[url, rect] : cases) {
        const QRectF read = bboxFromUrl(QUrl(url));
        // The sides are compared one by one because QRectF's own comparison is fuzzy, while
        // EXPECT_EQ on doubles is exact.
        EXPECT_EQ(read.x(), rect.x()) << url;
        EXPECT_EQ(read.y(), rect.y()) << url;
        EXPECT_EQ(read.width(), rect.width()) << url;
        EXPECT_EQ(read.height(), rect.height()) << url;
    }
}

TEST_F(RestClient, ExportRepliesArePlacedByTheirRequest)
{
    RestDefinition definition{QUrl(server->service())};
    definition.setSize(QSize(64, 32));
    definition.setTransparent(false);
    const QRectF rect(0, 0, 2000000, 1000000);

    // requestData sends no rectangle, so readData has to rebuild it from bbox in the address: the
    // corners 0,0 and 2000000,1000000 give back the same rectangle.
    const Outcome plain = waitFor([&](RestDownloader &client) { client.requestData(definition.urlForRect(rect)); });
    ASSERT_TRUE(plain.image) << plain.errors.join(";").toStdString();
    EXPECT_EQ(plain.image->first.size(), QSize(64, 32));
    EXPECT_EQ(plain.image->second, rect) << "read back from the address";

    RestDefinition moved{QUrl(server->service("redirect=1"))};
    moved.setSize(QSize(64, 32));
    const Outcome redirected =
        waitFor([&](RestDownloader &client) { client.requestImage(moved.urlForRect(rect), rect); });
    ASSERT_TRUE(redirected.image) << redirected.errors.join(";").toStdString();
    EXPECT_FALSE(redirected.image->first.isNull());
    EXPECT_EQ(redirected.image->second, rect) << "the rectangle sent, not the moved address's";

    // A body that is no picture still arrives through readyImage, with a null image, and not as an
    // error.
    const Outcome notImage = waitFor([&](RestDownloader &client) {
        client.requestData(RestDefinition(QUrl(server->service("image=none"))).urlForRect(rect));
    });
    ASSERT_TRUE(notImage.image);
    EXPECT_TRUE(notImage.image->first.isNull());

    const Outcome broken = waitFor([&](RestDownloader &client) {
        client.requestData(RestDefinition(QUrl(server->service("status=500"))).urlForRect(rect));
    });
    EXPECT_FALSE(broken.image);
    EXPECT_EQ(broken.errors.size(), 1);
}

TEST_F(RestClient, RecordsCrossAQueuedConnection)
{
    QThread thread;
    thread.start();
    QObject worker;
    worker.moveToThread(&thread);
    QObject receiver;
    std::optional<RestJsonCapabilities> capabilities;
    std::optional<RestJsonLayerInfoList> layers;
    QEventLoop loop;
    const RestDefinition definition{QUrl(server->service())};
    // Called from the test thread, this is queued to the worker's event loop, so the lambda runs
    // in the other thread while the captured locals stay alive in this one.
    QMetaObject::invokeMethod(&worker, [&] {
        // The client lives and answers on the worker thread.
        auto *client = new RestDownloader(&worker);
        // A queued connection copies the record into an event, which needs the types registered by
        // the client's constructor. receiver lives in the test thread, so both handlers run there
        // and share the two optionals without a lock.
        QObject::connect(client, &RestDownloader::readyCapabilities, &receiver,
                         [&](const RestJsonCapabilities &c) {
                             EXPECT_EQ(QThread::currentThread(), receiver.thread());
                             capabilities = c;
                             // Whichever reply comes second ends the wait, so the test does not
                             // depend on their order.
                             if (layers)
                                 loop.quit();
                         },
                         Qt::QueuedConnection);
        QObject::connect(client, &RestDownloader::readyLayerList, &receiver,
                         [&](const RestJsonLayerInfoList &l) {
                             layers = l;
                             if (capabilities)
                                 loop.quit();
                         },
                         Qt::QueuedConnection);
        client->requestCapabilities(definition.urlForCapabilities());
        client->requestData(definition.urlForLayers());
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    // The client is deleted in its own thread while that thread still runs an event loop; after
    // quit this blocking call would have nobody to run it.
    QMetaObject::invokeMethod(&worker, [&] { qDeleteAll(worker.children()); }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
    // The checks wait until the thread has ended, because an early return from ASSERT_TRUE would
    // otherwise destroy a running QThread.
    ASSERT_TRUE(capabilities);
    EXPECT_EQ(capabilities->mapName, "World");
    EXPECT_EQ(capabilities->wkid, 102100);
    ASSERT_TRUE(layers);
    EXPECT_EQ(layers->size(), 4);
}

} // namespace
