/*
 * Draws legends into images and judges the result by the pixels. A legend is built with a sample
 * of a different plain colour in each row; finding the box around each colour then tells where the
 * rows ended up. The tests cover the columns, scaling with resolution, the frame and background,
 * and a legend printed as part of a report page, which is compared with the same legend drawn
 * alone.
 */
#include <norvia/render/Legend.h>
#include <norvia/render/PolygonStyle.h>
#include <norvia/render/Report.h>
#include <norvia/render/ReportPainter.h>
#include <norvia/render/SimpleStyles.h>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

using namespace norvia::render;

namespace {

// The colours differ from each other and from the white ground and the black text, because boxOf
// finds a row's sample by its exact colour.
const QList<QColor> Colours = {QColor(220, 0, 0), QColor(0, 160, 0), QColor(0, 0, 230), QColor(230, 200, 0)};

// The outline and the fill share the colour, so the whole sample counts as one box.
StylePtr areaOf(const QColor &colour)
{
    return std::make_shared<PolygonStyleImpl>(std::make_shared<LineStringStyleImpl>(colour),
                                              std::make_shared<PolygonFillStyleImpl>(colour));
}

// A legend of a caption and a row of each colour.
std::unique_ptr<LegendItem> colourLegend(int columns)
{
    auto legend = std::make_unique<LegendItem>(QStringLiteral("Population"));
    QList<LegendItemComponent> rows;
    for (int i = 0; i < Colours.size(); ++i)
        rows.append({true, QStringLiteral("class %1").arg(i + 1), areaOf(Colours[i])});
    legend->setStyleItems(rows);
    // The look is read, changed and set again, so everything but the number of columns keeps its
    // default.
    LegendItem::Look look = legend->look();
    look.columns = columns;
    legend->setLook(look);
    return legend;
}

QImage blank(const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

QImage drawn(const LegendItem &legend, const QSize &size, double dpi)
{
    QImage image = blank(size);
    QPainter painter(&image);
    legend.draw(painter, dpi);
    return image;
}

// The box of the pixels of that colour; null when none.
QRect boxOf(const QImage &image, const QColor &colour)
{
    // Starts null. Uniting a null rectangle with a pixel gives just that pixel, so the first match
    // sets the box and later ones widen it.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).rgb() == colour.rgb())
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

TEST(LegendDrawing, RowsGoDownEachColumnInTurnBelowTheCaption)
{
    struct Case
    {
        int columns;
        // For each row, the row it sits beside (same height, further right), or -1 for a first column's.
        QList<int> besides;
    };
    // Four rows in two columns make two rows a column: row 2 stands beside row 0 and row 3 beside
    // row 1. With four columns each row stands beside the one before it, and nine columns give the
    // same result because there are only four rows.
    const Case cases[] = {{1, {-1, -1, -1, -1}}, {2, {-1, -1, 0, 1}}, {4, {-1, 0, 1, 2}}, {9, {-1, 0, 1, 2}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.columns);
        const auto legend = colourLegend(c.columns);
        const QImage image = drawn(*legend, QSize(600, 300), 96);
        QList<QRect> boxes;
        for (const QColor &colour : Colours) {
            boxes.append(boxOf(image, colour));
            // A colour that was not found would leave a null box, and the comparisons below would
            // mean nothing.
            ASSERT_FALSE(boxes.last().isNull());
        }
        for (int i = 0; i < boxes.size(); ++i) {
            if (c.besides[i] < 0) {
                // One pixel of tolerance allows for rounding of positions.
                EXPECT_NEAR(boxes[i].left(), boxes[0].left(), 1) << i;
                if (i > 0) {
                    EXPECT_GT(boxes[i].top(), boxes[i - 1].bottom()) << i;
                }
            } else {
                EXPECT_NEAR(boxes[i].top(), boxes[c.besides[i]].top(), 1) << i;
                // The extra 20 pixels leave room for the text of the row on the left, so samples
                // that merely touch do not pass.
                EXPECT_GT(boxes[i].left(), boxes[c.besides[i]].right() + 20) << i;
            }
        }
        // The caption's dark text lies above the first row's sample.
        const QImage caption = image.copy(0, 0, image.width(), boxes[0].top());
        EXPECT_FALSE(boxOf(caption, Qt::black).isNull());
        // The block's size is what it draws: nothing below or right of it.
        const QRectF block = legend->rect();
        for (const QRect &box : boxes)
            EXPECT_TRUE(block.contains(QRectF(box))) << c.columns;
    }
}

TEST(LegendDrawing, FontsKeepTheirPointSizesAtEveryResolution)
{
    const auto legend = colourLegend(2);
    const QSizeF screen = legend->picture().size(96);
    const QSizeF print = legend->picture().size(300);
    // Point sizes are physical, so pixels grow with the resolution: 300 / 96 = 3.125. The
    // tolerance allows for font measures being rounded differently at the two sizes.
    EXPECT_NEAR(print.width() / screen.width(), 300.0 / 96, 0.25);
    EXPECT_NEAR(print.height() / screen.height(), 300.0 / 96, 0.25);

    // A larger row font makes the rows taller and wider; a caption font the caption.
    LegendItem::Look look = legend->look();
    // Only the row font changes. The block must still grow by more than half in both directions,
    // so the rows have to be measured with this font.
    look.textFont = QFont(QStringLiteral("DejaVu Sans"), 24);
    legend->setLook(look);
    const QSizeF large = legend->picture().size(96);
    EXPECT_GT(large.height(), screen.height() * 1.5);
    EXPECT_GT(large.width(), screen.width() * 1.5);
}

TEST(LegendDrawing, TheFrameAndBackgroundStylesDrawAroundAndUnderTheBlock)
{
    const QColor frame(10, 20, 200);
    const QColor fill(250, 210, 120);
    struct Case
    {
        bool styled;
        QColor edge, inside;
    };
    const Case cases[] = {{false, Qt::white, Qt::white}, {true, frame, fill}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.styled);
        LegendItem legend(QStringLiteral("Roads"));
        // Moved away from the corner so that there are pixels to the left of the block to look at.
        legend.setPos(QPointF(20, 10));
        legend.setStyleItems({{true, QStringLiteral("main"), std::make_shared<LineStringStyleImpl>(Qt::black)}});
        if (c.styled) {
            legend.setFrameStyle(std::make_shared<LineStringStyleImpl>(frame, UnitValue(Unit::pixel(), 2)));
            legend.setFillStyle(std::make_shared<PolygonFillStyleImpl>(fill));
        }
        const QImage image = drawn(legend, QSize(300, 200), 96);
        const QRect block = legend.rect().toRect();
        // The middle of the top edge lies on the frame line. The next check looks two pixels in
        // from the bottom right corner, clear of both the frame and the row, where only the
        // background can show.
        EXPECT_EQ(image.pixelColor(block.center().x(), block.top()).rgb(), c.edge.rgb());
        EXPECT_EQ(image.pixelColor(block.right() - 2, block.bottom() - 2).rgb(), c.inside.rgb());
        // Outside the block nothing is drawn.
        EXPECT_EQ(image.pixelColor(block.left() - 3, block.center().y()).rgb(), QColor(Qt::white).rgb());
        EXPECT_EQ(legend.frameStyle() != nullptr, c.styled);
    }
}

TEST(LegendDrawing, APrintedLegendIsTheLegendsOwnDrawingWithItsFontsAndColumns)
{
    auto group = std::make_unique<LegendItemGroup>();
    // The raw pointer is given to the group by the append below and stays usable here for the
    // comparison drawing.
    LegendItem *legend = colourLegend(2).release();
    LegendItem::Look look = legend->look();
    look.captionFont = QFont(QStringLiteral("DejaVu Sans"), 16, QFont::Bold);
    look.textFont = QFont(QStringLiteral("DejaVu Serif"), 7);
    legend->setLook(look);
    legend->setFillStyle(std::make_shared<PolygonFillStyleImpl>(QColor(240, 240, 255)));
    group->append(legend);

    Report report;
    ReportItem item;
    item.id = QStringLiteral("legend:1");
    item.rect = QRectF(20, 30, 120, 80);
    // The report item holds a plain pointer to the group, so the group must live until the page
    // has been painted.
    item.legend = group.get();
    report.addItem(item);

    const double dpi = 150;
    // The item's rectangle is in millimetres, 25.4 to the inch. At 150 dpi that is about 5.9 dots
    // each, so the left edge at 20 mm falls near pixel 118.
    const double dotsPerMm = dpi / 25.4;
    const QImage page = ReportPainter(report).paintImage(dpi);
    const QPointF corner = item.rect.topLeft() * dotsPerMm;
    // The expected picture: a blank image of the page's size with only the legend drawn on it, at
    // the same corner and resolution.
    QImage alone = blank(page.size());
    {
        QPainter painter(&alone);
        painter.setRenderHint(QPainter::Antialiasing);
        legend->picture().draw(painter, corner, dpi);
    }
    // Cut to the page, so that no pixel outside the image is read if the legend is larger than the
    // space left.
    const QRect shown = QRectF(corner, legend->picture().size(dpi)).toRect().intersected(page.rect());
    // Guards against an empty comparison, which would find no differences and prove nothing.
    ASSERT_GT(shown.width(), 100);
    int differing = 0;
    for (int y = shown.top(); y <= shown.bottom(); ++y)
        for (int x = shown.left(); x <= shown.right(); ++x)
            differing += page.pixel(x, y) != alone.pixel(x, y);
    // Up to half a percent of the pixels may differ, for instance 100 in an area of 200 × 100.
    EXPECT_LT(differing, shown.width() * shown.height() / 200);
    // Two columns side by side on the page too.
    const QRect first = boxOf(page, Colours[0]);
    // Row 3 of four starts the second column, so its sample must be level with the first row's and
    // to the right of it.
    const QRect third = boxOf(page, Colours[2]);
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(third.isNull());
    EXPECT_NEAR(third.top(), first.top(), 1);
    EXPECT_GT(third.left(), first.right());
}
