// Geometry elements as document entries, and the registry of the
// extensions that make them.

#include <norvia/gui/mxp/CoordSystemNames.h>
#include <norvia/gui/mxp/MxpGeometryExtension.h>

#include <norvia/plugin/ExtensionManager.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace norvia;
using namespace norvia::gui::mxp;

namespace {

using Entry = norvia::gui::mxp::Geometry;

// Every element kind with values that need care to come back: shortest
// doubles, extremes, markup and control characters in the text.
std::vector<std::shared_ptr<GeometryElement>> elements()
{
    auto rectangle = std::make_shared<Rectangle>();
    rectangle->envelope = GMLEnvelope{0.1 + 0.2, -1.7976931348623157e308, 5e-324, 412345.678};
    rectangle->srsName = QStringLiteral("epsg:32637");
    auto bare = std::make_shared<Ellipse>();
    auto round = std::make_shared<RoundRectangle>();
    round->envelope = GMLEnvelope{0, 4, 10, 0};
    round->xRadius = 1.0 / 3;
    round->yRadius = 2.5e-7;
    auto arc = std::make_shared<Arc>();
    arc->envelope = GMLEnvelope{-2, 1, 2, -1};
    arc->startAngle = 350;
    arc->endAngle = 1e-17;
    auto text = std::make_shared<Text>();
    text->points = {QPointF(1, 2), QPointF(-3.25, 1e15), QPointF(0, 0), QPointF(7, 7)};
    text->angle = 30;
    text->text = QStringLiteral("Текст <a> & \"b\"\n\r\t\x01 ]]>");
    auto empty = std::make_shared<Text>();
    return {rectangle, bare, round, arc, text, empty};
}

bool sameValues(const GeometryElement &a, const GeometryElement &b)
{
    if (a.kind() != b.kind() || a.srsName != b.srsName)
        return false;
    if (auto *x = dynamic_cast<const EnvelopeElement *>(&a)) {
        auto &y = dynamic_cast<const EnvelopeElement &>(b);
        if (x->envelope != y.envelope)
            return false;
    }
    if (auto *x = dynamic_cast<const RoundRectangle *>(&a)) {
        auto &y = dynamic_cast<const RoundRectangle &>(b);
        return x->xRadius == y.xRadius && x->yRadius == y.yRadius;
    }
    if (auto *x = dynamic_cast<const Arc *>(&a)) {
        auto &y = dynamic_cast<const Arc &>(b);
        return x->startAngle == y.startAngle && x->endAngle == y.endAngle;
    }
    if (auto *x = dynamic_cast<const Text *>(&a)) {
        auto &y = dynamic_cast<const Text &>(b);
        return x->points == y.points && x->angle == y.angle && x->text == y.text;
    }
    return true;
}

TEST(GeometryElements, EveryKindComesBackFromItsEntryThroughTheDocumentText)
{
    Workspace written;
    Map map;
    map.id = QStringLiteral("1");
    Layer cosmetic;
    for (const auto &element : elements())
        cosmetic.features.append(Feature{Style{QStringLiteral("S"), {}}, toEntry(*element)});
    map.layers = {cosmetic};
    written.maps = {map};
    Workspace read;
    read.loadFromString(written.saveString());
    const QList<Feature> features = read.maps.at(0).layers.at(0).features;
    ASSERT_EQ(features.size(), int(elements().size()));
    for (int i = 0; i < features.size(); ++i) {
        const auto original = elements()[size_t(i)];
        SCOPED_TRACE(original->kind().toStdString());
        EXPECT_TRUE(isElementEntry(features[i].geometry));
        const GeometryElementUPtr back = fromEntry(features[i].geometry);
        ASSERT_TRUE(back);
        EXPECT_TRUE(sameValues(*original, *back));
    }
}

TEST(GeometryElements, EntriesOfOtherTypesAreNoElements)
{
    for (const char *type : {"Rectangle", "Point", "mxp:", "mxp:Polygon", "MXP:Text"}) {
        SCOPED_TRACE(type);
        const Entry entry{QLatin1String(type), {}, QStringLiteral("{}")};
        EXPECT_FALSE(isElementEntry(entry));
        EXPECT_FALSE(fromEntry(entry));
    }
}

TEST(GeometryElements, UnreadableValuesAreRefusedNamingTheKind)
{
    const struct
    {
        const char *type;
        const char *text;
    } cases[] = {
        {"mxp:Rectangle", ""},
        {"mxp:Rectangle", "not json"},
        {"mxp:Rectangle", "[1, 2, 3, 4]"},
        {"mxp:Rectangle", "{\"envelope\": [1, 2, 3]}"},
        {"mxp:Rectangle", "{\"envelope\": [1, 2, 3, \"4\"]}"},
        {"mxp:Rectangle", "{\"envelope\": {\"c1\": 1}}"},
        {"mxp:Arc", "{\"startAngle\": \"90\"}"},
        {"mxp:Arc", "{\"endAngle\": null}"},
        {"mxp:Text", "{\"points\": [[1, 2], [3]]}"},
        {"mxp:Text", "{\"points\": 5}"},
        {"mxp:Text", "{\"text\": 5}"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.text);
        try {
            fromEntry(Entry{QLatin1String(c.type), {}, QLatin1String(c.text)});
            ADD_FAILURE() << "read";
        } catch (const WorkspaceError &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString(QLatin1String(c.type)).mid(4))) << e.what();
        }
    }
}

TEST(GeometryElements, NumbersThatCannotBeStoredAreRefused)
{
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        Rectangle rectangle;
        rectangle.envelope = GMLEnvelope{0, bad, 1, 1};
        EXPECT_THROW(toEntry(rectangle), WorkspaceError);
        Text text;
        text.points = {QPointF(bad, 0)};
        EXPECT_THROW(toEntry(text), WorkspaceError);
    }
}

TEST(GeometryElements, NoSpatialReferenceNameIsNoSystem)
{
    EXPECT_EQ(csToString(nullptr), QString());
    EXPECT_EQ(orvexFromSrsName(QString()), nullptr);
    EXPECT_ANY_THROW(orvexFromSrsName(QStringLiteral("no tag here")));
}

// An extension that converts nothing but answers for one class id.
class Claiming : public MxpGeometryExtension
{
public:
    explicit Claiming(QString id) : m_id(std::move(id)) {}
    QString name() const override { return m_id; }
    bool supportConvertByClassId(const QString &classId) const override { return classId == m_id; }
    GeometryElementUPtr convertToMxp(const std::shared_ptr<const geometry::Geometry> &) const override { return nullptr; }
    std::unique_ptr<geometry::Geometry> convertFromMxp(GeometryElement *) const override { return nullptr; }
    using MxpGeometryExtension::convertFromMxp;

private:
    QString m_id;
};

TEST(GeometryExtensionRegistry, AsksTheExtensionsInTheirOrderAndForgetsThoseThatGo)
{
    plugin::ExtensionManager manager(nullptr);
    auto *first = new Claiming(QStringLiteral("Text"));
    auto *second = new Claiming(QStringLiteral("Text"));
    auto *arcs = new Claiming(QStringLiteral("Arc"));
    manager.addExtensions({first, second});
    MxpGeometryExtensionRegistry *registry = registerMxpGeometryExtensions(manager);
    EXPECT_EQ(registerMxpGeometryExtensions(manager), registry);
    EXPECT_EQ(MxpGeometryExtensionRegistry::instance(), registry);
    manager.addExtension(arcs);
    EXPECT_EQ(registry->extensions(), (QList<MxpGeometryExtension *>{first, second, arcs}));
    EXPECT_EQ(registry->extensionFor(QStringLiteral("Text")), first);
    EXPECT_EQ(registry->extensionFor(QStringLiteral("Arc")), arcs);
    EXPECT_EQ(registry->extensionFor(QStringLiteral("text")), nullptr);
    manager.unloadExtension(first);
    EXPECT_EQ(registry->extensionFor(QStringLiteral("Text")), second);
    // Nothing converts the element: no geometry, and no failure.
    Text text;
    EXPECT_FALSE(registry->fromMxp(toEntry(text)));
}

TEST(GeometryExtensionRegistry, GoesFromTheServiceLocatorWithItsManager)
{
    {
        plugin::ExtensionManager manager(nullptr);
        registerMxpGeometryExtensions(manager);
        EXPECT_TRUE(MxpGeometryExtensionRegistry::instance());
    }
    EXPECT_FALSE(MxpGeometryExtensionRegistry::instance());
}

} // namespace
