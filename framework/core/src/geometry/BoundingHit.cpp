/*
 * Tests two rectangles for overlap after normalizing both, so negative widths or heights work;
 * touching edges count as a hit.
 */
#include <norvia/geometry/BoundingHit.h>

namespace norvia::geometry {

bool isHitByBoundingRect(const Geometry &g, const QRectF &rect)
{
    const QRectF box = g.boundingRect().normalized();
    const QRectF window = rect.normalized();
    return box.left() <= window.right() && box.right() >= window.left() && box.top() <= window.bottom() &&
           box.bottom() >= window.top();
}

} // namespace norvia::geometry
