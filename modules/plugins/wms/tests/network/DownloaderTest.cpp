// The WMS downloader against an HTTP server in the process: the query it
// sends, what each kind of answer turns into (one signal per request), the
// service exception texts, retries, time-out and credentials.

#include <norvia/wms/WmsDownloader.h>

#include <norvia/testing/HttpFake.h>
#include <norvia/testing/QtPrinters.h>
#include <norvia/web/RepeatNetworkAccess.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QSignalSpy>
#include <QTest>

using namespace norvia;
using norvia::testing::HttpFake;

namespace {

// Runs the downloader against a small HTTP server in the same process that gives prepared answers,
// such as the tiny PNG encoded here. A test sets the answer, attaches signal spies to a new
// downloader, starts one request and waits until exactly one signal has come. It then looks at
// what the signal carries and, where it matters, at what the server received. The last two tests
// need no server: they call the exception parser and the address rewriting directly.
QByteArray pngBytes()
{
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The signals of one downloader until the first of them comes.
struct Outcome
{
    // The spies record from here on, so an outcome is normally created before the request starts.
    explicit Outcome(WmsDownloader &downloader)
        : errors(&downloader, &Downloader::errorServer), certificates(&downloader, &Downloader::certificateError),
          images(&downloader, &WmsDownloader::readyImage), capabilities(&downloader, &WmsDownloader::readyCapabilities)
    {
    }
    int total() const { return errors.size() + certificates.size() + images.size() + capabilities.size(); }
    // True only if exactly one signal came in all; a time-out and a second signal both give false.
    bool wait(int ms = 10000)
    {
        // The wait on the error spy serves as a 20 ms turn of the event loop; the other three
        // signals are noticed when total() is checked again.
        for (int waited = 0; total() == 0 && waited < ms; waited += 20)
            errors.wait(20);
        // Anything further would come by now.
        QTest::qWait(100);
        return total() == 1;
    }
    // The value() calls give an empty text when no error was recorded, where indexing an empty
    // list would not be allowed.
    QString message() const { return errors.value(0).value(0).toString(); }
    QString detail() const { return errors.value(0).value(1).toString(); }

    QSignalSpy errors, certificates, images, capabilities;
};

// The time-out is a static setting shared by all downloads in the process. The destructor also
// runs when an assertion leaves the test early. It restores the default and not the former value,
// so guards must not be nested.
class TimeoutGuard
{
public:
    explicit TimeoutGuard(int ms) { web::RepeatNetworkAccess::setTransferTimeout(ms); }
    ~TimeoutGuard() { web::RepeatNetworkAccess::setTransferTimeout(web::RepeatNetworkAccess::defaultTransferTimeout); }
};

TEST(WmsDownloader, CapabilitiesQuery)
{
    HttpFake server;
    server.answer({200, "text/xml", "<x/>", {}, false, 0});
    // In the second case service and Request are recognised despite their letter case and
    // replaced, while map keeps its place and its %2B; decoded, that would be a plus sign.
    const struct
    {
        QString path;
        QByteArray target;
    } cases[] = {
        {"/wms", "/wms?SERVICE=WMS&REQUEST=GetCapabilities&VERSION=1.3.0"},
        // A pasted GetCapabilities address: its items are replaced, not repeated.
        {"/wms?map=/data/a%2Bb.map&service=wms&Request=GetMap",
         "/wms?map=/data/a%2Bb.map&SERVICE=WMS&REQUEST=GetCapabilities&VERSION=1.3.0"},
    };
    for (const auto &c : cases) {
        WmsDownloader downloader;
        Outcome outcome(downloader);
        QUrl url = server.url(c.path);
        downloader.getCapabilities(url, QAuthenticator());
        ASSERT_TRUE(outcome.wait()) << c.path.toStdString();
        EXPECT_EQ(outcome.capabilities.size(), 1);
        // One server takes the requests of all cases, so the last one belongs to the current case.
        EXPECT_EQ(server.requests().last().target, c.target);
    }
}

TEST(WmsDownloader, ImageComesWithItsParameters)
{
    HttpFake server;
    server.answer({200, "image/png", pngBytes(), {}, false, 0});
    WmsDownloader downloader;
    Outcome outcome(downloader);
    // The list is handed over with the request and comes back in the signal, which lets a receiver
    // tell what the picture was asked for.
    WebParameterList params;
    params.setValue("epsg", "EPSG:3857");
    downloader.getImage(server.url("/map?LAYERS=a"), params, QAuthenticator());
    ASSERT_TRUE(outcome.wait());
    ASSERT_EQ(outcome.images.size(), 1);
    EXPECT_EQ(outcome.images[0][0].value<QImage>().size(), QSize(4, 3));
    EXPECT_EQ(outcome.images[0][1].value<WebParameterList>().value("epsg"), "EPSG:3857");
}

TEST(WmsDownloader, FailuresBecomeOneServerError)
{
    // Long enough to show that the detail text is not shortened on its way.
    const QString longText(2000, QLatin1Char('w'));
    // The element has both exceptionCode and code; the expected text starts with the value of
    // code.
    const QByteArray owsReport = "<ExceptionReport><Exception exceptionCode=\"x\" code=\"NoApplicableCode\"><ExceptionText>" +
                                 longText.toUtf8() + "</ExceptionText></Exception></ExceptionReport>";
    // The line breaks around the message are part of the element's text and are expected again in
    // the detail.
    const QByteArray mapserverReport = R"(<?xml version='1.0' encoding="UTF-8" standalone="no" ?>
<!DOCTYPE ServiceExceptionReport SYSTEM "http://schemas.opengis.net/wms/1.1.1/exception_1_1_1.dtd">
<ServiceExceptionReport version="1.1.1"><ServiceException code="LayerNotDefined">
msWMSLoadGetMapParams(): WMS server error. Invalid layer(s) given in the LAYERS parameter.
</ServiceException></ServiceExceptionReport>)";
    // The flag image chooses between getImage and getCapabilities. The length 7 keeps the bytes
    // after the NUL in the answer, and the detail still ends at abc. An empty picture with status
    // 200 is an error too, with no detail to show.
    const struct
    {
        const char *name;
        HttpFake::Response response;
        bool image;
        QString detail;
    } cases[] = {
        {"unauthorised", {401, "text/plain", "denied", {}, false, 0}, false, "denied"},
        {"nul bytes", {500, "text/plain", QByteArray("abc\0def", 7), {}, false, 0}, false, "abc"},
        {"long exception", {500, "text/xml", owsReport, {}, false, 0}, false, "NoApplicableCode: " + longText},
        // Services answer exceptions with 200; an image request still fails.
        {"exception instead of an image", {200, "application/vnd.ogc.se_xml", mapserverReport, {}, false, 0}, true,
         "LayerNotDefined: \nmsWMSLoadGetMapParams(): WMS server error. Invalid layer(s) given in the LAYERS parameter.\n"},
        {"empty image", {200, "image/png", "", {}, false, 0}, true, ""},
    };
    for (const auto &c : cases) {
        HttpFake server;
        server.answer(c.response);
        WmsDownloader downloader;
        Outcome outcome(downloader);
        QUrl url = server.url("/wms");
        if (c.image)
            downloader.getImage(url, WebParameterList(), QAuthenticator());
        else
            downloader.getCapabilities(url, QAuthenticator());
        ASSERT_TRUE(outcome.wait()) << c.name;
        ASSERT_EQ(outcome.errors.size(), 1) << c.name;
        EXPECT_EQ(outcome.detail(), c.detail) << c.name;
    }
}

TEST(WmsDownloader, SilenceEndsAfterTheAttempts)
{
    // Keeps each silent attempt to about 200 ms, so that the retries fit into the wait of the
    // outcome.
    TimeoutGuard timeout(200);
    HttpFake server;
    int requests = 0;
    // Silent twice, then an answer: the third attempt succeeds.
    server.setHandler([&](const HttpFake::Request &) {
        // The fifth field makes the server stay silent. The counter is raised first, so requests 1
        // and 2 give true and the third gives false and is answered.
        HttpFake::Response response{200, "text/xml", "<x/>", {}, ++requests < 3, 0};
        return response;
    });
    {
        WmsDownloader downloader;
        // Two silent attempts and one answered need at least three.
        downloader.setMaximumAttempts(3);
        Outcome outcome(downloader);
        QUrl url = server.url("/wms");
        downloader.getCapabilities(url, QAuthenticator());
        ASSERT_TRUE(outcome.wait());
        EXPECT_EQ(outcome.capabilities.size(), 1);
        EXPECT_EQ(requests, 3);
    }
    {
        // From here on each request meets silence, so both attempts run out and end in a single
        // error, not one per attempt.
        server.answer({200, "text/xml", "", {}, true, 0});
        WmsDownloader downloader;
        downloader.setMaximumAttempts(2);
        Outcome outcome(downloader);
        QUrl url = server.url("/wms");
        downloader.getCapabilities(url, QAuthenticator());
        ASSERT_TRUE(outcome.wait());
        ASSERT_EQ(outcome.errors.size(), 1);
        // The message shown to the user is Russian; the words looked for mean "did not answer".
        EXPECT_TRUE(outcome.message().contains(QString::fromUtf8("не ответил"))) << outcome.message().toStdString();
    }
}

TEST(WmsDownloader, OnlyWebAddressesGoOut)
{
    for (const char *address : {"file:///etc/passwd", "data:text/plain,abc", "ftp://host/x"}) {
        WmsDownloader downloader;
        QUrl url(QString::fromLatin1(address));
        QNetworkReply *reply = downloader.getCapabilities(url, QAuthenticator());
        // No request is started for these schemes, so callers have to expect a null reply.
        EXPECT_EQ(reply, nullptr);
        // Connected after the call: the error still arrives.
        Outcome outcome(downloader);
        ASSERT_TRUE(outcome.wait()) << address;
        EXPECT_EQ(outcome.errors.size(), 1) << address;
    }
}

// User and password are joined by a colon and encoded together; the scheme name in front stays
// plain, as HTTP basic authentication requires.
QByteArray basic(const char *user, const char *password)
{
    return "Basic " + QByteArray(user).append(':').append(password).toBase64();
}

// Builds a handler that lets one exact header value through. Anything else gets 401 with a
// challenge, which is what makes the client offer its credentials. The expected value is copied
// into the handler, since that is called long after this function has returned.
HttpFake::Handler guarded(const QByteArray &expected)
{
    return [expected](const HttpFake::Request &request) {
        if (request.headers.value("authorization") == expected)
            return HttpFake::Response{200, "text/xml", "<ok/>", {}, false, 0};
        return HttpFake::Response{401, "text/plain", "who?", {{"WWW-Authenticate", "Basic realm=\"wms\""}}, false, 0};
    };
}

TEST(WmsDownloader, CredentialsAnswerOnlyTheirServerOnce)
{
    QAuthenticator credentials;
    credentials.setUser("anna");
    credentials.setPassword("secret");
    // The client sends the same credentials in both cases; what the server accepts is what
    // changes.
    const struct
    {
        const char *name;
        QByteArray accepted;
        bool succeeds;
    } cases[] = {
        {"right", basic("anna", "secret"), true},
        {"wrong", basic("anna", "other"), false},
    };
    for (const auto &c : cases) {
        HttpFake server;
        server.setHandler(guarded(c.accepted));
        WmsDownloader downloader;
        Outcome outcome(downloader);
        QUrl url = server.url("/wms");
        downloader.getCapabilities(url, credentials);
        ASSERT_TRUE(outcome.wait()) << c.name;
        EXPECT_EQ(outcome.capabilities.size(), c.succeeds ? 1 : 0) << c.name;
        // Asked once without and once with the credentials; never again.
        EXPECT_EQ(server.requests().size(), 2) << c.name;
    }

    // A redirect to another server does not take the credentials along.
    HttpFake other;
    // This server would accept these very credentials, so the error expected below also shows that
    // they did not arrive.
    other.setHandler(guarded(basic("anna", "secret")));
    HttpFake server;
    server.answer({302, "text/plain", "", {{"Location", other.url("/elsewhere").toEncoded()}}, false, 0});
    WmsDownloader downloader;
    Outcome outcome(downloader);
    QUrl url = server.url("/wms");
    downloader.getCapabilities(url, credentials);
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.errors.size(), 1);
    // Makes sure the redirect was followed; with no requests the loop below would check nothing.
    ASSERT_FALSE(other.requests().isEmpty());
    for (const HttpFake::Request &request : other.requests())
        EXPECT_FALSE(request.headers.contains("authorization"));
}

TEST(WmsDownloader, ServiceExceptionTexts)
{
    // The rules behind the texts: the code comes first and without one the result is empty; the
    // message follows after a colon, and a description in brackets if it is not empty. A code
    // alone stands without the colon. Elements with the ogc: prefix are not recognised, and input
    // that is not XML or is empty gives an empty text.
    const struct
    {
        const char *body;
        const char *text;
    } cases[] = {
        {R"(<ExceptionReport><Exception code="C"><ExceptionText>T</ExceptionText></Exception></ExceptionReport>)", "C: T"},
        {R"(<ExceptionReport><Exception code="C"><ExceptionText>T</ExceptionText><Description>D</Description></Exception></ExceptionReport>)",
         "C: T (D)"},
        {R"(<ExceptionReport><Exception code="C"><ExceptionText>T</ExceptionText><Description/></Exception></ExceptionReport>)",
         "C: T"},
        {R"(<ExceptionReport><Exception code="C"/></ExceptionReport>)", "C"},
        {R"(<ExceptionReport><Exception><ExceptionText>T</ExceptionText></Exception></ExceptionReport>)", ""},
        {R"(<ServiceExceptionReport><ServiceException code="C">T</ServiceException></ServiceExceptionReport>)", "C: T"},
        {R"(<ServiceExceptionReport><ServiceException>T</ServiceException></ServiceExceptionReport>)", ""},
        // 1.3.0 in its default namespace reads the same.
        {R"(<ServiceExceptionReport version="1.3.0" xmlns="http://www.opengis.net/ogc"><ServiceException code="InvalidCRS">bad</ServiceException></ServiceExceptionReport>)",
         "InvalidCRS: bad"},
        {R"(<ogc:ServiceExceptionReport xmlns:ogc="http://www.opengis.net/ogc"><ogc:ServiceException code="C">T</ogc:ServiceException></ogc:ServiceExceptionReport>)",
         ""},
        {"<html>no</html>", ""},
        {"not xml", ""},
        {"", ""},
    };
    // Parsing needs no request, so one downloader serves all the cases.
    WmsDownloader downloader;
    for (const auto &c : cases)
        EXPECT_EQ(downloader.parseXmlError(c.body), QString::fromUtf8(c.text)) << c.body;
}

TEST(WmsDownloader, SecureSchemeSwitchTouchesOnlyTheScheme)
{
    // The variable holds for the whole process and is removed again below. The checks in between
    // do not end the test when they fail, so the removal is reached in any case.
    qputenv("NORVIA_HTTP_AS_HTTPS", "1");
    // The address inside the query keeps its http, which a plain text replacement would have
    // changed as well.
    EXPECT_EQ(WmsDownloader::imageUrl(QUrl("http://host/map?url=http://other/x")),
              QUrl("https://host/map?url=http://other/x"));
    // The explicit port 80 is dropped with the scheme; kept, it would send an https request to the
    // port of plain http.
    EXPECT_EQ(WmsDownloader::imageUrl(QUrl("http://host:80/map")), QUrl("https://host/map"));
    EXPECT_EQ(WmsDownloader::imageUrl(QUrl("https://host/map")), QUrl("https://host/map"));
    qunsetenv("NORVIA_HTTP_AS_HTTPS");
    // The switch is looked up on each call: with the variable gone, the same address comes back
    // unchanged.
    EXPECT_EQ(WmsDownloader::imageUrl(QUrl("http://host/map")), QUrl("http://host/map"));
}

} // namespace
