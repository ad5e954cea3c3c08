#pragma once
// Styles of point geometries: a symbol of a size drawn at each point.

#include <norvia/render/Style.h>
#include <norvia/render/Units.h>

#include <QPointF>
#include <QSizeF>

namespace norvia::render {

class PointStyle : public Style, public ColoredStyle
{
public:
    enum OutlineType : quint8 { NoOutline = 0, BlackOutline = 1, WhiteOutline = 2 };

    virtual void setUnitSize(const UnitSize &size) = 0;
    virtual UnitSize unitSize() const = 0;
    // The size in device pixels at the context's resolution.
    virtual QSizeF screenSize(const Context &ctx) const;
    // Draws the symbol at a point in device coordinates.
    virtual void drawPoint(QPointF point, const Context &ctx) const = 0;

protected:
    PointStyle() = default;
    PointStyle(const PointStyle &) = default;
    PointStyle &operator=(const PointStyle &) = default;

    void draw_impl(const geometry::GeometryConstPtr &geometry, const Context &ctx) const override;
};

} // namespace norvia::render
