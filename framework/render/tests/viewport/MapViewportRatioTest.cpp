// A map viewport shows a scene rectangle grown to the device's aspect while
// it preserves the ratio, and exactly as given otherwise.

#include <norvia/render/Viewport.h>

#include <gtest/gtest.h>

using norvia::render::MapViewport;

TEST(MapViewportRatio, ASceneRectangleGrowsToTheDeviceUnlessTheRatioIsFree)
{
    MapViewport viewport(QRectF(0, 0, 800, 600), QRectF(0, 0, 800, 600));
    ASSERT_TRUE(viewport.isPreservingRatio());
    viewport.setSceneRect(QRectF(30, 50, 8, 4));
    EXPECT_EQ(viewport.sceneRect(), QRectF(30, 49, 8, 6));

    viewport.setPreserveRatio(false);
    viewport.setSceneRect(QRectF(30, 50, 8, 4));
    EXPECT_EQ(viewport.sceneRect(), QRectF(30, 50, 8, 4));
    EXPECT_EQ(viewport.mapToDevice(QPointF(38, 50)), QPointF(800, 600));
    // A new device keeps the free rectangle.
    viewport.setDeviceRect(QRectF(0, 0, 400, 400));
    EXPECT_EQ(viewport.sceneRect(), QRectF(30, 50, 8, 4));

    viewport.setPreserveRatio(true);
    EXPECT_DOUBLE_EQ(viewport.sceneRect().width(), viewport.sceneRect().height());
    EXPECT_EQ(viewport.sceneRect().center(), QPointF(34, 52));

    EXPECT_FALSE(viewport.isUsingPseudoZoom());
    viewport.setUsingPseudoZoom(true);
    MapViewport copy = viewport;
    EXPECT_TRUE(copy.isUsingPseudoZoom());
}
