#include "AmbrelDatabaseAccess.h"

#include <norvia/geometry/GeometryFactory.h>
#include <norvia/handles/Handles.h>

#include <spatialite.h>
#include <spatialite/geopackage.h>

#include <stdexcept>

namespace norvia {

namespace {

using Format = SqliteGeometryAttributeDefinition::FormatGeometry;

handles::GaiaGeometry decode(const QVariant &stored, Format format)
{
    if (format == SqliteGeometryAttributeDefinition::FormatWkt) {
        const QByteArray text = stored.toString().toUtf8();
        return handles::GaiaGeometry(gaiaParseWkt(reinterpret_cast<const unsigned char *>(text.constData()), -1));
    }
    const QByteArray blob = stored.toByteArray();
    const auto *bytes = reinterpret_cast<const unsigned char *>(blob.constData());
    switch (format) {
    case SqliteGeometryAttributeDefinition::FormatWkb:
        return handles::GaiaGeometry(gaiaFromWkb(bytes, blob.size()));
    case SqliteGeometryAttributeDefinition::FormatFgf:
        return handles::GaiaGeometry(gaiaFromFgf(bytes, blob.size()));
    case SqliteGeometryAttributeDefinition::FormatGpkg:
        return handles::GaiaGeometry(gaiaFromGeoPackageGeometryBlob(bytes, blob.size()));
    default:
        return handles::GaiaGeometry(gaiaFromSpatiaLiteBlobWkb(bytes, blob.size()));
    }
}

} // namespace

AmbrelDatabaseAccess::AmbrelDatabaseAccess(const QString &path, OpenMode mode) : dp::SqliteDatabaseAccess(path, mode)
{
    m_spatialite = spatialite_alloc_connection();
    spatialite_init_ex(handle(), m_spatialite, 0);
}

AmbrelDatabaseAccess::~AmbrelDatabaseAccess() { spatialite_cleanup_ex(m_spatialite); }

serialization::SerializablePtr AmbrelDatabaseAccess::readGeometry(const QVariant &stored, Format format,
                                                                  const cs::CoordSystemPtr &system) const
{
    if (!stored.isValid() || stored.isNull())
        return nullptr;
    const handles::GaiaGeometry geometry = decode(stored, format);
    if (!geometry)
        throw std::runtime_error("the stored value is no geometry of the column's format");
    // Empty stored geometries (GeoPackage's empty point, an empty collection) read as no geometry.
    if (!geometry->FirstPoint && !geometry->FirstLinestring && !geometry->FirstPolygon)
        return nullptr;
    unsigned char *wkb = nullptr;
    int size = 0;
    gaiaToWkb(geometry.get(), &wkb, &size);
    const handles::GaiaBuffer owned(wkb);
    if (!wkb)
        throw std::runtime_error("the geometry has no WKB form");
    return geometry::GeometryFactory::fromWkb(QByteArray(reinterpret_cast<const char *>(wkb), size), system);
}

} // namespace norvia
