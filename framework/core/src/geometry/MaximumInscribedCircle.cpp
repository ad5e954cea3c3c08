#include <norvia/geometry/MaximumInscribedCircle.h>

#include "GeosSupport.h"

#include <cmath>

namespace norvia::geometry {

std::unique_ptr<PointImpl> MaximumInscribedCircle(const Geometry &geometry, double tolerance)
{
    GeosGeometryPtr geos = toGeos(geometry);
    GEOSContextHandle_t handle = geosHandle();
    if (!geos || GEOSisEmpty_r(handle, geos.get()) != 0)
        return nullptr;
    if (!(tolerance > 0)) {
        // GEOS refines until the cells are below the tolerance: 0 would never end.
        const QRectF bounds = geometry.boundingRect();
        tolerance = std::max(bounds.width(), bounds.height()) * 1e-6;
        if (!(tolerance > 0) || !std::isfinite(tolerance))
            return nullptr;
    }
    // The result is the line from the centre to the nearest point of the boundary.
    GeosGeometryPtr radius(GEOSMaximumInscribedCircle_r(handle, geos.get(), tolerance));
    if (!radius || GEOSGeomTypeId_r(handle, radius.get()) != GEOS_LINESTRING)
        return nullptr;
    const QPolygonF points = detail::readPoints(radius.get());
    if (points.isEmpty() || !std::isfinite(points.first().x()) || !std::isfinite(points.first().y()))
        return nullptr;
    return std::make_unique<PointImpl>(geometry.coordSystem(), points.first());
}

} // namespace norvia::geometry
