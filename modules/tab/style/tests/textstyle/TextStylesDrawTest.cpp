/*
 * Draws text styles through a full render context and inspects the pixels. Texts are built with a
 * box and a callout end point, and drawn() paints them with a viewport that maps the image onto
 * itself, so the numbers in a geometry are pixel positions. The callout tests count blue pixels, a
 * colour that only the line uses. The selection tests watch the painter's opacity while the
 * background is painted, and font fitting is checked by number without drawing.
 */
#include <norvia/style/OverrideTorvelTextStyle.h>
#include <norvia/style/TorvelFillStyle.h>
#include <norvia/style/TorvelLineStyle.h>
#include <norvia/style/TorvelTextSelectionStyle.h>

#include "../fonts/TestFonts.h"

#include <norvia/geometry/PointImpl.h>
#include <norvia/render/Context.h>
#include <norvia/tab/geometry/TextImpl.h>

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace norvia;
using render::Unit;

namespace {

constexpr int W = 200;
constexpr int H = 120;
// Spans x 60 to 140 and y 30 to 60, so the point (100, 40) used below lies inside it and (10, 110)
// outside.
const QRectF Box(60, 30, 80, 30);

std::shared_ptr<geometry::TextImpl> textIn(const QRectF &rect, const QString &text, const QPointF &lineEnd)
{
    auto result = std::make_shared<geometry::TextImpl>(nullptr, text, rect.bottomLeft());
    result->setToggledRect(QRectF(rect.left(), rect.bottom(), rect.width(), rect.height()), 0);
    result->setLineEndPoint(lineEnd);
    return result;
}

QImage drawn(const render::Style &style, const geometry::GeometryConstPtr &geometry, double opacity = 1.0)
{
    QImage image(W, H, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setOpacity(opacity);
    const QRectF rect(0, 0, W, H);
    render::ContextHelper ctx(&painter, render::ViewportImpl(rect, rect), 96);
    style.draw(geometry, ctx);
    return image;
}

// Pixels that are clearly the callout's blue.
int bluePixels(const QImage &image, const QRectF &area = QRectF(0, 0, W, H))
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The pixel's centre decides whether it belongs to the area. The limits leave out
            // edges blended with white: a half covered pixel is about (127, 127, 255), and its red
            // is above 100.
            if (area.contains(x + 0.5, y + 0.5) && c.blue() > 200 && c.red() < 100 && c.green() < 100)
                ++count;
        }
    return count;
}

OverrideTorvelTextStyle calloutStyle(render::Callout::EndType type)
{
    OverrideTorvelTextStyle style;
    style.data().textRendererRef().setFont(QFont(QStringLiteral("DejaVu Sans")));
    style.data().setLineStyle(
        std::make_shared<TorvelLineStyle>(render::UnitValue(Unit::pixel(), 3), PatternCode(2), QColor(Qt::blue)));
    style.data().setLinePointer(type);
    return style;
}

class TextStyles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(norvia::testing::loadTestFonts());
        norvia::testing::registerTestPens();
    }
};

// Records the painter's opacity at the time the background is drawn.
class ProbedSelection : public TorvelTextSelectionStyle
{
public:
    void drawPolygon(const std::shared_ptr<const geometry::PolygonImpl> &polygon, const render::Context &ctx) const override
    {
        seenOpacity = ctx.painter()->opacity();
        TorvelTextSelectionStyle::drawPolygon(polygon, ctx);
    }
    // -1 is no possible opacity, so the check fails if the background was never drawn. It is
    // mutable because drawPolygon() is const.
    mutable double seenOpacity = -1;
};

} // namespace

TEST_F(TextStyles, CalloutLineStopsAtTheTextRectangle)
{
    const auto outside = textIn(Box, QStringLiteral("Text"), QPointF(10, 110));
    const auto inside = textIn(Box, QStringLiteral("Text"), QPointF(100, 40));
    // One pixel in from the edge, since the line may touch the border where it ends.
    const QRectF shrunk = Box.adjusted(1, 1, -1, -1);

    const QImage simple = drawn(calloutStyle(render::Callout::SimpleLine), outside);
    EXPECT_GT(bluePixels(simple), 50);
    EXPECT_EQ(bluePixels(simple, shrunk), 0);
    const QImage arrow = drawn(calloutStyle(render::Callout::ArrowLine), outside);
    // Surrounds the line's free end at (10, 110), where the arrow head adds blue that the simple
    // line lacks.
    const QRectF nearEnd(0, 95, 30, 25);
    EXPECT_GT(bluePixels(arrow, nearEnd), bluePixels(simple, nearEnd));
    EXPECT_EQ(bluePixels(arrow, shrunk), 0);

    EXPECT_EQ(bluePixels(drawn(calloutStyle(render::Callout::NoLine), outside)), 0);
    // An end point within the text's box suppresses the line, arrow head included.
    EXPECT_EQ(bluePixels(drawn(calloutStyle(render::Callout::ArrowLine), inside)), 0);
    // The text itself is drawn in every case.
    EXPECT_FALSE(norvia::testing::paintedRect(drawn(calloutStyle(render::Callout::NoLine), outside)).isEmpty());
    EXPECT_TRUE(norvia::testing::paintedRect(drawn(calloutStyle(render::Callout::SimpleLine),
                                                   std::make_shared<geometry::PointImpl>(nullptr, 5, 5)))
                    .isEmpty());
}

TEST_F(TextStyles, FittedFontSize)
{
    OverrideTorvelTextStyle style;
    style.data().textRendererRef().setFont(QFont(QStringLiteral("DejaVu Sans")));
    const QSizeF laidOut = style.data().textSize(QStringLiteral("Fit"), 72);
    const auto text = textIn(QRectF(0, 0, laidOut.width(), 2 * laidOut.height()), QStringLiteral("Fit"), QPointF());
    ASSERT_NEAR(text->textSize().height(), 2 * laidOut.height(), 1e-9);
    // The box is as wide as the text at size 72 but twice as high. With false the width holds the
    // size at 72; with true the height decides, giving 2 * 72 = 144, and the factor 0.5 brings
    // that back to 72.
    EXPECT_NEAR(style.fontSize(text, {1.0, false}), 72, 1e-9);
    EXPECT_NEAR(style.fontSize(text, {1.0, true}), 144, 1e-9);
    EXPECT_NEAR(style.fontSize(text, {0.5, true}), 72, 1e-9);

    // A box without width has no fitting size, and neither does a geometry that is not a text.
    // Both answer NaN, which must be tested with isnan because it never equals itself.
    const auto flat = textIn(QRectF(0, 0, 0, 10), QStringLiteral("Fit"), QPointF());
    EXPECT_TRUE(std::isnan(style.fontSize(flat, {})));
    EXPECT_TRUE(std::isnan(style.fontSize(std::make_shared<geometry::PointImpl>(nullptr, 1, 1), {})));
}

TEST_F(TextStyles, SelectionBackgroundAtMostHalfOpaque)
{
    const auto text = textIn(Box, QStringLiteral("Sel"), QPointF(100, 40));
    // The background uses the smaller of the painter's opacity and 0.5, so 0.3 stays and 0.8 drops
    // to 0.5. Afterwards the painter must have its own value back.
    for (auto [given, seen] : {std::pair{0.3, 0.3}, std::pair{0.8, 0.5}}) {
        ProbedSelection style;
        QImage image(W, H, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setOpacity(given);
        const QRectF rect(0, 0, W, H);
        render::ContextHelper ctx(&painter, render::ViewportImpl(rect, rect), 96);
        style.draw(text, ctx);
        EXPECT_NEAR(style.seenOpacity, seen, 1e-9);
        EXPECT_NEAR(painter.opacity(), given, 1e-9);
    }

    // Without a text part only the background is drawn, inside the box.
    TorvelTextSelectionStyle solid(TorvelFillStyle::SolidFill, Qt::red, Qt::white);
    const QRect background = norvia::testing::paintedRect(drawn(solid, text));
    EXPECT_TRUE(Box.adjusted(-1, -1, 1, 1).contains(background));
    // Box is 80 wide, so more than 77 columns must be painted: the background fills the box and
    // not just the area of the letters.
    EXPECT_GT(background.width(), Box.width() - 3);

    // With one, the glyph outlines show in inverse colours over the background.
    TorvelTextSelectionStyle outlined(TorvelFillStyle::NoFill, Qt::red, Qt::white);
    // Without a fill and a text part nothing appears, so whatever shows up after append() comes
    // from the glyph outlines.
    EXPECT_TRUE(norvia::testing::paintedRect(drawn(outlined, text)).isEmpty());
    auto part = std::make_shared<OverrideTorvelTextStyle>();
    part->data().textRendererRef().setFont(QFont(QStringLiteral("DejaVu Sans")));
    outlined.append(part);
    const QRect marks = norvia::testing::paintedRect(drawn(outlined, text));
    EXPECT_FALSE(marks.isEmpty());
    EXPECT_TRUE(Box.adjusted(-2, -2, 2, 2).contains(marks));
}
