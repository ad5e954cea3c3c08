/*
 * Maps between scene and device coordinates, with a map variant that keeps a scale in scene units
 * per pixel. ViewportImpl rebuilds both transforms whenever a rectangle changes. MapViewport
 * derives the scene rectangle from centre, scale and device size in place(), except when a
 * rectangle is set without preserving the ratio.
 */
#include <norvia/render/Viewport.h>

#include <algorithm>

namespace norvia::render {

Viewport::~Viewport() = default;

ViewportImpl::ViewportImpl(const QRectF &device, const QRectF &scene, int orientation, cs::CoordSystemPtr cs)
    : m_device(device), m_scene(scene), m_orientation(orientation), m_cs(std::move(cs))
{
    update();
}

void ViewportImpl::setDeviceRect(const QRectF &rect)
{
    m_device = rect;
    update();
}

void ViewportImpl::setSceneRect(const QRectF &rect)
{
    m_scene = rect;
    update();
}

void ViewportImpl::update()
{
    // An empty scene would divide by zero, so both transforms become the identity.
    if (m_scene.width() == 0.0 || m_scene.height() == 0.0) {
        m_toDevice = m_toScene = QTransform();
        return;
    }
    const double sx = m_device.width() / m_scene.width();
    const double sy = m_device.height() / m_scene.height();
    // Flipped, the scene's largest y lands on the device's top edge: with a scene of 0 to 50 on
    // 100 pixels, y = 50 maps to 0 and y = 0 to 100.
    if (m_orientation == FlipY)
        m_toDevice = QTransform(sx, 0, 0, -sy, m_device.left() - m_scene.left() * sx,
                                m_device.top() + m_scene.bottom() * sy);
    else
        m_toDevice = QTransform(sx, 0, 0, sy, m_device.left() - m_scene.left() * sx,
                                m_device.top() - m_scene.top() * sy);
    m_toScene = m_toDevice.inverted();
}

MapViewport::MapViewport(const QRectF &device, const QRectF &scene, cs::CoordSystemPtr cs)
    : ViewportImpl(device, scene, FlipY, std::move(cs))
{
    showRect(scene);
}

void MapViewport::setCenter(const QPointF &center)
{
    place(center);
}

void MapViewport::setScale(double sceneUnitsPerPixel)
{
    // Zero, negative and NaN scales are ignored.
    if (sceneUnitsPerPixel > 0.0) {
        m_scale = sceneUnitsPerPixel;
        place(center());
    }
}

void MapViewport::setDeviceRect(const QRectF &rect)
{
    const QPointF c = center();
    ViewportImpl::setDeviceRect(rect);
    // Centre and scale stay the same, so a larger device shows more of the scene.
    if (m_preserveRatio)
        place(c);
}

void MapViewport::showRect(const QRectF &scene)
{
    const QRectF device = deviceRect();
    if (device.width() > 0.0 && device.height() > 0.0) {
        // The larger ratio makes the whole rectangle fit: 200 x 100 units on 100 x 100 pixels give
        // scale 2 and show 200 x 200. An empty device or rectangle keeps the old scale.
        const double scale = std::max(scene.width() / device.width(), scene.height() / device.height());
        if (scale > 0.0)
            m_scale = scale;
    }
    place(scene.center());
}

void MapViewport::setSceneRect(const QRectF &scene)
{
    if (m_preserveRatio) {
        showRect(scene);
        return;
    }
    const QRectF device = deviceRect();
    if (device.width() > 0.0 && scene.width() > 0.0)
        m_scale = scene.width() / device.width();
    ViewportImpl::setSceneRect(scene);
}

void MapViewport::setPreserveRatio(bool preserve)
{
    m_preserveRatio = preserve;
    // The shown rectangle takes the device's aspect again.
    if (preserve)
        place(center());
}

void MapViewport::place(const QPointF &center)
{
    const QSizeF size(deviceRect().width() * m_scale, deviceRect().height() * m_scale);
    // The base method is called explicitly, because the override would go back through showRect to
    // place without end.
    ViewportImpl::setSceneRect(QRectF(center.x() - size.width() / 2, center.y() - size.height() / 2, size.width(), size.height()));
}

} // namespace norvia::render
