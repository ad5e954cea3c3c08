/*
 * Draws a small generated plan through a raster view and checks the extents, the pixels and the
 * view's survival of its model. Each test opens its own plan and asks the model for a view. The
 * drawing tests then set the viewplane bounds and device size before fetching the buffer, whose
 * bytes are decoded by one shared helper. Only the lifetime test uses the global warning list,
 * filled through a temporarily installed Qt message handler.
 */
#include <norvia/testing/DrawingFixtures.h>

#include <norvia/testing/TestSupport.h>

#include <tesquo/DwgDgn.h>

#include <QDir>
#include <QImage>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace norvia::testing::drawings;

namespace {

using View = std::unique_ptr<DwgDgn::RasterView, DwgDgn::Deleter>;

// A red frame 100 by 60 from (0, 0, 0) to (100, 60, 30), its diagonal in blue
// and a green hatch; a white (colour 7) line at the top.
DwgDgn::UniquePtr<DwgDgn::Model> openPlan()
{
    const QString path = ezdxfDrawing(
        QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("plan.dxf")),
        QStringLiteral("msp.add_lwpolyline([(0,0),(100,0),(100,60),(0,60),(0,0)], dxfattribs={'color':1})\n"
                       "msp.add_line((0,0,0),(100,60,30), dxfattribs={'color':5})\n"
                       "msp.add_line((10,55),(90,55), dxfattribs={'color':7})\n"
                       "h = msp.add_hatch(color=3)\n"
                       "h.paths.add_polyline_path([(60,10),(90,10),(90,40),(60,40)], is_closed=True)\n"));
    return DwgDgn::UniquePtr<DwgDgn::Model>(
        DwgDgn_createSystemInterface()->openDwgFile(path.toStdWString().c_str(), nullptr));
}

// Global because a Qt message handler is a plain function pointer and cannot capture a test's
// local list.
QStringList g_warnings;
void keepWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg)
        g_warnings << message;
}

// The pixel (x, y) of the buffer, read back as red, green, blue.
QColor pixel(const unsigned char *buffer, int width, int x, int y)
{
    // Rows are padded up to a multiple of four bytes: width 101 needs 303 and takes 304, width 100
    // takes exactly 300. Without the padding every row after the first would be read shifted.
    const unsigned char *p = buffer + y * ((width * 3 + 3) / 4 * 4) + x * 3;
    return QColor(p[2], p[1], p[0]);
}

TEST(TesquoRasterView, ExtentsFollowTheMatrixAndAnUnfiniteOneIsRefused)
{
    const auto model = openPlan();
    ASSERT_TRUE(model);
    const View view(model->createRasterView());
    ASSERT_TRUE(view);
    vmath::vec2<double> min, max;
    view->getViewplaneExtents(min, max);
    EXPECT_EQ(std::make_tuple(min.x, min.y, max.x, max.y), std::make_tuple(0.0, 0.0, 100.0, 60.0));
    // From the front: x right, z up.
    vmath::mat4<double> front;
    // Viewplane y becomes world z, so the height is now the diagonal's rise, 0 to 30, instead of
    // the frame's 60.
    front.m[1][1] = 0, front.m[1][2] = 1, front.m[2][1] = -1, front.m[2][2] = 0;
    ASSERT_TRUE(view->setWorldToViewplane(front));
    view->getViewplaneExtents(min, max);
    EXPECT_EQ(std::make_tuple(min.x, min.y, max.x, max.y), std::make_tuple(0.0, 0.0, 100.0, 30.0));

    vmath::mat4<double> broken;
    broken.m[0][1] = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(view->setWorldToViewplane(broken));
    view->getViewplaneExtents(min, max);
    EXPECT_EQ(max.y, 30.0) << "a refused matrix changes nothing";
    EXPECT_FALSE(view->setDeviceSize({0, 5}));
    EXPECT_FALSE(view->setViewplaneBounds(0, 0, NAN, 1));
}

TEST(TesquoRasterView, DrawsBlueGreenRedRowsPaddedToFourBytesCentredAndUpright)
{
    const auto model = openPlan();
    const View view(model->createRasterView());
    EXPECT_EQ(view->backgroundColor(), 0x00ffffffu);
    // 101 pixels for 101 units: one per unit, the box centred in a picture
    // twice its height.
    ASSERT_TRUE(view->setViewplaneBounds(-0.5, 0, 100.5, 60));
    ASSERT_TRUE(view->setDeviceSize({101, 120}));
    const unsigned char *buffer = view->pixelBuffer();
    ASSERT_TRUE(buffer);
    // The 60 spare rows split into 30 above and 30 below, and rows count downwards: y = 0 lands on
    // row 90, y = 60 on row 30. The half added to x offsets the left bound of -0.5.
    const auto at = [&](double x, double y) { return pixel(buffer, 101, int(x + 0.5), int(60 + 30 - y)); };
    EXPECT_EQ(at(75, 25), QColor(0, 255, 0)) << "the hatch filled";
    EXPECT_EQ(at(50, 0), QColor(255, 0, 0)) << "the frame's bottom";
    EXPECT_EQ(at(50, 30), QColor(0, 0, 255)) << "the diagonal";
    EXPECT_EQ(at(50, 55), QColor(0, 0, 0)) << "white on white drawn inverted";
    EXPECT_EQ(at(30, 20), QColor(255, 255, 255));
    EXPECT_EQ(pixel(buffer, 101, 50, 5), QColor(255, 255, 255)) << "above the drawing";

    view->setBackgroundColor(0x00000000);
    // The lambda holds the pointer by reference, so reassigning it makes later lookups read the
    // new picture.
    buffer = view->pixelBuffer();
    EXPECT_EQ(pixel(buffer, 101, 50, 5), QColor(0, 0, 0)) << "drawn again in the new background";
    EXPECT_EQ(at(50, 55), QColor(255, 255, 255));
}

TEST(TesquoRasterView, AViewOutlivingItsModelStillDrawsAndIsWarnedOf)
{
    auto model = openPlan();
    const View view(model->createRasterView());
    g_warnings.clear();
    const QtMessageHandler former = qInstallMessageHandler(keepWarnings);
    model.reset();
    // Restored before the assertions, since a failing ASSERT leaves the test at once and would
    // keep the handler installed.
    qInstallMessageHandler(former);
    ASSERT_EQ(g_warnings.size(), 1);
    EXPECT_TRUE(g_warnings.first().contains(QStringLiteral("a raster view outlives its drawing")));
    ASSERT_TRUE(view->setViewplaneBounds(0, 0, 100, 60));
    ASSERT_TRUE(view->setDeviceSize({100, 60}));
    ASSERT_TRUE(view->pixelBuffer());
    // Row 35 of 60 is about y = 25, inside the hatch.
    EXPECT_EQ(pixel(view->pixelBuffer(), 100, 75, 35), QColor(0, 255, 0));
}

} // namespace
