/*
 * Drives the rasterizer against a scripted view in place of the drawing library, so its answers,
 * refusals and pixels are set by the test. The view is owned by a shared pointer that also carries
 * a mutex; rasterizers hold copies of that pointer, and the last one to go releases the view. The
 * tests follow sizes, colours, bounds and pixels across this border and check that refusals become
 * nested exceptions with the mutex unlocked again.
 */
#include <norvia/drawings/DwgDgnRasterizer.h>

#include <QPainter>

#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <vector>

using namespace norvia::drawings;

namespace {

// A view whose answers and buffer the test sets; it counts what reached it.
struct ScriptedView final : DwgDgn::RasterView
{
    // Counts the views not yet released, over all tests, so a test can see that its own view is
    // gone.
    static int alive;
    ScriptedView() { ++alive; }
    // The one way to destroy a view: the private destructor keeps outside code from deleting it or
    // putting it on the stack.
    void release() override
    {
        --alive;
        delete this;
    }
    bool setViewplaneBounds(double minX, double minY, double maxX, double maxY) override
    {
        bounds = {minX, minY, maxX, maxY};
        return acceptBounds;
    }
    void getViewplaneExtents(vmath::vec2<double> &min, vmath::vec2<double> &max) override
    {
        min = extentsMin;
        max = extentsMax;
    }
    bool setWorldToViewplane(const vmath::mat4<double> &m) override
    {
        matrix = m;
        return acceptMatrix;
    }
    const unsigned char *pixelBuffer() override { return giveBuffer ? buffer.data() : nullptr; }
    std::uint32_t backgroundColor() override { return background; }
    void setBackgroundColor(std::uint32_t colour) override { background = colour; }
    vmath::vec2<int> getDeviceSize() override { return size; }
    bool setDeviceSize(const vmath::vec2<int> &s) override
    {
        // Counted before the answer is decided, so a refused size still shows as a call and zero
        // means the view was never asked.
        ++sizeCalls;
        if (acceptSize)
            size = s;
        return acceptSize;
    }

    std::vector<double> bounds;
    vmath::vec2<double> extentsMin{-1, -2}, extentsMax{3, 5};
    vmath::mat4<double> matrix;
    std::vector<unsigned char> buffer;
    std::uint32_t background = 0x00ffffff;
    vmath::vec2<int> size{1, 1};
    int sizeCalls = 0;
    bool acceptBounds = true, acceptMatrix = true, acceptSize = true, giveBuffer = true;

private:
    ~ScriptedView() = default;
};
int ScriptedView::alive = 0;

// The order of the members matters: the view is made first, the pointer takes ownership of it, and
// the rasterizer is built from the pointer. The raw view pointer is for looking in and must not be
// used after the last owner is gone.
struct Viewed
{
    ScriptedView *view = new ScriptedView;
    DwgDgn::RasterViewSynchroPtr pointer{std::unique_ptr<DwgDgn::RasterView, DwgDgn::Deleter>(view)};
    DwgDgnRasterizer rasterizer{pointer};
};

// Rows of blue, green, red pixels padded to 4 bytes: pixel x of row y is (x, y, 200).
std::vector<unsigned char> gradient(int width, int height)
{
    // Rounds the row up to a multiple of 4 bytes: width 101 needs 303 bytes, and (303 + 3) / 4 * 4
    // = 304.
    const int stride = (width * 3 + 3) / 4 * 4;
    // Padding keeps the value 0xee, so a reader that takes it for a pixel gets a wrong colour.
    std::vector<unsigned char> buffer(std::size_t(stride * height), 0xee);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char *p = &buffer[std::size_t(y * stride + x * 3)];
            p[0] = 200, p[1] = (unsigned char)y, p[2] = (unsigned char)x;
        }
    return buffer;
}

// Joins the messages from the outermost exception inwards. The recursion ends at an exception with
// nothing nested, where rethrow_if_nested simply returns.
std::string nestedMessages(const std::exception &error)
{
    std::string text = error.what();
    try {
        std::rethrow_if_nested(error);
    } catch (const std::exception &inner) {
        text += " / " + nestedMessages(inner);
    }
    return text;
}

TEST(Rasterizer, DeviceSizesOutsideTheLimitsNeverReachTheView)
{
    const struct
    {
        int width, height;
        // 50000x10000 is let through and one more row is not, which fixes the upper limit. Zero
        // and negative sides are dropped without an exception.
        bool passed;
    } cases[] = {{0, 10, false}, {10, -1, false}, {50000, 10001, false}, {50000, 10000, true}, {7, 3, true}};
    for (const auto &c : cases) {
        Viewed v;
        v.rasterizer.setDeviceSize(c.width, c.height);
        EXPECT_EQ(v.view->sizeCalls, c.passed ? 1 : 0) << c.width << "x" << c.height;
        const vmath::vec2<int> size = v.rasterizer.getDeviceSize();
        // The view starts at 1x1, so a dropped size must still read back as 1.
        EXPECT_EQ(size.x, c.passed ? c.width : 1) << c.width << "x" << c.height;
    }
}

TEST(Rasterizer, ColoursCrossAsBlueGreenRedAndComeBackOpaque)
{
    Viewed v;
    v.rasterizer.setBackgroundColor(QColor(10, 20, 30, 128));
    // Red is in the lowest byte: 10, 20, 30 are 0x0a, 0x14, 0x1e, giving 0x001e140a. The alpha of
    // 128 has no place in it and comes back as 255.
    EXPECT_EQ(v.view->background, 0x001e140au);
    EXPECT_EQ(v.rasterizer.getBackgroundColor(), QColor(10, 20, 30, 255));

    // Copies of one pointer share the view.
    DwgDgnRasterizer copy(v.pointer);
    copy.setDeviceSize(40, 30);
    EXPECT_EQ(v.rasterizer.getDeviceSize().x, 40);
    EXPECT_EQ(copy.getBackgroundColor(), QColor(10, 20, 30));
    // One mutex for both, so locking through one rasterizer also holds off the other.
    EXPECT_EQ(static_cast<QMutex *>(copy.view()), static_cast<QMutex *>(v.pointer));
}

TEST(Rasterizer, ThePictureOfAnOddWidthHasItsColoursAndOutlivesTheView)
{
    // Declared outside the block so that it is still there when the view has been released.
    QImage image;
    {
        Viewed v;
        v.view->size = {101, 3};
        v.view->buffer = gradient(101, 3);
        image = v.rasterizer.makeImage();
        // Wiping the buffer after the image was made shows up any image that still refers to the
        // view's memory.
        v.view->buffer.assign(v.view->buffer.size(), 0);
    }
    EXPECT_EQ(ScriptedView::alive, 0) << "the last pointer releases the view";
    ASSERT_EQ(image.size(), QSize(101, 3));
    // Column 100 lies next to the padding, and row 2 would be shifted if the stride were taken as
    // 303 instead of 304.
    for (const QPoint p : {QPoint(0, 0), QPoint(100, 0), QPoint(57, 2), QPoint(100, 2)})
        EXPECT_EQ(image.pixelColor(p), QColor(p.x(), p.y(), 200)) << p.x() << "," << p.y();
}

TEST(Rasterizer, AnEmptyViewIsInert)
{
    DwgDgnRasterizer empty{DwgDgn::RasterViewSynchroPtr(std::unique_ptr<DwgDgn::RasterView, DwgDgn::Deleter>())};
    EXPECT_NE(static_cast<QMutex *>(empty.view()), nullptr) << "an empty view still has its mutex";
    // None of these calls may throw or crash; with no view behind them they have nothing to act
    // on.
    empty.setDeviceSize(10, 10);
    empty.setBounds(QRectF(0, 0, 1, 1));
    empty.initWorldToViewplaneTransformFromString(AxisRotationCode());
    EXPECT_EQ(empty.getDeviceSize().x, 0);
    EXPECT_FALSE(empty.getBackgroundColor().isValid());
    EXPECT_TRUE(empty.makeImage().isNull());
}

TEST(Rasterizer, OrientingTakesTheViewsExtentsAsBounds)
{
    Viewed v;
    v.rasterizer.initWorldToViewplaneTransformFromString(AxisRotationCode::fromString(QStringLiteral("XZy0")));
    // The extents run from (-1,-2) to (3,5), which as a rectangle is 4 wide and 7 high.
    EXPECT_EQ(v.rasterizer.bounds(), QRectF(-1, -2, 4, 7));
    EXPECT_EQ(v.view->matrix.m[1][2], 1.0) << "the view's up is the world's z";
    v.rasterizer.setBounds(QRectF(1, 2, 3, 4));
    // QRectF holds a corner and a size, but the view takes two corners: 1 + 3 = 4 and 2 + 4 = 6.
    EXPECT_EQ(v.view->bounds, (std::vector<double>{1, 2, 4, 6}));
}

TEST(Rasterizer, EachRefusalSaysWhatFailedAndLeavesTheMutexFree)
{
    // Prepares a view to refuse, makes the call and returns the joined messages, or an empty text
    // if nothing was thrown, which fails each check below.
    const auto failure = [](const std::function<void(Viewed &)> &setUp, const std::function<void(Viewed &)> &call) {
        Viewed v;
        setUp(v);
        std::string message;
        try {
            call(v);
        } catch (const std::exception &error) {
            message = nestedMessages(error);
        }
        QMutex *mutex = v.pointer;
        // An ordinary QMutex can't be locked twice, even by the same thread, so tryLock succeeds
        // only if the failed call let go of it.
        EXPECT_TRUE(mutex->tryLock()) << "the mutex stayed locked";
        mutex->unlock();
        return message;
    };
    EXPECT_NE(failure([](Viewed &v) { v.view->acceptMatrix = false; },
                      [](Viewed &v) { v.rasterizer.initWorldToViewplaneTransformFromString(AxisRotationCode()); })
                  .find("Не инициализировались координаты по осям XYZ0"),
              std::string::npos);
    // Searching backwards from position 0 tests for a prefix, so the general message must come
    // first and the cause after the slash.
    EXPECT_EQ(failure([](Viewed &v) { v.view->acceptBounds = false; },
                      [](Viewed &v) { v.rasterizer.setBounds(QRectF(0, 0, 1, 1)); })
                  .rfind("Сбой при изменении области просмотра чертежа / ", 0),
              0u);
    EXPECT_NE(
        failure([](Viewed &v) { v.view->acceptSize = false; }, [](Viewed &v) { v.rasterizer.setDeviceSize(20, 10); })
            .find("Установка размеров отрисовки 20x10"),
        std::string::npos);
    EXPECT_NE(failure([](Viewed &v) { v.view->giveBuffer = false; }, [](Viewed &v) { v.rasterizer.makeImage(); })
                  .find("Нет адреса пиксельного буфера"),
              std::string::npos);
}

TEST(Rasterizer, DrawingMakesTheBackgroundTransparent)
{
    Viewed v;
    v.view->size = {2, 1};
    // One white and one red pixel in blue, green, red order, then two padding bytes: 6 bytes round
    // up to 8. White equals the view's background, so the blue canvas must show through there.
    v.view->buffer = {0xff, 0xff, 0xff, 0x00, 0x00, 0xff, 0, 0};
    QImage canvas(2, 1, QImage::Format_ARGB32);
    canvas.fill(Qt::blue);
    QPainter painter(&canvas);
    v.rasterizer.draw(&painter);
    // Ends painting before the canvas is read.
    painter.end();
    EXPECT_EQ(canvas.pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(canvas.pixelColor(1, 0), QColor(Qt::red));
}

} // namespace
