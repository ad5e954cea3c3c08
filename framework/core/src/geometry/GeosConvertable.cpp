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
    GeosGeometryPtr na = normalizedCopy(a.get());
    GeosGeometryPtr nb = normalizedCopy(b.get());
    return GEOSEqualsExact_r(geosHandle(), na.get(), nb.get(), 0) == 1;
}

void GeosConvertable::initCoordsFromWkt(const QString &wkt)
{
    GEOSContextHandle_t h = geosHandle();
    GEOSWKTReader *reader = GEOSWKTReader_create_r(h);
    GEOSGeometry *g = GEOSWKTReader_read_r(h, reader, wkt.toLatin1().constData());
    GEOSWKTReader_destroy_r(h, reader);
    GeosGeometryPtr owned = detail::checked(g, "WKT");
    initCoordFromGEOS(owned.get());
}

void GeosConvertable::initCoordsFromWkb(const QByteArray &wkb)
{
    GEOSContextHandle_t h = geosHandle();
    GEOSWKBReader *reader = GEOSWKBReader_create_r(h);
    GEOSGeometry *g = GEOSWKBReader_read_r(h, reader, reinterpret_cast<const unsigned char *>(wkb.constData()),
                                           size_t(wkb.size()));
    GEOSWKBReader_destroy_r(h, reader);
    GeosGeometryPtr owned = detail::checked(g, "WKB");
    initCoordFromGEOS(owned.get());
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
