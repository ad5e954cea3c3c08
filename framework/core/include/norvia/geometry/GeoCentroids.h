#pragma once
// Centre points of a geometry, each in the geometry's coordinates (null
// when the geometry has none, such as an empty one):
// - Centroid2: the centre of mass (GEOS);
// (the pole of inaccessibility is MaximumInscribedCircle.h's);
// - PointOnSurface: a point inside (GEOS);
// - ConvexHullCentroid: the centre of mass of the convex hull;
// - DiagonalCentroid: the middle of the longest piece of the bounding box's
//   diagonals (those of `mask`: bit 0 the rising, bit 1 the falling one) that
//   lies inside the geometry; a point inside, else the point on the surface;
// - TorvelCentroid: the centre of mass when it lies inside the geometry,
//   else the point on the surface (a point inside the area, as labels need).

#include <norvia/geometry/Geometry.h>

#include <QPointF>

#include <optional>

namespace norvia::geometry {

std::optional<QPointF> Centroid2(const Geometry &g);
std::optional<QPointF> PointOnSurface(const Geometry &g);
std::optional<QPointF> ConvexHullCentroid(const Geometry &g);
std::optional<QPointF> DiagonalCentroid(const Geometry &g, unsigned mask);
std::optional<QPointF> TorvelCentroid(const Geometry &g);

} // namespace norvia::geometry
