// The layer-set definition: its JSON form both ways, its archive form with
// the names a failing save reports, and what counts as the same definition.

#include <norvia/wms/WmsObjectDefinition.h>

#include <norvia/serialization/TextArchive.h>
#include <norvia/testing/ArchiveSupport.h>
#include <norvia/testing/QtPrinters.h>
#include <norvia/testing/ShippedCoordSystems.h>

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTextStream>

using namespace norvia;

namespace {

// Text that is malformed or holds no object gives an empty definition, so a slip in a literal
// shows up as missing keys and not as a parse error.
dp::JsonDefinition json(const char *text)
{
    return dp::JsonDefinition(QJsonDocument::fromJson(text).object());
}

WmsObjectDefinition sample()
{
    WmsObjectDefinition definition;
    definition.setName("roads");
    definition.setImageFormat("image/png");
    definition.setCrs("EPSG:3857");
    // The second layer has a null rectangle and an empty style, so every round trip built on this
    // sample also covers a layer with nothing but a name.
    definition.setLayers({{"roads", QRectF(1, 2, 3, 4), "thin"}, {"rivers", QRectF(), ""}});
    return definition;
}

struct LayersCase
{
    const char *name;
    const char *json;
    QList<WmsLayerProperties> layers;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const LayersCase &c, std::ostream *os)
{
    *os << c.name;
}

class JsonLayers : public ::testing::TestWithParam<LayersCase>
{
};

TEST_P(JsonLayers, Read)
{
    const QList<WmsLayerProperties> read = WmsJsonController::layers(json(GetParam().json));
    // Fatal on purpose of the loop below, which indexes the expected list by the size of the read
    // one.
    ASSERT_EQ(read.size(), GetParam().layers.size());
    for (int i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].name, GetParam().layers[i].name) << i;
        EXPECT_EQ(read[i].style, GetParam().layers[i].style) << i;
        EXPECT_EQ(read[i].rect, GetParam().layers[i].rect) << i;
    }
}

// The number 7 still yields a layer, with an empty name, so three entries in give three layers out
// and positions hold. A "layers" value that is no array counts as absent: the object's name is
// used, and without one a single unnamed layer results.
INSTANTIATE_TEST_SUITE_P(
    Forms, JsonLayers,
    ::testing::Values(
        LayersCase{"StringObjectAndNumber",
                   R"({"layers": ["a", {"name": "b", "rendition": "s", "rect": [1, 2, 3, 4]}, 7]})",
                   {{"a", {}, ""}, {"b", QRectF(1, 2, 3, 4), "s"}, {"", {}, ""}}},
        LayersCase{"NoLayersTakesTheObjectName", R"({"object": "named"})", {{"named", {}, ""}}},
        LayersCase{"NoLayersNoName", R"({"layers": "not a list"})", {{"", {}, ""}}}),
    [](const ::testing::TestParamInfo<LayersCase> &caseInfo) { return std::string(caseInfo.param.name); });

TEST(WmsJson, WritesOnlyWhatLayersHave)
{
    dp::JsonDefinition written = json(R"({"layers": ["old"]})");
    // A rectangle of 5 by 0 is not null for QRectF, yet it is empty. The flat layer must come out
    // with its name alone, so both the empty area and the empty style are dropped.
    WmsJsonController::setLayers(written, {{"flat", QRectF(0, 0, 5, 0), ""}, {"full", QRectF(0, 0, 5, 5), "s"}});
    const QJsonArray layers = written.value("layers").toArray();
    ASSERT_EQ(layers.size(), 2);
    EXPECT_EQ(layers[0].toObject(), (QJsonObject{{"name", "flat"}}));
    EXPECT_TRUE(layers[1].toObject().contains("rect"));
    EXPECT_EQ(layers[1].toObject().value("rendition"), "s");

    // An empty list removes the key that the previous call wrote; it does not leave an empty array
    // behind.
    WmsJsonController::setLayers(written, {});
    EXPECT_FALSE(written.object().contains("layers"));
}

TEST(WmsJson, RoundTrip)
{
    norvia::testing::shippedFactory();
    WmsObjectDefinition definition = sample();
    // Goes in as a URN and is expected back as the short code EPSG:3857, so this member is not
    // compared with what was set.
    definition.setCrs("urn:ogc:def:crs:EPSG::3857");
    // Set to true here and false after reading: the flag does not survive the JSON form.
    definition.setOverrideSwapAxis(true);
    dp::JsonDefinition written;
    WmsJsonController::saveObjectDefinition(written, definition);
    const WmsObjectDefinition read = WmsJsonController::loadObjectDefinition(written);
    EXPECT_EQ(read.name(), "roads");
    EXPECT_EQ(read.imageFormat(), "image/png");
    EXPECT_EQ(read.crs(), "EPSG:3857");
    EXPECT_EQ(read.layers(), definition.layers());
    EXPECT_FALSE(read.isOverrideSwapAxis());
}

TEST(WmsDefinition, Equality)
{
    const WmsObjectDefinition base = sample();
    WmsObjectDefinition other = sample();
    other.setName("another");
    other.setOverrideSwapAxis(true);
    // Same layer names and styles in the same order, other rectangles. Together with the new name
    // and flag this shows what equality ignores; the swapped layers below show that order counts.
    other.setLayers({{"roads", QRectF(9, 9, 9, 9), "thin"}, {"rivers", QRectF(1, 1, 1, 1), ""}});
    EXPECT_TRUE(base.isEqual(other));
    EXPECT_TRUE(base.isSame(other));
    // The same name is not enough: a plain named definition is not the same as a layer set.
    EXPECT_FALSE(base.isSame(dp::NamedObjectDefinition("roads")));

    WmsObjectDefinition reordered = sample();
    reordered.setLayers({base.layers()[1], base.layers()[0]});
    EXPECT_FALSE(base.isEqual(reordered));
    EXPECT_EQ(base.listStyleNames(), (QStringList{"thin", ""}));
}

TEST(WmsDefinition, ArchiveRoundTrip)
{
    registerWmsSerialization();
    // Repeating the registration must leave the type readable, which the round trip below then
    // shows.
    registerWmsSerialization();
    const auto read = norvia::testing::throughTextArchive<WmsObjectDefinition>(sample());
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->isEqual(sample()));
    // Compared separately because isEqual() ignores rectangles and would accept lost ones.
    EXPECT_EQ(read->layers(), sample().layers());
}

TEST(WmsDefinition, ArchiveWithAGapEndsTheLayers)
{
    QString text;
    {
        // The inner scope ends the archive and its stream before the string under them is edited
        // and read again.
        QTextStream stream(&text);
        serialization::TextOutputArchive archive(stream);
        WmsObjectDefinition definition = sample();
        definition.setLayers({{"a", {}, ""}, {"b", {}, ""}, {"c", {}, ""}});
        definition.save(archive, 0);
    }
    // Renaming e1 leaves e0 and e2.
    text.replace(QStringLiteral("e1"), QStringLiteral("x1"));
    QTextStream input(&text);
    serialization::TextInputArchive archive(input);
    WmsObjectDefinition read;
    read.load(archive, 0);
    // Loading stops at the first missing entry: e0 gives "a", e1 is not found, and e2 is not
    // reached although it is still in the text.
    EXPECT_EQ(read.listLayerNames(), QStringList{"a"});
}

// Fails on the n-th double written.
class FailingArchive : public serialization::TextOutputArchive
{
public:
    FailingArchive(QTextStream &stream, int failAt) : TextOutputArchive(stream), m_left(failAt) {}

protected:
    void saveDouble_impl(double value) override
    {
        // Counts down before comparing: with 5, four values pass to the base class and the fifth
        // throws before it is written.
        if (--m_left == 0)
            throw serialization::ArchiveException("disk full");
        TextOutputArchive::saveDouble_impl(value);
    }

private:
    int m_left;
};

// Collects the message of an exception and, recursively, of those nested in it, outermost first.
// rethrow_if_nested() does nothing when there is no inner exception, which ends the recursion.
QStringList chain(const std::exception &error)
{
    QStringList names{QString::fromUtf8(error.what())};
    try {
        std::rethrow_if_nested(error);
    } catch (const std::exception &inner) {
        names << chain(inner);
    }
    return names;
}

TEST(WmsDefinition, FailedSaveNamesTheMembersOutermostFirst)
{
    QString text;
    QTextStream stream(&text);
    // Four numbers per rectangle: the fifth is the second layer's first.
    FailingArchive archive(stream, 5);
    try {
        sample().save(archive, 0);
        FAIL() << "the save did not fail";
    } catch (const serialization::OutputArchiveException &error) {
        // Each level of the save wraps the failure below it in its own member name, so the path
        // reads from "layers" down to "x", with the archive's own text last.
        EXPECT_EQ(chain(error), (QStringList{"layers", "e1", "rect", "x", "disk full"}));
    }
}

} // namespace
