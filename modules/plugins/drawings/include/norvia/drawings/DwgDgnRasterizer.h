#pragma once
// The program's way into a raster view of the drawing library: one view
// shared with the one mutex that serialises every call into it, and the
// rasterizer that keeps a layer's orientation and bounds and turns the
// view's pixels and colours into Qt's.

#include <norvia/drawings/AxisRotationCode.h>

#include <tesquo/DwgDgn.h>

#include <QColor>
#include <QImage>
#include <QMutex>
#include <QRectF>
#include <QSize>

#include <memory>

class QPainter;

namespace DwgDgn {

// Releases the view when the last pointer goes; holds the view's mutex.
class ExclusiveDeleter
{
public:
    void operator()(RasterView *view) const
    {
        if (view)
            view->release();
    }
    QMutex *mutex() const { return m_mutex.get(); }

private:
    std::shared_ptr<QMutex> m_mutex = std::make_shared<QMutex>();
};

// Copies share the view and its mutex; a new one comes only with a new view.
class RasterViewSynchroPtr
{
public:
    RasterViewSynchroPtr() = default;
    explicit RasterViewSynchroPtr(std::unique_ptr<RasterView, Deleter> view);

    RasterView *get() const { return m_view.get(); }
    RasterView *operator->() const { return m_view.get(); }
    explicit operator bool() const { return bool(m_view); }
    // Null without a control record.
    operator QMutex *() const;

private:
    // Its control record (with the mutex) exists also for an empty view.
    std::shared_ptr<RasterView> m_view;
};

} // namespace DwgDgn

namespace norvia::drawings {

class DwgDgnRasterizer
{
public:
    explicit DwgDgnRasterizer(DwgDgn::RasterViewSynchroPtr view = {});
    // A new view of the model (its mutex new too).
    static DwgDgnRasterizer createFromModel(DwgDgn::Model *model);

    const DwgDgn::RasterViewSynchroPtr &view() const { return m_view; }
    vmath::mat4<double> getWorldToViewplane() const { return m_matrix; }
    QRectF bounds() const { return m_bounds; }

    vmath::vec2<int> getDeviceSize() const;
    void onUpdateDeviceSize() { }
    // Alpha is dropped; the way back is opaque.
    void setBackgroundColor(const QColor &colour);
    QColor getBackgroundColor() const;
    // Sets the orientation and takes the drawing's view-plane box as bounds.
    void initWorldToViewplaneTransformFromString(const AxisRotationCode &code);
    // std::logic_error nesting the library's error when the view refuses.
    void setBounds(const QRectF &bounds);
    void onUpdateBounds();
    // Ignored unless 0 < width, 0 < height and about 500 million pixels at most.
    void setDeviceSize(int width, int height);
    void setDeviceSize(const QSize &size) { setDeviceSize(size.width(), size.height()); }
    // A private copy of the view's pixels.
    static QImage loadImage(const uchar *buffer, vmath::vec2<int> size);
    QImage makeImage() const;
    // Bounds, size and image under one hold of the view's mutex, so that
    // another user of the view cannot slip in between.
    QImage renderRegion(const QRectF &bounds, const QSize &size);
    // The image at (0, 0) with the background colour transparent; GUI thread only.
    void draw(QPainter *painter) const;

private:
    // The steps of the operations above, for a caller that holds the mutex.
    void passBounds();
    void passDeviceSize(int width, int height);
    QImage takeImage() const;

    vmath::mat4<double> m_matrix;
    QRectF m_bounds{0, 0, 0, 0};
    DwgDgn::RasterViewSynchroPtr m_view;
};

} // namespace norvia::drawings
