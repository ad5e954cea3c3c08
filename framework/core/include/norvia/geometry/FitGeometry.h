#pragma once
// Brings a geometry into its coordinate system's range of longitudes. Only
// latitude/longitude systems are periodic: a geometry whose bounding
// rectangle lies (partly) beyond [-180, 180] is shifted by whole turns of
// 360 degrees when that brings it wholly inside. Anything else is left as it
// is: no system, a projected one, a shape that already fits, or one that no
// shift brings inside (it crosses the antimeridian or is wider than a turn).

#include <norvia/geometry/Geometry.h>

namespace norvia::geometry {

enum class FitResult { Fits, Shifted, CannotFit };

// The shifted copy, or null when the geometry is kept as it is (`result`
// says why when given).
GeometryUPtr fitGeometryByShift(const Geometry &g, FitResult *result = nullptr);
// Takes the geometry and gives it back fitted.
GeometryUPtr fitGeometry(GeometryUPtr g);
// A copy of g given the system (set, not transformed) and fitted: how a
// geometry without a system takes the other's when two are paired.
GeometryUPtr withCoordSystem(const Geometry &g, const cs::CoordSystemPtr &system);

} // namespace norvia::geometry
