#pragma once
// What a geometry is and how it is built, as the TAB family counts it. A
// null geometry counts 0 everywhere.
// objType: 1 arc, 2 ellipse, 3 line (two points), 4 polyline, 5 point,
// 7 region, 8 rectangle, 9 rounded rectangle, 10 text, 11 multipoint,
// 12 collection; 0 for anything else.
// subObjectCount: the polygons of a region, the sections of a polyline, the
// points of a multipoint, the parts of a collection; 1 for other kinds.
// nodeCount: the vertices (a ring's closing vertex not counted again);
// contourCount: the rings of areas; segmentCount: the straight pieces of
// lines and rings; pointCount: the points of a collection or multipoint.

#include <norvia/geometry/Geometry.h>

#include <QPointF>

namespace norvia::geometry {

int objType(const Geometry *g);
int subObjectCount(const Geometry *g);
int nodeCount(const Geometry *g);
int contourCount(const Geometry *g);
int segmentCount(const Geometry *g);
int pointCount(const Geometry *g);

// The nearest points of a and b (b taken into a's system) as a two-point
// line in a's system; null when either has no shape.
GeometryUPtr NearestPoints(const Geometry &a, const Geometry &b);

} // namespace norvia::geometry
