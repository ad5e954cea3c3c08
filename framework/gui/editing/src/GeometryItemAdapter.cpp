/*
 * Answers rectangle, hit and centroid queries for any non-null geometry from its bounding box and
 * centroid; a null geometry gives an empty rectangle, a default point or false.
 */
#include <norvia/gui/GeometryItemAdapter.h>

#include <norvia/render/Viewport.h>

namespace norvia::gui {

GenericGeometryItemAdapter::~GenericGeometryItemAdapter() = default;

bool GenericGeometryItemAdapter::supportsGeometry(const GeometryConstPtr &g) const
{
    return g != nullptr;
}

QRectF GenericGeometryItemAdapter::rect(const GeometryConstPtr &g) const
{
    return g ? g->boundingRect() : QRectF();
}

QRectF GenericGeometryItemAdapter::screenRect(const GeometryConstPtr &g, const render::Viewport &viewport) const
{
    return g ? viewport.mapToDevice(rect(g)) : QRectF();
}

bool GenericGeometryItemAdapter::intersects(const GeometryConstPtr &g, const QRectF &hit) const
{
    // Only the bounding box is compared, so a hit in an empty corner of a diagonal line's box
    // counts.
    return g && rect(g).intersects(hit);
}

QPointF GenericGeometryItemAdapter::centroid(const GeometryConstPtr &g) const
{
    return g ? g->centroid() : QPointF();
}

} // namespace norvia::gui
