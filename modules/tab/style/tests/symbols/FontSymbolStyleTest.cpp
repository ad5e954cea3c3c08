/*
 * Checks font symbol styles by what they paint, by their setters and by their conversions to
 * symbol definitions, OGR strings and the text archive. Drawing tests send a style through drawn()
 * and measure the painted rectangle with a tolerance of a pixel or two, since glyph edges are not
 * exact. The fixture loads the test fonts before each test, because symbolStyle() asks for one of
 * them by name.
 */
#include <norvia/style/FontSymbolStyle.h>

#include "../fonts/TestFonts.h"

#include <norvia/geometry/PointImpl.h>
#include <norvia/render/Context.h>
#include <norvia/render/Units.h>
#include <norvia/serialization/TextArchive.h>

#include <QPainter>
#include <QTextStream>

#include <gtest/gtest.h>

using namespace norvia;
using render::Unit;

namespace {

constexpr int Side = 120;

// Glyph outlines come at the screen's logical resolution.
double pixels(double points)
{
    // There are 72 points to an inch: at 96 dpi, 60 points become 80 pixels.
    return points * render::defaultScreenLogicalDpi() / 72.0;
}

FontSymbolStyle symbolStyle(char16_t character, int points, const QColor &color = Qt::black)
{
    return FontSymbolStyle(QFont(norvia::testing::SymbolsFamily, points), QChar(character), color, 0, false);
}

// The style drawn at the centre of a white image at 72 dpi (a point is a pixel).
QImage drawn(const FontSymbolStyle &style)
{
    QImage image(Side, Side, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const QRectF rect(0, 0, Side, Side);
    render::ContextHelper ctx(&painter, render::ViewportImpl(rect, rect), 72);
    style.draw(std::make_shared<geometry::PointImpl>(nullptr, Side / 2.0, Side / 2.0), ctx);
    // Painting ends before the image is returned, so no painter is still active on it when it
    // leaves.
    painter.end();
    return image;
}

// The match is exact, so blended edge pixels do not count; the colour must appear unmixed
// somewhere.
bool hasColor(const QImage &image, QRgb color)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == color)
                return true;
    return false;
}

QString saveText(const FontSymbolStyle &style)
{
    QString text;
    QTextStream stream(&text);
    serialization::TextOutputArchive archive(stream);
    style.save(archive, 0);
    // The stream and archive are still alive at the return, so the text is flushed into the string
    // first.
    stream.flush();
    return text;
}

// Taken by value because QTextStream needs a modifiable string.
FontSymbolStyle loadText(QString text)
{
    QTextStream stream(&text);
    serialization::TextInputArchive archive(stream);
    FontSymbolStyle style;
    style.load(archive, 0);
    return style;
}

class FontSymbols : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(norvia::testing::loadTestFonts()); }
};

} // namespace

// The test font's square is 0.6 em wide and high and sits on the middle of
// the ascent-descent band, its bar 0.6 em by 0.1 em.
TEST_F(FontSymbols, DrawnCentredTurnedOutlinedAndShadowed)
{
    const QRect square = norvia::testing::paintedRect(drawn(symbolStyle(0xF024, 100)));
    EXPECT_NEAR(square.center().x(), Side / 2.0, 1.5);
    EXPECT_NEAR(square.center().y(), Side / 2.0, 1.5);
    // 0.6 em of a 100 point font is 60 points.
    EXPECT_NEAR(square.width(), pixels(60), 2);
    EXPECT_NEAR(square.height(), pixels(60), 2);

    FontSymbolStyle bar = symbolStyle(0xF041, 100);
    const QRect flat = norvia::testing::paintedRect(drawn(bar));
    EXPECT_NEAR(flat.width(), pixels(60), 2);
    EXPECT_NEAR(flat.height(), pixels(10), 2);
    // A quarter turn swaps width and height, while the centre stays put: the symbol turns about
    // its own middle, not about the glyph origin.
    bar.setRotation(90);
    const QRect upright = norvia::testing::paintedRect(drawn(bar));
    EXPECT_NEAR(upright.width(), pixels(10), 2);
    EXPECT_NEAR(upright.height(), pixels(60), 2);
    EXPECT_NEAR(upright.center().x(), Side / 2.0, 1.5);

    // The outline pen is 1 + size / 16 wide, half of it outside the fill.
    FontSymbolStyle outlined = symbolStyle(0xF024, 64, Qt::red);
    outlined.setOutline(render::PointStyle::BlackOutline);
    const double pen = outlined.outlinePen(72).widthF();
    EXPECT_DOUBLE_EQ(pen, 1 + 64.0 / 16);
    const QImage outlineImage = drawn(outlined);
    const QRect withOutline = norvia::testing::paintedRect(outlineImage);
    const QRect plain = norvia::testing::paintedRect(drawn(symbolStyle(0xF024, 64, Qt::red)));
    // Half the pen lies outside on each of two sides, so the width grows by one whole pen: 2 * 2.5
    // = 5 pixels.
    EXPECT_NEAR(withOutline.width() - plain.width(), pen, 2);
    EXPECT_TRUE(hasColor(outlineImage, qRgb(0, 0, 0)));
    // The fill colour must survive next to the black, so the outline may not cover the symbol.
    EXPECT_TRUE(hasColor(outlineImage, qRgb(255, 0, 0)));

    // The shadow lies a sixteenth of the symbol's box right and down.
    FontSymbolStyle shadowed = symbolStyle(0xF024, 96, Qt::blue);
    shadowed.setShadow(true);
    const QImage shadowImage = drawn(shadowed);
    const QRect withShadow = norvia::testing::paintedRect(shadowImage);
    const QRect unshadowed = norvia::testing::paintedRect(drawn(symbolStyle(0xF024, 96, Qt::blue)));
    // The top left corner must not move: the shadow extends the painted area on the right and at
    // the bottom only.
    EXPECT_EQ(withShadow.topLeft(), unshadowed.topLeft());
    // The box is 0.6 * 96 = 57.6 points; at 96 dpi that is 76.8 pixels, and a sixteenth of it is
    // 4.8.
    EXPECT_NEAR(withShadow.right() - unshadowed.right(), pixels(57.6) / 16, 1.5);
    EXPECT_NEAR(withShadow.bottom() - unshadowed.bottom(), pixels(57.6) / 16, 1.5);
    EXPECT_TRUE(hasColor(shadowImage, QColor(Qt::gray).rgb()));

    // 0xF020 is the blank of the symbol font: nothing is painted, not even in a visible colour.
    EXPECT_TRUE(norvia::testing::paintedRect(drawn(symbolStyle(0xF020, 100, Qt::red))).isEmpty());
}

TEST_F(FontSymbols, SymbolCodes)
{
    struct Code
    {
        int number;
        // A code from 32 to 287 maps to 0xF000 plus the code: 65 is 0x41 and gives 0xF041, 287 is
        // 0x11F and gives 0xF11F. The neighbours 31 and 288 fall back to 0xF024, which is also the
        // regular result for 36.
        char16_t clauseChar;
    } codes[] = {{31, 0xF024}, {32, 0xF020}, {36, 0xF024}, {65, 0xF041}, {287, 0xF11F}, {288, 0xF024}};
    for (const Code &c : codes) {
        FontSymbolStyle style;
        style.setSymbolCode(c.number);
        EXPECT_EQ(style.symbol(), QChar(c.clauseChar)) << c.number;
        EXPECT_EQ(FontSymbolStyle::codeToChar(c.number), QChar(c.clauseChar)) << c.number;
    }
    FontSymbolStyle style;
    style.setSymbol(QChar(0));
    EXPECT_EQ(style.symbol(), QChar(0xF024));
    // Numbers outside the range fall back in the same way when they come from a symbol definition.
    for (int number : {0, 4096}) {
        mimap::TABSymbolDef def;
        def.symbolNo = int16_t(number);
        def.pointSize = 12;
        EXPECT_EQ(FontSymbolStyle(def, norvia::testing::SymbolsFamily).symbol(), QChar(0xF024)) << number;
    }
    mimap::TABSymbolDef def;
    def.symbolNo = 65;
    def.pointSize = 15;
    def.rgbColor = 0x00FF00;
    const FontSymbolStyle fromMap(def, norvia::testing::SymbolsFamily);
    EXPECT_EQ(fromMap.symbol(), QChar(0xF041));
    EXPECT_EQ(fromMap.color(), QColor(Qt::green));
    const mimap::TABSymbolDef back = fromMap.getTorvelStyle();
    // The number is recovered from the character: 0xF041 less 0xF000 is 65.
    EXPECT_EQ(back.symbolNo, 65);
    EXPECT_EQ(back.pointSize, 15);
    EXPECT_EQ(back.rgbColor, 0x00FF00);
}

TEST_F(FontSymbols, SizesWeightsAndStyleValues)
{
    FontSymbolStyle style = symbolStyle(0xF024, 12);
    style.setFontPointSize(0);
    // Sizes are held between 1 and 240 points, so 0 becomes 1 and 500 becomes 240. The unit size
    // below has the same lower limit.
    EXPECT_EQ(style.font().pointSize(), 1);
    style.setFontPointSize(500);
    EXPECT_EQ(style.font().pointSize(), 240);
    style.setUnitSize(render::UnitSize(Unit::point(), 0.5));
    EXPECT_EQ(style.unitSize(), render::UnitSize(Unit::point(), 1));

    // 0x100 alone gives the white outline, and 0x10 on top of it turns that black. 0x21 sets bold
    // and shadow together.
    struct Value
    {
        unsigned flags;
        render::PointStyle::OutlineType outline;
        bool bold, shadow;
    } values[] = {{0x110, render::PointStyle::BlackOutline, false, false},
                  {0x100, render::PointStyle::WhiteOutline, false, false},
                  {0x21, render::PointStyle::NoOutline, true, true}};
    for (const Value &v : values) {
        // One style object takes all the values in turn, so setStyle must also clear what the
        // previous value set: the last row expects no outline after a white one.
        style.setStyle(v.flags);
        EXPECT_EQ(style.outline(), v.outline) << v.flags;
        EXPECT_EQ(style.bold(), v.bold) << v.flags;
        EXPECT_EQ(style.shadow(), v.shadow) << v.flags;
    }

    QFont demiBold(norvia::testing::SymbolsFamily, 12);
    // 63 is DemiBold on the Qt 5 weight scale, below Bold at 75. It must count as bold already and
    // be archived as such.
    demiBold.setWeight(63);
    const FontSymbolStyle demi(demiBold, QChar(0xF024), Qt::black, 0, false);
    EXPECT_TRUE(demi.bold());
    EXPECT_TRUE(saveText(demi).contains(QStringLiteral("fontBold : true")));
}

TEST_F(FontSymbols, EqualityOgrAndArchive)
{
    FontSymbolStyle a = symbolStyle(0xF024, 12, Qt::red);
    FontSymbolStyle b = symbolStyle(0xF024, 12, Qt::red);
    // Angles a full turn apart are the same rotation, so 10 and 370 must compare equal.
    for (auto [ra, rb] : {std::pair{0.0, 360.0}, std::pair{10.0, 370.0}}) {
        a.setRotation(ra);
        b.setRotation(rb);
        EXPECT_TRUE(a.isEqual(&b)) << ra;
    }
    b.setOutline(render::PointStyle::WhiteOutline);
    EXPECT_FALSE(a.isEqual(&b));

    a.setRotation(45);
    // The id is one less than the symbol code: 0xF024 stands for code 36 and is written as 35.
    EXPECT_EQ(a.toOgrString(), QStringLiteral("SYMBOL(a:45,c:#ff0000,s:12pt,id:\"mapinfo-sym-35\")"));

    a.setShadow(true);
    a.setOutline(render::PointStyle::WhiteOutline);
    a.setBold(true);
    const FontSymbolStyle loaded = loadText(saveText(a));
    EXPECT_TRUE(loaded.isEqual(&a));
    EXPECT_EQ(loaded.family(), norvia::testing::SymbolsFamily);

    // Empty text has no keys at all, so these are the values a style falls back to on loading.
    const FontSymbolStyle empty = loadText(QString());
    EXPECT_EQ(empty.family(), QStringLiteral("Norvia MI MapSymbols"));
    EXPECT_EQ(empty.symbol(), QChar(0xF024));
    EXPECT_EQ(empty.color(), QColor(Qt::black));
    EXPECT_EQ(empty.rotation(), 0);
    EXPECT_EQ(empty.outline(), render::PointStyle::NoOutline);
    EXPECT_FALSE(empty.shadow());

    const FontSymbolStyle big = loadText(QStringLiteral("fontName : \"Norvia Test Symbols\"\nfontSize : 300\n"));
    // The archived size is taken as it is: 300 stays 300 here, although setFontPointSize stops at
    // 240.
    EXPECT_EQ(big.font().pointSizeF(), 300);
}
