#pragma once
// The OGC predicates, the intersection matrix, validity reasons, derived
// geometries and the GeoJSON form, all over GEOS. As for Intersects, the
// second geometry is taken into the first one's system first. Derived
// geometries are new objects in the first one's system, null when GEOS
// gives an empty result; GEOS failures throw std::runtime_error.

#include <norvia/geometry/Geometry.h>

#include <QPolygonF>
#include <QString>

#include <utility>

namespace norvia::geometry {

bool Equals(const Geometry &a, const Geometry &b);
// Same structure, each coordinate within the tolerance.
bool EqualsExact(const Geometry &a, const Geometry &b, double tolerance);
bool Crosses(const Geometry &a, const Geometry &b);
bool Disjoint(const Geometry &a, const Geometry &b);
bool Overlaps(const Geometry &a, const Geometry &b);
bool Touches(const Geometry &a, const Geometry &b);
bool Within(const Geometry &a, const Geometry &b);
bool Covers(const Geometry &a, const Geometry &b);

// Measures in the plane of the coordinates, whatever the systems: the area
// of areal kinds, the length of lines, the perimeter of areas (0 for other
// kinds), the smallest distance between two shapes.
double Area(const Geometry &g);
double Length(const Geometry &g);
double Perimeter(const Geometry &g);
double Distance(const Geometry &a, const Geometry &b);

// The DE-9IM matrix, nine characters of "012F".
QString intersectionMatrix(const Geometry &a, const Geometry &b);
// GEOS's reason ("Valid Geometry" for a valid one).
QString isValidReason(const Geometry &g);

GeometryUPtr ConvexHull(const Geometry &g);
GeometryUPtr Boundary(const Geometry &g);
GeometryUPtr Envelope(const Geometry &g);
// GEOS codes: caps 1 round, 2 flat, 3 square; joins 1 round, 2 mitre, 3 bevel.
GeometryUPtr Buffer(const Geometry &g, double distance, int quadrantSegments, int capStyle, int joinStyle,
                    double mitreLimit);
GeometryUPtr Difference(const Geometry &a, const Geometry &b);
GeometryUPtr Intersection(const Geometry &a, const Geometry &b);
GeometryUPtr SymDifference(const Geometry &a, const Geometry &b);
GeometryUPtr Union(const Geometry &a, const Geometry &b);
// The pieces of the lines of g cut where the splitter's lines or outlines
// cross them, as a multi line string.
GeometryUPtr PolylineSplit(const Geometry &g, const Geometry &splitter);
// The lines and outlines of g as one multi line string.
GeometryUPtr convertToMultiLineString(const Geometry &g);
// The areas that the lines of g close; status 0 with the (multi) polygon,
// 1 when the lines close no area.
std::pair<GeometryUPtr, int> convertFromLineStringsToPolygons(const Geometry &g);

// RFC 7946 geometry objects of the plain kinds (points, lines, polygons,
// their multi kinds and collections). A kind without that form throws
// std::runtime_error naming it: it is never written as another kind.
QString convertGeometryToJson(const Geometry &g);
GeometryUPtr geometryFromJson(const QString &json, const cs::CoordSystemPtr &cs = {});

// Orientation of a ring with y up (shoelace sign); a ring of no area is not clockwise.
bool isClockwise(const QPolygonF &points);
// The points reversed when they run the other way, else as they are.
QPolygonF makeClockwise(const QPolygonF &points);
QPolygonF makeCounterClockwise(const QPolygonF &points);

} // namespace norvia::geometry
