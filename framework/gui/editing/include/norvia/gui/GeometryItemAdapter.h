#pragma once
// What a kind of geometry means to item views: its frame in the scene and
// on the screen, whether it meets a hit rectangle, its centroid. Plug-ins
// offer adapters for their kinds; the one of the highest priority that
// supports a geometry answers for it. The generic adapter answers from the
// bounding rectangle.

#include <norvia/geometry/Geometry.h>

#include <QPointF>
#include <QRectF>

#include <memory>

namespace norvia::render {
class Viewport;
}

namespace norvia::gui {

class GenericGeometryItemAdapter
{
public:
    using GeometryConstPtr = std::shared_ptr<const geometry::Geometry>;

    virtual ~GenericGeometryItemAdapter();

    virtual bool supportsGeometry(const GeometryConstPtr &g) const;
    // The bounding rectangle in scene units; null for a null geometry.
    virtual QRectF rect(const GeometryConstPtr &g) const;
    // The frame on the screen: the scene frame mapped to the device.
    virtual QRectF screenRect(const GeometryConstPtr &g, const render::Viewport &viewport) const;
    // Whether the geometry meets the rectangle (scene units).
    virtual bool intersects(const GeometryConstPtr &g, const QRectF &rect) const;
    virtual QPointF centroid(const GeometryConstPtr &g) const;
    virtual int priority() const { return 0; }
};

} // namespace norvia::gui
