/*
 * Draws geometries through styles into small white images and checks single pixels whose colours
 * follow from the geometry. A Canvas holds the image, the painter and the context that the styles
 * draw with. Within a test all drawing on a canvas comes before the first pixel is read, since
 * reading closes the painter.
 */
#include <norvia/render/CollectionStyle.h>
#include <norvia/render/CompositeStyle.h>
#include <norvia/render/Context.h>
#include <norvia/render/PolygonStyle.h>
#include <norvia/render/SimpleStyles.h>

#include <norvia/geometry/GeometryCollection.h>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace norvia::render;
using namespace norvia::geometry;

namespace {

const QColor Background(Qt::white);

// A white image with a context whose scene is the device (geometries are
// given in device coordinates).
class Canvas
{
public:
    explicit Canvas(double dpi, QSize size = QSize(100, 100)) : image(size, QImage::Format_ARGB32_Premultiplied)
    {
        image.fill(Background);
        // The painter has to be active on the image before a style draws through the context,
        // which receives only a pointer to it.
        painter.begin(&image);
        context = std::make_unique<ContextHelper>(
            &painter, ViewportImpl(QRectF(QPointF(), size), QRectF(QPointF(), size)), dpi);
    }
    // Ends the painter on the first call, so that the image is complete and no longer being
    // painted when it is read. Nothing can be drawn on this canvas afterwards; later calls just
    // read.
    QColor at(int x, int y)
    {
        if (painter.isActive())
            painter.end();
        return image.pixelColor(x, y);
    }
    const Context &ctx() const { return *context; }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // context goes before the painter it points to, and the painter before the image it paints on.
    QImage image;
    QPainter painter;
    std::unique_ptr<ContextHelper> context;
};

std::shared_ptr<PolygonImpl> square(double x, double y, double side)
{
    return std::make_shared<PolygonImpl>(nullptr, QPolygonF(QRectF(x, y, side, side)));
}

std::shared_ptr<PolygonStyleImpl> redOnBlue()
{
    // The 3 pixel outline is centred on the ring, so pixels on the ring itself are plain blue.
    return std::make_shared<PolygonStyleImpl>(std::make_shared<LineStringStyleImpl>(Qt::blue, UnitValue(Unit::pixel(), 3.0)),
                                              std::make_shared<PolygonFillStyleImpl>(Qt::red));
}

TEST(StyleDrawing, PolygonFillsAndOutlinesWithHolesLeftOpen)
{
    Canvas canvas(96);
    // The square spans 10 to 90 and the hole 40 to 60 in both directions, which leaves (25, 25)
    // well clear of either outline.
    auto polygon = square(10, 10, 80);
    polygon->addInterior(QPolygonF(QRectF(40, 40, 20, 20)));
    redOnBlue()->draw(polygon, canvas.ctx());

    EXPECT_EQ(canvas.at(25, 25), QColor(Qt::red));  // inside
    EXPECT_EQ(canvas.at(50, 10), QColor(Qt::blue)); // on the outer ring
    EXPECT_EQ(canvas.at(40, 50), QColor(Qt::blue)); // on the hole's ring
    EXPECT_EQ(canvas.at(50, 50), Background);       // in the hole
    EXPECT_EQ(canvas.at(5, 5), Background);         // outside
}

TEST(StyleDrawing, SizesInPointsFollowTheResolution)
{
    // A 6 point dot is 8 pixels wide at 96 dpi and 16 at 192 dpi.
    for (const auto &[dpi, filledAt5] : {std::pair{96.0, false}, std::pair{192.0, true}}) {
        Canvas canvas(dpi);
        PointStyleImpl(Qt::darkGreen, UnitSize(Unit::point(), 6.0)).draw(std::make_shared<PointImpl>(nullptr, 50, 50), canvas.ctx());
        EXPECT_EQ(canvas.at(50, 50), QColor(Qt::darkGreen)) << dpi;
        // The radius is 4 pixels at 96 dpi, so the dot ends at x = 54 and misses 55; at 192 dpi it
        // is 8 pixels and the dot reaches 58.
        EXPECT_EQ(canvas.at(55, 50) == QColor(Qt::darkGreen), filledAt5) << dpi;
        EXPECT_EQ(canvas.at(50, 60), Background) << dpi;
    }
}

TEST(StyleDrawing, LinesDrawInTheirWidth)
{
    Canvas canvas(192);
    auto line = std::make_shared<LineStringImpl>(nullptr, QPolygonF(QVector<QPointF>{QPointF(10, 50), QPointF(90, 50)}));
    LineStringStyleImpl(Qt::black, UnitValue(Unit::point(), 3.0)).draw(line, canvas.ctx()); // 8 px at 192 dpi
    EXPECT_EQ(canvas.at(50, 50), QColor(Qt::black));
    // The 8 pixels lie evenly about y = 50, from 46 to 54, so row 53 is inside and row 56 outside.
    EXPECT_EQ(canvas.at(50, 53), QColor(Qt::black));
    EXPECT_EQ(canvas.at(50, 56), Background);
}

TEST(StyleDrawing, CollectionsDrawEveryPart)
{
    Canvas canvas(96);
    auto multi = std::make_shared<MultiPolygonImpl>(nullptr);
    multi->addPolygon(std::make_unique<PolygonImpl>(nullptr, QPolygonF(QRectF(0, 0, 20, 20))));
    multi->addPolygon(std::make_unique<PolygonImpl>(nullptr, QPolygonF(QRectF(60, 60, 20, 20))));
    // The fill style is handed the whole collection, not its polygons one at a time. The pixel at
    // (40, 40) lies in the gap between the two squares and would turn red if their common bounds
    // were filled.
    PolygonFillStyleImpl(Qt::red).draw(multi, canvas.ctx());
    EXPECT_EQ(canvas.at(10, 10), QColor(Qt::red));
    EXPECT_EQ(canvas.at(70, 70), QColor(Qt::red));
    EXPECT_EQ(canvas.at(40, 40), Background);
}

TEST(StyleDrawing, CollectionStyleGivesEachPartTheStyleOfItsClass)
{
    const auto &manager = GeometryStyleManager::instance();
    CollectionStyle style;
    // A style can be set by the class object or, as in the next line, by the class id.
    style.setStyle(manager.geometryStyleClass("Point"), std::make_shared<PointStyleImpl>(Qt::green, UnitSize(Unit::pixel(), 10)));
    style.setStyle("Polygonal", std::make_shared<PolygonFillStyleImpl>(Qt::red));

    auto mixed = std::make_shared<MultiGeometryImpl>(nullptr);
    mixed->addGeometry(std::make_unique<PolygonImpl>(nullptr, QPolygonF(QRectF(0, 0, 40, 40))));
    mixed->addGeometry(std::make_unique<PointImpl>(nullptr, 70, 70));
    // The line crosses (50, 90), so a style wrongly borrowed from another class could show there.
    mixed->addGeometry(std::make_unique<LineStringImpl>(nullptr, QPolygonF(QVector<QPointF>{QPointF(0, 90), QPointF(99, 90)})));

    Canvas canvas(96);
    style.draw(mixed, canvas.ctx());
    EXPECT_EQ(canvas.at(20, 20), QColor(Qt::red));
    EXPECT_EQ(canvas.at(70, 70), QColor(Qt::green));
    EXPECT_EQ(canvas.at(50, 90), Background); // no style for lines
}

TEST(StyleDrawing, CompositeDrawsItsPartsInOrder)
{
    CompositeStyle style;
    style.append(std::make_shared<PolygonFillStyleImpl>(Qt::red));
    style.append(std::make_shared<PointStyleImpl>(Qt::blue, UnitSize(Unit::pixel(), 10)));
    Canvas canvas(96);
    // The square goes first and the point second through the same composite. The 10 pixel dot
    // covers 45 to 55 around the centre, which leaves (30, 30) to the fill.
    style.draw(square(20, 20, 60), canvas.ctx());
    style.draw(std::make_shared<PointImpl>(nullptr, 50, 50), canvas.ctx());
    EXPECT_EQ(canvas.at(30, 30), QColor(Qt::red));
    EXPECT_EQ(canvas.at(50, 50), QColor(Qt::blue)); // drawn after the fill
}

TEST(StyleDrawing, HatchedFillShowsItsBackground)
{
    Canvas canvas(96);
    PolygonFillStyleImpl(Qt::black, Qt::yellow, Qt::HorPattern).draw(square(0, 0, 100), canvas.ctx());
    int black = 0;
    int yellow = 0;
    // Counting over 20 rows avoids depending on which rows the hatch lines fall on. The lines are
    // thinner than the gaps, so yellow has to outnumber black.
    for (int y = 10; y < 30; ++y) {
        const QColor c = canvas.at(50, y);
        // A comparison adds 1 when it holds and 0 otherwise; a pixel of neither colour counts for
        // nothing.
        black += c == QColor(Qt::black);
        yellow += c == QColor(Qt::yellow);
    }
    EXPECT_GT(black, 0);
    EXPECT_GT(yellow, black);
}

} // namespace
