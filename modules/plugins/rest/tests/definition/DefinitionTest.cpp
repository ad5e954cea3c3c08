// The service definition: the three request addresses as sent (also with a
// decimal-comma locale), the normalised format and reply form, the JSON
// keys, what counts as the same source and the archive form.

#include <norvia/rest/RestDefinition.h>

#include <norvia/serialization/TextArchive.h>
#include <norvia/testing/ArchiveSupport.h>
#include <norvia/testing/QtPrinters.h>

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QLocale>
#include <QTextStream>

#include <functional>

using namespace norvia;

namespace {

const QString service = QStringLiteral("http://host/arcgis/rest/services/World/MapServer");

dp::JsonDefinition json(const char *text)
{
    return dp::JsonDefinition(QJsonDocument::fromJson(text).object());
}

// Makes a locale with a decimal comma the default for one test, so that a number formatted through
// the default locale would show up with a comma in the address. The former default is saved first
// and put back afterwards, since it is shared by the whole process.
class RussianLocale : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_saved = QLocale();
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }
    void TearDown() override { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

// One address to build: change, which may be null, adjusts a definition made from url before the
// request address for rect is taken.
struct ExportCase
{
    const char *name;
    const char *url;
    QRectF rect;
    std::function<void(RestDefinition &)> change;
    const char *path;
    const char *query;
};

using RestDefinitionUrls = RussianLocale;

TEST_F(RestDefinitionUrls, ExportAddressesAsSent)
{
    // The rectangle is written as two corners: 10,20 with size 30x40 becomes 10.0,20.0,40.0,60.0.
    // The comma in size is encoded as %2C while those in bbox and layers stay literal. A reference
    // system of 0 drops its parameter, and layers follows f once it is set. A query already in the
    // address stays in front, even when a name such as dpi then occurs twice. The constructor
    // keeps the path as given, so a slash or export at its end remains, unlike with setBaseUrl.
    const std::vector<ExportCase> cases = {
        {"defaults", "http://host/arcgis/rest/services/World/MapServer", QRectF(10, 20, 30, 40), nullptr,
         "/arcgis/rest/services/World/MapServer/export",
         "bbox=10.0,20.0,40.0,60.0&format=png32&dpi=96&bboxSR=102100&imageSR=102100&size=1024%2C1024"
         "&transparent=true&f=image"},
        {"fractions keep their point", "http://host/MapServer", QRectF(-1.5, 2.25, 12, 18.5), nullptr,
         "/MapServer/export",
         "bbox=-1.5,2.25,10.5,20.75&format=png32&dpi=96&bboxSR=102100&imageSR=102100&size=1024%2C1024"
         "&transparent=true&f=image"},
        {"no systems, layers, another size", "http://host/MapServer", QRectF(0, 0, 1, 1),
         [](RestDefinition &d) {
             d.setBboxSR(0);
             d.setImageSR(0);
             d.setLayers("show:0,2");
             d.setSize(QSize(512, 256));
             d.setTransparent(false);
             d.setFormat("jpg");
         },
         "/MapServer/export",
         "bbox=0.0,0.0,1.0,1.0&format=jpg&dpi=96&size=512%2C256&transparent=false&f=image&layers=show:0,2"},
        {"own query first", "http://host/MapServer?token=abc&dpi=1", QRectF(100, 200, 200, 200), nullptr,
         "/MapServer/export",
         "token=abc&dpi=1&bbox=100.0,200.0,300.0,400.0&format=png32&dpi=96&bboxSR=102100&imageSR=102100"
         "&size=1024%2C1024&transparent=true&f=image"},
        {"trailing slash", "http://host/MapServer/", QRectF(10, 20, 30, 40),
         [](RestDefinition &d) { d.setImageSR(3857); }, "/MapServer//export",
         "bbox=10.0,20.0,40.0,60.0&format=png32&dpi=96&bboxSR=102100&imageSR=3857&size=1024%2C1024"
         "&transparent=true&f=image"},
        {"an export path gets a second one", "http://host/MapServer/export", QRectF(10, 20, 30, 40), nullptr,
         "/MapServer/export/export",
         "bbox=10.0,20.0,40.0,60.0&format=png32&dpi=96&bboxSR=102100&imageSR=102100&size=1024%2C1024"
         "&transparent=true&f=image"},
    };
    for (const ExportCase &c : cases) {
        SCOPED_TRACE(c.name);
        RestDefinition definition{QUrl(QString::fromUtf8(c.url))};
        if (c.change)
            c.change(definition);
        const QUrl url = definition.urlForRect(c.rect);
        EXPECT_EQ(url.path(), QString::fromUtf8(c.path));
        EXPECT_EQ(url.query(QUrl::FullyEncoded), QString::fromUtf8(c.query));
        EXPECT_EQ(url.host(), QStringLiteral("host"));
    }
}

TEST_F(RestDefinitionUrls, DescriptionAndLayerAddressesKeepTheOwnQuery)
{
    const RestDefinition plain{QUrl(service)};
    EXPECT_EQ(plain.urlForCapabilities().toString(QUrl::FullyEncoded), service + "?f=pjson");
    EXPECT_EQ(plain.urlForLayers().toString(QUrl::FullyEncoded), service + "/layers?f=json");
    // The space in the token must stay encoded as %20, and the double slash comes from appending
    // /layers to a path that already ends in a slash.
    const RestDefinition withQuery{QUrl("http://host/MapServer/?token=a%20b")};
    EXPECT_EQ(withQuery.urlForCapabilities().toString(QUrl::FullyEncoded), "http://host/MapServer/?token=a%20b&f=pjson");
    EXPECT_EQ(withQuery.urlForLayers().toString(QUrl::FullyEncoded), "http://host/MapServer//layers?token=a%20b&f=json");
}

TEST_F(RestDefinitionUrls, CoordinatesAlwaysCarryAPointAndDigitsOnBothSides)
{
    // The values cover whole numbers, fractions below one, negatives and magnitudes such as 1e15
    // that general formatting may write with an exponent, which the pattern rejects.
    for (double value : {10.0, -3.0, 0.0, 0.5, -0.25, 20037508.342789244, 1e15, 123456.789})
        EXPECT_TRUE(QRegularExpression("^-?\\d+\\.\\d+$").match(RestDefinition::coordinateText(value)).hasMatch())
            << RestDefinition::coordinateText(value).toStdString();
    // Exact equality is meant: the text carries enough digits for the same double to come back, so
    // a corner can be read from the address without drift.
    EXPECT_EQ(RestDefinition::coordinateText(20037508.342789244).toDouble(), 20037508.342789244);
}

TEST(RestDefinition, WithoutAnAddressNoRequestIsBuilt)
{
    const RestDefinition empty;
    const std::vector<std::function<void()>> builders = {[&] { empty.urlForRect(QRectF(0, 0, 1, 1)); },
                                                          [&] { empty.urlForLayers(); },
                                                          [&] { empty.urlForCapabilities(); }};
    // Each builder has to throw instead of yielding an address. ADD_FAILURE records a miss without
    // leaving the loop, so the remaining builders are still tried, while an exception of another
    // type escapes and fails the test.
    for (const auto &build : builders) {
        try {
            build();
            ADD_FAILURE() << "built without an address";
        } catch (const std::logic_error &error) {
            EXPECT_STREQ(error.what(), "Адрес не указан");
        }
    }
}

// setBaseUrl takes an address that ends in export and cuts that ending off, keeping the query. A
// trailing slash or a capital E makes it a different ending, which stays.
TEST(RestDefinition, BaseUrlDropsOnlyAnExportEnding)
{
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"http://host/MapServer/export", "http://host/MapServer"},
        {"http://host/MapServer/export?token=1", "http://host/MapServer?token=1"},
        {"http://host/MapServer/export/", "http://host/MapServer/export/"},
        {"http://host/MapServer/Export", "http://host/MapServer/Export"},
        {"http://host/MapServer", "http://host/MapServer"},
    };
    for (const auto &[typed, stored] : cases) {
        RestDefinition definition;
        definition.setBaseUrl(QUrl(typed));
        EXPECT_EQ(definition.url().toString(), QString::fromUtf8(stored)) << typed;
    }
}

TEST(RestDefinition, FormatAndReplyFormAreNormalised)
{
    // Names are lower-cased and must equal a known format as a whole; others fall back to png32.
    // The entries png.* and [ hold pattern characters, which must count as plain text.
    const std::vector<std::pair<const char *, const char *>> formats = {
        {"PNG", "png"}, {"jpeg", "png32"}, {"", "png32"}, {"png.*", "png32"}, {"ps", "ps"}, {"[", "png32"}, {"GIF", "gif"}};
    for (const auto &[given, stored] : formats) {
        RestDefinition definition;
        definition.setFormat(given);
        EXPECT_EQ(definition.format(), QString::fromUtf8(stored)) << given;
    }
    // The reply form falls back to image. pjson is not accepted here, although urlForCapabilities
    // writes it into its own address.
    const std::vector<std::pair<const char *, const char *>> forms = {
        {"JSON", "json"}, {"pjson", "image"}, {"kmz", "kmz"}, {"", "image"}};
    for (const auto &[given, stored] : forms) {
        RestDefinition definition;
        definition.setF(given);
        EXPECT_EQ(definition.f(), QString::fromUtf8(stored)) << given;
    }
    RestDefinition definition;
    // Zero is replaced by the default 96, while a negative value is stored as given.
    definition.setDpi(0);
    EXPECT_EQ(definition.dpi(), 96);
    definition.setDpi(-5);
    EXPECT_EQ(definition.dpi(), -5);
}

TEST(RestDefinition, SameSourceComparesAddressAndExportParameters)
{
    const RestDefinition base{QUrl(service)};
    // Each entry changes one setting to a value other than its default, so a comparison that
    // overlooks that setting is reported by name. The last adds a slash, as addresses are compared
    // without normalising.
    const std::vector<std::pair<const char *, std::function<void(RestDefinition &)>>> differences = {
        {"layers", [](RestDefinition &d) { d.setLayers("show:1"); }},
        {"format", [](RestDefinition &d) { d.setFormat("jpg"); }},
        {"dpi", [](RestDefinition &d) { d.setDpi(200); }},
        {"bboxSR", [](RestDefinition &d) { d.setBboxSR(3857); }},
        {"imageSR", [](RestDefinition &d) { d.setImageSR(3857); }},
        {"width", [](RestDefinition &d) { d.setSize(QSize(512, 1024)); }},
        {"height", [](RestDefinition &d) { d.setSize(QSize(1024, 512)); }},
        {"transparent", [](RestDefinition &d) { d.setTransparent(false); }},
        {"f", [](RestDefinition &d) { d.setF("json"); }},
        {"address", [](RestDefinition &d) { d.setUrl(QUrl(service + "/")); }},
    };
    for (const auto &[name, change] : differences) {
        RestDefinition other = base;
        change(other);
        EXPECT_FALSE(base.isSameSource(other)) << name;
    }
    RestDefinition attempts = base;
    // The retry count and the credentials take no part in the comparison.
    attempts.setMaxAttempts(7);
    attempts.setCredentials("user", "secret");
    EXPECT_TRUE(base.isSameSource(attempts));
    // The type counts too: a plain web definition with the same address is a different source.
    EXPECT_FALSE(base.isSameSource(dp::WebDefinition(QUrl(service))));
}

TEST(RestDefinition, JsonKeysReadAsWritten)
{
    struct Case
    {
        const char *json;
        int dpi;
        bool transparent;
        QSize size;
        int imageSR;
    };
    // Numbers are read from JSON numbers and strings alike, and a size from text such as 512*256
    // or from a two-element array. A size that does not parse or has a negative side falls back to
    // 1024x1024, while 0*0 is kept. An absent transparent reads as false, although a new
    // RestDefinition starts with true.
    const std::vector<Case> cases = {
        {R"({})", 96, false, QSize(1024, 1024), 0},
        {R"({"dpi": "200", "transparent": "true", "size": "512*256", "imageSR": "3857"})", 200, true, QSize(512, 256), 3857},
        {R"({"dpi": "many", "transparent": "1", "size": [256, 128], "imageSR": "x"})", 0, true, QSize(256, 128), 0},
        {R"({"dpi": 0, "transparent": 1, "size": "0*0", "imageSR": 4326})", 96, false, QSize(0, 0), 4326},
        {R"({"dpi": 300, "transparent": true, "size": [-1, 5]})", 300, true, QSize(1024, 1024), 0},
        {R"({"transparent": null, "size": "a*b"})", 96, false, QSize(1024, 1024), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const dp::JsonDefinition read = json(c.json);
        EXPECT_EQ(RestJsonController::dpi(read), c.dpi);
        EXPECT_EQ(RestJsonController::transparent(read), c.transparent);
        EXPECT_EQ(RestJsonController::size(read), c.size);
        EXPECT_EQ(RestJsonController::imageSR(read), c.imageSR);
    }

    // dpi is set twice to show that a second call replaces the key. The expected text lists the
    // keys alphabetically, the order in which QJsonObject keeps them, and not in the order of the
    // calls.
    dp::JsonDefinition written;
    RestJsonController::setFormat(written, "jpg");
    RestJsonController::setTransparent(written, false);
    RestJsonController::setDpi(written, 200);
    RestJsonController::setSize(written, QSize(512, 512));
    RestJsonController::setLayers(written, "show:0,3");
    RestJsonController::setImageSR(written, 3857);
    RestJsonController::setDpi(written, 300);
    EXPECT_EQ(QJsonDocument(written.object()).toJson(QJsonDocument::Compact),
              R"({"dpi":300,"format":"jpg","imageSR":3857,"layers":"show:0,3","size":"512*512","transparent":false})");
    EXPECT_EQ(RestJsonController::size(written), QSize(512, 512));
    EXPECT_EQ(RestJsonController::layers(written), "show:0,3");
    EXPECT_EQ(RestJsonController::format(written), "jpg");
}

TEST(RestDefinition, ArchiveRoundTrip)
{
    registerRestSerialization();
    RestDefinition written{QUrl(service + "?token=1")};
    // Each value differs from the default, so a field lost on the way would come back changed and
    // fail isSameSource.
    written.setFormat("jpg");
    written.setDpi(200);
    written.setBboxSR(3857);
    written.setImageSR(4326);
    written.setSize(QSize(512, 256));
    written.setTransparent(false);
    written.setF("json");
    written.setLayers("hide:1");
    const auto read = norvia::testing::throughTextArchive<RestDefinition>(written);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->isSameSource(written));
    EXPECT_EQ(read->url(), written.url());

    QString text;
    {
        // The inner block ends the archive and then the stream, so that buffered text has reached
        // the string before it is examined.
        QTextStream stream(&text);
        serialization::TextOutputArchive archive(stream);
        archive.saveSerializable(&written);
    }
    EXPECT_TRUE(text.contains("WebDefinition")) << text.toStdString();
    // An older archive without the layer selection leaves it empty.
    QStringList lines = text.split('\n');
    // Removes the lines that mention layers and leaves the others in order; the checks below then
    // show that the remaining fields still land in place.
    lines.erase(std::remove_if(lines.begin(), lines.end(), [](const QString &line) { return line.contains("layers"); }),
                lines.end());
    QString shortened = lines.join('\n');
    QTextStream input(&shortened);
    serialization::TextInputArchive archive(input);
    const auto older = std::dynamic_pointer_cast<RestDefinition>(archive.loadSerializable());
    ASSERT_TRUE(older) << shortened.toStdString();
    EXPECT_TRUE(older->layers().isEmpty());
    EXPECT_EQ(older->size(), QSize(512, 256));
    EXPECT_EQ(older->format(), "jpg");
}

} // namespace
