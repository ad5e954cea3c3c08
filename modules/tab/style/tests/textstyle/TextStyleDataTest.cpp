/*
 * Checks the data behind a text style: a text renderer, a font size and an optional callout line
 * with its end type. The tests follow these values through the MIF style bits and background
 * numbers that set them, through copies and archives, and then through layout and drawing. Layout
 * is tested on the glyph that render() returns, by comparing a plain rendering with one that has
 * more lines or effects. Drawing is tested on a white image whose changed pixels must stay within
 * the text's box. The fixture loads fonts and pens before each test, as layout depends on the font
 * named in the tests.
 */
#include <norvia/style/TorvelLineStyle.h>
#include <norvia/style/TorvelTextStyleData.h>

#include "../fonts/TestFonts.h"

#include <norvia/serialization/TextArchive.h>
#include <norvia/serialization/Serialization.h>
#include <norvia/tab/geometry/TextImpl.h>

#include <QImage>
#include <QPainter>
#include <QTextStream>

#include <gtest/gtest.h>

using namespace norvia;
using render::TextRenderer;

namespace {

// A text whose box covers `rect` of an image (device coordinates, y down).
std::shared_ptr<geometry::TextImpl> textIn(const QRectF &rect, const QString &text)
{
    // The rectangle handed over starts at the box's lower edge: the box (20, 20, 160, 60) is
    // passed as (20, 80, 160, 60), and the text still covers y 20 to 80 on the image.
    auto result = std::make_shared<geometry::TextImpl>(nullptr, text, rect.bottomLeft());
    result->setToggledRect(QRectF(rect.left(), rect.bottom(), rect.width(), rect.height()), 0);
    return result;
}

QImage whiteImage(int w = 200, int h = 100)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

TorvelTextStyleData dataIn(const QString &family)
{
    // Sets just the font in the renderer; the style's own font size stays at its default of 16, as
    // the OGR string test shows.
    TorvelTextStyleData data;
    QFont font(family);
    data.textRendererRef().setFont(font);
    return data;
}

QString saveText(const TorvelTextStyleData &data)
{
    QString text;
    QTextStream stream(&text);
    serialization::TextOutputArchive archive(stream);
    save(archive, data, 0);
    stream.flush();
    return text;
}

// The string is taken by value because QTextStream needs a QString it may modify, while callers
// pass temporaries and literals.
void loadText(QString text, TorvelTextStyleData &data)
{
    QTextStream stream(&text);
    serialization::TextInputArchive archive(stream);
    load(archive, data, 0);
}

class TextStyleData : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() makes googletest skip the test body, so no layout is measured
        // with a substitute font.
        ASSERT_TRUE(norvia::testing::loadTestFonts());
        norvia::testing::registerTestPens();
    }
};

} // namespace

TEST_F(TextStyleData, DefaultsAndEquality)
{
    TorvelTextStyleData a;
    EXPECT_EQ(a.fontSize(), 16.0);
    EXPECT_EQ(a.textRendererRef().haloWidth(), 4.0);
    EXPECT_FALSE(a.lineStyle());
    EXPECT_EQ(a.linePointer(), render::Callout::NoLine);
    TorvelTextStyleData b;
    b.setFontSize(30);
    // Font size is left out of the comparison: 16 and 30 still count as equal, while a differing
    // shadow does not. Tests that care about the size have to compare it separately.
    EXPECT_TRUE(a.isEqual(b));
    b.setShadow(true);
    EXPECT_FALSE(a.isEqual(b));

    // Every change of the renderer puts the family's halo width back.
    TextRenderer renderer;
    renderer.setHaloWidth(25);
    b.setTextRenderer(renderer);
    EXPECT_EQ(b.textRendererRef().haloWidth(), 4.0);
}

TEST_F(TextStyleData, MifStyleBits)
{
    // Each row gives the bits and the full state they must leave. Box wins when the box and halo
    // bits come together (0x0110), and the bits in 0x08C8 change none of the listed properties.
    struct Case
    {
        unsigned bits;
        bool bold, italic, underline;
        TextRenderer::BackgroundType background;
        bool shadow, capital, spacing;
    } cases[] = {
        {0x0000, false, false, false, TextRenderer::NoBackground, false, false, false},
        {0x0001, true, false, false, TextRenderer::NoBackground, false, false, false},
        {0x0006, false, true, true, TextRenderer::NoBackground, false, false, false},
        {0x0010, false, false, false, TextRenderer::Box, false, false, false},
        {0x0100, false, false, false, TextRenderer::Halo, false, false, false},
        {0x0110, false, false, false, TextRenderer::Box, false, false, false},
        {0x0620, false, false, false, TextRenderer::NoBackground, true, true, true},
        {0x08C8, false, false, false, TextRenderer::NoBackground, false, false, false},
    };
    for (const Case &c : cases) {
        TorvelTextStyleData data;
        data.setMifStyle(0xFFFF); // every property set first, so each case shows what it clears
        data.setMifStyle(c.bits);
        const TextRenderer &r = data.textRendererRef();
        SCOPED_TRACE(c.bits);
        // 75 and 50 are QFont's Bold and Normal on its 0 to 99 weight scale.
        EXPECT_EQ(r.fontRef().weight(), c.bold ? 75 : 50);
        EXPECT_EQ(r.fontRef().style() == QFont::StyleItalic, c.italic);
        EXPECT_EQ(r.fontRef().underline(), c.underline);
        EXPECT_EQ(r.textBackground(), c.background);
        EXPECT_EQ(r.hasShadow(), c.shadow);
        EXPECT_EQ(r.capital(), c.capital);
        EXPECT_EQ(r.letterSpacing(), c.spacing);
    }
}

TEST_F(TextStyleData, BackgroundNumber)
{
    TorvelTextStyleData data;
    data.setBackgroundColor(0xFF0000);
    EXPECT_EQ(data.textRendererRef().textBackground(), TextRenderer::Box);
    EXPECT_EQ(data.textRendererRef().backgroundColor(), QColor(Qt::red));

    // All bits set means no background rather than a white one. The former colour stays in the
    // renderer, so red is still reported although nothing would be filled with it.
    data.setBackgroundColor(0xFFFFFFFF);
    EXPECT_EQ(data.textRendererRef().textBackground(), TextRenderer::NoBackground);
    EXPECT_EQ(data.textRendererRef().backgroundColor(), QColor(Qt::red));

    // A colour turns the background into a box only if there was none; with a halo already chosen
    // the type stays and just the colour changes.
    data.setMifStyle(0x0100);
    data.setBackgroundColor(0x0000FF);
    EXPECT_EQ(data.textRendererRef().textBackground(), TextRenderer::Halo);
    EXPECT_EQ(data.textRendererRef().backgroundColor(), QColor(Qt::blue));
}

TEST_F(TextStyleData, CopiesOwnTheirCalloutLine)
{
    TorvelTextStyleData a;
    a.setLineStyle(std::make_shared<TorvelLineStyle>(render::UnitValue(render::Unit::pixel(), 2), PatternCode(2), Qt::red));
    a.setLinePointer(render::Callout::ArrowLine);
    TorvelTextStyleData b(a);
    TorvelTextStyleData c;
    c = a;
    for (const TorvelTextStyleData *copy : {&b, &c}) {
        ASSERT_TRUE(copy->lineStyle());
        // Both the copy constructor and the assignment must make a new line object, yet one that
        // still compares equal to the source.
        EXPECT_NE(copy->lineStyle().get(), a.lineStyle().get());
        EXPECT_EQ(copy->linePointer(), render::Callout::ArrowLine);
        EXPECT_TRUE(copy->isEqual(a));
    }
    // Recolouring the copy's line would show in the source if the two shared it. The casts also
    // need the copy to keep the concrete line type, since a plain base object would give a null
    // pointer here.
    std::dynamic_pointer_cast<TorvelLineStyle>(b.lineStyle())->setColor(Qt::blue);
    EXPECT_EQ(std::dynamic_pointer_cast<TorvelLineStyle>(a.lineStyle())->color(), QColor(Qt::red));
}

TEST_F(TextStyleData, LayoutLinesAndAlignment)
{
    TorvelTextStyleData data = dataIn(QStringLiteral("DejaVu Sans"));
    const auto one = data.render({"A"}, 20);
    const auto two = data.render({"A", ""}, 20);
    const auto three = data.render({"A", "", "B"}, 20);
    const double pitch = one.metrics.lineSpacing();
    // With a pitch of 0 the comparisons below would hold even if the extra lines took no room.
    ASSERT_GT(pitch, 0);
    // The empty line still takes its place.
    EXPECT_NEAR(two.lastLineRect.top() - one.lastLineRect.top(), pitch, 1e-9);
    EXPECT_NEAR(three.lastLineRect.top() - one.lastLineRect.top(), 2 * pitch, 1e-9);
    // The winding rule keeps overlapping contours filled; under the odd-even rule the overlap
    // would become a hole.
    EXPECT_EQ(three.path.fillRule(), Qt::WindingFill);

    data.textRendererRef().setAlignment(Qt::AlignRight);
    // The long line comes last once and first once, so the last line is measured both when it
    // fills the box and when it has to be shifted to reach the right edge.
    for (const QStringList &lines : {QStringList{"WWWW", "W"}, QStringList{"W", "WWWW"}}) {
        const auto glyph = data.render(lines, 20);
        const auto first = data.render({lines[0]}, 20);
        SCOPED_TRACE(lines.join('|').toStdString());
        // Both lines end where the box ends.
        EXPECT_NEAR(glyph.lastLineRect.right(), glyph.boundingRect.right(), 1e-9);
        const QRectF firstLine = glyph.path.boundingRect() & QRectF(-1000, -1000, 3000, 1000 + first.lastLineRect.bottom() - 1);
        EXPECT_NEAR(firstLine.right(), glyph.path.boundingRect().right(), 1.5);
    }
}

TEST_F(TextStyleData, EffectMargins)
{
    TorvelTextStyleData data = dataIn(QStringLiteral("DejaVu Sans"));
    // Rendered before the effect bits are set, at the same size, as the baseline for the margins.
    const auto plain = data.render({"Ab"}, 40);
    data.setMifStyle(0x0100 | 0x0020); // halo and shadow
    const auto effects = data.render({"Ab"}, 40);
    // The outline is centred on the glyph's edge, so half of its width lies outside the ink.
    const double e = data.outlineWidth(effects) / 2;
    const QPointF shadow = data.textRendererRef().getShadowOffset(effects.metrics);
    ASSERT_GT(e, 0.5);
    const QRectF ink = effects.path.boundingRect();
    // Left and top make room for the halo, right and bottom for the shadow offset. The min and max
    // keep the plain box as the least size: where the ink plus its margin stays inside that box,
    // the edge does not move.
    EXPECT_NEAR(effects.boundingRect.left(), std::min(plain.boundingRect.left(), ink.left() - e), 1e-9);
    EXPECT_NEAR(effects.boundingRect.top(), std::min(plain.boundingRect.top(), ink.top() - e), 1e-9);
    EXPECT_NEAR(effects.boundingRect.right(), std::max(plain.boundingRect.right(), ink.right() + shadow.x()), 1e-9);
    EXPECT_NEAR(effects.boundingRect.bottom(), std::max(plain.boundingRect.bottom(), ink.bottom() + shadow.y()), 1e-9);
    EXPECT_NEAR(effects.lastLineRect.left(), plain.lastLineRect.left() - e, 1e-9);
    EXPECT_NEAR(effects.lastLineRect.bottom(), plain.lastLineRect.bottom() + shadow.y(), 1e-9);
}

TEST_F(TextStyleData, OgrStringAndFontSizeTransform)
{
    TorvelTextStyleData data = dataIn(QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(data.toOgrString(), QStringLiteral("LABEL(s:16,c:#000000,p:1,f:\"DejaVu Sans\") "));
    data.setFontSize(12.5);
    data.textRendererRef().setColor(QColor(0x12, 0xAB, 0xEF));
    EXPECT_EQ(data.toOgrString(), QStringLiteral("LABEL(s:12.5,c:#12abef,p:1,f:\"DejaVu Sans\") "));

    // The size follows the vertical scale: 10 doubles to 20 although the horizontal scale is 1. A
    // flipped y axis gives a negative size, and the translation has no influence.
    EXPECT_DOUBLE_EQ(TorvelTextStyleData::transformFontSize(QTransform::fromScale(1, 2), 10), 20);
    EXPECT_DOUBLE_EQ(TorvelTextStyleData::transformFontSize(QTransform(1, 0, 0, -1, 5, 7), 10), -10);
}

TEST_F(TextStyleData, ScaleAndUnite)
{
    TorvelTextStyleData data = dataIn(QStringLiteral("DejaVu Sans"));
    auto glyph = data.render({"AB"}, 10);
    const QRectF box = glyph.boundingRect;
    const double size = glyph.font.pointSizeF();
    // The factor is the second argument over the third, 30 / 10 = 3, and applies to the rectangles
    // and the font alike.
    TorvelTextStyleData::scale(glyph, 30, 10);
    EXPECT_NEAR(glyph.boundingRect.width(), 3 * box.width(), 1e-9);
    EXPECT_DOUBLE_EQ(glyph.font.pointSizeF(), 3 * size);
    auto pixel = glyph;
    // Setting a pixel size makes QFont report a point size of -1, so such fonts have to be scaled
    // by their pixel size instead: 5 * 3 / 2 = 7.5 becomes 8.
    pixel.font.setPixelSize(5);
    TorvelTextStyleData::scale(pixel, 3, 2); // 7.5 rounds away from zero
    EXPECT_EQ(pixel.font.pixelSize(), 8);
}

TEST_F(TextStyleData, SaveAndLoad)
{
    TorvelTextStyleData data = dataIn(QStringLiteral("DejaVu Sans"));
    data.setFontSize(21.5);
    data.setMifStyle(0x0101);
    data.textRendererRef().setColor(Qt::darkGreen);
    data.setShadow(true);
    data.setLinePointer(render::Callout::SimpleLine);
    data.setLineStyle(std::make_shared<TorvelLineStyle>(render::UnitValue(render::Unit::point(), 1.5), PatternCode(5), Qt::blue));
    TorvelTextStyleData loaded;
    loadText(saveText(data), loaded);
    // isEqual() passes over the font size, hence the separate check that follows.
    EXPECT_TRUE(loaded.isEqual(data));
    EXPECT_EQ(loaded.fontSize(), 21.5);
    EXPECT_EQ(loaded.linePointer(), render::Callout::SimpleLine);

    // Only the size: the rest stays, but the end type goes back to none.
    TorvelTextStyleData partial = data;
    loadText(QStringLiteral("fontSize : 9\n"), partial);
    EXPECT_EQ(partial.fontSize(), 9);
    EXPECT_EQ(partial.linePointer(), render::Callout::NoLine);
    EXPECT_TRUE(partial.textRendererRef().isEqual(data.textRendererRef()));
    EXPECT_TRUE(partial.lineStyle());
}

TEST_F(TextStyleData, DrawnEffectsStayInTheirPlaces)
{
    const QRectF box(20, 20, 160, 60);
    const auto text = textIn(box, QStringLiteral("HH"));
    struct Case
    {
        unsigned bits;
        QRgb mark; // a colour only the effect paints
    } cases[] = {{0x0010, qRgb(255, 0, 0)}, {0x0100, qRgb(255, 0, 0)}, {0x0020, QColor(Qt::gray).rgb()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bits);
        TorvelTextStyleData data = dataIn(QStringLiteral("DejaVu Sans"));
        data.setMifStyle(c.bits);
        data.setBackgroundColor(0xFF0000);
        // Neither the box nor the halo bit is set in the shadow case, so the red just given has
        // switched on a box. Removing it again leaves the shadow as the sole effect.
        if (!(c.bits & 0x0110))
            data.setBackgroundColor(0xFFFFFFFF);
        QImage image = whiteImage();
        {
            // The inner scope ends the painter before the image is read.
            QPainter painter(&image);
            data.drawText(*text, painter);
            EXPECT_EQ(painter.worldTransform(), QTransform());
        }
        const QRect painted = norvia::testing::paintedRect(image);
        ASSERT_FALSE(painted.isEmpty());
        // One pixel of slack on each side allows for antialiased edges.
        EXPECT_TRUE(box.adjusted(-1, -1, 1, 1).contains(painted)) << painted.x() << "," << painted.y() << " "
                                                                   << painted.width() << "x" << painted.height();
        bool marked = false;
        // One pixel of exactly the effect's colour is enough, and the search stops there; blended
        // edge pixels do not match.
        for (int y = 0; y < image.height() && !marked; ++y)
            for (int x = 0; x < image.width() && !marked; ++x)
                marked = image.pixel(x, y) == c.mark;
        EXPECT_TRUE(marked);
    }
}

TEST_F(TextStyleData, TinyTextIsNotDrawn)
{
    // At a height of 2 pixels the text is skipped altogether, so not even a faint trace may remain
    // on the image.
    const auto text = textIn(QRectF(10, 10, 8, 2), QStringLiteral("HH"));
    TorvelTextStyleData data = dataIn(QStringLiteral("DejaVu Sans"));
    QImage image = whiteImage();
    QPainter painter(&image);
    data.drawText(*text, painter);
    painter.end();
    EXPECT_TRUE(norvia::testing::paintedRect(image).isEmpty());
}
