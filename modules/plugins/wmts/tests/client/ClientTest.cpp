// The capabilities client: the GDAL_WMTS strings it writes (option order,
// escaping, credentials) and what it reads of a real server (MapProxy),
// checked against OWSLib on the same address; refusals behind a proxy that
// asks for credentials.

#include <norvia/testing/QtPrinters.h>
#include <norvia/testing/WmtsServerFixture.h>
#include <norvia/wmts/WmtsDownloader.h>

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>

using namespace norvia;

namespace {

using Fixture = norvia::testing::WmtsServerFixture;

// Setting the user makes the authenticator non-null even when both texts are empty, which the
// "empty user and password" case below relies on.
QAuthenticator credentials(const QString &user, const QString &password)
{
    QAuthenticator auth;
    auth.setUser(user);
    auth.setPassword(password);
    return auth;
}

// Traces a sub-dataset name through the option parser into the XML that GDAL opens, with the
// defaults for timeout and empty tiles merged in.
TEST(WmtsDownloader, WritesTheLayerStringOfASubdatasetName)
{
    const QString head = QStringLiteral("<GDAL_WMTS><GetCapabilitiesUrl>U</GetCapabilitiesUrl>");
    // Both defaults are expected in every case of this test, including the one that gives its own
    // lower-case timeout.
    const QString defaults = QStringLiteral("<Timeout>30</Timeout><ZeroBlockHttpCodes>204,404</ZeroBlockHttpCodes>");
    struct Case
    {
        const char *subdataset;
        QString expected;
    };
    // Elements stand in case-sensitive key order, so TILEMATRIXSET comes before Timeout and layer
    // after ZeroBlockHttpCodes. For the same reason timeout=60 does not replace Timeout but stands
    // beside it. A value ends at a slash, "a/b" giving "a", while hyphen, dot and colon belong to
    // it. Of two equal keys the last one wins.
    const Case cases[] = {
        {"WMTS:U,layer=roads,tilematrixset=EPSG:3857,style=default",
         head + defaults + "<layer>roads</layer><style>default</style><tilematrixset>EPSG:3857</tilematrixset></GDAL_WMTS>"},
        {"WMTS:U,TILEMATRIXSET=x,layer=a",
         head + "<TILEMATRIXSET>x</TILEMATRIXSET>" + defaults + "<layer>a</layer></GDAL_WMTS>"},
        {"WMTS:U,layer=a/b", head + defaults + "<layer>a</layer></GDAL_WMTS>"},
        {"WMTS:U,layer=roads-main.v2:x", head + defaults + "<layer>roads-main.v2:x</layer></GDAL_WMTS>"},
        {"WMTS:U,layer=a,timeout=60", head + defaults + "<layer>a</layer><timeout>60</timeout></GDAL_WMTS>"},
        {"WMTS:U,layer=a,layer=b", head + defaults + "<layer>b</layer></GDAL_WMTS>"},
    };
    const WmtsDownloader client(QStringLiteral("U"), QAuthenticator());
    for (const Case &c : cases)
        EXPECT_EQ(client.stringForLayerFromGdalString(QString::fromUtf8(c.subdataset)), c.expected) << c.subdataset;
}

TEST(WmtsDownloader, PutsCredentialsAfterTheAddressAndEscapesEveryText)
{
    struct Case
    {
        const char *what;
        QString url;
        QAuthenticator auth;
        QMap<QString, QString> options;
        QString expected;
    };
    // A null authenticator writes no UserPwd, whereas one with an empty user and password writes a
    // lone colon. The last two cases put markup into the password and the address; it has to come
    // out as escaped text and not as further elements.
    const Case cases[] = {
        {"no options, no credentials", "U", QAuthenticator(), {},
         "<GDAL_WMTS><GetCapabilitiesUrl>U</GetCapabilitiesUrl></GDAL_WMTS>"},
        {"empty user and password", "U", credentials("", ""), {},
         "<GDAL_WMTS><GetCapabilitiesUrl>U</GetCapabilitiesUrl><UserPwd>:</UserPwd></GDAL_WMTS>"},
        {"credentials before the options", "U", credentials("u", "p"), {{"layer", "L"}},
         "<GDAL_WMTS><GetCapabilitiesUrl>U</GetCapabilitiesUrl><UserPwd>u:p</UserPwd><layer>L</layer></GDAL_WMTS>"},
        {"a password of markup", "U", credentials("u", "a<b&c>"), {},
         "<GDAL_WMTS><GetCapabilitiesUrl>U</GetCapabilitiesUrl><UserPwd>u:a&lt;b&amp;c&gt;</UserPwd></GDAL_WMTS>"},
        {"an address adding elements", "http://h/</GetCapabilitiesUrl><Cache><Path>/tmp/x</Path></Cache><x>",
         QAuthenticator(), {},
         "<GDAL_WMTS><GetCapabilitiesUrl>http://h/&lt;/GetCapabilitiesUrl&gt;&lt;Cache&gt;&lt;Path&gt;/tmp/x&lt;/Path&gt;"
         "&lt;/Cache&gt;&lt;x&gt;</GetCapabilitiesUrl></GDAL_WMTS>"},
    };
    for (const Case &c : cases) {
        const QString written = WmtsDownloader::prepareQueryString(c.url, c.options, c.auth);
        EXPECT_EQ(written, c.expected) << c.what;
        // What went in comes back out, and nothing else.
        const QMap<QString, QString> read = WmtsDownloader::parseGdalWmtsString(written);
        EXPECT_EQ(read.value("GetCapabilitiesUrl"), c.url) << c.what;
        // One element for the address, one for credentials if the authenticator is not null, and
        // one per option: the case with user and layer gives 1 + 1 + 1 = 3. An address that
        // managed to add elements would change what is read back.
        EXPECT_EQ(read.size(), 1 + int(!c.auth.isNull()) + c.options.size()) << c.what;
    }
    // Text that is no XML gives an empty map, not an exception.
    EXPECT_TRUE(WmtsDownloader::parseGdalWmtsString(QStringLiteral("data:no xml")).isEmpty());
}

// Checks how GDAL's flat KEY=value lists become layer records: the number in the key joins a name
// with its description, whatever their order.
TEST(WmtsDownloader, ReadsLayersFromGdalsMetadataLists)
{
    using L = QList<WmtsLayerProperties>;
    struct Case
    {
        const char *what;
        QStringList subdatasets;
        QStringList defaults;
        L expected;
    };
    // Records count from 1 without gaps: with no number 2, number 3 is left out, and so is number
    // 0. A record without a description keeps an empty one. TITLE from the second list serves as
    // both name and description, but only where there are no sub-datasets; without either the
    // result is empty.
    const Case cases[] = {
        {"names and descriptions in any order",
         {"SUBDATASET_1_NAME=A", "SUBDATASET_1_DESC=a", "SUBDATASET_2_DESC=b", "SUBDATASET_2_NAME=B"},
         {"TITLE=ignored"},
         L{{"A", "a"}, {"B", "b"}}},
        {"items of no record skipped", {"SUBDATASET_1_NAME=A", "OTHER=x", "SUBDATASET_3_NAME=C", "SUBDATASET_0_NAME=Z"}, {},
         L{{"A", ""}}},
        {"one layer, no sub-datasets: its title", {}, {"TITLE=Main roads", "OTHER=x"}, L{{"Main roads", "Main roads"}}},
        {"nothing", {}, {"OTHER=x"}, L{}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WmtsDownloader::layersOfMetadata(c.subdatasets, c.defaults), c.expected) << c.what;
}

// Kept outside the test because a Qt message handler is a plain function pointer and cannot
// capture a local list.
QStringList logged;
void keep(QtMsgType, const QMessageLogContext &, const QString &message)
{
    logged << message;
}

TEST(WmtsDownloader, LogsTheStringWithoutTheCredentials)
{
    logged.clear();
    // The handler is process-wide, so the previous one is put back right after the call and before
    // any check.
    const QtMessageHandler previous = qInstallMessageHandler(keep);
    // The returned string is not needed; the test looks at what the call logs on the way.
    WmtsDownloader::prepareQueryString(QStringLiteral("http://h/wmts"), {{"layer", "L"}}, credentials("reader", "secret"));
    qInstallMessageHandler(previous);
    // value(0) gives an empty string when no such line was logged, so the check that follows fails
    // instead of reading past the list.
    const QString line = logged.filter(QStringLiteral("WMTS строка")).value(0);
    EXPECT_TRUE(line.contains(QStringLiteral("<GetCapabilitiesUrl>http://h/wmts</GetCapabilitiesUrl><layer>L</layer>")))
        << logged.join('\n').toStdString();
    // The options follow the address directly in the logged line, and the password must be absent
    // from every captured message, not just from this one.
    EXPECT_FALSE(line.contains(QStringLiteral("UserPwd")));
    EXPECT_FALSE(logged.join(' ').contains(QStringLiteral("secret")));
}

// Runs the OWSLib script on the address and returns its JSON. A script that fails to start,
// exceeds the 60 seconds or prints no JSON object gives an empty object, so callers check for that
// before comparing.
QJsonObject owslib(const QString &url)
{
    QProcess dump;
    dump.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(NORVIA_TEST_AREA_DIR "/owslib-wmts.py"), url});
    dump.waitForFinished(60000);
    return QJsonDocument::fromJson(dump.readAllStandardOutput()).object();
}

// Gives each test a tile server of its own. Held by pointer so that a test can stop the server
// midway, as the one about failed reads does.
class WmtsServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip or a fatal failure in SetUp keeps the test body from running, so the tests can
        // use the server without checking it.
        if (!Fixture::installed())
            GTEST_SKIP() << "python3-mapproxy not installed (scripts/install-deps.sh)";
        server = std::make_unique<Fixture>();
        ASSERT_TRUE(server->started());
    }
    std::unique_ptr<Fixture> server;
};

// Reads the same service through both address styles and compares the result with OWSLib's
// reading, first the service's own data and then the list of layers.
TEST_F(WmtsServer, ReadsWhatOwslibReadsOfKvpAndRestfulCapabilities)
{
    for (const QString &url : {server->kvpUrl(), server->restUrl()}) {
        SCOPED_TRACE(url.toStdString());
        WmtsDownloader client(url, QAuthenticator());
        QSignalSpy ready(&client, &WmtsDownloader::capabilitiesReady);
        client.capabilities();
        // Checked without running an event loop: capabilities() returns after it has emitted its
        // signal.
        ASSERT_EQ(ready.size(), 1);
        const QJsonObject peer = owslib(url);
        ASSERT_FALSE(peer.isEmpty());

        const QMap<QString, QString> params = client.serverParams();
        EXPECT_EQ(params.value("title"), peer.value("title").toString());
        // A fixed text as well, since two readers that both found nothing would also agree.
        EXPECT_EQ(params.value("title"), QStringLiteral("Norvia test tiles"));
        EXPECT_EQ(params.value("abstract"), peer.value("abstract").toString());
        EXPECT_EQ(params.value("version"), peer.value("version").toString());
        EXPECT_EQ(params.value("name"), QStringLiteral("OGC WMTS"));
        EXPECT_EQ(params.value("url"), url);
        EXPECT_TRUE(params.value("capabilities").contains("roads-main"));

        // One sub-dataset per layer and matrix set, as OWSLib lists them.
        QSet<QString> expected;
        // The matrix set is expected in a sub-dataset name only if the layer has more than one. So
        // roads-main with two sets gives "roads-main|webmercator" and "roads-main|geodetic", and a
        // layer with a single set gives its id followed by a bare "|".
        for (const QJsonValue &layer : peer.value("layers").toArray()) {
            const QJsonArray sets = layer.toObject().value("sets").toArray();
            for (const QJsonValue &set : sets)
                expected << layer.toObject().value("id").toString() + "|" + (sets.size() > 1 ? set.toString() : QString());
        }
        QSet<QString> listed;
        for (const WmtsLayerProperties &layer : client.layerProperties()) {
            // The name goes through the GDAL string and back, so this covers the option parsing
            // too. A missing tilematrixset reads as empty text and so matches the bare "|" above.
            const QMap<QString, QString> options = WmtsDownloader::parseGdalWmtsString(client.stringForLayerFromGdalString(layer.name));
            listed << options.value("layer") + "|" + options.value("tilematrixset");
            EXPECT_FALSE(layer.description.isEmpty());
        }
        // Compared as sets, so the order of the layers does not matter.
        EXPECT_EQ(listed, expected);
        EXPECT_TRUE(listed.contains(QStringLiteral("roads-main|webmercator")));
        EXPECT_TRUE(listed.contains(QStringLiteral("roads-main|geodetic")));
    }
}

// Checks what a layer's parameters hold for both address styles. The layer and the matrix set are
// already filled into the tile template, while the tile indices stay as placeholders in braces.
TEST_F(WmtsServer, GivesALayersTileTemplateSystemAndTitle)
{
    struct Case
    {
        QString url;
        const char *tilePart;
    };
    for (const Case &c : {Case{server->kvpUrl(), "LAYER=roads-main&STYLE=default&TILEMATRIXSET=webmercator&TILEMATRIX={TileMatrix}"},
                          Case{server->restUrl(), "/roads-main/webmercator/{TileMatrix}/{TileCol}/{TileRow}.png"}}) {
        WmtsDownloader client(c.url, QAuthenticator());
        client.capabilities();
        QString name;
        // The comma after roads-main keeps out layers whose names merely begin that way; the
        // second condition picks one of its two matrix sets.
        for (const WmtsLayerProperties &layer : client.layerProperties())
            if (layer.name.contains("layer=roads-main,") && layer.name.contains("webmercator"))
                name = layer.name;
        ASSERT_FALSE(name.isEmpty());
        const QMap<QString, QString> params = client.layerParams(name);
        // The keys come from a QMap and are therefore sorted, which makes the plain list
        // comparison valid. It also shows that there are no further keys.
        EXPECT_EQ(QStringList(params.keys()), QStringList({"TILETEMPLATE", "TITLE", "WKTPRJ"}));
        EXPECT_TRUE(params.value("TILETEMPLATE").contains(c.tilePart)) << params.value("TILETEMPLATE").toStdString();
        EXPECT_TRUE(params.value("WKTPRJ").contains("Pseudo-Mercator"));
        EXPECT_EQ(params.value("TITLE"), QStringLiteral("Main roads"));
    }
    // This client has read no capabilities, and an unknown layer must end in an exception, not in
    // an empty map.
    const WmtsDownloader client(server->restUrl(), QAuthenticator());
    EXPECT_THROW(client.layerParams(QStringLiteral("WMTS:x,layer=nothing-such")), std::runtime_error);
}

// Follows one client from a good read to a lost server, with a second client that uses a wrong
// password in between. A failed read reports one error and leaves the earlier results in place.
TEST_F(WmtsServer, AFailedReadKeepsTheEarlierResultsAndNamesARefusal)
{
    WmtsDownloader client(server->proxiedUrl(), credentials(Fixture::user(), Fixture::password()));
    client.capabilities();
    const QList<WmtsLayerProperties> layers = client.layerProperties();
    ASSERT_FALSE(layers.isEmpty());
    // The tiles come through the proxy with the same credentials.
    const QMap<QString, QString> params = client.layerParams(layers.first().name);
    EXPECT_TRUE(params.value("TILETEMPLATE").contains(server->proxiedUrl().section('/', 0, 2)));

    WmtsDownloader refused(server->proxiedUrl(), credentials(Fixture::user(), QStringLiteral("wrong")));
    // Both signals are watched because a refusal must give exactly one error and no ready signal.
    QSignalSpy errors(&refused, &WmtsDownloader::errorServer);
    QSignalSpy ready(&refused, &WmtsDownloader::capabilitiesReady);
    refused.capabilities();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(ready.size(), 0);
    EXPECT_TRUE(errors.first().first().toString().startsWith(QStringLiteral("Необходимо перезапустить запрос. ")))
        << errors.first().first().toString().toStdString();

    // A server that went away: the error, and what the last read found stays readable.
    server.reset();
    // Created after the server is gone, so it counts just the error of the next read.
    QSignalSpy gone(&client, &WmtsDownloader::errorServer);
    client.capabilities();
    ASSERT_EQ(gone.size(), 1);
    // The opening words that ask for the request to be restarted mark refused credentials; a lost
    // connection must not carry them.
    EXPECT_FALSE(gone.first().first().toString().startsWith(QStringLiteral("Необходимо")));
    // Compared with the copy taken after the first read, which the failed one must not have
    // cleared.
    EXPECT_EQ(client.layerProperties(), layers);
    EXPECT_EQ(client.serverParams().value("title"), QStringLiteral("Norvia test tiles"));
}

} // namespace
