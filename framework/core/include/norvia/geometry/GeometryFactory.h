#pragma once
// Geometries from their WKT, EWKT, WKB and GEOS forms, and back.

#include <norvia/geometry/Geometry.h>
#include <norvia/geometry/GeosConvertable.h>

#include <QByteArray>
#include <QString>

namespace norvia::geometry {

class GeometryFactory
{
public:
    // The plain kind of the GEOS type, in the given system. Throws on a type
    // without a plain kind.
    static GeometryUPtr fromGeos(const GEOSGeom_t *g, const cs::CoordSystemPtr &cs);

    // Each throws std::runtime_error (with GEOS's reason) on input it cannot read.
    static GeometryUPtr fromWkt(const QString &wkt, const cs::CoordSystemPtr &cs = {});
    // Accepts a leading "SRID=n;"; the SRID itself is not turned into a system here.
    static GeometryUPtr fromEwkt(const QString &ewkt, const cs::CoordSystemPtr &cs = {}, int *srid = nullptr);
    static GeometryUPtr fromWkb(const QByteArray &wkb, const cs::CoordSystemPtr &cs = {});
    static GeometryUPtr fromWkbHex(const QString &hex, const cs::CoordSystemPtr &cs = {});

    // Any geometry with a GEOS form; throws for one without.
    static QByteArray toWkb(const Geometry &g);
    static QString toWkt(const Geometry &g);
};

} // namespace norvia::geometry
