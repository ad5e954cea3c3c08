#pragma once

#include <norvia/geometry/Geometry.h>

#include <QRectF>

namespace norvia::geometry {

// Whether the geometry's bounding box meets the rectangle, edges included (a
// point's box has no size, so QRectF::intersects would miss it).
bool isHitByBoundingRect(const Geometry &g, const QRectF &rect);

} // namespace norvia::geometry
