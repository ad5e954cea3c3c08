/*
 * Checks the translation between MapBasic style clauses and style objects in both directions.
 * Clause text is read into a style, whose class and values are examined, and styles are written
 * back to text that has one fixed spelling. The two small helpers build a new translator for each
 * call, so only the text, the style and the conformance number pass between steps. Other tests
 * cover input that must give no style, width codes outside the readable range and the effect of
 * the conformance number. Fonts and pens have to be loaded first, which the fixture does before
 * each test.
 */
#include <norvia/style/FontSymbolStyle.h>
#include <norvia/style/MapBasicStyleTranslator.h>
#include <norvia/style/OverrideTorvelTextStyle.h>
#include <norvia/style/PictureSymbolStyle.h>
#include <norvia/style/Torvel3SymbolStyle.h>
#include <norvia/style/TorvelCollectionStyle.h>
#include <norvia/style/TorvelFillStyle.h>
#include <norvia/style/TorvelLineStyle.h>
#include <norvia/style/TorvelPolygonStyle.h>

#include "../fonts/TestFonts.h"

#include <norvia/Logger.h>
#include <norvia/render/CompositeStyle.h>

#include <gtest/gtest.h>

#include <memory>

using namespace norvia;
using render::Unit;
using render::UnitValue;

namespace {

// Takes ownership of the raw pointer from the translator. The result is null when the text gives
// no style, so callers check it before use.
std::unique_ptr<render::Style> read(const QString &text, int conformance = 0)
{
    return std::unique_ptr<render::Style>(MapBasicStyleTranslator(render::StyleTranslationRules(conformance)).styleFromString(text));
}

// Gives a null string, not merely an empty one, for a style that cannot be written.
QString write(const render::Style *style, int conformance = 0)
{
    return MapBasicStyleTranslator(render::StyleTranslationRules(conformance)).stringFromStyle(style);
}

class MapBasicClauses : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both loaders can run before each test: the fonts load once per process, and the pens
        // only if pen 2 is not there yet.
        ASSERT_TRUE(norvia::testing::loadTestFonts());
        norvia::testing::registerTestPens();
    }
};

} // namespace

// Each clause text reads, writes as the fixed text, and that reads back equal.
TEST_F(MapBasicClauses, CorpusRoundTrip)
{
    // Rows pair loose input with its fixed spelling. "Line" reads as a pen, and the brush is
    // written before the border. With two pens and a brush, the first pen becomes the line style
    // and the second the border. Both ";" and "|" separate the parts of a composite, but only ";"
    // is written. Names with "%1" must come through unchanged, which text filled in by chained
    // QString::arg calls would not ensure.
    struct Case
    {
        const char *text;
        const char *written;
        const char *className;
    } cases[] = {
        {"Pen (1,2,0)", "Pen (1, 2, 0) ", "TorvelLineStyle"},
        {"Line (30, 5, 16711680)", "Pen (30, 5, 16711680) ", "TorvelLineStyle"},
        {"  Pen(7,2,255)  ", "Pen (7, 2, 255) ", "TorvelLineStyle"},
        {"Symbol (65,255,14,\"Norvia Test Symbols\",33,45)",
         "Symbol (65, 255, 14, \"Norvia Test Symbols\", 33, 45)", "FontSymbolStyle"},
        {"Symbol (36, 16711680, 12, \"Norvia Test Symbols\", 256, -12.5)",
         "Symbol (36, 16711680, 12, \"Norvia Test Symbols\", 256, -12.5)", "FontSymbolStyle"},
        {"Font (\"DejaVu Sans\",1,10,255)", "Font (\"DejaVu Sans\", 1, 10, 255)", "OverrideTorvelTextStyle"},
        {"Font (\"DejaVu Sans\",16,12,0,16777215) Spacing 1.5 Justify Right Label Line Arrow Pen (2,2,255)",
         "Font (\"DejaVu Sans\", 16, 12, 0, 16777215) Spacing 1.5 Justify Right Label Line Arrow Line (2, 2, 255) ",
         "OverrideTorvelTextStyle"},
        {"Font (\"DejaVu Sans\",1830,9,65280,255) Spacing 2 Justify Center Label Line Simple",
         "Font (\"DejaVu Sans\", 1830, 9, 65280, 255) Spacing 2.0 Justify Center Label Line Simple",
         "OverrideTorvelTextStyle"},
        {"Pen (1,2,0) Symbol (36,0,12,\"Norvia Test Symbols\",0,0)",
         "Pen (1, 2, 0) Symbol (36, 0, 12, \"Norvia Test Symbols\", 0, 0)", "TorvelCollectionStyle"},
        {"Font (\"A%2 B%1\",0,10,0)", "Font (\"A%2 B%1\", 0, 10, 0)", "OverrideTorvelTextStyle"},
        {"Symbol (\"p%1.png\", 255, 20, 3)", "Symbol (\"p%1.png\", 255, 20, 3)", "PictureSymbolStyle"},
        {"Brush (2, 16777215)", "Brush (2, 16777215) ", "TorvelFillStyle"},
        {"Brush (12,255,16777215)", "Brush (12, 255, 16777215) ", "TorvelFillStyle"},
        {"Pen (1,2,0) Brush (2,16777215,0)", "Brush (2, 16777215, 0)  Pen (1, 2, 0) ", "TorvelPolygonStyle"},
        {"Pen (1,2,0) Brush (2,16777215,0) Symbol (35,0,12)", "Brush (2, 16777215, 0)  Pen (1, 2, 0) Symbol (35, 0, 12)",
         "TorvelCollectionStyle"},
        {"Pen (1,2,0) Pen (2,2,255) Brush (2,0)", "Pen (1, 2, 0) Brush (2, 0)  Pen (2, 2, 255) ", "TorvelCollectionStyle"},
        {"Symbol (35, 0, 12)", "Symbol (35, 0, 12)", "Torvel3SymbolStyle"},
        {"Symbol (\"pin.png\", 255, 20, 3)", "Symbol (\"pin.png\", 255, 20, 3)", "PictureSymbolStyle"},
        {"Pen (1,2,0);Font (\"DejaVu Sans\",0,10,0)|Symbol (40,0,10,\"Norvia Test Symbols\",1,0)",
         "Pen (1, 2, 0) ;Font (\"DejaVu Sans\", 0, 10, 0);Symbol (40, 0, 10, \"Norvia Test Symbols\", 1, 0)",
         "CompositeStyle"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto style = read(QString::fromUtf8(c.text));
        ASSERT_TRUE(style);
        EXPECT_EQ(style->class_id(), QLatin1String(c.className));
        const QString written = write(style.get());
        EXPECT_EQ(written, QString::fromUtf8(c.written));
        const auto again = read(written);
        ASSERT_TRUE(again);
        // Equal styles alone could hide unstable text, so the second writing must also repeat the
        // first exactly.
        EXPECT_TRUE(style->isEqual(again.get()));
        EXPECT_EQ(write(again.get()), written);
    }
}

TEST_F(MapBasicClauses, ReadValues)
{
    const auto symbol = read(QStringLiteral("Symbol (65, 255, 14, \"Arial\", 33, 45)"));
    const auto *font = dynamic_cast<const FontSymbolStyle *>(symbol.get());
    ASSERT_TRUE(font);
    // The style number 33 is 32 + 1 and reads as bold with a shadow, without an outline.
    EXPECT_TRUE(font->bold());
    EXPECT_TRUE(font->shadow());
    EXPECT_EQ(font->outline(), render::PointStyle::NoOutline);
    // The clause code is moved up by 0xF000, so 65 (0x41) becomes 0xF041.
    EXPECT_EQ(font->symbol(), QChar(0xF041));
    EXPECT_EQ(font->rotation(), 45);
    // Colours are one number with red in the high byte, so 255 is pure blue.
    EXPECT_EQ(font->color(), QColor(0, 0, 255));

    const auto text = read(QStringLiteral("Font (\"Arial\", 0, 10, 0) Justify Right Label Line Arrow Pen (2, 2, 255)"));
    const auto *textStyle = dynamic_cast<const OverrideTorvelTextStyle *>(text.get());
    ASSERT_TRUE(textStyle);
    EXPECT_EQ(textStyle->data().fontSize(), 10);
    EXPECT_EQ(textStyle->data().textRendererRef().alignment(), Qt::AlignRight);
    EXPECT_EQ(textStyle->data().linePointer(), render::Callout::ArrowLine);
    // The pen behind the arrow belongs to the text style as its line style and does not turn the
    // result into a collection.
    const auto *pen = dynamic_cast<const TorvelLineStyle *>(textStyle->data().lineStyle().get());
    ASSERT_TRUE(pen);
    EXPECT_EQ(pen->width(), UnitValue(Unit::pixel(), 2));
    EXPECT_EQ(pen->color(), QColor(Qt::blue));

    // Quoted strings may hold a closing parenthesis.
    const auto quoted = read(QStringLiteral("Font (\"A)B\", 0, 10, 0)"));
    ASSERT_TRUE(dynamic_cast<const OverrideTorvelTextStyle *>(quoted.get()));
    EXPECT_EQ(dynamic_cast<const OverrideTorvelTextStyle *>(quoted.get())->data().textRendererRef().fontRef().family(),
              QStringLiteral("A)B"));

    // A background number that is no unsigned number is black.
    const auto black = read(QStringLiteral("Font (\"Arial\", 0, 10, 0, -1)"));
    const auto &renderer = dynamic_cast<const OverrideTorvelTextStyle *>(black.get())->data().textRendererRef();
    // The fifth number alone switches the background box on, even when its value cannot be used.
    EXPECT_EQ(renderer.textBackground(), render::TextRenderer::Box);
    EXPECT_EQ(renderer.backgroundColor(), QColor(Qt::black));

    const auto symbol3 = read(QStringLiteral("Symbol (35, 0, 12)"));
    ASSERT_TRUE(dynamic_cast<const Torvel3SymbolStyle *>(symbol3.get()));
    // The symbol number is one above the clause code: 35 becomes 36.
    EXPECT_EQ(dynamic_cast<const Torvel3SymbolStyle *>(symbol3.get())->symbol(), 36);
    EXPECT_EQ(dynamic_cast<const Torvel3SymbolStyle *>(symbol3.get())->pointSize(), 12);

    const auto picture = read(QStringLiteral("Symbol (\"pin.png\", 255, 20, 2)"));
    const auto *pictureStyle = dynamic_cast<const PictureSymbolStyle *>(picture.get());
    ASSERT_TRUE(pictureStyle);
    // The last number, 2, asks for the colour without the background.
    EXPECT_TRUE(pictureStyle->applyColor());
    EXPECT_FALSE(pictureStyle->showBackground());
    EXPECT_EQ(pictureStyle->unitSize(), render::UnitSize(Unit::point(), 20));

    // A brush beside a symbol without a pen is dropped: an area needs a border.
    const auto noBorder = read(QStringLiteral("Brush (2, 0) Symbol (35, 0, 12)"));
    const auto *collection = dynamic_cast<const TorvelCollectionStyle *>(noBorder.get());
    ASSERT_TRUE(collection);
    EXPECT_FALSE(collection->polygonStyle());
    EXPECT_TRUE(collection->pointStyle());

    // Two pens and a symbol without a brush: the line part only.
    const auto twoPens = read(QStringLiteral("Pen (1, 2, 0) Pen (25, 2, 255) Symbol (35, 0, 12)"));
    const auto *pens = dynamic_cast<const TorvelCollectionStyle *>(twoPens.get());
    ASSERT_TRUE(pens);
    EXPECT_TRUE(pens->lineStyle());
    EXPECT_FALSE(pens->polygonStyle());
}

TEST_F(MapBasicClauses, ReadFailuresAndShapesOfText)
{
    {
        norvia::log::LogCapture capture;
        // The font name must be quoted. The debug message repeats the text between the
        // parentheses, which helps to find the bad clause.
        EXPECT_FALSE(read(QStringLiteral("Font (Arial, 0, 10, 0)")));
        EXPECT_TRUE(capture.contains(norvia::log::Level::Debug, QStringLiteral("Ошибочная строка Arial, 0, 10, 0")));
    }
    // Text holding only separators or blanks gives no style, unlike the empty string, which gives
    // a default collection below. Conformance 1 takes that default away as well.
    EXPECT_FALSE(read(QStringLiteral(";;")));
    EXPECT_FALSE(read(QStringLiteral("   ")));
    EXPECT_FALSE(read(QString(), 1));
    EXPECT_FALSE(read(QStringLiteral("   "), 1));

    // Empty parts around the separators are dropped, and a single remaining part comes back as
    // itself, not wrapped in a composite.
    const auto single = read(QStringLiteral("; Pen (1,2,0);"));
    EXPECT_EQ(single->class_id(), QStringLiteral("TorvelLineStyle"));

    // Stray text before a clause is skipped at conformance 0 but rejects the whole string at 1.
    EXPECT_TRUE(dynamic_cast<TorvelLineStyle *>(read(QStringLiteral("xy Pen (1,2,0)")).get()));
    EXPECT_FALSE(read(QStringLiteral("xy Pen (1,2,0)"), 1));
    EXPECT_TRUE(dynamic_cast<TorvelLineStyle *>(read(QStringLiteral("Pen (1,2,0)"), 1).get()));

    // The empty string stands for a full set of defaults: a font symbol, a solid line and a
    // polygon with a brush.
    const auto empty = read(QString());
    const auto *collection = dynamic_cast<const TorvelCollectionStyle *>(empty.get());
    ASSERT_TRUE(collection);
    EXPECT_TRUE(std::dynamic_pointer_cast<FontSymbolStyle>(collection->pointStyle()));
    ASSERT_TRUE(collection->lineStyle());
    EXPECT_EQ(collection->lineStyle()->pattern().number(), TorvelLineStyle::SolidPattern);
    ASSERT_TRUE(collection->polygonStyle());
    EXPECT_TRUE(std::dynamic_pointer_cast<TorvelFillStyle>(collection->polygonAreaStyle()));

    bool ok = true;
    // The font data is taken out from between other clauses, which are passed over without an
    // error.
    const TorvelTextStyleData data =
        MapBasicStyleTranslator::styleDataFromString(QStringLiteral("Text \"x\" Font (\"Arial\", 1, 9, 255) Pen (1,2,0)"), ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(data.fontSize(), 9);
    // Set anew so that the second check does not depend on the first call. Text without a Font
    // clause is no error and leaves ok true.
    ok = true;
    MapBasicStyleTranslator::styleDataFromString(QStringLiteral("Pen (1,2,0)"), ok);
    EXPECT_TRUE(ok);
}

// Width codes 8 to 10 do not read; the writer keeps to the codes that do,
// and a bad pen clause costs only itself.
TEST_F(MapBasicClauses, WidthCodes)
{
    // Codes 0 to 7 are pixels and codes from 11 to 2047 are 10 plus tenths of a point: 11 is 0.1
    // pt and 2047 is 203.7 pt.
    struct Read
    {
        int code;
        const Unit *unit;
        double value;
    } reads[] = {{0, &Unit::pixel(), 0}, {7, &Unit::pixel(), 7}, {11, &Unit::point(), 0.1},
                 {20, &Unit::point(), 1}, {2047, &Unit::point(), 203.7}};
    for (const Read &r : reads) {
        SCOPED_TRACE(r.code);
        EXPECT_EQ(torvelToUnitWidth(r.code), UnitValue(*r.unit, r.value));
    }
    // Values on either side of both ranges throw instead of being moved to the nearest valid code,
    // so callers of torvelToUnitWidth must expect std::logic_error.
    for (int code : {-1, 8, 9, 10, 2048})
        EXPECT_THROW(torvelToUnitWidth(code), std::logic_error) << code;

    // The writer moves a width into range instead of failing. 8 pixels become 7, 0 becomes 1, 0.05
    // pt rises to the smallest point code 11, and 300 pt, which would be 10 + 3000, stops at 2047.
    struct Write
    {
        UnitValue width;
        int code;
    } writes[] = {
        {{Unit::pixel(), 1}, 1},       {{Unit::pixel(), 7.9}, 7},   {{Unit::pixel(), 8}, 7},
        {{Unit::pixel(), 0}, 1},       {{Unit::point(), 1}, 20},    {{Unit::point(), 0.05}, 11},
        {{Unit::millimeter(), 2}, 30}, {{Unit::point(), 300}, 2047},
    };
    for (const Write &w : writes) {
        const int code = unitToTorvelWidth(w.width);
        EXPECT_EQ(code, w.code) << w.width.value() << w.width.unit()->id().toStdString();
        // Whatever the writer produces must be readable, or a saved pen would be lost on loading.
        EXPECT_NO_THROW(torvelToUnitWidth(code));
    }

    norvia::log::LogCapture capture;
    const auto style = read(QStringLiteral("Pen (8, 2, 0) Symbol (36, 0, 12, \"Norvia Test Symbols\", 0, 0)"));
    // With the pen gone only one clause is left, so the symbol comes back by itself and not inside
    // a collection.
    EXPECT_TRUE(dynamic_cast<const FontSymbolStyle *>(style.get()));
    EXPECT_TRUE(capture.contains(norvia::log::Level::Warning, QStringLiteral("Неподдерживаемое значение толщины линии 8")));

    // A width above 7 pixels does not survive a round trip: 12 is written as 7 and stays 7.
    TorvelLineStyle wide(UnitValue(Unit::pixel(), 12), PatternCode(2), Qt::black);
    const auto back = read(write(&wide));
    ASSERT_TRUE(back);
    EXPECT_EQ(dynamic_cast<const TorvelLineStyle *>(back.get())->width(), UnitValue(Unit::pixel(), 7));
}

TEST_F(MapBasicClauses, WritingRules)
{
    TorvelLineStyle pen;
    EXPECT_EQ(write(&pen), QStringLiteral("Pen (1, 2, 0) "));
    // Conformance 4 names a lone pen "Line", while 2 does so for the border of a polygon. The
    // collection below shows them apart: at 4 its line part is "Line" and its border is still
    // "Pen".
    EXPECT_EQ(write(&pen, 4), QStringLiteral("Line (1, 2, 0) "));
    // The transparent background leaves out the third brush number; the white one further down is
    // written as 16777215.
    TorvelPolygonStyle polygon(std::make_shared<TorvelLineStyle>(), std::make_shared<TorvelFillStyle>(2, Qt::red, Qt::transparent));
    EXPECT_EQ(write(&polygon, 2), QStringLiteral("Brush (2, 16711680)  Line (1, 2, 0) "));
    // A polygon without a border gives no text at all, not a brush clause alone, matching the
    // reader, which also wants a border.
    polygon.setPeripheryStyle(nullptr);
    EXPECT_TRUE(write(&polygon).isNull());
    TorvelCollectionStyle collection;
    collection.setLineStyle(std::make_shared<TorvelLineStyle>());
    collection.setPolygonStyle(std::make_shared<TorvelLineStyle>(), std::make_shared<TorvelFillStyle>(2, Qt::red, Qt::white));
    // The text style adds no clause to the expected output of the collection.
    collection.setTextStyle(std::make_shared<OverrideTorvelTextStyle>());
    EXPECT_EQ(write(&collection, 4), QStringLiteral("Line (1, 2, 0) Brush (2, 16711680, 16777215)  Pen (1, 2, 0) "));

    // The general collection holds its parts by geometry name. A pen clause ends in a space and
    // the parts are joined by another, hence the two spaces before "Symbol".
    render::CollectionStyle generic;
    generic.setStyle(QStringLiteral("Linear"), std::make_shared<TorvelLineStyle>());
    generic.setStyle(QStringLiteral("Point"), std::make_shared<FontSymbolStyle>());
    const QString both = write(&generic);
    EXPECT_TRUE(both.startsWith(QStringLiteral("Pen (1, 2, 0)  Symbol (36, 0,"))) << both.toStdString();
    // A class named in the rules is left out completely, along with the space that would have
    // joined it to the next clause.
    const QString skipped =
        MapBasicStyleTranslator(render::StyleTranslationRules(0, {QStringLiteral("TorvelLineStyle")})).stringFromStyle(&generic);
    EXPECT_TRUE(skipped.startsWith(QStringLiteral("Symbol (36"))) << skipped.toStdString();

    // A composite without parts and a null pointer both give a null string, so callers can test
    // isNull without checking the style first.
    render::CompositeStyle nothing;
    EXPECT_TRUE(write(&nothing).isNull());
    EXPECT_TRUE(write(nullptr).isNull());
}
