/*
 * Checks two things around TorvelStyleService: that its operations taking a data record pass the
 * fields on to the operations taking single values, and that MapBasic clause text converts to a
 * style value and back. Both use a fake service that implements the single-value side. For the
 * first it writes the arguments it receives into one string, which the test reads straight after
 * each call. For the second it is registered with the service locator, where the static conversion
 * functions find it.
 */
#include <norvia/render/MapBasicRenditionAttributeDefinition.h>
#include <norvia/render/SimpleStyles.h>
#include <norvia/render/TorvelStyleService.h>

#include <norvia/ServiceLocator.h>

#include <gtest/gtest.h>

using namespace norvia;
using namespace norvia::render;

namespace {

// Knows one clause, "Pen (w)", for solid lines of w pixels; records what
// the record-forwarding operations pass on.
class FakeStyleService : public TorvelStyleService
{
public:
    using TorvelStyleService::createLineStringStyle;
    using TorvelStyleService::createPointStyle;
    using TorvelStyleService::createTorvelPolygonStyle;
    using TorvelStyleService::createTorvelTextStyle;

    // Overriding one overload hides the base class's others of the same name. The using
    // declarations above bring the ones taking records back into view, so the tests can call them
    // on the fake.
    std::shared_ptr<PointStyle> createPointStyle(const QFont &, const QChar &symbol, const QColor &color, double rotation,
                                                 bool shadow, FontStyleData::OutlineType outline) override
    {
        // The flag prints as 0 or 1 and the outline as its number, so swapped or dropped fields
        // show up in the text.
        last = QStringLiteral("font %1 %2 %3 %4 %5").arg(symbol).arg(color.name()).arg(rotation).arg(shadow).arg(int(outline));
        return std::make_shared<PointStyleImpl>(color);
    }
    std::shared_ptr<PointStyle> createPointStyle(int, const QColor &, int) override { return nullptr; }
    std::shared_ptr<PointStyle> createPointStyle(const UnitSize &size, const QString &file, const QColor &, bool background,
                                                 bool apply, bool actual) override
    {
        // The height and the unit stand without a space, so 24 points read as 24pt. The last three
        // numbers are the background, apply and actual flags, in that order.
        last = QStringLiteral("picture %1%2 %3 %4 %5 %6").arg(size.height()).arg(size.unit()->id(), file).arg(background).arg(apply).arg(actual);
        return nullptr;
    }
    std::shared_ptr<LineStringStyle> createLineStringStyle(int pattern, const QColor &color, const UnitValue &width) override
    {
        // Null for other patterns lets a test choose, through the pattern alone, whether a line
        // comes into being. Nothing is written to last here, so this call can run inside another
        // without disturbing the record.
        return pattern == 2 ? std::make_shared<LineStringStyleImpl>(color, width) : nullptr;
    }
    std::shared_ptr<PolygonFillStyle> createTorvelPolygonFillStyle(const FillStyleData &) override { return nullptr; }
    std::shared_ptr<PolygonStyle> createTorvelPolygonStyle(int linePattern, const QColor &, const UnitValue &, int fillPattern,
                                                           const QColor &, const QColor &bgColor) override
    {
        // Records the two patterns and the background colour, the last of the arguments; the line
        // colour, width and fill colour are not kept.
        last = QStringLiteral("polygon %1 %2 %3").arg(linePattern).arg(fillPattern).arg(bgColor.name());
        return nullptr;
    }
    std::shared_ptr<TextStyle> createTorvelTextStyle(const QFont &, const QColor &, const QColor &, TextRenderer::BackgroundType,
                                                     TextRenderer::LineSpace, std::shared_ptr<LineStringStyle> callout,
                                                     Qt::AlignmentFlag alignment, bool, bool, const QColor &shadowColor,
                                                     bool) override
    {
        // The callout is reduced to whether there is one. The shadow colour is written with its
        // alpha, since without it a transparent colour would read the same as black.
        last = QStringLiteral("text %1 %2 %3").arg(callout != nullptr).arg(int(alignment)).arg(shadowColor.name(QColor::HexArgb));
        return nullptr;
    }
    std::shared_ptr<TextStyle> createTorvelTextStyleSimple() override { return nullptr; }
    std::shared_ptr<CollectionStyle> createTorvelCollection() override { return nullptr; }
    QString stringFromStyle(const StylePtr &style, const StyleTranslationRules &) override
    {
        // The cast gives null for a null style as well as for another kind, and both then become
        // an empty text.
        const auto line = std::dynamic_pointer_cast<LineStringStyleImpl>(style);
        // The unit is not written, so the text reads back correctly only for widths in pixels, the
        // unit that styleFromStringImpl assumes.
        return line ? QStringLiteral("Pen (%1)").arg(line->width().value()) : QString();
    }
    // From here to createPolygonFillStyle the overrides return empty values, which no expectation
    // below looks at.
    FontStyleData createFontData(std::shared_ptr<PointStyle>) override { return {}; }
    PictureData createPictureData(std::shared_ptr<PointStyle>) override { return {}; }
    SymbolData createSymbolData(std::shared_ptr<PointStyle>) override { return {}; }
    LineStyleData createLineStyleData(std::shared_ptr<LineStringStyle>) override { return {}; }
    FillStyleData createFillStyleData(std::shared_ptr<PolygonFillStyle>) override { return {}; }
    PolygonStyleData createPolygonStyleData(std::shared_ptr<Style>) override { return {}; }
    TextStyleData createTextStyleData(std::shared_ptr<Style>) override { return {}; }
    FontStyleData defaultFontStyleData(const QColor &) override { return {}; }
    LineStyleData defaultLineStyleData(const QColor &) override { return {}; }
    FillStyleData defaultFillStyleData(const QColor &) override { return {}; }
    PolygonStyleData defaultPolygonStyleData(const QColor &, const QColor &) override { return {}; }
    std::shared_ptr<PolygonFillStyle> createPolygonFillStyle(int, const QColor &, const QColor &) override { return nullptr; }

    // Holds just the latest call, so it has to be compared before the next operation that records.
    QString last;

protected:
    StylePtr styleFromStringImpl(const QString &text, const StyleTranslationRules &) override
    {
        bool ok = false;
        // Takes what stands between the first opening bracket and the next closing one: "Pen (3)"
        // gives "3)" and then "3". Without a bracket the piece is empty, the conversion fails and
        // ok stays false.
        const double width = text.section('(', 1).section(')', 0, 0).toDouble(&ok);
        // The number alone is not enough: "Brush (2)" yields a width of 2 but is turned down for
        // its first word.
        return ok && text.startsWith(QLatin1String("Pen")) ? std::make_shared<LineStringStyleImpl>(Qt::black, UnitValue(Unit::pixel(), width))
                                                             : nullptr;
    }
};

TEST(TorvelStyleService, RecordsForwardTheirFields)
{
    FakeStyleService service;
    FontStyleData font;
    font.symbol = QChar(0xF041);
    font.color = Qt::red;
    font.rotation = 45;
    font.shadow = true;
    font.outline = PointStyle::WhiteOutline;
    service.createPointStyle(font);
    EXPECT_EQ(service.last, QStringLiteral("font %1 #ff0000 45 1 2").arg(QChar(0xF041)));

    PictureData picture;
    picture.size = UnitSize(Unit::point(), 24);
    picture.fileName = QStringLiteral("pin.png");
    // Just one of the three flags is set, so the expected 0 1 0 also shows that it arrives in its
    // own place.
    picture.applyColor = true;
    service.createPointStyle(picture);
    EXPECT_EQ(service.last, "picture 24pt pin.png 0 1 0");

    PolygonStyleData polygon;
    // The patterns sit in the nested border and area records and differ, so mixing up the two
    // would be noticed.
    polygon.border.pattern = 2;
    polygon.area.pattern = 16;
    polygon.area.bgColor = Qt::white;
    service.createTorvelPolygonStyle(polygon);
    EXPECT_EQ(service.last, "polygon 2 16 #ffffff");

    // The callout line is made through the line record; the shadow flag
    // becomes grey or a transparent colour.
    TextStyleData text;
    // The fake makes a line for pattern 2, so the callout arrives as 1. With pattern 1 below it
    // gets null and the record shows 0.
    text.calloutLine.pattern = 2;
    text.alignment = Qt::AlignRight;
    text.shadow = true;
    service.createTorvelTextStyle(text);
    // The 2 is the value of Qt::AlignRight, and ffa0a0a4 is Qt::gray at full opacity.
    EXPECT_EQ(service.last, "text 1 2 #ffa0a0a4");
    text.calloutLine.pattern = 1;
    text.shadow = false;
    service.createTorvelTextStyle(text);
    EXPECT_EQ(service.last, "text 0 2 #00000000");

    LineStyleData line;
    line.pattern = 2;
    line.color = Qt::blue;
    line.width = UnitValue(Unit::point(), 3);
    // Line styles leave no record, so the check reads the returned style itself. The width must
    // keep its unit of points.
    const auto made = std::dynamic_pointer_cast<LineStringStyleImpl>(service.createLineStringStyle(line));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->color(), QColor(Qt::blue));
    EXPECT_EQ(made->width(), UnitValue(Unit::point(), 3));
}

TEST(MapBasicRenditionAttributeDefinition, ClauseTextAndStyleValuesConvertThroughTheService)
{
    EXPECT_EQ(MapBasicRenditionAttributeDefinition().name(), MapBasicRenditionAttributeDefinition::DefaultRenditionDBFieldName);
    EXPECT_FALSE(MapBasicRenditionAttributeDefinition::DefaultRenditionDBFieldName.isEmpty());

    // Without a service nothing converts.
    EXPECT_FALSE(MapBasicRenditionAttributeDefinition::mbStringToVariant("Pen (3)").isValid());

    FakeStyleService service;
    // Registered under the base type, which is the type the lookup asks for, and not before the
    // check above, which needs the locator to have no service.
    serviceLocator.add<TorvelStyleService>(&service);
    const QVariant value = MapBasicRenditionAttributeDefinition::mbStringToVariant("Pen (3)");
    // The variant holds the style as a SerializablePtr, so it must be taken out as that type
    // before casting down to the line style.
    const auto style = std::dynamic_pointer_cast<LineStringStyleImpl>(value.value<serialization::SerializablePtr>());
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->width(), UnitValue(Unit::pixel(), 3));
    // The way back gives the same text, because the width was read in pixels and the fake prints
    // whole numbers without decimals.
    EXPECT_EQ(MapBasicRenditionAttributeDefinition::variantToMbString(value), "Pen (3)");

    EXPECT_FALSE(MapBasicRenditionAttributeDefinition::mbStringToVariant("Brush (2)").isValid());
    EXPECT_FALSE(MapBasicRenditionAttributeDefinition::mbStringToVariant("  ").isValid());
    EXPECT_TRUE(MapBasicRenditionAttributeDefinition::variantToMbString(QVariant()).isEmpty());
    // A variant that holds something other than a style gives an empty text, just like an invalid
    // one.
    EXPECT_TRUE(MapBasicRenditionAttributeDefinition::variantToMbString(QVariant(42)).isEmpty());
    // The service is a local object, so its registration has to end before the test does;
    // otherwise later lookups would reach a destroyed object.
    serviceLocator.remove<TorvelStyleService>(&service);
}

} // namespace
