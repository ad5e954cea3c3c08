#pragma once
// Where a drawing pass looks: a scene rectangle (map coordinates of a
// coordinate system) shown in a device rectangle (pixels of the paint
// device). Drawing reads a viewport from several threads at once, so the
// const interface never changes state.

#include <norvia/geometry/CoordSystemFwd.h>

#include <QPolygonF>
#include <QRectF>
#include <QTransform>

namespace norvia::render {

class Viewport
{
public:
    virtual ~Viewport();

    virtual QRectF deviceRect() const = 0;
    virtual QRectF sceneRect() const = 0;
    virtual cs::CoordSystemPtr coordSystem() const = 0;
    virtual QTransform sceneToDevice() const = 0;
    virtual QTransform deviceToScene() const = 0;

    QPointF mapToDevice(const QPointF &point) const { return sceneToDevice().map(point); }
    QRectF mapToDevice(const QRectF &rect) const { return sceneToDevice().mapRect(rect); }
    QPolygonF mapToDevice(const QPolygonF &polygon) const { return sceneToDevice().map(polygon); }
    QPointF mapToScene(const QPointF &point) const { return deviceToScene().map(point); }
    QRectF mapToScene(const QRectF &rect) const { return deviceToScene().mapRect(rect); }
    QPolygonF mapToScene(const QPolygonF &polygon) const { return deviceToScene().map(polygon); }
};

// A viewport that maps the scene rectangle exactly onto the device
// rectangle. Orientation 0, the map's, turns the scene's y axis (upwards)
// into the device's (downwards); orientation 1 keeps the direction.
class ViewportImpl : public Viewport
{
public:
    enum Orientation { FlipY = 0, KeepY = 1 };

    ViewportImpl() = default;
    ViewportImpl(const QRectF &device, const QRectF &scene, int orientation = FlipY, cs::CoordSystemPtr cs = {});

    QRectF deviceRect() const override { return m_device; }
    QRectF sceneRect() const override { return m_scene; }
    cs::CoordSystemPtr coordSystem() const override { return m_cs; }
    QTransform sceneToDevice() const override { return m_toDevice; }
    QTransform deviceToScene() const override { return m_toScene; }
    int orientation() const { return m_orientation; }

    void setDeviceRect(const QRectF &rect);
    void setSceneRect(const QRectF &rect);
    void setCoordSystem(cs::CoordSystemPtr cs) { m_cs = std::move(cs); }

private:
    void update();

    QRectF m_device;
    QRectF m_scene;
    int m_orientation = FlipY;
    cs::CoordSystemPtr m_cs;
    QTransform m_toDevice;
    QTransform m_toScene;
};

// The viewport of a map view: one scale for both axes, so shapes keep
// their proportions. While it preserves the ratio (the default) the scene
// rectangle always has the device rectangle's aspect; its centre and the
// scale (scene units per pixel) place it. Without, a scene rectangle given
// is shown exactly, stretched to the device.
class MapViewport : public ViewportImpl
{
public:
    MapViewport() = default;
    // Shows all of `scene`, centred, in `device`.
    MapViewport(const QRectF &device, const QRectF &scene, cs::CoordSystemPtr cs = {});

    QPointF center() const { return sceneRect().center(); }
    double scale() const { return m_scale; }

    void setCenter(const QPointF &center);
    void setScale(double sceneUnitsPerPixel);
    void setDeviceRect(const QRectF &rect);
    // Centres the rectangle and picks the scale at which it just fits.
    void showRect(const QRectF &scene);
    // showRect() while preserving the ratio, else exactly the rectangle.
    void setSceneRect(const QRectF &scene);

    bool isPreservingRatio() const { return m_preserveRatio; }
    void setPreserveRatio(bool preserve);
    // Kept for the drawings of scripts and reports that ask for it; the
    // viewport's mapping does not depend on it.
    bool isUsingPseudoZoom() const { return m_pseudoZoom; }
    void setUsingPseudoZoom(bool use) { m_pseudoZoom = use; }

private:
    void place(const QPointF &center);

    double m_scale = 1.0;
    bool m_preserveRatio = true;
    bool m_pseudoZoom = false;
};

} // namespace norvia::render
