// Hit tests, frames and centroids of rectangles and texts in item views.

#include <norvia/tabgui/ItemAdapters.h>

#include <norvia/tab/geometry/RectangleImpl.h>
#include <norvia/tab/geometry/TextImpl.h>

#include <norvia/geometry/PointImpl.h>
#include <norvia/render/Viewport.h>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace norvia;

// Two rectangles meet here when they share so much as a boundary point. QRectF::intersects reports
// false as soon as either side has zero width or height, so the cases with the click and the line
// cannot be met by a plain call to it.
TEST(RectItemAdapter, RectanglesWithAndWithoutAreaAreHit)
{
    const RectItemAdapter adapter;
    const auto box = std::make_shared<geometry::RectangleImpl>(nullptr, QRectF(0, 0, 10, 5));
    const auto click = std::make_shared<geometry::RectangleImpl>(nullptr, QRectF(5, 5, 0, 0));
    const auto line = std::make_shared<geometry::RectangleImpl>(nullptr, QRectF(0, 2, 10, 0));
    const auto rounded = std::make_shared<geometry::RoundRectangleImpl>(nullptr, QRectF(0, 0, 10, 5), 2, 1);
    struct Case { const char *name; std::shared_ptr<const geometry::Geometry> g; QRectF hit; bool expected; };
    // Each hit is x, y, width, height. {8, 4, 4, 4} covers 8 to 12 by 4 to 8 and overlaps the box
    // in 8 to 10 by 4 to 5. {3, 5, 4, 3} has its edge y = 5 running through the click at (5, 5).
    // The line lies at y = 2, inside 1 to 3 but outside 2.5 to 3.5.
    const Case cases[] = {
        {"box, overlapping", box, {8, 4, 4, 4}, true},
        {"box, apart", box, {11, 0, 2, 2}, false},
        {"rounded box, overlapping", rounded, {8, 4, 4, 4}, true},
        {"a click's rectangle inside the hit rectangle", click, {4, 4, 2, 2}, true},
        {"a click's rectangle on the hit rectangle's corner", click, {5, 5, 1, 1}, true},
        {"a click's rectangle on the hit rectangle's edge", click, {3, 5, 4, 3}, true},
        {"a click's rectangle beside it", click, {5.5, 5.5, 1, 1}, false},
        {"a flat rectangle crossing it", line, {4, 1, 1, 2}, true},
        {"a flat rectangle below it", line, {4, 2.5, 1, 1}, false},
        {"no geometry", nullptr, {0, 0, 10, 10}, false},
        {"a point", std::make_shared<geometry::PointImpl>(nullptr, QPointF(1, 1)), {0, 0, 10, 10}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A null geometry or one of another kind is answered with false, not with an exception,
        // unlike centroid() in the text adapter's test.
        EXPECT_EQ(adapter.intersects(c.g, c.hit), c.expected);
    }
    EXPECT_TRUE(adapter.supportsGeometry(rounded));
    EXPECT_FALSE(adapter.supportsGeometry(std::make_shared<geometry::TextImpl>(nullptr, QStringLiteral("a"), QPointF())));
    EXPECT_EQ(adapter.priority(), 2);
}

TEST(TextItemAdapter, TurnedTextsAreFramedAndHitByTheirOutline)
{
    const TextItemAdapter adapter;
    auto text = std::make_shared<geometry::TextImpl>(nullptr, QStringLiteral("turned"), QPointF(0, 0));
    text->setBoundingRect(QRectF(0, 0, 10, 2), 0);
    text->setAngle(45, geometry::TextImpl::TransformInnerCallout);
    const QPolygonF outline(text->toVector());

    // 200 pixels over 20 scene units make 10 pixels per unit.
    const render::ViewportImpl viewport(QRectF(0, 0, 200, 200), QRectF(-10, -10, 20, 20));
    EXPECT_EQ(adapter.screenRect(text, viewport), viewport.sceneToDevice().map(outline).boundingRect())
        << "the upright box around the turned outline";

    const QRectF box = outline.boundingRect();
    EXPECT_TRUE(adapter.intersects(text, QRectF(text->center() - QPointF(0.1, 0.1), QSizeF(0.2, 0.2))));
    // The turned box's corners touch the upright box's sides; the upright box's own corners lie outside it.
    for (const QPointF &corner : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()}) {
        // The square reaches 0.1 to each side of the corner, so a quarter of it lies inside the
        // upright box. A test against the bounding rectangle alone would count that as a hit.
        const QRectF hit(corner - QPointF(0.1, 0.1), QSizeF(0.2, 0.2));
        EXPECT_TRUE(box.intersects(hit));
        EXPECT_FALSE(adapter.intersects(text, hit)) << "the hit test follows the turned outline";
    }
    for (const QPointF &vertex : outline)
        EXPECT_TRUE(adapter.intersects(text, QRectF(vertex - QPointF(0.1, 0.1), QSizeF(0.2, 0.2))));
    EXPECT_FALSE(adapter.intersects(nullptr, box));

    EXPECT_EQ(adapter.centroid(text), text->center());
    // The list needs one element type, hence the spelled-out pointers: first a null, then a valid
    // geometry that is no text. Both must end in the same exception.
    for (const std::shared_ptr<const geometry::Geometry> &other :
         {std::shared_ptr<const geometry::Geometry>(), std::shared_ptr<const geometry::Geometry>(
                                                           std::make_shared<geometry::PointImpl>(nullptr, QPointF(1, 1)))}) {
        try {
            adapter.centroid(other);
            ADD_FAILURE() << "no text, no centroid";
        } catch (const std::invalid_argument &e) {
            EXPECT_STREQ(e.what(), "geom");
        }
    }
}
