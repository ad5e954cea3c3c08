// The style clauses Pen, Brush, Symbol and Font, read through object clauses.

#include "MifKindsSupport.h"

#include <norvia/style/FontSymbolStyle.h>
#include <norvia/style/OverrideTorvelTextStyle.h>
#include <norvia/style/PictureSymbolStyle.h>
#include <norvia/style/Torvel3SymbolStyle.h>
#include <norvia/style/TorvelFillStyle.h>
#include <norvia/style/TorvelLineStyle.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace mif_test;

namespace {

class StyleClauses : public ::testing::Test
{
protected:
    std::shared_ptr<TorvelLineStyle> pen(const QString &clause) const
    {
        return mif.style<TorvelLineStyle>(QStringLiteral("Line 0 0 1 1 ") + clause);
    }
    std::shared_ptr<TorvelFillStyle> brush(const QString &clause) const
    {
        // The region has one ring of three points, (0, 0), (1, 0) and (1, 1). With a brush and no
        // pen, slot 1 holds the fill style itself and not a polygon style.
        const SerializableArray objects = mif.read(QStringLiteral("Region 1 3 0 0 1 0 1 1 ") + clause);
        return objects.size() < 2 ? nullptr : std::dynamic_pointer_cast<TorvelFillStyle>(objects[1]);
    }
    template <class Kind>
    std::shared_ptr<Kind> symbol(const QString &clause) const
    {
        return mif.style<Kind>(QStringLiteral("Point 0 0 ") + clause);
    }
    std::shared_ptr<OverrideTorvelTextStyle> font(const QString &clause) const
    {
        return mif.style<OverrideTorvelTextStyle>(QStringLiteral("Text \"a\" 0 0 1 1 ") + clause);
    }

    FamilyMifService mif;
};

// A grey channel is the value times 255, rounded: 0.25 gives 63.75, so 64 or 0x40, and 0.99 gives
// 252.45, so 252 or 0xFC. Greys and white carry the alpha byte 0xFF, while from 1 upwards the
// number keeps its low 32 bits and gains no alpha.
TEST(MifColor, NegativeIsWhiteFractionsAreGreysTheRestIsTheLowBits)
{
    struct Case
    {
        double value;
        unsigned int color;
    };
    // 4294967296 is 2^32, so adding 7 leaves 7, and 255.9 is cut to 255, not rounded. 2^70 + 2^31
    // is exact as a double and leaves 2^31, or 0x80000000. Such values must be reduced before the
    // conversion, since casting a double that does not fit the integer type is undefined.
    const Case cases[] = {
        {-1, 0xFFFFFFFFu},   {-0.1, 0xFFFFFFFFu}, {0, 0xFF000000u},          {0.5, 0xFF808080u},
        {0.25, 0xFF404040u}, {0.99, 0xFFFCFCFCu}, {0.999, 0xFFFFFFFFu}, {1, 1u},                  {255, 255u},
        {16711680, 0xFF0000u}, {255.9, 255u},     {4294967296.0 + 7, 7u},
        // past every integer type: 1e40 is a multiple of 2^32, 2^70 + 2^31 is not
        {1e40, 0u}, {std::ldexp(1.0, 70) + std::ldexp(1.0, 31), 0x80000000u},
        {std::numeric_limits<double>::infinity(), 0xFFFFFFFFu}, {std::nan(""), 0xFFFFFFFFu},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mifColor(c.value), c.color) << c.value;
    // The alpha byte of greys does not make a style colour transparent.
    EXPECT_EQ(mifQColor(0.5), QColor(128, 128, 128));
    EXPECT_EQ(mifQColor(-1), QColor(Qt::white));
}

TEST_F(StyleClauses, PenWidthPatternAndColour)
{
    auto p = pen(QStringLiteral("Pen(1,2,0)"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->width().unit(), &render::Unit::pixel());
    EXPECT_EQ(p->width().value(), 1);
    EXPECT_EQ(p->pattern().number(), 2);
    EXPECT_EQ(p->color(), QColor(Qt::black));

    p = pen(QStringLiteral("Pen (12, 5, 16711680)"));
    ASSERT_TRUE(p);
    // Width codes above 10 count tenths of a point, so 12 gives (12 - 10) / 10 = 0.2, while code 1
    // above is one pixel. Units are compared by address, which works because each is a shared
    // instance.
    EXPECT_EQ(p->width().unit(), &render::Unit::point());
    EXPECT_DOUBLE_EQ(p->width().value(), 0.2);
    EXPECT_EQ(p->color(), QColor(Qt::red));

    for (const char *colour : {"-1", "0.5", "0.25"}) {
        p = pen(QStringLiteral("Pen(1,2,%1)").arg(QLatin1String(colour)));
        ASSERT_TRUE(p);
        EXPECT_EQ(p->color(), mifQColor(QString::fromLatin1(colour).toDouble())) << colour;
    }
}

TEST_F(StyleClauses, PenWidthWithoutCodeFailsWithTheWidthMessage)
{
    // The error passes through the pen() helper, and its message must name the offending width 9.
    // An exception not derived from std::logic_error would escape this handler and fail the test.
    try {
        pen(QStringLiteral("Pen(9,2,0)"));
        FAIL() << "no error";
    } catch (const std::logic_error &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("9"))) << e.what();
    }
}

TEST_F(StyleClauses, BrushWithoutBackgroundIsTransparent)
{
    auto b = brush(QStringLiteral("Brush(2,255)"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->fillStyle(), 2);
    EXPECT_EQ(b->color(), QColor(Qt::blue));
    // A missing background differs from a background of 0: the first has alpha 0, the second is
    // opaque black. Defaulting the missing value to 0 would paint over what lies below the hatch.
    EXPECT_EQ(b->bgColor().alpha(), 0);

    b = brush(QStringLiteral("Brush(2,255,0)"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->bgColor(), QColor(Qt::black));
    b = brush(QStringLiteral("Brush(2,255,-1)"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->bgColor(), QColor(Qt::white));
}

TEST_F(StyleClauses, SymbolOfThe30SetKeepsTheNumberPlusOne)
{
    const auto s = symbol<Torvel3SymbolStyle>(QStringLiteral("Symbol(35,0,12)"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->symbol(), 36);
    EXPECT_EQ(s->pointSize(), 12);
    EXPECT_EQ(s->color(), QColor(Qt::black));
}

TEST_F(StyleClauses, PictureSymbolFlagsApplyColourAndBackground)
{
    struct Case
    {
        int flags;
        bool applyColor;
        bool background;
    };
    // The flags are bits: 1 shows the background and 2 applies the colour, so 3 does both. The
    // colour is stored in either case, and only applyColor() tells whether it is to be used.
    for (const Case c : {Case{3, true, true}, Case{2, true, false}, Case{1, false, true}, Case{0, false, false}}) {
        const auto s = symbol<PictureSymbolStyle>(QStringLiteral("Symbol (\"pin.bmp\", 255, 12, %1)").arg(c.flags));
        ASSERT_TRUE(s) << c.flags;
        EXPECT_EQ(s->filename(), QStringLiteral("pin.bmp"));
        EXPECT_EQ(s->unitSize().unit(), &render::Unit::point());
        EXPECT_EQ(s->unitSize().size(), QSizeF(12, 12));
        EXPECT_EQ(s->color(), QColor(Qt::blue));
        EXPECT_EQ(s->applyColor(), c.applyColor) << c.flags;
        EXPECT_EQ(s->showBackground(), c.background) << c.flags;
    }
}

TEST_F(StyleClauses, FontSymbolsOfFourFiveAndSixValues)
{
    auto s = symbol<FontSymbolStyle>(QStringLiteral("Symbol(65,16711680,18,\"Wingdings\")"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->symbol(), FontSymbolStyle::codeToChar(65));
    EXPECT_EQ(s->color(), QColor(Qt::red));
    EXPECT_EQ(s->rotation(), 0);
    EXPECT_FALSE(s->bold());

    s = symbol<FontSymbolStyle>(QStringLiteral("Symbol(65,0,18,\"\")"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->family(), QStringLiteral("Norvia MI MapSymbols"));

    s = symbol<FontSymbolStyle>(QStringLiteral("Symbol(65,0,18,\"Wingdings\",1)"));
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->bold());
    EXPECT_EQ(s->rotation(), 0);

    // The style number is a sum of bits: 17 is 16 + 1, where 1 is bold as in the case before and
    // 16 brings the black outline. The sixth value is the rotation.
    s = symbol<FontSymbolStyle>(QStringLiteral("Symbol(65,0,18,\"Wingdings\",17,30.5)"));
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->bold());
    EXPECT_EQ(s->outline(), render::PointStyle::BlackOutline);
    EXPECT_DOUBLE_EQ(s->rotation(), 30.5);
}

TEST_F(StyleClauses, SymbolArgumentsThatDoNotReadAreRefused)
{
    // Refused here are a numeric symbol with two values, a picture symbol without its flags, a
    // trailing comma and an empty list. Each must raise an error and not fall back to a default
    // symbol.
    for (const char *clause : {"Symbol(35,0)", "Symbol(\"pin.bmp\",0,12)", "Symbol(35,0,12,)", "Symbol()"})
        EXPECT_THROW(mif.read(QStringLiteral("Point 0 0 ") + QLatin1String(clause)), MifParseError) << clause;
}

TEST_F(StyleClauses, FontFamilyStyleSizeAndColours)
{
    auto f = font(QStringLiteral("Font (\"  DejaVu Serif \",1,12,16711680,255)"));
    ASSERT_TRUE(f);
    // This reference points into the style owned by f, so it must not be used after f is assigned
    // again below.
    const render::TextRenderer &r = f->data().textRendererRef();
    EXPECT_EQ(r.fontRef().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(r.fontRef().weight(), 75);
    EXPECT_EQ(f->data().fontSize(), 12);
    EXPECT_EQ(r.color(), QColor(Qt::red));
    EXPECT_EQ(r.backgroundColor(), QColor(Qt::blue));

    const TorvelTextStyleData defaults;
    // A family of blanks is trimmed to nothing and leaves the default family, and a size of 0.5
    // comes out as 16. A background of -1 means no background here, unlike a brush, where -1 gives
    // white.
    f = font(QStringLiteral("Font (\"   \",0,0.5,0,-1)"));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->data().textRendererRef().fontRef().family(), defaults.textRendererRef().fontRef().family());
    EXPECT_EQ(f->data().fontSize(), 16);
    EXPECT_EQ(f->data().textRendererRef().textBackground(), render::TextRenderer::NoBackground);
}

TEST_F(StyleClauses, AliasesInAnyLetterCase)
{
    for (const char *clause : {"pEN(1,2,0)", "ПЕРО(1,2,0)", "перо(1,2,0)", "LINE(1,2,0)", "Линия(1,2,0)"})
        EXPECT_TRUE(pen(QString::fromUtf8(clause))) << clause;
    for (const char *clause : {"BRUSH(2,255)", "кисть(2,255)", "Fill(2,255)", "ЗАПОЛНЕНИЕ(2,255)"})
        EXPECT_TRUE(brush(QString::fromUtf8(clause))) << clause;
    for (const char *clause : {"symbol(35,0,12)", "СИМВОЛ(35,0,12)", "Point(35,0,12)", "точка(35,0,12)"})
        EXPECT_TRUE(symbol<Torvel3SymbolStyle>(QString::fromUtf8(clause))) << clause;
    for (const char *clause : {"FONT(\"Arial\",0,9,0)", "шрифт(\"Arial\",0,9,0)"})
        EXPECT_TRUE(font(QString::fromUtf8(clause))) << clause;
}

TEST_F(StyleClauses, StyleExtensionsWriteNothing)
{
    // Slot 1 does hold a style, so the empty result comes from the extensions and not from a lack
    // of input. Saving an object therefore loses its separate style clauses.
    const SerializableArray objects{nullptr, std::make_shared<TorvelLineStyle>()};
    EXPECT_TRUE(LineStyleMifExtension().serialize(objects, MifSetup()).isEmpty());
    EXPECT_TRUE(TextStyleMifExtension().serialize(objects, MifSetup()).isEmpty());
}

} // namespace
