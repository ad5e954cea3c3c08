/*
 * Connects geometry kinds with their GEOS form: it compares two geometries through GEOS, fills one
 * from WKT or WKB by way of initCoordFromGEOS, and checks which GEOS types a kind admits. toGeos
 * returns null for a geometry that is not GeosConvertable, so its callers must check.
 */
#include <norvia/geometry/GeosConvertable.h>

#include <norvia/geometry/Surface.h>
#include <norvia/utils/Exceptions.h>

#include "GeosSupport.h"

namespace norvia::geometry {

namespace {

GeosGeometryPtr normalizedCopy(const GEOSGeometry *g)
{
    GeosGeometryPtr copy = detail::checked(GEOSGeom_clone_r(geosHandle(), g), "clone");
    GEOSNormalize_r(geosHandle(), copy.get());
    return copy;
}

} // namespace

bool GeosConvertable::isGeometryEqual(const Geometry &other) const
{
    if (!orvexEqual(coordSystem(), other.coordSystem()))
        return false;
    GeosGeometryPtr a = convertToGEOSGeometry();
    GeosGeometryPtr b = toGeos(other);
    if (!a || !b)
        return false;
    if (detail::typeId(a.get()) != detail::typeId(b.get()))
        return false;
    // Normalising puts rings and parts into a standard order, so a polygon started at another
    // corner still compares equal at tolerance 0. It works in place, hence the copies.
    GeosGeometryPtr na = normalizedCopy(a.get());
    GeosGeometryPtr nb = normalizedCopy(b.get());
    return GEOSEqualsExact_r(geosHandle(), na.get(), nb.get(), 0) == 1;
}

void GeosConvertable::initCoordsFromWkt(const QString &wkt)
{
    initCoordFromGEOS(detail::readWkt(wkt).get());
}

void GeosConvertable::initCoordsFromWkb(const QByteArray &wkb)
{
    initCoordFromGEOS(detail::readWkb(wkb).get());
}

void GeosConvertable::checkSupportTypeObjects(const GEOSGeom_t *g, std::initializer_list<int> admitted)
{
    if (!g)
        throw err::NullArgument("No GEOS geometry given");
    const int type = detail::typeId(g);
    for (int t : admitted)
        if (t == type)
            return;
    throw err::UnexpectedType(QStringLiteral("GEOS geometry type %1 is not supported here").arg(type));
}

GeosGeometryPtr toGeos(const Geometry &g)
{
    if (auto *c = dynamic_cast<const GeosConvertable *>(&g))
        return c->convertToGEOSGeometry();
    return nullptr;
}

} // namespace norvia::geometry
