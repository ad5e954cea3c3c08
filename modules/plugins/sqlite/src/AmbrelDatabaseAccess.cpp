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

// No vertex anywhere: GeoPackage's empty shapes decode as parts without points.
bool isEmpty(const gaiaGeomColl &geometry)
{
    if (geometry.FirstPoint)
        return false;
    for (const gaiaLinestring *line = geometry.FirstLinestring; line; line = line->Next)
        if (line->Points > 0)
            return false;
    for (const gaiaPolygon *polygon = geometry.FirstPolygon; polygon; polygon = polygon->Next)
        if (polygon->Exterior && polygon->Exterior->Points > 0)
            return false;
    return true;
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
    // SpatiaLite's WKT parser knows no empty shapes ("LINESTRING EMPTY").
    if (!geometry && format == SqliteGeometryAttributeDefinition::FormatWkt &&
        stored.toString().trimmed().endsWith(QLatin1String("EMPTY"), Qt::CaseInsensitive))
        return nullptr;
    if (!geometry)
        throw std::runtime_error("the stored value is no geometry of the column's format");
    // Empty stored geometries (GeoPackage's empty point, an empty collection) read as no geometry.
    if (isEmpty(*geometry))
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
