#pragma once
// GEOS helpers shared by the plain kinds and the operations.

#include <norvia/geometry/GeosConvertable.h>

#include <geos_c.h>

#include <QByteArray>
#include <QPolygonF>
#include <QString>

#include <utility>
#include <vector>

namespace norvia::geometry::detail {

// Throws std::runtime_error with the last GEOS message of this thread.
[[noreturn]] void throwGeosError(const char *operation);
// The geometry, or the GEOS error when it is null.
GeosGeometryPtr checked(GEOSGeometry *g, const char *operation);

// The geometry of a WKT text or a WKB blob; the GEOS error when it has none.
GeosGeometryPtr readWkt(const QString &wkt);
GeosGeometryPtr readWkb(const QByteArray &wkb);

GEOSCoordSequence *makeSequence(const QPolygonF &points);
QPolygonF readSequence(const GEOSCoordSequence *seq);
// The points of a point, line string or linear ring.
QPolygonF readPoints(const GEOSGeometry *g);

GeosGeometryPtr makeLineString(const QPolygonF &points);
GeosGeometryPtr makeRing(const QPolygonF &points);
// The rings: exterior first; an empty exterior gives an empty polygon.
GeosGeometryPtr makePolygon(const std::vector<QPolygonF> &rings);
// Takes ownership of the parts (null parts are skipped).
GeosGeometryPtr makeCollection(int type, std::vector<GeosGeometryPtr> parts);

// The rings of a GEOS polygon, exterior first (empty vector for an empty polygon).
std::vector<QPolygonF> readPolygon(const GEOSGeometry *g);

int typeId(const GEOSGeometry *g);

// The GEOS forms of a and of b taken into a's system; both null when either
// has no GEOS form or b cannot be taken there.
std::pair<GeosGeometryPtr, GeosGeometryPtr> geosOperands(const Geometry &a, const Geometry &b);

} // namespace norvia::geometry::detail
