// The tile-service definition: defaults and setters, server groups, vector
// templates and their base address, the same-source rule, the JSON keys
// both ways and the archive form in the binary and text archives.

#include <norvia/tms/TmsDefinition.h>

#include <norvia/serialization/BinaryArchive.h>
#include <norvia/serialization/TextArchive.h>
#include <norvia/testing/ArchiveSupport.h>
#include <norvia/testing/QtPrinters.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDataStream>
#include <QJsonDocument>

using namespace norvia;

namespace {

// Turns a literal into the definition that the key readers take. Text that does not parse gives an
// empty object and no error, so a typo in a literal makes a test see the defaults.
dp::JsonDefinition json(const char *text)
{
    return dp::JsonDefinition(QJsonDocument::fromJson(text).object());
}

TEST(TmsDefinition, StartsWithTheDefaultsAndIgnoresSettersOutOfRange)
{
    TmsDefinition definition("");
    EXPECT_EQ(definition.tileSize(), QSize(256, 256));
    EXPECT_EQ(definition.minLevel(), 0);
    EXPECT_EQ(definition.maxLevel(), 19);
    EXPECT_EQ(definition.typeAddress(), TmsDefinition::LevelRowColumn);
    EXPECT_EQ(definition.tileLiveTime(), 0);
    EXPECT_TRUE(definition.coordSystemStr().isEmpty());
    EXPECT_TRUE(definition.srcName().isEmpty());
    // An empty template still expands to one entry, the empty string, so the list has a first
    // element even here.
    EXPECT_EQ(definition.listTemplateUrl(), QStringList{QString()});
    EXPECT_TRUE(definition.templateUrlHost().isEmpty());

    // Zero is refused as well as negative numbers. A refused level is not clamped: the former 19
    // stays.
    for (const int level : {0, -3}) {
        definition.setMaxLevel(level);
        EXPECT_EQ(definition.maxLevel(), 19) << level;
    }
    // One bad side refuses the whole size, so the good side of QSize(0, 256) or QSize(256, -1) is
    // not taken over by itself.
    for (const QSize size : {QSize(0, 256), QSize(256, -1)}) {
        definition.setTileSize(size);
        EXPECT_EQ(definition.tileSize(), QSize(256, 256)) << size.width() << "x" << size.height();
    }
    // A valid size that is not square goes through. This shows that the unchanged values above
    // come from the range check and not from a setter that does nothing.
    definition.setTileSize(QSize(512, 256));
    EXPECT_EQ(definition.tileSize(), QSize(512, 256));
}

// One template with the answers expected for it. The expanded list is compared in order, and an
// empty host or base address means that the template yields none.
struct TemplateCase
{
    const char *name;
    QString templateUrl;
    QStringList expanded;
    QString host;
    bool vector;
    QString baseUrl;
};

class TmsTemplates : public ::testing::TestWithParam<TemplateCase>
{
};

// The template is the only input: no setter runs, so all five answers are derived from its text
// alone.
TEST_P(TmsTemplates, ExpandTheirServerGroupAndTellVectorServices)
{
    const TemplateCase &c = GetParam();
    const TmsDefinition definition(c.templateUrl);
    EXPECT_EQ(definition.listTemplateUrl(), c.expanded);
    EXPECT_EQ(definition.templateUrlHost(), c.host);
    EXPECT_EQ(definition.isVector(), c.vector);
    // There is no column of its own for splitting, because in these cases a template needs it
    // exactly when it is a vector one.
    EXPECT_EQ(definition.isNeedSplit(), c.vector);
    EXPECT_EQ(definition.baseUrl(), c.baseUrl);
}

// Each character in the brackets names one server, so [abc] gives the hosts a, b and c in that
// order, and the first of them is the template's host.
const QString Group = QStringLiteral("http://[abc].tile.org/{LEVEL}/{ROW}/{COL}.png");
// With bars between the letters the brackets are not read as a group: the template comes back
// whole, as a single entry, and has no host.
const QString Separated = QStringLiteral("http://[a|b|c].tile.org/{LEVEL}/{ROW}/{COL}.png");
// Here the bar stands outside brackets. The text is not cut at it; the expected list holds the
// unchanged template twice.
const QString Query = QStringLiteral("http://t.org/{QUADKEY}.png?style=x|yz");
// The base address is the part in front of /tile/, up to and including VectorTileServer.
const QString Vector = QStringLiteral("https://v.org/arcgis/rest/services/World/VectorTileServer/tile/{LEVEL}/{COL}/{ROW}.pbf");

// The vector answer follows the end of the template, whatever its case: .PBF and f=pbf count, but
// .pbf?key=1 does not, and VectorTileServer in the path of a .png does not help. The names become
// parts of the test names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, TmsTemplates,
    ::testing::Values(
        TemplateCase{"group", Group,
                     {"http://a.tile.org/{LEVEL}/{ROW}/{COL}.png", "http://b.tile.org/{LEVEL}/{ROW}/{COL}.png",
                      "http://c.tile.org/{LEVEL}/{ROW}/{COL}.png"},
                     "a.tile.org", false, ""},
        TemplateCase{"separated", Separated, {Separated}, "", false, ""},
        TemplateCase{"loopbackGroup", "http://127.0.0.[123]:80/t/{QUADKEY}.png",
                     {"http://127.0.0.1:80/t/{QUADKEY}.png", "http://127.0.0.2:80/t/{QUADKEY}.png",
                      "http://127.0.0.3:80/t/{QUADKEY}.png"},
                     "127.0.0.1", false, ""},
        TemplateCase{"barInQuery", Query,
                     {Query, Query},
                     "t.org", false, ""},
        TemplateCase{"pbf", Vector, {Vector}, "v.org", true,
                     "https://v.org/arcgis/rest/services/World/VectorTileServer"},
        TemplateCase{"upperPbf", "http://v.org/{LEVEL}/{ROW}/{COL}.PBF", {"http://v.org/{LEVEL}/{ROW}/{COL}.PBF"},
                     "v.org", true, ""},
        TemplateCase{"barePbf", "http://v.org/t?f=pbf", {"http://v.org/t?f=pbf"}, "v.org", true, ""},
        TemplateCase{"queryAfterPbf", "http://v.org/VectorTileServer/{LEVEL}.pbf?key=1",
                     {"http://v.org/VectorTileServer/{LEVEL}.pbf?key=1"}, "v.org", false, ""},
        TemplateCase{"rasterWithTheWord", "http://v.org/VectorTileServer/{LEVEL}.png",
                     {"http://v.org/VectorTileServer/{LEVEL}.png"}, "v.org", false, ""}),
    [](const auto &p) { return std::string(p.param.name); });

TEST(TmsDefinition, IsTheSameSourceByTemplateTileSizeAndWatermark)
{
    TmsDefinition a(Group);
    TmsDefinition b(Group);
    // Levels and address type take no part in the comparison: b now differs from a in all three
    // and is still the same source.
    b.setMaxLevel(12);
    b.setMinLevel(3);
    b.setTypeAddress(TmsDefinition::QuadKey);
    EXPECT_TRUE(a.isSameSource(b));
    // b keeps its earlier differences, which were shown not to count, so the watermark alone turns
    // the answer.
    b.setWatermarkText("© someone");
    EXPECT_FALSE(a.isSameSource(b));
    // A fresh definition, so that the tile size is its only difference from a.
    TmsDefinition c(Group);
    c.setTileSize(QSize(512, 512));
    EXPECT_FALSE(a.isSameSource(c));
    // A definition of another class is never the same source as this one, even though its address
    // is that of the group's first server.
    EXPECT_FALSE(a.isSameSource(dp::WebDefinition(QUrl("http://a.tile.org"))));
}

TEST(TmsDefinition, CloneCopiesTheWebPartToo)
{
    // The values set here differ from the defaults, so a field that clone() forgets shows up as a
    // default in the copy.
    TmsDefinition a(Group);
    a.setMaxAttempts(3);
    a.setWatermarkText("w");
    a.setWatermarkStyle("Font (\"Arial\",0,9,0,0)");
    a.setSrcName("t");
    a.setTileLiveTime(60);
    // The cast gives null if the clone is not a full TmsDefinition, and the ASSERT then stops
    // before the pointer is used.
    const auto copy = std::dynamic_pointer_cast<TmsDefinition>(a.clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->maxAttempts(), 3);
    EXPECT_EQ(copy->watermarkText(), "w");
    EXPECT_EQ(copy->watermarkStyle(), "Font (\"Arial\",0,9,0,0)");
    EXPECT_EQ(copy->srcName(), "t");
    EXPECT_EQ(copy->tileLiveTime(), 60);
}

TEST(TmsJsonController, ReadsEveryKeyWithItsDefault)
{
    const dp::JsonDefinition empty;
    EXPECT_EQ(TmsJsonController::typeAddress(empty), TmsDefinition::LevelRowColumn);
    EXPECT_EQ(TmsJsonController::minLevel(empty), 0);
    EXPECT_EQ(TmsJsonController::maxLevel(empty), 19);
    EXPECT_EQ(TmsJsonController::tileSize(empty), QSize(256, 256));
    EXPECT_EQ(TmsJsonController::watermarkText(empty), "");
    // A missing key gives this Tahoma style, while a key that is present but null, further down,
    // gives an empty one. The reader tells the two apart.
    EXPECT_EQ(TmsJsonController::watermarkStyle(empty), "Font (\"Tahoma\",257,8,16777215,0)");
    EXPECT_EQ(TmsJsonController::liveTime(empty), 0);

    // The name is read regardless of case; the writer stores it in lower case.
    EXPECT_EQ(TmsJsonController::typeAddress(json(R"({"typeAddress": "QUADKEY"})")), TmsDefinition::QuadKey);
    // A number is not taken as the ordinal of an address type, so the reader falls back to the
    // default.
    EXPECT_EQ(TmsJsonController::typeAddress(json(R"({"typeAddress": 1})")), TmsDefinition::LevelRowColumn);
    EXPECT_EQ(TmsJsonController::watermarkStyle(json(R"({"watermarkStyle": null})")), "");
    EXPECT_EQ(TmsJsonController::minLevel(json(R"({"minLevel": "x"})")), 0);
    // A value of the wrong type gives the key's own default of 19, not the 0 that a plain
    // conversion to a number would give.
    EXPECT_EQ(TmsJsonController::maxLevel(json(R"({"maxLevel": "x"})")), 19);
    // The size is stored as an array, width first.
    EXPECT_EQ(TmsJsonController::tileSize(json(R"({"tileSize": [512, 256]})")), QSize(512, 256));
}

TEST(TmsJsonController, WritesEveryKeyAndRemovesTheEmptyOnes)
{
    // The same object goes through the whole test, because the removals below only mean something
    // for keys that were written before.
    dp::JsonDefinition j;
    TmsJsonController::setTypeAddress(j, TmsDefinition::QuadKey);
    TmsJsonController::setMinLevel(j, 2);
    TmsJsonController::setMaxLevel(j, 14);
    TmsJsonController::setTileSize(j, QSize(512, 256));
    TmsJsonController::setWatermarkText(j, "© w");
    TmsJsonController::setWatermarkStyle(j, "Font (\"Arial\",0,9,0,0)");
    // A negative live time is stored as 0 with its key present, whereas setting 0 itself, further
    // down, removes the key.
    TmsJsonController::setLiveTime(j, -5);
    EXPECT_EQ(j.value("typeAddress").toString(), "quadkey");
    EXPECT_EQ(TmsJsonController::typeAddress(j), TmsDefinition::QuadKey);
    EXPECT_EQ(TmsJsonController::minLevel(j), 2);
    EXPECT_EQ(TmsJsonController::maxLevel(j), 14);
    EXPECT_EQ(TmsJsonController::tileSize(j), QSize(512, 256));
    EXPECT_EQ(TmsJsonController::watermarkText(j), "© w");
    EXPECT_EQ(TmsJsonController::watermarkStyle(j), "Font (\"Arial\",0,9,0,0)");
    // toInt() is 0 for a missing key too, so the type check is what proves that a number was
    // stored.
    EXPECT_TRUE(j.value("liveTime").isDouble());
    EXPECT_EQ(j.value("liveTime").toInt(), 0);

    // As in the definition, a maximum level of 0 is ignored, and the 14 written before stays.
    TmsJsonController::setMaxLevel(j, 0);
    EXPECT_EQ(TmsJsonController::maxLevel(j), 14);
    // Setting the default address type, an empty text or a zero live time takes the key out, so
    // the readers then answer with their defaults.
    TmsJsonController::setTypeAddress(j, TmsDefinition::LevelRowColumn);
    TmsJsonController::setWatermarkText(j, "");
    TmsJsonController::setWatermarkStyle(j, "");
    TmsJsonController::setLiveTime(j, 0);
    for (const char *key : {"typeAddress", "watermarkText", "watermarkStyle", "liveTime"})
        EXPECT_FALSE(j.object().contains(key)) << key;
    TmsJsonController::setLiveTime(j, 60);
    EXPECT_EQ(TmsJsonController::liveTime(j), 60);
}

// The sample for both archive tests. expectRoundTrip() repeats these values as literals, so the
// two must be changed together. The quotes in the clause and the © and & in the watermark also
// check that an archive keeps such characters intact.
TmsDefinition full()
{
    TmsDefinition definition(Group);
    definition.setTileSize(QSize(512, 256));
    definition.setTypeAddress(TmsDefinition::QuadKey);
    definition.setMinLevel(2);
    definition.setMaxLevel(14);
    definition.setCoordSystemStr("Earth Projection 10, 157, \"m\", 0");
    definition.setTileLiveTime(3600);
    definition.setWatermarkText("© w & co");
    definition.setWatermarkStyle("Font (\"Arial\",0,9,0,0)");
    definition.setSrcName("t");
    definition.setMaxAttempts(3);
    return definition;
}

// Checks a loaded definition against full(). The last three fields were set there to other values,
// so finding defaults here proves that the archive left them out.
void expectRoundTrip(const TmsDefinition &back)
{
    EXPECT_EQ(back.templateUrl(), Group);
    EXPECT_EQ(back.tileSize(), QSize(512, 256));
    EXPECT_EQ(back.typeAddress(), TmsDefinition::QuadKey);
    EXPECT_EQ(back.minLevel(), 2);
    EXPECT_EQ(back.maxLevel(), 14);
    EXPECT_EQ(back.coordSystemStr(), "Earth Projection 10, 157, \"m\", 0");
    EXPECT_EQ(back.tileLiveTime(), 3600);
    EXPECT_EQ(back.watermarkText(), "© w & co");
    // Not stored: they come back at their defaults.
    EXPECT_EQ(back.watermarkStyle(), "");
    EXPECT_EQ(back.srcName(), "");
    EXPECT_EQ(back.maxAttempts(), 0);
}

TEST(TmsDefinition, GoesThroughTheTextArchiveUnderItsNamesAndOrdinals)
{
    // Registering twice in a row must do no harm: the save and the round trip below both run after
    // the second call.
    registerTmsSerialization();
    registerTmsSerialization();
    QString text;
    {
        // The inner block ends the archive and its stream before the text is examined, so nothing
        // can still be waiting in a buffer.
        QTextStream stream(&text);
        serialization::TextOutputArchive archive(stream);
        const TmsDefinition definition = full();
        archive.saveSerializable(&definition);
    }
    // Only the presence of the names is looked for, anywhere in the text; whether the values
    // survive is left to the round trip below.
    for (const char *name : {"templateUrl", "tileSize", "typeAddress", "minLevel", "maxLevel", "coordSystemStr",
                             "liveTime", "watermarkText"})
        EXPECT_TRUE(text.contains(QLatin1String(name))) << name << "\n" << text.toStdString();
    const auto back = norvia::testing::throughTextArchive<TmsDefinition>(full());
    ASSERT_TRUE(back);
    expectRoundTrip(*back);
}

TEST(TmsDefinition, GoesThroughTheBinaryArchive)
{
    registerTmsSerialization();
    QByteArray bytes;
    {
        // The writing stream is gone before the bytes are read; the input below opens a stream of
        // its own on the same array.
        QDataStream out(&bytes, QIODevice::WriteOnly);
        serialization::BinaryOutputArchive archive(out);
        const TmsDefinition definition = full();
        archive.saveSerializable(&definition);
    }
    QDataStream in(bytes);
    serialization::BinaryInputArchive archive(in);
    // The loader returns a more general pointer, so the cast also checks that the archive brought
    // back the right class.
    const auto back = std::dynamic_pointer_cast<TmsDefinition>(archive.loadSerializable());
    ASSERT_TRUE(back);
    expectRoundTrip(*back);
}

} // namespace
