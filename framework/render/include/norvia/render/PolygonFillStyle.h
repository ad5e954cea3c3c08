#pragma once
// Styles that fill areas.

#include <norvia/render/Style.h>

namespace norvia::geometry {
class PolygonImpl;
}

namespace norvia::render {

class PolygonFillStyle : public Style, public ColoredStyle, public OgrStyle
{
public:
    virtual QColor bgColor() const = 0;
    virtual void setBgColor(const QColor &color) = 0;
    // True when the fill shows anything.
    virtual bool isVisible() const;
    // "BRUSH(fc:#rrggbb[,bc:#rrggbb])".
    QString toOgrString() const override;
    virtual void drawPolygon(const std::shared_ptr<const geometry::PolygonImpl> &polygon, const Context &ctx) const = 0;
    // Polygon `part` of a device shape's areas as draw() draws its geometry;
    // by default through that geometry.
    virtual void drawDevicePolygon(const DeviceShape &shape, int part, const Context &ctx) const;

protected:
    PolygonFillStyle() = default;
    PolygonFillStyle(const PolygonFillStyle &) = default;
    PolygonFillStyle &operator=(const PolygonFillStyle &) = default;

    // Polygons, and surfaces through their approximation.
    void draw_impl(const geometry::GeometryConstPtr &geometry, const Context &ctx) const override;
    // Fills the polygon, holes left open, with the painter's brush and pen.
    static void drawPolygonCommon(const std::shared_ptr<const geometry::PolygonImpl> &polygon, const Context &ctx);
    // Fills it with the brush alone, the painter's pen and brush left as
    // they are: areas of many small polygons, each outlined after its fill,
    // would otherwise set up the painter's pen anew for every one.
    static void fillPolygonCommon(const std::shared_ptr<const geometry::PolygonImpl> &polygon, const QBrush &brush,
                                  const Context &ctx);
    // The same for polygon `part` of a device shape, through one path
    // object of the thread's.
    static void fillDevicePolygon(const DeviceShape &shape, int part, const QBrush &brush, const Context &ctx);
};

} // namespace norvia::render
