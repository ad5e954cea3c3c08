/*
 * Checks the mapping between scene and device coordinates, and the contexts that pair a painter
 * with a viewport and a dpi. ViewportImpl fits the scene rectangle to the device rectangle and
 * flips y unless told to keep it. MapViewport uses one scale for both axes, so its scene rectangle
 * follows from the device size, the scale and the centre.
 */
#include <norvia/render/Context.h>
#include <norvia/render/Viewport.h>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace norvia::render;

namespace {

struct Mapping
{
    QPointF scene;
    QPointF device;
};

// The tolerance is absolute, so it also works where the expected coordinate is zero.
void expectNear(const QPointF &actual, const QPointF &expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
}

// Scene 1000..1100 × 500..550 (y up) onto a 200 × 100 device at (10, 20).
TEST(Viewport, SceneToDeviceFlipsY)
{
    // The centre (1050, 525) maps to x = 10 + 50 * 200 / 100 = 110 and y = 20 + (550 - 525) * 100
    // / 50 = 70.
    const ViewportImpl viewport(QRectF(10, 20, 200, 100), QRectF(1000, 500, 100, 50));
    const Mapping cases[] = {
        {{1000, 550}, {10, 20}},   // top left of the scene
        {{1100, 500}, {210, 120}}, // bottom right
        {{1050, 525}, {110, 70}},  // centre
        {{1000, 500}, {10, 120}},
    };
    for (const Mapping &c : cases) {
        expectNear(viewport.mapToDevice(c.scene), c.device);
        expectNear(viewport.mapToScene(c.device), c.scene);
    }
    // Flipping swaps the top and bottom edges, yet the mapped rectangle must come out with its top
    // at 20 and a positive height.
    const QRectF device = viewport.mapToDevice(viewport.sceneRect());
    EXPECT_NEAR(device.left(), 10, 1e-9);
    EXPECT_NEAR(device.top(), 20, 1e-9);
    EXPECT_NEAR(device.width(), 200, 1e-9);
    EXPECT_NEAR(device.height(), 100, 1e-9);
}

TEST(Viewport, KeepOrientationDoesNotFlip)
{
    const ViewportImpl viewport(QRectF(0, 0, 100, 100), QRectF(0, 0, 50, 50), ViewportImpl::KeepY);
    expectNear(viewport.mapToDevice(QPointF(0, 0)), QPointF(0, 0));
    // Both axes scale by 2; a flip would have given y = 20 instead of 80.
    expectNear(viewport.mapToDevice(QPointF(10, 40)), QPointF(20, 80));
}

// The preview form: the same rectangle as scene and device keeps the centre.
TEST(Viewport, EqualRectanglesKeepTheCentre)
{
    const ViewportImpl viewport(QRectF(0, 0, 32, 32), QRectF(0, 0, 32, 32));
    expectNear(viewport.mapToDevice(QPointF(16, 16)), QPointF(16, 16));
    expectNear(viewport.mapToDevice(QPointF(0, 0)), QPointF(0, 32));
}

TEST(Viewport, MapViewportKeepsProportions)
{
    // A 100 × 10 scene in a 200 × 100 device: the width decides the scale.
    MapViewport viewport(QRectF(0, 0, 200, 100), QRectF(0, 0, 100, 10));
    // The scale is scene units per pixel: 100 / 200 = 0.5 across and 10 / 100 = 0.1 down. The
    // larger one wins so that the whole scene fits, and the visible height grows to 100 * 0.5 =
    // 50.
    EXPECT_DOUBLE_EQ(viewport.scale(), 0.5);
    expectNear(viewport.center(), QPointF(50, 5));
    EXPECT_DOUBLE_EQ(viewport.sceneRect().height(), 50.0);
    expectNear(viewport.mapToDevice(QPointF(50, 5)), QPointF(100, 50));
    expectNear(viewport.mapToDevice(QPointF(0, 5)), QPointF(0, 50));

    viewport.setScale(1.0);
    EXPECT_DOUBLE_EQ(viewport.sceneRect().width(), 200.0);
    expectNear(viewport.center(), QPointF(50, 5));

    viewport.setCenter(QPointF(0, 0));
    expectNear(viewport.mapToDevice(QPointF(0, 0)), QPointF(100, 50));
    // Ten units up in the scene is ten pixels less in y, 50 - 10 = 40.
    expectNear(viewport.mapToDevice(QPointF(10, 10)), QPointF(110, 40));

    // A wider device shows more scene at the same scale and centre.
    viewport.setDeviceRect(QRectF(0, 0, 400, 100));
    EXPECT_DOUBLE_EQ(viewport.sceneRect().width(), 400.0);
    expectNear(viewport.center(), QPointF(0, 0));
}

TEST(Viewport, DegenerateSceneGivesIdentity)
{
    // An empty scene has no size to divide by, so points pass through unchanged, without even an
    // offset.
    const ViewportImpl viewport(QRectF(0, 0, 100, 100), QRectF(5, 5, 0, 0));
    expectNear(viewport.mapToDevice(QPointF(3, 4)), QPointF(3, 4));
}

TEST(Context, DefaultsComeFromThePaintDevice)
{
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    // QImage stores whole dots per metre: 192 dpi becomes 7559, about 191.999 dpi, which Qt's
    // integer dpi rounds back to 192.
    image.setDotsPerMeterX(qRound(192 / 0.0254));
    image.setDotsPerMeterY(qRound(192 / 0.0254));
    QPainter painter(&image);
    const ViewportImpl viewport(QRectF(0, 0, 10, 10), QRectF(0, 0, 10, 10));

    const Context context(&painter, &viewport);
    EXPECT_DOUBLE_EQ(context.dpi(), 192.0);
    EXPECT_DOUBLE_EQ(context.logicalDpi(), 192.0);
    EXPECT_DOUBLE_EQ(context.dpiScale(), 1.0);
    EXPECT_FALSE(context.isCosmetic());
    EXPECT_EQ(context.resolutionMode(), 0);
    EXPECT_EQ(context.viewport(), &viewport);

    // The dpi given here takes precedence over the 192 of the image.
    const ContextHelper helper(&painter, viewport, 96.0);
    EXPECT_DOUBLE_EQ(helper.dpi(), 96.0);
    // The helper keeps its own viewport.
    EXPECT_NE(helper.viewport(), &viewport);
    EXPECT_EQ(helper.viewport()->deviceRect(), viewport.deviceRect());
}

} // namespace
