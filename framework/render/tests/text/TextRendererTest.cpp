/*
 * Checks how TextRenderer stores text styling, derives fonts, sizes and offsets from it, compares
 * and archives it. The tests build their own renderers; the one thing taken from outside is the
 * global glyph map, used to measure laid-out text. The last two tests belong together: the first
 * shows that isEqual notices each listed change, and the round trip then relies on isEqual to
 * judge the object read back.
 */
#include <norvia/render/GlyphMap.h>
#include <norvia/render/TextRenderer.h>

#include "../common/RoundTrip.h"

#include <gtest/gtest.h>

#include <functional>

using namespace norvia::render;

namespace {

TEST(TextRenderer, Defaults)
{
    const TextRenderer renderer;
    QColor effect;
    // The kind of effect is the return value and its colour comes through the pointer, which is
    // expected to be the background colour even for NoBackground.
    EXPECT_EQ(renderer.textEffect(&effect), TextRenderer::NoBackground);
    EXPECT_EQ(effect, renderer.backgroundColor());
    EXPECT_FALSE(renderer.hasShadow());
    EXPECT_EQ(renderer.lineSpace(), TextRenderer::Single);
    EXPECT_EQ(renderer.alignment(), Qt::AlignLeft);
    EXPECT_EQ(renderer.color(), QColor(Qt::black));
    EXPECT_DOUBLE_EQ(renderer.haloWidth(), TextRenderer::DefaultHaloWidth);
}

TEST(TextRenderer, LineSpacingCoefficients)
{
    const std::pair<TextRenderer::LineSpace, double> cases[] = {
        {TextRenderer::Single, 1.0}, {TextRenderer::OneAndHalf, 1.5}, {TextRenderer::Double, 2.0}};
    for (const auto &[space, coeff] : cases) {
        TextRenderer renderer;
        renderer.setLineSpace(space);
        EXPECT_DOUBLE_EQ(renderer.lineSpaceCoeff(), coeff);
    }
}

TEST(TextRenderer, TextLinesSplitAtEveryLineBreak)
{
    // "\r\n" counts as one break, so "A\r\n\nB" has two breaks and three lines, the middle one
    // empty. A trailing break adds an empty last line, and empty text still gives one line.
    const std::pair<const char *, QStringList> cases[] = {
        {"", {""}},
        {"A", {"A"}},
        {"A\nB", {"A", "B"}},
        {"A\r\n\nB", {"A", "", "B"}},
        {"A\rB\n", {"A", "B", ""}},
    };
    for (const auto &[text, lines] : cases)
        EXPECT_EQ(TextRenderer::textLines(QString::fromLatin1(text)), lines) << text;
}

TEST(TextRenderer, CapitalsAndSpacingShowInTheFontOnly)
{
    TextRenderer renderer;
    renderer.setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
    renderer.setCapital(true);
    renderer.setLetterSpacing(true);
    EXPECT_EQ(renderer.font().capitalization(), QFont::AllUppercase);
    // In QFont's percentage spacing 100 is the normal advance, so more than 100 spreads the
    // letters.
    EXPECT_GT(renderer.font().letterSpacing(), 100.0);
    EXPECT_EQ(renderer.fontRef().capitalization(), QFont::MixedCase);

    // Expanded capitals lay out wider than the plain text.
    GlyphMap &map = GlyphMapFactory::global();
    // Both paths lay out the same lower-case string, so any difference comes from the registered
    // font.
    const auto plain = map.getStringPath(map.registerFont(renderer.fontRef()), QStringLiteral("map"));
    const auto styled = map.getStringPath(map.registerFont(renderer.font()), QStringLiteral("map"));
    EXPECT_GT(styled->advance, plain->advance);
    EXPECT_LT(styled->boundingRect.top(), plain->boundingRect.top()); // M is taller than m
}

TEST(TextRenderer, FontSizeForHeightInvertsTheLayoutHeight)
{
    TextRenderer renderer;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(30.0);
    renderer.setFont(font);
    const QFontMetricsF metrics(font);
    EXPECT_NEAR(renderer.fontSizeForHeightRaw(metrics.height(), 1), 30.0, 0.5);

    renderer.setLineSpace(TextRenderer::Double);
    // Three lines have two gaps, each the coefficient 2.0 times the font's line spacing, on top of
    // one full line height.
    const double threeLines = metrics.height() + 2 * 2.0 * metrics.lineSpacing();
    EXPECT_NEAR(renderer.fontSizeForHeightRaw(threeLines, 3), 30.0, 0.5);
    // The raw size only has to be within half a point, while this one must be exactly 30.
    EXPECT_DOUBLE_EQ(renderer.fontSizeForHeight(threeLines, 3), 30.0);
    // A height this small would need a tiny fraction of a point; the result stops at 1.
    EXPECT_DOUBLE_EQ(renderer.fontSizeForHeight(0.01, 1), 1.0);
}

TEST(TextRenderer, HaloAndShadowScaleWithTheText)
{
    TextRenderer renderer;
    renderer.setHaloWidth(4.0);
    // The halo width is a percentage of the size: 20 * 4 / 100 = 0.8.
    EXPECT_DOUBLE_EQ(renderer.pixelHaloWidth(20.0), 0.8);
    const QFontMetricsF small(QFont(QStringLiteral("DejaVu Sans"), 10));
    const QFontMetricsF large(QFont(QStringLiteral("DejaVu Sans"), 40));
    EXPECT_GT(renderer.getShadowOffset(small).x(), 0.0);
    // The font is four times as large; asking for more than three times the offset leaves room for
    // rounding in the metrics.
    EXPECT_GT(renderer.getShadowOffset(large).y(), 3 * renderer.getShadowOffset(small).y());
}

TEST(TextRenderer, EveryPropertyTakesPartInEquality)
{
    // Each entry must move one property away from its default, otherwise the changed renderer
    // stays equal to the base and the test fails. A new property that counts in isEqual needs an
    // entry here.
    const std::function<void(TextRenderer &)> changes[] = {
        [](TextRenderer &r) { r.setFont(QFont(QStringLiteral("DejaVu Serif"))); },
        [](TextRenderer &r) { r.setColor(Qt::red); },
        [](TextRenderer &r) { r.setBackgroundColor(Qt::yellow); },
        [](TextRenderer &r) { r.setTextBackground(TextRenderer::Halo); },
        [](TextRenderer &r) { r.enableShadow(true); },
        [](TextRenderer &r) { r.setShadowColor(Qt::blue); },
        [](TextRenderer &r) { r.setHaloWidth(4.0); },
        [](TextRenderer &r) { r.setLineSpace(TextRenderer::OneAndHalf); },
        [](TextRenderer &r) { r.setAlignment(Qt::AlignCenter); },
        [](TextRenderer &r) { r.setCapital(true); },
        [](TextRenderer &r) { r.setLetterSpacing(true); },
    };
    const TextRenderer base;
    EXPECT_TRUE(base.isEqual(TextRenderer()));
    for (size_t i = 0; i < std::size(changes); ++i) {
        // A fresh renderer each time keeps earlier changes from hiding a property that isEqual
        // misses.
        TextRenderer changed;
        changes[i](changed);
        EXPECT_FALSE(base.isEqual(changed)) << "change " << i;
    }
}

TEST(TextRenderer, RoundTripsAsAPolymorphicObject)
{
    auto renderer = std::make_shared<TextRenderer>();
    renderer->setFont(QFont(QStringLiteral("DejaVu Serif"), 17, QFont::Bold, true));
    renderer->setColor(QColor(10, 20, 30, 40));
    renderer->setBackgroundColor(Qt::green);
    renderer->setTextBackground(TextRenderer::Box);
    renderer->enableShadow(true);
    renderer->setShadowColor(Qt::darkGray);
    renderer->setHaloWidth(4.0);
    renderer->setLineSpace(TextRenderer::Double);
    renderer->setAlignment(Qt::AlignRight);
    renderer->setCapital(true);
    renderer->setLetterSpacing(true);

    // Starts null, so loading has to create the object; the ASSERT below ends the test before a
    // null pointer could be dereferenced.
    std::shared_ptr<TextRenderer> read;
    norvia::render::test::roundTrip(
        [&](norvia::serialization::OutputArchive &a) { norvia::serialization::saveNestedItem(a, {"textRenderer", 0}, renderer); },
        [&](norvia::serialization::InputArchive &a) { norvia::serialization::loadNestedItem(a, {"textRenderer", 0}, read); });
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->isEqual(*renderer));
}

} // namespace
