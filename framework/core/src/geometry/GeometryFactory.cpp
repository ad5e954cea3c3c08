/*
 * Creates geometries from GEOS objects, WKT, EWKT and WKB, and writes them back as WKT or WKB. The
 * text forms are parsed by GEOS and pass through fromGeos, which picks the class by GEOS type and
 * lets it read its own coordinates. WKB skips that detour and goes to a direct reader. The
 * coordinate system is given by the caller and is not derived from the input.
 */
#include <norvia/geometry/GeometryFactory.h>

#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/WktWkb.h>
#include <norvia/utils/Exceptions.h>

#include "GeosSupport.h"
#include "WkbReader.h"

#include <QRegularExpression>

namespace norvia::geometry {

namespace {

// Turns a missing WktWkb interface into an exception that names the kind, so the export functions
// can use the result unchecked.
const WktWkb &wktWkbOf(const Geometry &g)
{
    auto *w = dynamic_cast<const WktWkb *>(&g);
    if (!w)
        throw err::UnsupportedOperation(QStringLiteral("%1 has no WKT or WKB form").arg(g.class_id()));
    return *w;
}

} // namespace

// The GEOS geometry is only read and stays with the caller, which is why fromWkt can pass in a
// temporary.
GeometryUPtr GeometryFactory::fromGeos(const GEOSGeom_t *g, const cs::CoordSystemPtr &cs)
{
    if (!g)
        throw err::NullArgument("No GEOS geometry given");
    std::unique_ptr<GeosConvertable> result;
    switch (detail::typeId(g)) {
    case GEOS_POINT: result = std::make_unique<PointImpl>(cs, 0, 0); break;
    case GEOS_LINESTRING: result = std::make_unique<LineStringImpl>(cs); break;
    case GEOS_LINEARRING: result = std::make_unique<LinearRingImpl>(cs); break;
    case GEOS_POLYGON: result = std::make_unique<PolygonImpl>(cs, QPolygonF()); break;
    case GEOS_MULTIPOINT: result = std::make_unique<MultiPointImpl>(cs); break;
    case GEOS_MULTILINESTRING: result = std::make_unique<MultiLineStringImpl>(cs); break;
    case GEOS_MULTIPOLYGON: result = std::make_unique<MultiPolygonImpl>(cs); break;
    case GEOS_GEOMETRYCOLLECTION: result = std::make_unique<MultiGeometryImpl>(cs); break;
    default:
        throw err::UnexpectedType(QStringLiteral("GEOS geometry type %1 has no geometry kind").arg(detail::typeId(g)));
    }
    // An empty point has no coordinate to read, and the placeholder 0,0 from above would pass for
    // a real position. The other kinds can be empty and are let through.
    if (detail::typeId(g) == GEOS_POINT && GEOSisEmpty_r(geosHandle(), g) == 1)
        throw err::UnexpectedValue("An empty point has no geometry kind");
    result->initCoordFromGEOS(g);
    return result;
}

GeometryUPtr GeometryFactory::fromWkt(const QString &wkt, const cs::CoordSystemPtr &cs)
{
    return fromGeos(detail::readWkt(wkt).get(), cs);
}

GeometryUPtr GeometryFactory::fromEwkt(const QString &ewkt, const cs::CoordSystemPtr &cs, int *srid)
{
    static const QRegularExpression prefix(QStringLiteral("^\\s*SRID\\s*=\\s*(-?\\d+)\\s*;"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = prefix.match(ewkt);
    // The caller's srid is written even without a prefix, as 0. The number is only reported and
    // does not affect cs.
    if (srid)
        *srid = m.hasMatch() ? m.captured(1).toInt() : 0;
    // The pattern is anchored at the start, so the length of the match is also where the WKT
    // begins: for "SRID=4326;POINT(1 2)" that is 10, leaving "POINT(1 2)".
    return fromWkt(m.hasMatch() ? ewkt.mid(m.capturedLength()) : ewkt, cs);
}

// Straight into the kinds: GEOS's reader and the copy out of it cost more than the rest of a row.
GeometryUPtr GeometryFactory::fromWkb(const QByteArray &wkb, const cs::CoordSystemPtr &cs)
{
    return detail::readWkbDirect(wkb.constData(), std::size_t(wkb.size()), cs);
}

GeometryUPtr GeometryFactory::fromWkbHex(const QString &hex, const cs::CoordSystemPtr &cs)
{
    return fromWkb(QByteArray::fromHex(hex.toLatin1()), cs);
}

QByteArray GeometryFactory::toWkb(const Geometry &g)
{
    return wktWkbOf(g).exportToWkb();
}

QString GeometryFactory::toWkt(const Geometry &g)
{
    return wktWkbOf(g).exportToWkt();
}

} // namespace norvia::geometry
