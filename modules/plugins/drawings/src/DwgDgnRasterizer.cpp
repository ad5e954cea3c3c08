/*
 * Wraps a library raster view: colours, viewplane bounds, device size and the finished picture go
 * through here. Copies of a rasterizer share one view, and the mutex kept in the shared pointer's
 * deleter guards it. Public methods test for a missing view, lock, and then call passBounds,
 * passDeviceSize or takeImage, which do neither. A refusal by the library becomes an exception
 * built by DwgDgnErrorHandler.
 */
#include <norvia/drawings/DwgDgnRasterizer.h>

#include <norvia/drawings/DwgDgnErrors.h>
#include <norvia/drawings/MutexHold.h>

#include <QBitmap>
#include <QCoreApplication>
#include <QPainter>
#include <QPixmap>

#include <exception>
#include <stdexcept>

namespace DwgDgn {

RasterViewSynchroPtr::RasterViewSynchroPtr(std::unique_ptr<RasterView, Deleter> view)
{
    // Should the record fail to come, shared_ptr's constructor releases the view.
    m_view = std::shared_ptr<RasterView>(view.release(), ExclusiveDeleter());
}

// Copies of the pointer share one deleter and so one mutex. An empty pointer has no deleter and
// yields null.
RasterViewSynchroPtr::operator QMutex *() const
{
    const ExclusiveDeleter *deleter = std::get_deleter<ExclusiveDeleter>(m_view);
    return deleter ? deleter->mutex() : nullptr;
}

} // namespace DwgDgn

namespace norvia::drawings {

namespace {

QString translated(const char *text)
{
    return QCoreApplication::translate("DwgDgnRasterizer", text);
}

// Swaps red and blue and drops alpha: 0xff112233 becomes 0x332211. The same swap in fromLibrary
// turns it back.
std::uint32_t toLibrary(const QColor &colour)
{
    const QRgb v = colour.rgb();
    return ((v << 16) & 0xff0000u) | ((v >> 16) & 0xffu) | (v & 0xff00u);
}

QColor fromLibrary(std::uint32_t v)
{
    return QColor::fromRgb(QRgb(((v << 16) & 0xff0000u) | ((v >> 16) & 0xffu) | (v & 0xff00u)));
}

// Holds the view's mutex when the pointer has one.
class ViewLock : public MutexHold
{
public:
    explicit ViewLock(const DwgDgn::RasterViewSynchroPtr &view) : MutexHold(static_cast<QMutex *>(view)) {}
};

} // namespace

DwgDgnRasterizer::DwgDgnRasterizer(DwgDgn::RasterViewSynchroPtr view) : m_view(std::move(view))
{
}

DwgDgnRasterizer DwgDgnRasterizer::createFromModel(DwgDgn::Model *model)
{
    return DwgDgnRasterizer(
        DwgDgn::RasterViewSynchroPtr(std::unique_ptr<DwgDgn::RasterView, DwgDgn::Deleter>(model->createRasterView())));
}

vmath::vec2<int> DwgDgnRasterizer::getDeviceSize() const
{
    if (!m_view)
        return {};
    ViewLock lock(m_view);
    return m_view->getDeviceSize();
}

void DwgDgnRasterizer::setBackgroundColor(const QColor &colour)
{
    if (!m_view)
        return;
    ViewLock lock(m_view);
    m_view->setBackgroundColor(toLibrary(colour));
}

QColor DwgDgnRasterizer::getBackgroundColor() const
{
    if (!m_view)
        return {};
    ViewLock lock(m_view);
    return fromLibrary(m_view->backgroundColor());
}

void DwgDgnRasterizer::initWorldToViewplaneTransformFromString(const AxisRotationCode &code)
{
    if (!m_view)
        return;
    ViewLock lock(m_view);
    m_matrix = worldToViewplaneMatrix(code);
    if (!m_view->setWorldToViewplane(m_matrix))
        throw DwgDgnErrorHandler(
            translated(QT_TRANSLATE_NOOP("DwgDgnRasterizer", "Не инициализировались координаты по осям %0"))
                .replace(QLatin1String("%0"), code.toString()))
            .collect()
            .exception();
    // The extents need the new matrix, so they are read after it is set. Corners (10, 20) and
    // (110, 70) give a rectangle at (10, 20), 100 wide and 50 high.
    vmath::vec2<double> min, max;
    m_view->getViewplaneExtents(min, max);
    m_bounds = QRectF(min.x, min.y, max.x - min.x, max.y - min.y);
}

// Needs a view and its lock held by the caller. The library takes two corners, so width and height
// are added back to left and top.
void DwgDgnRasterizer::passBounds()
{
    if (!m_view->setViewplaneBounds(m_bounds.left(), m_bounds.top(), m_bounds.left() + m_bounds.width(),
                                    m_bounds.top() + m_bounds.height()))
        throw DwgDgnErrorHandler().collect().exception();
}

void DwgDgnRasterizer::onUpdateBounds()
{
    if (!m_view)
        return;
    ViewLock lock(m_view);
    passBounds();
}

void DwgDgnRasterizer::setBounds(const QRectF &bounds)
{
    m_bounds = bounds;
    try {
        onUpdateBounds();
    } catch (...) {
        std::throw_with_nested(std::logic_error(
            translated(QT_TRANSLATE_NOOP("DwgDgnRasterizer", "Сбой при изменении области просмотра чертежа"))
                .toStdString()));
    }
}

void DwgDgnRasterizer::passDeviceSize(int width, int height)
{
    if (!m_view->setDeviceSize({width, height}))
        throw DwgDgnErrorHandler(translated(QT_TRANSLATE_NOOP("DwgDgnRasterizer", "Установка размеров отрисовки %0x%1"))
                                     .replace(QLatin1String("%0"), QString::number(width))
                                     .replace(QLatin1String("%1"), QString::number(height)))
            .collect()
            .exception();
}

namespace {
// Dividing instead of multiplying keeps the test from overflowing, and the first check keeps the
// divisor above zero. At width 25000 a height of 20000 passes and 20001 does not.
bool acceptedSize(int width, int height)
{
    return width > 0 && height > 0 && 500000000 / width >= height;
}
} // namespace

void DwgDgnRasterizer::setDeviceSize(int width, int height)
{
    if (!acceptedSize(width, height) || !m_view)
        return;
    ViewLock lock(m_view);
    passDeviceSize(width, height);
}

QImage DwgDgnRasterizer::loadImage(const uchar *buffer, vmath::vec2<int> size)
{
    if (!buffer)
        throw DwgDgnErrorHandler(translated(QT_TRANSLATE_NOOP("DwgDgnRasterizer", "Нет адреса пиксельного буфера")))
            .collect()
            .exception();
    // Rows are padded to 4 bytes: the stride says so for any width.
    const int stride = (size.x * 3 + 3) / 4 * 4;
    // For 5 pixels a row has 15 bytes and the stride is 16. The QImage over the const buffer is
    // read-only, so swapping red and blue makes a copy that no longer depends on the view's
    // memory.
    return QImage(buffer, size.x, size.y, stride, QImage::Format_RGB888).rgbSwapped();
}

QImage DwgDgnRasterizer::takeImage() const
{
    // Size and buffer must be read under one hold of the lock, or a resize in between would make
    // them disagree.
    const vmath::vec2<int> size = m_view->getDeviceSize();
    return loadImage(m_view->pixelBuffer(), size);
}

QImage DwgDgnRasterizer::makeImage() const
{
    if (!m_view)
        return {};
    ViewLock lock(m_view);
    return takeImage();
}

// Sets bounds and size and reads the picture under a single lock. Calling setBounds, setDeviceSize
// and makeImage in turn would free the view between the steps, and another rasterizer on it could
// change the region.
QImage DwgDgnRasterizer::renderRegion(const QRectF &bounds, const QSize &size)
{
    if (!m_view)
        return {};
    ViewLock lock(m_view);
    m_bounds = bounds;
    try {
        passBounds();
    } catch (...) {
        std::throw_with_nested(std::logic_error(
            translated(QT_TRANSLATE_NOOP("DwgDgnRasterizer", "Сбой при изменении области просмотра чертежа"))
                .toStdString()));
    }
    // A size that is not accepted leaves the view at its former one, so the image can differ from
    // the size asked for.
    if (acceptedSize(size.width(), size.height()))
        passDeviceSize(size.width(), size.height());
    return takeImage();
}

void DwgDgnRasterizer::draw(QPainter *painter) const
{
    if (!m_view)
        return;
    ViewLock lock(m_view);
    const QColor background = fromLibrary(m_view->backgroundColor());
    QPixmap pixmap = QPixmap::fromImage(takeImage());
    // Pixels of exactly the background colour become transparent, so what the painter already
    // holds shows through there.
    pixmap.setMask(pixmap.createMaskFromColor(background, Qt::MaskInColor));
    painter->drawPixmap(0, 0, pixmap);
}

} // namespace norvia::drawings
