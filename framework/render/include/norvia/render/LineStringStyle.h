#pragma once
// Styles of linear geometries.

#include <norvia/render/Style.h>
#include <norvia/render/Units.h>

#include <QLineF>

namespace norvia::geometry {
class LineString;
}

namespace norvia::render {

class LineStringStyle : public Style
{
public:
    virtual UnitValue width() const = 0;
    // The width the drawn line covers across itself; the width by default.
    virtual UnitValue styledWidth() const;
    virtual bool isVisible() const;
    virtual void setWidth(const UnitValue &width) = 0;
    virtual void drawLine(const QLineF &line, const Context &ctx) const = 0;
    virtual void drawLineString(const std::shared_ptr<const geometry::LineString> &line, const Context &ctx) const = 0;
    // Ring or line `ring` of a device shape as drawLineString draws its
    // geometry's; by default through that geometry.
    virtual void drawDeviceLine(const DeviceShape &shape, int ring, const Context &ctx) const;
    // Lines one by one through drawDeviceLine, as draw_impl draws them;
    // areas as their geometry.
    void drawDevice(const DeviceShape &shape, const Context &ctx) const override;
    void drawDevicePart(const DeviceShape &shape, int part, const Context &ctx) const override;

protected:
    LineStringStyle() = default;
    LineStringStyle(const LineStringStyle &) = default;
    LineStringStyle &operator=(const LineStringStyle &) = default;

    // Line strings, and curves through their approximation.
    void draw_impl(const geometry::GeometryConstPtr &geometry, const Context &ctx) const override;
};

} // namespace norvia::render
