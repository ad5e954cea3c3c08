#pragma once
// Operations on geometries and point lists.

#include <norvia/geometry/Geometry.h>

#include <QPolygonF>
#include <QRectF>
#include <QVector>

#include <memory>
#include <utility>
#include <vector>

namespace norvia::geometry {

class GeometryCollection;

// Spatial predicates over the GEOS forms; b is taken into a's coordinate
// system first. Null geometries, or geometries without a GEOS form, give false.
bool Intersects(const Geometry &a, const Geometry &b);
bool Intersects(const GeometryConstPtr &a, const GeometryConstPtr &b);
bool Contains(const Geometry &a, const Geometry &b);
bool Contains(const GeometryConstPtr &a, const GeometryConstPtr &b);
// Whether a contains the centroid of b (b's centroid point, in b's system).
bool ContainsCentroid(const Geometry &a, const Geometry &b);

// Valid in the OGC sense (GEOS); false for a geometry without a GEOS form.
bool isValid(const Geometry &g);
// A valid geometry of plain kinds covering the same points, in its normal
// form (ring order and orientation); null when GEOS cannot repair it.
GeometryUPtr normalizedGeometry(const Geometry &g);

// The geometry that stands for a collection: null for an empty one, else
// the collection without its empty parts.
GeometryUPtr fixCollection(std::unique_ptr<GeometryCollection> collection);
// Copies of the members of a collection (given the system when one is
// passed); empty for a geometry that is not a collection.
std::vector<GeometryUPtr> convertCollection(const Geometry &g, const cs::CoordSystemPtr &cs = {});

// Grows `rect` to contain the point; a rectangle of no size grows from its
// corner (a point is a rectangle of size 0 here, unlike QRectF::united).
void envelopePoint(QRectF &rect, const QPointF &point);
void envelopeRect(QRectF &rect, const QRectF &other);
// True when the point lies on the outline of the rectangle, each coordinate
// compared with the relative precision (1e12 for 12 digits).
bool fuzzyOnEdge(const QPointF &point, const QRectF &rect, double precision);

// The pieces of a polyline inside a rectangle, in order along the line,
// each with the length of the line cut away just before it.
std::vector<std::pair<QVector<QPointF>, double>> cutPolyline(const QVector<QPointF> &line, const QRectF &rect);

// The points in order without repeats: a point equal to an earlier one, or
// fuzzily equal to the one before it, is left out.
QVector<QPointF> removeDuplicates(const QVector<QPointF> &points);

// True when the two closed polygons share a point (crossing edges, or one inside the other).
bool hasPolygonIntersection(const QPolygonF &a, const QPolygonF &b);

// The grid step per axis a store grid of `gridScale` units per coordinate
// unit gives for editing at `precision`; a component is -1 where either is
// not positive.
QSizeF snapGrid(const QSizeF &precision, const std::pair<double, double> &gridScale);

} // namespace norvia::geometry
