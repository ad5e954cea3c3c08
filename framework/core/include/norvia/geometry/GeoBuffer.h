#pragma once
// Buffers by calculation method: GEOS in the plane of the coordinates
// (cartesian), or, for the sphere and the ellipsoid, in an azimuthal
// equidistant projection centred on the geometry, projected back. Widths
// are in metres when a unit was given (the caller converts), else in the
// coordinates' own unit (cartesian) or metres (the other methods).
//
// isText: a text object (it has no area to buffer). PolygonalTypeChecker:
// polygons, multipolygons and collections of nothing else.

#include <norvia/geometry/GeoMeasures.h>
#include <norvia/geometry/Geometry.h>

namespace norvia::geometry {

namespace buffer {
struct Params
{
    double width = 0;
    double mitreLimit = 2.0;
    int quadrantSegments = 3;
    int endCap = 1; // 1 round, 2 flat, 3 square (GEOS codes)
    int join = 1;   // 1 round, 2 mitre, 3 bevel
    core::CalcMode mode = core::DefaultMode;
    bool noUnit = false;
};
} // namespace buffer

bool isText(const Geometry &g);

struct PolygonalTypeChecker
{
    static bool isTyped(const Geometry &g);
};

// Null for an empty result. Throws std::logic_error for a method the system
// cannot take, std::runtime_error for other failures.
GeometryUPtr geoBuffer(const Geometry &g, const buffer::Params &params);

} // namespace norvia::geometry
