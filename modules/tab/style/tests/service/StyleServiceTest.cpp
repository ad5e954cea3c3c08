/*
 * Checks the service that turns plain style records into drawable styles and back, and the
 * iterator that finds a point by its length along a polyline. The round trips build a style, read
 * its record and build a second style from that, which must equal the first. Other tests pass null
 * or a style of another kind and expect a filled default record. The fixture loads the test fonts
 * and registers the test pens before each service test; the iterator test needs neither and does
 * without the fixture.
 */
#include <norvia/style/FontSymbolStyle.h>
#include <norvia/style/OverrideTorvelTextStyle.h>
#include <norvia/style/Torvel3SymbolStyle.h>
#include <norvia/style/TorvelCollectionStyle.h>
#include <norvia/style/TorvelFillStyle.h>
#include <norvia/style/TorvelLineStyle.h>
#include <norvia/style/TorvelPolygonStyle.h>
#include <norvia/style/TorvelStyleServiceImpl.h>

#include "../fonts/TestFonts.h"

#include <norvia/render/CompositeStyle.h>

#include <gtest/gtest.h>

using namespace norvia;
using render::Unit;
using render::UnitValue;

namespace {

class StyleService : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its fonts.
        ASSERT_TRUE(norvia::testing::loadTestFonts());
        norvia::testing::registerTestPens();
    }
    // The fixture is made anew for each test, but this refers to the same service instance every
    // time.
    TorvelStyleServiceImpl &service = TorvelStyleServiceImpl::instance();
};

} // namespace

TEST_F(StyleService, DefaultRecords)
{
    // The pattern depends on the colour: a fully transparent one gives 1, an opaque one gives 2.
    EXPECT_EQ(service.defaultFillStyleData(QColor(0, 0, 0, 0)).pattern, 1);
    EXPECT_EQ(service.defaultFillStyleData(Qt::green).pattern, 2);
    EXPECT_EQ(service.defaultFillStyleData(Qt::green).bgColor, QColor(Qt::black));

    const auto polygon = service.defaultPolygonStyleData(Qt::red, Qt::blue);
    EXPECT_EQ(polygon.area.color, QColor(Qt::red));
    EXPECT_EQ(polygon.border.color, QColor(Qt::blue));
    EXPECT_EQ(polygon.border.pattern, 2);
    EXPECT_EQ(polygon.border.width, UnitValue(Unit::pixel(), 1));

    // A null style is allowed and gives the default record. Its character 0xF024 is 0xF000 + 36,
    // and 36 is also the symbol number expected further down.
    const auto font = service.createFontData(nullptr);
    EXPECT_EQ(font.font.family(), QStringLiteral("Norvia MI MapSymbols"));
    EXPECT_EQ(font.font.pointSize(), 12);
    EXPECT_EQ(font.symbol, QChar(0xF024));
    EXPECT_EQ(font.color, QColor(Qt::black));
    // A symbol style of another kind still hands its colour over to the font record.
    EXPECT_EQ(service.createFontData(std::make_shared<Torvel3SymbolStyle>(10, 40, Qt::cyan)).color, QColor(Qt::cyan));

    // The other way round: a font symbol goes in where a symbol record is wanted, and the record
    // still comes out complete.
    const auto symbol = service.createSymbolData(std::make_shared<FontSymbolStyle>());
    EXPECT_EQ(symbol.color, QColor(Qt::red));
    EXPECT_EQ(symbol.pointSize, 8);
    EXPECT_EQ(symbol.symbol, 36);

    // A composite without parts has neither area nor border to read, so both colours are defaults.
    const auto plain = service.createPolygonStyleData(std::make_shared<render::CompositeStyle>());
    EXPECT_EQ(plain.area.color, QColor(Qt::gray));
    EXPECT_EQ(plain.border.color, QColor(Qt::white));
    EXPECT_EQ(service.createPictureData(nullptr).showActualSize, true);
}

TEST_F(StyleService, StylesAndRecordsBothWays)
{
    // The border comes first, as pattern, colour and width, then the area, as pattern, colour and
    // background. Each value differs from the others, so a swapped pair would show.
    const auto polygon = service.createTorvelPolygonStyle(5, Qt::blue, UnitValue(Unit::point(), 2), 12, Qt::red, Qt::white);
    const auto data = service.createPolygonStyleData(polygon);
    EXPECT_EQ(data.border.pattern, 5);
    EXPECT_EQ(data.border.color, QColor(Qt::blue));
    EXPECT_EQ(data.border.width, UnitValue(Unit::point(), 2));
    EXPECT_EQ(data.area.pattern, 12);
    EXPECT_EQ(data.area.color, QColor(Qt::red));
    EXPECT_EQ(data.area.bgColor, QColor(Qt::white));
    // Closes the circle from style to record to style. The temporary shared pointer lives to the
    // end of the expression, so the raw pointer is valid during the comparison.
    EXPECT_TRUE(polygon->isEqual(service.createTorvelPolygonStyle(data).get()));

    auto font = service.createPointStyle(QFont(norvia::testing::SymbolsFamily, 14), QChar(0xF041), Qt::red, 30, true,
                                         render::FontStyleData::OutlineType(3));
    // The 3 was cast into the outline type, and the style reports no outline for it.
    EXPECT_EQ(std::dynamic_pointer_cast<FontSymbolStyle>(font)->outline(), render::PointStyle::NoOutline);
    const auto fontData = service.createFontData(font);
    EXPECT_EQ(fontData.symbol, QChar(0xF041));
    EXPECT_EQ(fontData.rotation, 30);
    EXPECT_TRUE(fontData.shadow);
    EXPECT_TRUE(font->isEqual(service.createPointStyle(fontData).get()));

    // Here the symbol number comes first and the point size last.
    const auto symbol = service.createPointStyle(40, Qt::green, 18);
    const auto symbolData = service.createSymbolData(symbol);
    EXPECT_EQ(symbolData.symbol, 40);
    EXPECT_EQ(symbolData.pointSize, 18);

    const auto text = service.styleFromString(QStringLiteral("Font (\"DejaVu Sans\", 0, 10, 0)"));
    EXPECT_TRUE(std::dynamic_pointer_cast<OverrideTorvelTextStyle>(text));
    EXPECT_EQ(service.stringFromStyle(text, {}), QStringLiteral("Font (\"DejaVu Sans\", 0, 10, 0)"));
    // Text that describes no style gives a null pointer, not a default style.
    EXPECT_FALSE(service.styleFromString(QStringLiteral("nothing here"), render::StyleTranslationRules(1)));
}

TEST_F(StyleService, TextStyles)
{
    QFont pixels(QStringLiteral("DejaVu Sans"));
    // A font sized in pixels reports -1 as its point size, so the service has to work the size out
    // from the 20 pixels.
    pixels.setPixelSize(20);
    const auto byPixels = std::dynamic_pointer_cast<OverrideTorvelTextStyle>(service.createTorvelTextStyle(
        pixels, Qt::black, Qt::white, render::TextRenderer::Halo, render::TextRenderer::Double, nullptr, Qt::AlignRight,
        false, true, QColor(0, 0, 0, 0), true));
    ASSERT_TRUE(byPixels);
    EXPECT_DOUBLE_EQ(byPixels->data().fontSize(), Unit::point().fromDeviceUnits(20));
    // The shadow is switched by its colour: alpha 0 turns it off here, and dark grey turns it on
    // for the second style.
    EXPECT_FALSE(byPixels->data().shadow());
    EXPECT_TRUE(byPixels->data().textRendererRef().fontRef().underline());
    EXPECT_TRUE(byPixels->data().textRendererRef().capital());

    const auto pen = std::make_shared<TorvelLineStyle>(UnitValue(Unit::pixel(), 3), PatternCode(4), Qt::magenta);
    const auto byPoints = std::dynamic_pointer_cast<OverrideTorvelTextStyle>(
        service.createTorvelTextStyle(QFont(QStringLiteral("DejaVu Sans"), 12), Qt::black, Qt::white,
                                      render::TextRenderer::NoBackground, render::TextRenderer::Single, pen,
                                      Qt::AlignLeft, false, false, Qt::darkGray, false));
    EXPECT_EQ(byPoints->data().fontSize(), 12);
    EXPECT_TRUE(byPoints->data().shadow());
    EXPECT_EQ(byPoints->data().textRendererRef().shadowColor(), QColor(Qt::darkGray));

    TorvelTextStyleData data;
    data.setLineStyle(pen);
    data.setLinePointer(render::Callout::ArrowLine);
    // The pen goes in as a line style object and comes out as plain pattern, colour and width.
    const auto record = service.textStyleDataFromMITextStyleData(data);
    EXPECT_EQ(record.calloutLine.pattern, 4);
    EXPECT_EQ(record.calloutLine.color, QColor(Qt::magenta));
    EXPECT_EQ(record.calloutLine.width, UnitValue(Unit::pixel(), 3));
}

TEST(PolygonIteratorTest, WalksForwardByLength)
{
    const QPolygonF line({{0, 0}, {10, 0}, {10, 10}});
    PolygonIterator it(line);
    EXPECT_EQ(it.pointAtLength(0), QPointF(0, 0));
    // The iterator keeps its place between calls, so the order of the steps matters. The line is
    // 20 long: 15 lies 5 into the second segment, and 25 is past the end and gives the last point.
    // The final 3 lies behind the iterator, which does not go back and answers with the start of
    // its current segment.
    struct Step
    {
        double length;
        QPointF point;
    } steps[] = {{5, {5, 0}}, {10, {10, 0}}, {15, {10, 5}}, {25, {10, 10}}, {3, {10, 0}}};
    for (const Step &s : steps)
        EXPECT_EQ(it.pointAtLength(s.length), s.point) << s.length;
    // Only the first segment, 10 long, counts as passed, even after the request for 25.
    EXPECT_EQ(it.passedLength(), 10);
    it.stepNext();
    EXPECT_EQ(*it.currentPoint(), QPointF(10, 0));
}
