/*
 * Tests that a drawing layer draws its entities in the right place, by comparing its picture with
 * GDAL's own rasterisation of the same file. The helpers render a layer into an image, burn the
 * drawing into a grid of the same size and turn both into masks of drawn pixels, whose overlap is
 * then measured in both directions. Further tests cover the opened object, a file the library
 * refuses, viewports with unequal scales, and two layers that share one view on two threads.
 */
#include <norvia/drawings/DwgDgnData.h>
#include <norvia/drawings/DwgDgnErrors.h>
#include <norvia/drawings/DwgDgnLayer.h>

#include "OpenDrawing.h"

#include <norvia/dp/Json.h>
#include <norvia/render/MapContext.h>
#include <norvia/testing/DrawingFixtures.h>
#include <norvia/testing/ShippedCoordSystems.h>

#include <gdal.h>

#include <QDir>
#include <QPainter>

#include <algorithm>

#include <gtest/gtest.h>

#include <thread>

using namespace norvia;
using namespace norvia::drawings;
using namespace norvia::testing::drawings;

namespace {

// A red frame, a blue diagonal, a point and a green hatch, 100 by 60.
QString planDrawing(const QString &dir)
{
    return ezdxfDrawing(
        QDir(dir).filePath(QStringLiteral("plan.dxf")),
        QStringLiteral("msp.add_lwpolyline([(0,0),(100,0),(100,60),(0,60),(0,0)], dxfattribs={'color':1})\n"
                       "msp.add_line((0,0),(100,60), dxfattribs={'color':5})\n"
                       "msp.add_point((20,45), dxfattribs={'color':6})\n"
                       "h = msp.add_hatch(color=3)\n"
                       "h.paths.add_polyline_path([(60,10),(90,10),(90,40),(60,40)], is_closed=True)\n"));
}


// The viewport gets the layer's own coordinate system, so the picture is in the drawing's units.
// Scene and size should have the same proportions: the default 400 by 300 fits a scene of 120 by
// 90 at 3.33 pixels a unit.
QImage render(const DwgDgnLayer &layer, const QRectF &scene, const QSize &size = QSize(400, 300))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const render::MapViewport viewport(QRectF(QPointF(0, 0), size), scene, layer.coordSystem());
    layer.renderInNativeProjection(render::MapContext(&painter, viewport));
    return image;
}

// The map viewport keeps one scale for both axes: scene and device set as given.
QImage renderAsGiven(const DwgDgnLayer &layer, const QRectF &scene)
{
    QImage image(400, 300, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    render::MapViewport map;
    // Assigns only the base part of the viewport, which takes scene and device as they are. This
    // is how a test gets different scales for x and y.
    static_cast<render::ViewportImpl &>(map) = render::ViewportImpl(QRectF(0, 0, 400, 300), scene);
    layer.renderInNativeProjection(render::MapContext(&painter, map));
    return image;
}

// GDAL's own rasterisation of the drawing into the same grid: drawn pixels true.
std::vector<bool> gdalRasterize(const QString &drawing, const QRectF &scene, const QString &dir)
{
    // The same target name is used for each call in a directory, and the grid must be 400 by 300
    // to match the default size of render.
    const QString target = QDir(dir).filePath(QStringLiteral("burnt.tif"));
    // The extent is passed as least x, least y, greatest x, greatest y. The scene's y grows
    // upwards, so top() is the least y and bottom() the greatest.
    run(QStringLiteral("gdal_rasterize"),
        {QStringLiteral("-burn"), QStringLiteral("255"), QStringLiteral("-ot"), QStringLiteral("Byte"),
         QStringLiteral("-te"), QString::number(scene.left()), QString::number(scene.top()),
         QString::number(scene.right()), QString::number(scene.bottom()), QStringLiteral("-ts"), QStringLiteral("400"),
         QStringLiteral("300"), drawing, target});
    GDALDatasetH dataset = GDALOpen(target.toUtf8().constData(), GA_ReadOnly);
    std::vector<unsigned char> bytes(400 * 300);
    EXPECT_EQ(
        GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Read, 0, 0, 400, 300, bytes.data(), 400, 300, GDT_Byte, 0, 0),
        CE_None);
    GDALClose(dataset);
    std::vector<bool> drawn(bytes.size());
    // Drawn pixels were burnt with 255, and any other value counts as background.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        drawn[i] = bytes[i] == 255;
    return drawn;
}

std::vector<bool> drawnPixels(const QImage &image)
{
    std::vector<bool> drawn(std::size_t(image.width() * image.height()));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            drawn[std::size_t(y * image.width() + x)] = image.pixel(x, y) != qRgb(255, 255, 255);
    return drawn;
}

// The share of a's drawn pixels with a drawn pixel of b within one pixel.
double coveredShare(const std::vector<bool> &a, const std::vector<bool> &b, int width, int height)
{
    // The measure is one-sided: it does not notice extra pixels in b. The tests therefore call it
    // both ways, once for pixels drawn in excess and once for missing ones. Neighbours outside the
    // grid are skipped.
    int drawn = 0, near = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (!a[std::size_t(y * width + x)])
                continue;
            ++drawn;
            bool found = false;
            for (int dy = -1; dy <= 1 && !found; ++dy)
                for (int dx = -1; dx <= 1 && !found; ++dx) {
                    const int u = x + dx, v = y + dy;
                    found = u >= 0 && v >= 0 && u < width && v < height && b[std::size_t(v * width + u)];
                }
            near += found ? 1 : 0;
        }
    // An empty a gives 0 and not 1, so a blank picture fails the comparison instead of passing it.
    return drawn ? double(near) / drawn : 0;
}

class DrawingLayer : public ::testing::Test
{
protected:
    QString dir = norvia::testing::newScratchDir();
    DwgDgnFileProvider provider;
};

TEST_F(DrawingLayer, TheOpenedObjectIsNamedByItsFileAndSharesOneView)
{
    const auto object = openDrawing(provider, planDrawing(dir), QStringLiteral("XZy0"));
    ASSERT_TRUE(object);
    EXPECT_EQ(object->name(), QStringLiteral("plan.dxf"));
    EXPECT_EQ(object->axisRotationCode().toString(), QStringLiteral("XZy0"));
    // Both calls must return the same view object, not two equal ones.
    EXPECT_EQ(object->createRasterView().get(), object->createRasterView().get());
    ASSERT_TRUE(object->coordSystem());
    EXPECT_TRUE(object->coordSystem()->isNonEarth());
    // Seen from the front the drawing is flat: x from 0 to 100, no height.
    EXPECT_EQ(object->geoRect().rect(), QRectF(0, 0, 100, 0));
}

TEST_F(DrawingLayer, AFileTheLibraryRefusesRaisesItsMessage)
{
    const QString path = writeText(QDir(dir).filePath(QStringLiteral("broken.dxf")), "not a drawing\n");
    DwgDgn_createSystemInterface();
    dp::JsonDefinition json;
    dp::JsonController::setSource(json, path);
    try {
        provider.openJson(json);
        ADD_FAILURE() << "opened";
    } catch (const DwgDgnException &error) {
        // The general heading comes first, and the library's own lines follow it.
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("Ошибка DWG-DGN\n"))) << qPrintable(error.message());
        EXPECT_GT(error.message().count(QLatin1Char('\n')), 0);
    }
}

TEST_F(DrawingLayer, TheTopViewLiesWhereGdalRasterisesTheDrawing)
{
    const QString drawing = planDrawing(dir);
    const auto object = openDrawing(provider, drawing);
    ASSERT_TRUE(object);
    DwgDgnLayer layer(object, nullptr);
    // All entities lie within the frame, so the bounds are exactly its 100 by 60.
    EXPECT_EQ(layer.boundingRect(), QRectF(0, 0, 100, 60));
    const QRectF scene(-10, -15, 120, 90);
    const QImage ours = render(layer, scene);
    // The scene has the proportions of the picture, so both grids cover the same ground pixel by
    // pixel.
    const std::vector<bool> mine = drawnPixels(ours), gdal = gdalRasterize(drawing, scene, dir);
    EXPECT_GE(coveredShare(mine, gdal, 400, 300), 0.95);
    EXPECT_GE(coveredShare(gdal, mine, 400, 300), 0.95);
    // In the drawing's colours: the hatch's middle (75, 25) and the frame's bottom edge.
    const auto at = [&](double x, double y) {
        return ours.pixelColor(int((x + 10) * 400 / 120), int((75 - y) * 300 / 90));
    };
    EXPECT_EQ(at(75, 25), QColor(0, 255, 0));
    // 0.3 units is one pixel row here, so the edge may lie one row above or below the computed
    // one.
    EXPECT_TRUE(at(50, 0) == QColor(255, 0, 0) || at(50, 0.3) == QColor(255, 0, 0)
                || at(50, -0.3) == QColor(255, 0, 0));
}

TEST_F(DrawingLayer, OtherDrawingsAndViewsLieWhereGdalRasterisesThem)
{
    // A DGN drawing (outlines only) seen from above, and the 3-D box seen
    // from the front beside its (x, z) projection written as a 2-D DXF.
    const QString dgn = gdalDrawing(dir, QStringLiteral("lines"), QStringLiteral("DGN"), false);
    const QString box = ezdxf3d(QDir(dir).filePath(QStringLiteral("box3d.dxf")));
    const QString front = ezdxfDrawing(QDir(dir).filePath(QStringLiteral("front.dxf")),
                                       QStringLiteral("for a, b in [((0,0),(4,0)), ((4,0),(4,6)), ((0,0),(0,6))]:\n"
                                                      "    msp.add_line(a, b)\n"
                                                      "msp.add_polyline2d([(1,-1), (2,2), (3,1)])\n"
                                                      "msp.add_point((2, 0))\n"
                                                      "msp.add_line((5, 0), (7, 0))\n"));
    // The peer is the file GDAL rasterises. The DGN is its own peer, as it is seen from above,
    // while the box seen from the front is compared with the flat drawing of that view.
    const struct
    {
        QString drawing, axis, peer;
    } cases[] = {{dgn, QStringLiteral("XYZ0"), dgn}, {box, QStringLiteral("XZy0"), front}};
    for (const auto &c : cases) {
        const auto object = openDrawing(provider, c.drawing, c.axis);
        ASSERT_TRUE(object);
        const DwgDgnLayer layer(object, nullptr);
        // The bounds with a margin, 4 by 3 as the picture.
        const QRectF bounds = layer.boundingRect();
        // The larger of the width and the height times 4/3 makes the bounds fit both ways, with a
        // fifth added as margin. Bounds of 100 by 60 give max(100, 80) * 1.2 = 120, and so a scene
        // of 120 by 90.
        const double width = std::max(bounds.width(), bounds.height() * 4 / 3) * 1.2;
        const QRectF scene(bounds.center().x() - width / 2, bounds.center().y() - width * 3 / 8, width, width * 3 / 4);
        const std::vector<bool> mine = drawnPixels(render(layer, scene)), gdal = gdalRasterize(c.peer, scene, dir);
        EXPECT_GE(coveredShare(mine, gdal, 400, 300), 0.95) << qPrintable(c.drawing);
        EXPECT_GE(coveredShare(gdal, mine, 400, 300), 0.95) << qPrintable(c.drawing);
    }
}

TEST_F(DrawingLayer, ViewportsOfUnequalScalesStretchUpToTwiceAndNoFurther)
{
    const auto object = openDrawing(provider, planDrawing(dir));
    ASSERT_TRUE(object);
    const DwgDgnLayer layer(object, nullptr);
    // The x scale is fixed at 400 / 120 = 3.33 pixels a unit. Heights of 90 and 45 give y scales
    // of 3.33 and 6.67, ratios of 1 and exactly 2, which are still drawn. The last height gives a
    // ratio of 2.01 and must leave the picture white.
    const struct
    {
        double sceneHeight; // the device is 400 by 300, the scene 120 wide
        bool drawn;
    } cases[] = {{90, true}, {45, true}, {90.0 / 2.01, false}};
    for (const auto &c : cases) {
        // Each scene is centred on y 30, the middle of the frame.
        const QImage image = renderAsGiven(layer, QRectF(-10, 30 - c.sceneHeight / 2, 120, c.sceneHeight));
        EXPECT_EQ(drawnPixels(image) != std::vector<bool>(400 * 300, false), c.drawn) << c.sceneHeight;
        // Stretched to the map's rows: the hatch (y 10 to 40) where the map shows y 25.
        if (c.sceneHeight == 45) {
            // The scene runs from y 7.5 to 52.5, so y 25 is at row 183 and x 85 at column 316,
            // inside the hatch and away from the diagonal.
            EXPECT_EQ(image.pixelColor(int((85 + 10) * 400 / 120.0), int((52.5 - 25) * 300 / 45)), QColor(0, 255, 0));
        }
    }
    // An empty viewport draws nothing.
    EXPECT_TRUE(drawnPixels(renderAsGiven(layer, QRectF(0, 0, 0, 0))) == std::vector<bool>(400 * 300, false));
}

TEST_F(DrawingLayer, TwoLayersOfOneObjectOnTwoThreadsDrawTheirOwnRegions)
{
    const auto object = openDrawing(provider, planDrawing(dir));
    ASSERT_TRUE(object);
    const DwgDgnLayer left(object, nullptr);
    const std::unique_ptr<render::Layer> right(left.clone());
    const auto &copy = static_cast<const DwgDgnLayer &>(*right);
    // The shared view is the point of the test: drawing one layer must not disturb the region the
    // other is drawing.
    EXPECT_EQ(copy.rasterizer().view().get(), left.rasterizer().view().get()) << "the copy shares the view";
    const QRectF a(-10, -15, 120, 90), b(50, 0, 40, 30);
    // The reference pictures are made one after the other before any thread starts. They must
    // differ, or a mix-up of the two regions could go unnoticed.
    const QImage expectedA = render(left, a, QSize(200, 150)), expectedB = render(copy, b, QSize(160, 120));
    ASSERT_NE(expectedA, expectedB);
    // Each counter is written by one thread only and read after join, so no lock is needed. The
    // 200 rounds give the two threads many chances to overlap.
    int wrongA = 0, wrongB = 0;
    std::thread first([&] {
        for (int i = 0; i < 200; ++i)
            wrongA += render(left, a, QSize(200, 150)) == expectedA ? 0 : 1;
    });
    std::thread second([&] {
        for (int i = 0; i < 200; ++i)
            wrongB += render(copy, b, QSize(160, 120)) == expectedB ? 0 : 1;
    });
    first.join();
    second.join();
    EXPECT_EQ(wrongA, 0);
    EXPECT_EQ(wrongB, 0);
}

} // namespace
