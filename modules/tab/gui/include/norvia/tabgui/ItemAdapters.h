#pragma once
// Item adapters of the family's rectangles (rounded ones too) and texts.
// A rectangle with no area, as a click of the rectangle tool makes, is hit
// when it touches the hit rectangle, edges included, so it can be picked.
// A text is framed on the screen by the upright box around its turned
// outline and hit where its outline meets the rectangle.

#include <norvia/gui/GeometryItemAdapter.h>

namespace norvia {

class RectItemAdapter : public gui::GenericGeometryItemAdapter
{
public:
    bool supportsGeometry(const GeometryConstPtr &g) const override;
    bool intersects(const GeometryConstPtr &g, const QRectF &rect) const override;
    int priority() const override { return 2; }
};

class TextItemAdapter : public gui::GenericGeometryItemAdapter
{
public:
    bool supportsGeometry(const GeometryConstPtr &g) const override;
    QRectF screenRect(const GeometryConstPtr &g, const render::Viewport &viewport) const override;
    bool intersects(const GeometryConstPtr &g, const QRectF &rect) const override;
    // The text's centre; std::invalid_argument("geom") for anything else.
    QPointF centroid(const GeometryConstPtr &g) const override;
    int priority() const override { return 2; }
};

} // namespace norvia
