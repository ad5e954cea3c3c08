#pragma once
// The drawing context a script builds around its painter: the map context
// the layers, maps and reports draw into, where it looks (a rectangle in
// map coordinates of a coordinate system), its resolution and its progress.

#include <norvia/geometry/CoordSystemFwd.h>

#include <QRectF>

#include <functional>
#include <memory>

class QPainter;

namespace norvia::render {
class MapContext;
class MapViewport;
class ProgressContext;
} // namespace norvia::render

namespace norvia::python::render {

class ShadowContext
{
public:
    // The painter stays the caller's; "No painter" for none.
    explicit ShadowContext(QPainter *painter);
    ShadowContext(const ShadowContext &) = delete;
    ShadowContext &operator=(const ShadowContext &) = delete;
    virtual ~ShadowContext();

    double get_dpi() const;
    void set_dpi(double dpi);
    QRectF get_rect() const;
    // Ignored unless the rectangle has a width and height above 0.
    void set_rect(const QRectF &rect);
    cs::CoordSystemPtr get_cs() const;
    // Null: the layers drawn fit themselves into the device.
    void set_cs(const cs::CoordSystemPtr &cs);
    bool get_pseudo_zoom() const;
    void set_pseudo_zoom(bool use);

    norvia::render::MapContext *innerMap() const;
    norvia::render::ProgressContext *innerImpl() const;
    // Whether a layer draws straight into the context: it has a system.
    bool isFullDataForDrawLayer() const;
    // Begins the painter on its device unless it is active; endDraw() ends an active one.
    void beginDraw() const;
    void endDraw() const;

    // One drawing into the context: begun here, ended on every way out.
    class Drawing
    {
    public:
        explicit Drawing(const ShadowContext &context);
        Drawing(const Drawing &) = delete;
        Drawing &operator=(const Drawing &) = delete;
        ~Drawing();
        // Throws when the context's painter did not start.
        QPainter &painter() const;

    private:
        const ShadowContext &m_context;
    };

    class Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace norvia::python::render
