// The tile source against a real tile server on the loopback: which
// requests it sends for a tile and what it records for every answer
// (tiles, 404, 500, time-outs, 403 with and without stored credentials,
// HTML, redirects within and beyond the rules), the cache folder name,
// the provider's JSON and its cache path, and the mask of log lines.

#include <norvia/NotificationManager.h>
#include <norvia/tms/PbfTileReader.h>
#include <norvia/tms/TmsDataProvider.h>
#include <norvia/tms/TmsDataSource.h>
#include <norvia/tms/TmsCacheTiles.h>
#include <norvia/tms/TmsTabFile.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/TabFileExtension.h>
#include <norvia/testing/QtPrinters.h>
#include <norvia/testing/TestSupport.h>
#include <norvia/testing/TileServerFixture.h>
#include <norvia/utils/Exceptions.h>
#include <norvia/utils/Paths.h>
#include <norvia/web/RepeatNetworkAccess.h>
#include <norvia/yarvik/WebParameterList.h>

#include <norvia/testing/ShippedCoordSystems.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

using namespace norvia;

namespace {

// The shipped catalogues hold spherical Mercator.
class ShippedSystems : public ::testing::Environment
{
public:
    void SetUp() override { norvia::testing::shippedFactory(); }
};
// Registration has to happen before the tests run, so it is done by initialising a namespace-scope
// constant. GoogleTest takes ownership of the environment and deletes it, so nothing here may.
const auto *const shippedSystems = ::testing::AddGlobalTestEnvironment(new ShippedSystems);

norvia::testing::TileServerFixture &server()
{
    // A function-local static starts the server at the first call and keeps that one instance for
    // the whole run. Its request log is therefore shared between tests, which is why they empty it
    // with takeRequests().
    static norvia::testing::TileServerFixture fixture;
    return fixture;
}

// Holds a provider with a cache folder of its own for each test, and the two helpers the tests are
// built on: open() makes a source for a template, fetch() drives one tile to its end and returns
// what the server saw.
class TmsSource : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a missing server shows up
        // as this one message and not as a series of time-outs.
        ASSERT_GT(server().port(), 0) << "testing/tile-server.py did not start";
        // Drops what an earlier test left in the shared log; otherwise the exact request counts
        // below would include it.
        server().takeRequests();
        // A new scratch folder keeps tiles stored by another test from being found here.
        provider.setCacheDirParameters(norvia::testing::newScratchDir(), QStringLiteral("$$cache$$"));
    }
    // The time-out is a static setting that outlives the test. The failure cases shorten it, and
    // this puts the default back even after a failed assertion.
    void TearDown() override { web::RepeatNetworkAccess::setTransferTimeout(web::RepeatNetworkAccess::defaultTransferTimeout); }

    // With maxAttempts 0 the source uses its own limit, which the failure cases below show to be
    // five requests for a repeated error. The source is given a plain pointer to the fixture's
    // provider, so it must not outlive the test.
    std::shared_ptr<TmsDataSource> open(const QString &templateUrl, int maxAttempts = 0)
    {
        auto definition = std::make_shared<TmsDefinition>(templateUrl);
        definition->setMaxAttempts(maxAttempts);
        return std::make_shared<TmsDataSource>(definition, &provider);
    }
    // Asks for the tile and waits for its announcement; the requests it made.
    QVector<QJsonObject> fetch(TmsDataSource &source, const QString &key, int announcements = 1)
    {
        // The spy has to exist before the request, or an early announcement would be lost.
        QSignalSpy done(&source, &TmsDataSource::doneDownload);
        source.requestProcess(key);
        // wait() returns false after 20 seconds without a signal. That ends the loop, so a missing
        // announcement fails the count below and does not hang the test.
        while (done.count() < announcements && done.wait(20000)) {
        }
        EXPECT_EQ(done.count(), announcements) << key.toStdString();
        // Gives a surplus announcement, or a surplus request, 100 ms to turn up before the second
        // count and before the log is read.
        QTest::qWait(100);
        EXPECT_EQ(done.count(), announcements) << key.toStdString();
        return server().takeRequests();
    }
    static QStringList paths(const QVector<QJsonObject> &requests)
    {
        QStringList result;
        for (const QJsonObject &request : requests)
            result << request.value("path").toString();
        return result;
    }

    // As a fixture member it is destroyed after the test body has ended, hence after the sources
    // held there in local variables.
    TmsDataProvider provider;
};

TEST_F(TmsSource, SpreadsItsRequestsOverTheServerGroup)
{
    auto source = open(QStringLiteral("http://127.0.0.[123]:%1/tiles/{LEVEL}/{ROW}/{COL}.png").arg(server().port()));
    QStringList addresses;
    for (const char *key : {"0", "1", "2", "3"})
        for (const QJsonObject &request : fetch(*source, key))
            addresses << request.value("address").toString();
    // Four tiles over three hosts: the fourth request comes round to the first host again. The
    // order is fixed because fetch() finishes one tile before the next is asked for.
    EXPECT_EQ(addresses, (QStringList{"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.1"}));
}

TEST_F(TmsSource, FillsThePlaceholdersInAnyLetterCase)
{
    // How key 0231 becomes 4/3/6: its four digits give level 4. The low bits of the digits, 0 0 1
    // 1, make 3 for {ROW}, and the high bits, 0 1 1 0, make 6 for {COL}. A quad key template gets
    // the key unchanged.
    const struct
    {
        QString templatePath;
        QString key;
        QString path;
    } cases[] = {
        {"/404/{LEVEL}/{ROW}/{COL}.png", "0231", "/404/4/3/6.png"},
        {"/404/{level}/{row}/{col}.png", "0231", "/404/4/3/6.png"},
        {"/404/q/{QUADKEY}.png", "0231", "/404/q/0231.png"},
        {"/404/q/{quadkey}.png", "0231", "/404/q/0231.png"},
    };
    for (const auto &c : cases) {
        auto source = open(server().url(c.templatePath));
        // The test for the placeholder ignores case so that the lower-case template is switched to
        // quad key addressing as well.
        if (c.templatePath.contains("QUADKEY", Qt::CaseInsensitive))
            source->tmsDefinition()->setTypeAddress(TmsDefinition::QuadKey);
        // A 404 suits this test: the address is logged, the tile is announced as failed after a
        // single request, and no picture is needed for these places.
        EXPECT_EQ(paths(fetch(*source, c.key)), QStringList{c.path}) << c.templatePath.toStdString();
    }
}

TEST_F(TmsSource, StoresTheServersPixelsAndFindsThemAgainAtTheNextStart)
{
    auto source = open(server().url("/tiles/{LEVEL}/{ROW}/{COL}.png"));
    const auto requests = fetch(*source, "21");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().value("path").toString(), "/tiles/2/1/2.png");
    EXPECT_EQ(requests.first().value("headers").toObject().value("User-Agent").toString(), "norvia-gis");
    ASSERT_EQ(source->tileState("21"), Ready);
    // QImage counts images of different formats as unequal, so both sides are brought to RGB32
    // before their pixels are compared.
    const QImage stored = source->tile("21").convertToFormat(QImage::Format_RGB32);
    const QImage served = QImage(server().tilesDir() + "/2/1/2.png").convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(served.isNull());
    EXPECT_EQ(stored, served);
    // The fixture's colour tells the place: column 1 of 4 is red 64..127, row 2 of 4 green 128..191.
    EXPECT_EQ(stored.pixelColor(0, 0), QColor(64, 128, 128));
    // A tile is stored in a folder named after its key, in a file with "p" before the key.
    EXPECT_TRUE(QFile::exists(source->cacheTilesPath() + "/21/p21.png"));

    // The same template leads to the same cache folder, so the second source knows the tile as
    // soon as it is opened, without a requestProcess() call.
    auto again = open(server().url("/tiles/{LEVEL}/{ROW}/{COL}.png"));
    EXPECT_EQ(again->cacheTilesPath(), source->cacheTilesPath());
    EXPECT_TRUE(again->tileExist("21"));
    EXPECT_EQ(again->tile("21").convertToFormat(QImage::Format_RGB32), served);
}

// One row of the failure table: what to ask the server for, how many attempts to allow, and what
// must be on record afterwards.
struct FailureCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold nothing
    // but letters, digits and underscores.
    const char *name;
    // Only the start of the address, which picks the server's behaviour; the test appends the
    // level, row and column placeholders.
    const char *path;
    int maxAttempts;
    // The exact number of requests the server must see, counting the first one and followed
    // redirects.
    int requests;
    // A part of the expected message, not the whole of it. It is read as UTF-8 because some of the
    // messages are Russian.
    const char *error;
};

// Adds the table row to the fixture, so every case runs with a provider and cache folder of its
// own.
class TmsSourceFailures : public TmsSource, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(TmsSourceFailures, RecordTheTileFailedAfterJustTheAllowedRequests)
{
    const FailureCase &c = GetParam();
    // One second per attempt lets the two attempts of the time-out case end well within the 20
    // seconds fetch() waits. TearDown restores the default.
    web::RepeatNetworkAccess::setTransferTimeout(1000);
    auto source = open(server().url(QString::fromLatin1(c.path) + "/{LEVEL}/{ROW}/{COL}.png"), c.maxAttempts);
    const auto requests = fetch(*source, "0");
    EXPECT_EQ(requests.size(), c.requests) << paths(requests).join(' ').toStdString();
    EXPECT_EQ(source->tileState("0"), Error);
    EXPECT_TRUE(source->tileError("0").contains(QString::fromUtf8(c.error))) << source->tileError("0").toStdString();
    // A failure is kept as a record of the tile: tileExist() is true although there is no picture,
    // and the state tells the two apart.
    EXPECT_TRUE(source->tileExist("0"));
    // The failed tile must also leave the count of tiles in process.
    EXPECT_EQ(source->inProcessCount(), 0);
}

// The counts show which answers are repeated. A 500 or a 403 without credentials is asked for five
// times by default, or as often as maxAttempts says. A 404, an HTML page and a redirect to a file
// end after one request. The redirect loop makes 11: the first request and ten followed redirects.
INSTANTIATE_TEST_SUITE_P(
    Cases, TmsSourceFailures,
    ::testing::Values(FailureCase{"notFound", "/404", 0, 1, "Not Found"},
                      FailureCase{"serverError", "/500", 0, 5, "Internal Server Error"},
                      FailureCase{"serverErrorThreeAttempts", "/500", 3, 3, "Internal Server Error"},
                      FailureCase{"timeOut", "/delay", 2, 2, ""},
                      FailureCase{"forbiddenWithoutCredentials", "/auth", 0, 5, "Forbidden"},
                      FailureCase{"html", "/html", 0, 1, "Ошибка чтения данных"},
                      FailureCase{"redirectLoop", "/loop", 0, 11, "Слишком много перенаправлений"},
                      FailureCase{"redirectToFile", "/file", 0, 1, "file:///etc/hostname"}),
    [](const auto &p) { return std::string(p.param.name); });

// Saves credentials for one template in the settings. Call it before open(), as the tests do, so
// that the source finds them; a second call for the same template replaces the password.
void storeCredentials(const QString &templateUrl, const QString &password)
{
    WebParameterList servers;
    servers.setServer(templateUrl, QJsonObject{{WebParameterList::WebAuthTag,
                                                QJsonObject{{WebParameterList::WebUsrTag, "user"},
                                                            {WebParameterList::WebPwdTag, password}}}});
    servers.saveSettings(QStringLiteral("tms"));
}

TEST_F(TmsSource, ResendsOnceWithStoredCredentialsAndNeverAgainAfterTheyAreRefused)
{
    const QString templateUrl = server().url("/auth/{LEVEL}/{ROW}/{COL}.png");
    storeCredentials(templateUrl, "secret");
    // Looks through all the stored values, whatever their keys, to show that the password is not
    // saved as plain text.
    QSettings settings;
    for (const QString &key : settings.allKeys())
        EXPECT_FALSE(settings.value(key).toString().contains("secret")) << key.toStdString();
    auto source = open(templateUrl);
    auto requests = fetch(*source, "0");
    // The first request goes out without credentials, and only the resend after the 403 carries
    // the header. The assertion also guards the two index accesses below.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_FALSE(requests[0].value("headers").toObject().contains("Authorization"));
    EXPECT_EQ(requests[1].value("headers").toObject().value("Authorization").toString(), "Basic dXNlcjpzZWNyZXQ=");
    EXPECT_EQ(source->tileState("0"), Ready);

    storeCredentials(templateUrl, "wrong");
    auto refused = open(templateUrl);
    // Another tile is needed here: tile 0 is already in the cache folder, which both sources share
    // because their template is the same.
    requests = fetch(*refused, "1");
    // One request without credentials and one with them, then the tile fails. Without stored
    // credentials the same answer is repeated up to five requests.
    EXPECT_EQ(requests.size(), 2) << paths(requests).join(' ').toStdString();
    EXPECT_EQ(refused->tileState("1"), Error);
}

TEST_F(TmsSource, FollowsARelativeRedirectButSendsNoCredentialsToAnotherServer)
{
    auto source = open(server().url("/redirect/{LEVEL}/{ROW}/{COL}.png"));
    // Both addresses are in the log, which shows that the relative target was resolved against the
    // first server.
    EXPECT_EQ(paths(fetch(*source, "3")), (QStringList{"/redirect/1/1/1.png", "/tiles/1/1/1.png"}));
    EXPECT_EQ(source->tileState("3"), Ready);

    const QString away = server().url("/away/{LEVEL}/{ROW}/{COL}.png");
    // Credentials are stored for the very template that redirects, so a missing header further
    // down cannot be explained by there being none to send.
    storeCredentials(away, "secret");
    auto moved = open(away);
    const auto requests = fetch(*moved, "0");
    // Only a lower bound, since the number of repeats does not matter here; two are needed for the
    // look at requests[1].
    ASSERT_GE(requests.size(), 2);
    for (const QJsonObject &request : requests)
        EXPECT_FALSE(request.value("headers").toObject().contains("Authorization")) << request.value("path").toString().toStdString();
    EXPECT_EQ(requests[1].value("address").toString(), "127.0.0.2");
    EXPECT_EQ(moved->tileState("0"), Error);
}

// When a deep tile cannot be had, the source asks for its parent, the key without its last digit,
// and the tile waits on it. If the parent brings no picture either, both must end as failed and
// nothing may stay waiting.
TEST_F(TmsSource, AParentWithoutPictureFailsWithTheTilesWaitingOnIt)
{
    auto source = open(server().url("/split/{LEVEL}/{ROW}/{COL}.pbf"));
    source->tmsDefinition()->setMaxLevel(14);
    const QString child = QStringLiteral("012301230123");
    // fetch() returns only the requests; this test also needs the announced keys, so it keeps a
    // spy of its own.
    QSignalSpy done(source.get(), &TmsDataSource::doneDownload);
    source->requestProcess(child);
    while (done.count() < 3 && done.wait(20000)) {
    }
    QStringList announced;
    for (const auto &arguments : done)
        announced << arguments.at(0).toString();
    // Sorting makes the comparison independent of the order of announcements. The parent's key is
    // a prefix of the child's and so comes first.
    announced.sort();
    // The child's failure, then the parent's and the child's once more.
    EXPECT_EQ(announced, (QStringList{child.left(11), child, child}));
    // The twelve digits repeat 0123: the low bits make 1365 and the high bits 819. Dropping the
    // last digit halves both, rounded down, to 682 and 409 at level 11.
    EXPECT_EQ(paths(server().takeRequests()), (QStringList{"/split/12/1365/819.pbf", "/split/11/682/409.pbf"}));
    EXPECT_EQ(source->tileState(child.left(11)), Error);
    EXPECT_EQ(source->tileError(child.left(11)), "Ошибка чтения данных");
    EXPECT_EQ(source->tileState(child), Error);
    EXPECT_EQ(source->inProcessCount(), 0);
    // A dependency left behind would keep the child tied to a parent that is already finished.
    EXPECT_TRUE(source->dependencies(child.left(11)).isEmpty());
}

TEST_F(TmsSource, KeepsNoApiKeyInTheErrorItShowsOnTheTile)
{
    auto source = open(server().url("/404/{LEVEL}/{ROW}/{COL}.png?apikey=SECRET"));
    // The server must still get the key in full; only the text kept for display is masked.
    EXPECT_EQ(paths(fetch(*source, "1")), QStringList{"/404/1/1/0.png?apikey=SECRET"});
    EXPECT_EQ(source->tileState("1"), Error);
    EXPECT_TRUE(source->tileError("1").contains("apikey=***")) << source->tileError("1").toStdString();
    EXPECT_FALSE(source->tileError("1").contains("SECRET"));
}

TEST_F(TmsSource, TakesRequestsFromAWorkerThreadOntoItsOwnThread)
{
    auto source = open(server().url("/tiles/{LEVEL}/{ROW}/{COL}.png"));
    QSignalSpy done(source.get(), &TmsDataSource::doneDownload);
    // Only the call is made on the worker. The lambda captures the source by reference, so the
    // source must stay alive until the worker has finished.
    QThread *worker = QThread::create([&] { source->requestProcess("2"); });
    worker->start();
    // Waiting on the spy also runs this thread's event loop, which the source needs to do its work
    // here. Blocking in worker->wait() first would stop that loop.
    ASSERT_TRUE(done.wait(20000));
    // A QThread must have finished before it is deleted.
    worker->wait();
    delete worker;
    EXPECT_EQ(source->tileState("2"), Ready);
    EXPECT_EQ(paths(server().takeRequests()), QStringList{"/tiles/1/0/1.png"});
}

// Spies of the style request's answer.
const int replyType = qRegisterMetaType<QNetworkReply *>();

// Pixels of the style's water colour in the server's world tile.
int waterPixels(const PbfTileReader &reader)
{
    // Pure blue comes from the style the server hands out and not from the reader's default rule,
    // so the count tells whether the style was applied: zero means it was not.
    QFile file(server().tilesDir() + QStringLiteral("/../vector/0/0/0.pbf"));
    // An ASSERT cannot be used in a function that returns a value, so a missing file is reported
    // and the function carries on.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QImage image = reader.image(file.readAll(), QString());
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) == QColor(0, 0, 255);
    return count;
}

TEST_F(TmsSource, TheVectorReaderAsksForItsStyleOnceAndOnlyFromABaseAddress)
{
    {
        // Without a base address the reader does not even create a network manager. The 200 ms
        // wait gives a stray request time to reach the log checked after this block.
        PbfTileReader reader(QSize(256, 256), QString());
        QTest::qWait(200);
        EXPECT_FALSE(reader.findChild<QNetworkAccessManager *>());
        EXPECT_EQ(waterPixels(reader), 0);
    }
    EXPECT_TRUE(server().takeRequests().isEmpty());

    PbfTileReader reader(QSize(256, 256), server().url(QStringLiteral("/VectorTileServer")));
    // The manager is a child object of the reader and exists once the constructor returns. The
    // reply can arrive only when the event loop runs, so the spy set up here is in time.
    auto *manager = reader.findChild<QNetworkAccessManager *>();
    ASSERT_TRUE(manager);
    QSignalSpy finished(manager, &QNetworkAccessManager::finished);
    ASSERT_TRUE(finished.wait(20000));
    const QVector<QJsonObject> requests = server().takeRequests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().value("path").toString(), "/VectorTileServer/resources/styles");
    EXPECT_EQ(requests.first().value("headers").toObject().value("User-Agent").toString(), "norvia-gis");
    EXPECT_GT(waterPixels(reader), 1000);
}

TEST_F(TmsSource, AFailedStyleRequestLeavesTheDefaultRule)
{
    // A server error, and a port nothing listens on.
    for (const QString &base : {server().url(QStringLiteral("/500/VectorTileServer")),
                                QStringLiteral("http://127.0.0.1:1/VectorTileServer")}) {
        SCOPED_TRACE(base.toStdString());
        PbfTileReader reader(QSize(256, 256), base);
        auto *manager = reader.findChild<QNetworkAccessManager *>();
        ASSERT_TRUE(manager);
        QSignalSpy finished(manager, &QNetworkAccessManager::finished);
        // The manager emits finished() for failed replies too, so this wait ends for both
        // addresses.
        ASSERT_TRUE(finished.wait(20000));
        EXPECT_EQ(waterPixels(reader), 0);
    }
    server().takeRequests();
}

TEST(TmsCacheName, IsTheTemplateWithoutItsGroupInCharactersAPathHolds)
{
    TmsDefinition definition("https://h/[ab]/{LEVEL}/{ROW}/{COL}.png");
    // The bracketed group is dropped and each forbidden character becomes one underscore. After
    // "h" the slash, the next slash and the opening brace give three, while "}." before "png"
    // gives two.
    EXPECT_EQ(tmsCacheDirName(definition), "https___h___LEVEL___ROW___COL__png");
    // The source name goes in front with no separator: "t" and "https" run together.
    definition.setSrcName("t");
    EXPECT_EQ(tmsCacheDirName(definition), "thttps___h___LEVEL___ROW___COL__png");
    EXPECT_EQ(tmsCacheDirName(TmsDefinition("{}./:\"|?*<>&,=")), "______________");
    // The backslash is not among the replaced characters.
    EXPECT_EQ(tmsCacheDirName(TmsDefinition("a\\b")), "a\\b");
    // Written out in place of EXPECT_THROW because the message is compared as well.
    try {
        tmsCacheDirName(TmsDefinition(""));
        FAIL() << "an empty template got a name";
    } catch (const std::logic_error &error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), "Не могу сгенерировать имя каталога для ");
    }
    // Alike in their first 245 characters: two caches all the same.
    const QString common = "http://h/" + QString(250, 'x');
    // The common part is 9 + 250 = 259 characters long, so the templates differ only beyond the
    // 245 a name may have. A plain cut would give both the same folder, so part of the name has to
    // depend on the whole template.
    const QString a = tmsCacheDirName(TmsDefinition(common + "/a/{QUADKEY}"));
    const QString b = tmsCacheDirName(TmsDefinition(common + "/b/{QUADKEY}"));
    EXPECT_NE(a, b);
    EXPECT_EQ(a.size(), 245);
    EXPECT_TRUE(a.startsWith("http___h_xxx"));
}

TEST(TmsLogs, MaskTheSecretsOfAnAddress)
{
    // The user and password before the @ go as one. Parameter names are matched in any letter case
    // and stay readable, and a harmless one such as style keeps its value.
    EXPECT_EQ(maskedUrl("https://u:p@h/t/{LEVEL}.png?apikey=K1&style=s&access_token=T&Key=3"),
              "https://***@h/t/{LEVEL}.png?apikey=***&style=s&access_token=***&Key=***");
    // The function also takes whole messages: a masked value ends at the space, and the text after
    // it survives.
    EXPECT_EQ(maskedUrl("Error transferring http://h/t.png?token=abc - server replied: Forbidden"),
              "Error transferring http://h/t.png?token=*** - server replied: Forbidden");
    EXPECT_EQ(maskedUrl("http://h/t.png?x=1"), "http://h/t.png?x=1");
}

TEST(TmsLevel, IsMatchedAgainstTheTemplateAsSent)
{
    const QString t = "http://h/{LEVEL}/{ROW}/{COL}.png?s=a|b";
    // The question mark and the bar in the template are matched as plain characters, not as
    // pattern signs.
    EXPECT_EQ(matchLevel(t, "http://h/12/3/4.png?s=a|b"), 12);
    // The percent-encoded bar is a different text, so the address does not match and the result is
    // -1.
    EXPECT_EQ(matchLevel(t, "http://h/12/3/4.png?s=a%7Cb"), -1);
    EXPECT_EQ(matchLevel(t, "http://h/x/3/4.png?s=a|b"), -1);
    // Only upper-case placeholders count here, unlike when an address is filled in. A template
    // with no {LEVEL}, or with two, gives -1 as well.
    EXPECT_EQ(matchLevel("http://h/{level}/{row}/{col}.pbf", "http://h/1/0/0.pbf"), -1);
    EXPECT_EQ(matchLevel("http://h/{QUADKEY}.png", "http://h/0.png"), -1);
    EXPECT_EQ(matchLevel("http://h/{LEVEL}/{LEVEL}/{ROW}/{COL}", "http://h/3/4/1/1"), -1);
}

// Tests of the provider that need no tile server: the sources are opened on the made-up host "h"
// and no tile is requested.
class TmsProvider : public ::testing::Test
{
protected:
    void SetUp() override { provider.setCacheDirParameters(norvia::testing::newScratchDir(), QStringLiteral("$$cache$$")); }
    std::shared_ptr<TmsDataSource> openJson(const char *text)
    {
        dp::JsonDefinition json(QJsonDocument::fromJson(text).object());
        // Names this provider as the one to open the definition, as a stored JSON would.
        dp::JsonController::setOpenWith(json, TmsDataProvider::Id);
        // The cast gives null both when the provider opens nothing and when it returns another
        // kind of source, so callers check the result first.
        return std::dynamic_pointer_cast<TmsDataSource>(provider.openJson(json));
    }
    TmsDataProvider provider;
};

TEST_F(TmsProvider, MakesADefinitionOfTheJsonKeys)
{
    const auto plain = openJson(R"({"source": "http://h/{LEVEL}/{ROW}/{COL}.png"})");
    ASSERT_TRUE(plain);
    const TmsDefinition *d = plain->tmsDefinition();
    EXPECT_EQ(d->typeAddress(), TmsDefinition::LevelRowColumn);
    EXPECT_EQ(d->minLevel(), 0);
    EXPECT_EQ(d->maxLevel(), 19);
    EXPECT_EQ(d->tileSize(), QSize(256, 256));
    EXPECT_TRUE(d->coordSystemStr().isEmpty());
    EXPECT_TRUE(d->watermarkText().isEmpty());
    EXPECT_EQ(d->tileLiveTime(), 0);
    // Without a "prj" key the extent is the spherical Mercator square, from -20037508.3428 on both
    // axes and twice that length, 40075016.6856, on a side.
    EXPECT_EQ(plain->geoRect().rect(), QRectF(-20037508.3428, -20037508.3428, 40075016.6856, 40075016.6856));

    // Zero and negative values count as not given. One bad side is enough to replace the whole
    // tile size by 256 x 256.
    for (const char *text : {R"({"source": "http://h/{QUADKEY}", "maxLevel": 0, "tileSize": [0, 256]})",
                             R"({"source": "http://h/{QUADKEY}", "maxLevel": -3, "tileSize": [256, -1]})"}) {
        const auto source = openJson(text);
        ASSERT_TRUE(source) << text;
        EXPECT_EQ(source->tmsDefinition()->maxLevel(), 19) << text;
        EXPECT_EQ(source->tmsDefinition()->tileSize(), QSize(256, 256)) << text;
    }
    // The raw string needs its own delimiter, since the style text contains a bracket followed by
    // a quote, which would end a plain one.
    const auto styled = openJson(R"j({"source": "http://h/{QUADKEY}", "typeAddress": "quadkey", "watermarkStyle": "Font (\"Arial\",0,9,0,0)",
                                     "maxAttempts": 3, "liveTime": 60})j");
    ASSERT_TRUE(styled);
    // This style is not taken over, yet the source opens and its other keys are used.
    EXPECT_TRUE(styled->tmsDefinition()->watermarkStyle().isEmpty());
    EXPECT_EQ(styled->tmsDefinition()->typeAddress(), TmsDefinition::QuadKey);
    EXPECT_EQ(styled->tmsDefinition()->maxAttempts(), 3);
    EXPECT_EQ(styled->tmsDefinition()->tileLiveTime(), 60);
    EXPECT_FALSE(openJson(R"({"source": ""})"));
}

TEST_F(TmsProvider, WarnsOnceOfANonSquareExtentAndOpensTheSourceAllTheSame)
{
    // The notification manager is one shared object, so the spy must be attached before the source
    // is opened.
    QSignalSpy pushed(NotificationManager::instance(), &NotificationManager::pushed);
    const auto source = openJson(R"j({"source": "http://h/{QUADKEY}.png", "prj": "NonEarth Units \"m\" Bounds (0, 0) (200, 100)"})j");
    ASSERT_TRUE(source);
    // wait() sees only signals that come after its own call. The second half accepts a
    // notification pushed while openJson() was still running.
    ASSERT_TRUE(pushed.wait(5000) || !pushed.isEmpty());
    QTest::qWait(50);
    ASSERT_EQ(pushed.count(), 1);
    const auto notification = pushed.first().first().value<Notification>();
    EXPECT_EQ(notification.title(), "TMS");
    EXPECT_EQ(notification.role(), Notification::Warning);
    // The message names the source by its host, not by the whole template.
    EXPECT_TRUE(notification.text().startsWith("Охват тайлов источника 'h' должен быть квадратом")) << notification.text().toStdString();
    // The 200 by 100 extent is kept as given and not stretched to a square.
    EXPECT_EQ(source->geoRect().rect(), QRectF(0, 0, 200, 100));
}

TEST_F(TmsProvider, IdentifiesFileSourcesAndOpensOnlyItsOwnDefinitions)
{
    dp::JsonDefinition file;
    // The scheme is recognised in any letter case.
    dp::JsonController::setSource(file, "FILE:///tiles/{QUADKEY}.png");
    EXPECT_EQ(provider.identify(file), dp::Opening_Accepted);
    dp::JsonController::setSource(file, "ftp://h/{QUADKEY}.png");
    EXPECT_EQ(provider.identify(file), dp::Opening_Refused);
    // A definition of another kind is declined with a null result, whereas asking the provider to
    // create one throws.
    EXPECT_FALSE(provider.openDataSource(std::make_shared<dp::WebDefinition>(QUrl("http://h/rest"))));
    EXPECT_THROW(provider.createWebDefinition(QUrl("http://h")), err::NotImplementedOperation);

    // A provider whose cache parameters were never set uses the default cache folder and the same
    // prefix the fixture sets explicitly.
    TmsDataProvider fresh;
    EXPECT_EQ(fresh.fullCachePath("n"), QDir(utils::defaultPathCache(true)).absoluteFilePath("$$cache$$n"));
    fresh.setCacheDirParameters("/tmp/c", "p_");
    EXPECT_EQ(fresh.fullCachePath("n"), "/tmp/c/p_n");
}

TEST_F(TmsProvider, AnExportedPairReopensToTheSameSource)
{
    const QDir dir(norvia::testing::newScratchDir());
    dp::TabFileExtensionManager extensions;
    // The manager is passed as parent, and the test does not delete the extension itself.
    auto *extension = new TmsTabFileExtension(&extensions);
    extensions.registerExtension(extension);
    for (const QString &templateUrl : {QString("http://h/{QUADKEY}.png"), QString("http://h/{LEVEL}/{ROW}/{COL}.png")}) {
        auto source = std::make_shared<TmsDataSource>(std::make_shared<TmsDefinition>(templateUrl), &provider);
        const auto object = source->openDataObject(std::make_shared<dp::NamedObjectDefinition>("h"));
        ASSERT_TRUE(object);
        const QFileInfo tab(dir.filePath(templateUrl.contains("QUADKEY") ? "quad.tab" : "lrc.tab"));
        // Writes a pair of files with the same base name: the .tab and an .xml holding the tile
        // definition. The result 1 stands for success; the call without an object at the end gives
        // 2.
        EXPECT_EQ(extensions.exportToTabFile(object.get(), tab, &provider), 1);
        // The lambda is called on the spot, so the file is closed again before the workflow below
        // opens the pair.
        const QString xml = QString::fromUtf8([&] {
            QFile f(dir.filePath(tab.completeBaseName() + ".xml"));
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }());
        EXPECT_TRUE(xml.contains(templateUrl.contains("QUADKEY") ? "Type=\"QuadKey\"" : "Type=\"LevelRowColumn\""));
        EXPECT_FALSE(xml.contains("AttributionText"));

        // Reopening goes through the general file workflow, so it also shows that the registered
        // extension recognises its own .tab file.
        const dp::DataObjectPtr reopened =
            dp::FileOpeningWorkflow({&provider}, &extensions).tryOpenTabFile(tab.absoluteFilePath());
        ASSERT_TRUE(reopened);
        auto back = std::dynamic_pointer_cast<TmsDataSource>(reopened->originalSource());
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->tmsDefinition()->isSameSource(*source->tmsDefinition()));
        // The reopened source is named after the .tab file, and that name leads its cache folder:
        // for quad.tab it starts with $$cache$$quad.
        EXPECT_TRUE(QFileInfo(back->cacheTilesPath()).fileName().startsWith("$$cache$$" + tab.completeBaseName()));
    }
    EXPECT_EQ(extension->exportToTabFile(nullptr, QFileInfo(dir.filePath("x.tab")), &provider), 2);
}

} // namespace
