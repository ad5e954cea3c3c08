#include "SqliteGeometryCodec.h"

#include <norvia/geometry/GeometryFactory.h>
#include <norvia/handles/Handles.h>

#include <QCoreApplication>

#include <sqlite3.h>

#include <spatialite.h>
#include <spatialite/geopackage.h>

#include <stdexcept>

namespace norvia {

namespace {

using Definition = SqliteGeometryAttributeDefinition;

handles::GaiaGeometry parse(const QVariant &stored, SqliteGeometryCodec::Format format)
{
    if (format == Definition::FormatWkt) {
        const QByteArray text = stored.toString().toUtf8();
        return handles::GaiaGeometry(gaiaParseWkt(reinterpret_cast<const unsigned char *>(text.constData()), -1));
    }
    const QByteArray blob = stored.toByteArray();
    const auto *bytes = reinterpret_cast<const unsigned char *>(blob.constData());
    switch (format) {
    case Definition::FormatWkb:
        return handles::GaiaGeometry(gaiaFromWkb(bytes, blob.size()));
    case Definition::FormatFgf:
        return handles::GaiaGeometry(gaiaFromFgf(bytes, blob.size()));
    case Definition::FormatGpkg:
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

QByteArray take(unsigned char *buffer, int size)
{
    const handles::GaiaBuffer owned(buffer);
    if (!buffer || size <= 0)
        throw std::runtime_error("SpatiaLite could not encode the geometry");
    return QByteArray(reinterpret_cast<const char *>(buffer), size);
}

[[noreturn]] void unknownFormat()
{
    throw std::logic_error(QCoreApplication::translate("QObject", "Неизвестный формат геометрии").toStdString());
}

} // namespace

serialization::SerializablePtr SqliteGeometryCodec::decode(const QVariant &stored, Format format,
                                                           const cs::CoordSystemPtr &system)
{
    if (!stored.isValid() || stored.isNull())
        return nullptr;
    if (format == Definition::FormatNone)
        unknownFormat();
    const handles::GaiaGeometry geometry = parse(stored, format);
    // SpatiaLite's WKT parser knows no empty shapes ("LINESTRING EMPTY").
    if (!geometry && format == Definition::FormatWkt &&
        stored.toString().trimmed().endsWith(QLatin1String("EMPTY"), Qt::CaseInsensitive))
        return nullptr;
    if (!geometry)
        throw std::runtime_error("the stored value is no geometry of the column's format");
    if (isEmpty(*geometry))
        return nullptr;
    unsigned char *wkb = nullptr;
    int size = 0;
    gaiaToWkb(geometry.get(), &wkb, &size);
    return geometry::GeometryFactory::fromWkb(take(wkb, size), system);
}

QVariant SqliteGeometryCodec::encode(const QVariant &value, Format format, int srid)
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    if (format == Definition::FormatNone)
        unknownFormat();
    QVariant converted = value;
    const int type = dp::serializableMetaType();
    if (converted.userType() != type && !converted.convert(type))
        throw std::invalid_argument("the value is no geometry");
    const serialization::SerializablePtr held = converted.value<serialization::SerializablePtr>();
    // The reader's value of a row without geometry.
    if (!held)
        return QVariant();
    const auto geometry = std::dynamic_pointer_cast<const geometry::Geometry>(held);
    if (!geometry)
        throw std::invalid_argument("the value is no geometry");
    const QByteArray wkb = geometry::GeometryFactory::toWkb(*geometry);
    handles::GaiaGeometry gaia(gaiaFromWkb(reinterpret_cast<const unsigned char *>(wkb.constData()), wkb.size()));
    if (!gaia)
        throw std::runtime_error("SpatiaLite could not read the geometry");
    gaia->Srid = srid;
    unsigned char *blob = nullptr;
    int size = 0;
    switch (format) {
    case Definition::FormatWkt: {
        gaiaOutBuffer text;
        gaiaOutBufferInitialize(&text);
        gaiaOutWkt(&text, gaia.get());
        const bool written = !text.Error && text.Buffer && text.WriteOffset > 0;
        const QString result = written ? QString::fromLatin1(text.Buffer, text.WriteOffset) : QString();
        gaiaOutBufferReset(&text);
        if (!written)
            throw std::runtime_error("SpatiaLite could not write the geometry as WKT");
        return result;
    }
    case Definition::FormatWkb:
        gaiaToWkb(gaia.get(), &blob, &size);
        break;
    case Definition::FormatFgf:
        gaiaToFgf(gaia.get(), &blob, &size, GAIA_XY);
        break;
    case Definition::FormatGpkg:
        gaiaToGPB(gaia.get(), &blob, &size);
        break;
    default:
        gaiaToSpatiaLiteBlobWkb(gaia.get(), &blob, &size);
    }
    return take(blob, size);
}

} // namespace norvia
