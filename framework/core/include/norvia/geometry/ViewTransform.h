#pragma once
// Between a coordinate system's own units and the unit a panel shows
// values in: the panel's values are the system's coordinates scaled by the
// ratio of the two units. Angular and linear units never scale into each
// other; without a system, a valid display unit or a system unit, values
// are taken as they are.

#include <norvia/geometry/Geometry.h>
#include <norvia/geometry/Transform.h>

#include <memory>

namespace norvia::cs {
class LinearUnit;
}

namespace norvia::geometry {

// From values in the display unit to the system's coordinates.
std::unique_ptr<Transform> transformFromView(const cs::CoordSystemPtr &coordSystem, const cs::LinearUnit &unit);
// From the system's coordinates to values in the display unit.
std::unique_ptr<Transform> transformToView(const cs::CoordSystemPtr &coordSystem, const cs::LinearUnit &unit);

// A geometry shown in the display unit turned back into its system's
// coordinates; null for no geometry or when the transform cannot map it.
GeometryPtr tryConvertGeomFromView(const GeometryConstPtr &geometry, const cs::LinearUnit &unit);
GeometryPtr tryConvertGeomToView(const GeometryConstPtr &geometry, const cs::LinearUnit &unit);

// Into the panel's own coordinate system first, then into the display unit.
// The kind stays: a kind the exact transform would turn into another (an
// ellipse into a polygon) is mapped by the transform's scales along the
// axes at the centre of its bounding rectangle, which maps that centre
// exactly. An explicit centroid is always mapped exactly. A null system
// keeps the geometry's own.
GeometryPtr tryConvertGeomToView(const GeometryConstPtr &geometry, const cs::CoordSystemPtr &viewSystem,
                                 const cs::LinearUnit &unit);
// The way back: from the display unit in the panel's system into mapSystem.
GeometryPtr tryConvertGeomFromView(const GeometryConstPtr &geometry, const cs::CoordSystemPtr &mapSystem,
                                   const cs::LinearUnit &unit);

} // namespace norvia::geometry
