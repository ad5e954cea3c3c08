#pragma once
// Text and binary forms of a geometry: WKT, EWKT, WKB and hex WKB.

#include <norvia/geometry/GeosConvertable.h>

#include <QByteArray>
#include <QString>

#include <functional>

namespace norvia::geometry {

class WktWkb
{
public:
    virtual ~WktWkb();
    virtual QString exportToWkt() const = 0;
    // "SRID=n;" and the WKT; the prefix is left out when no SRID is known.
    virtual QString exportToEwkt() const = 0;
    // ISO WKB, little endian.
    virtual QByteArray exportToWkb() const = 0;
    virtual QString exportToWkbHex() const = 0;
};

// The WKT/WKB layer over the GEOS form of the geometry.
class WktWkbGeometryImpl : public virtual WktWkb, public virtual GeosConvertable
{
public:
    QString exportToWkt() const override;
    QString exportToEwkt() const override;
    QByteArray exportToWkb() const override;
    QString exportToWkbHex() const override;
};

// The SRID of a coordinate system for EWKT: its EPSG code, 0 when unknown.
int sridOf(const cs::CoordSystemPtr &cs);

} // namespace norvia::geometry
