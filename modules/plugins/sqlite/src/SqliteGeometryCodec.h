#pragma once
// Stored geometry values of the five storage forms and the framework's
// geometries, both ways, through SpatiaLite's own encoders (no GEOS, so no
// GEOS state is shared between connections or threads).
//
// Decoding: NULL and empty shapes give no geometry; a value that is no
// geometry of the form throws std::runtime_error. Encoding: a null value
// (or a null geometry pointer, the reader's value of a row without one) gives NULL; anything else must become the stored value or throw, so a
// save never writes NULL over a geometry it could not convert. The model is
// 2D: a geometry is written in the column's dimensions, each vertex taking
// the height and measure of the stored vertex at its X/Y, others 0.

#include "SqliteGeometryAttributeDefinition.h"

#include <norvia/serialization/Serializable.h>

#include <QRectF>
#include <QVariant>

#include <mutex>
#include <optional>

namespace norvia {

class SqliteGeometryCodec
{
public:
    using Format = SqliteGeometryAttributeDefinition::FormatGeometry;

    static serialization::SerializablePtr decode(const QVariant &stored, Format format, const cs::CoordSystemPtr &system);
    // The same for the bytes of a stored blob (any form but WKT). GeoPackage
    // blobs, SpatiaLite blobs and WKB of the plain kinds other than
    // collections are read by our own decoder; the rest, and any blob it
    // refuses, through SpatiaLite, holding `spatialiteLock` when one is given.
    static serialization::SerializablePtr decodeBlob(const char *data, int size, Format format,
                                                     const cs::CoordSystemPtr &system,
                                                     std::recursive_mutex *spatialiteLock = nullptr);
    // Whether the vertices of a GeoPackage blob have a box meeting `box`
    // (edges included); false for a blob cut short, damaged, empty or of
    // no kind SpatiaLite reads: the window test of GeoPackage rows.
    static bool gpkgMeetsBox(const char *data, int size, const QRectF &box);
    // SpatiaLite's MBR test of a SpatiaLite blob against a box (edges
    // included), read from the MBR the blob's header holds, as SpatiaLite
    // reads it; nothing for a blob whose header SpatiaLite may read otherwise
    // (no plain header, a NaN or crossed corners in its MBR).
    static std::optional<bool> spatialiteMeetsBox(const char *data, int size, const QRectF &box);
    // SpatiaLite's own reading of a stored value, what decoding gives in every case.
    static serialization::SerializablePtr decodeThroughSpatiaLite(const QVariant &stored, Format format,
                                                                  const cs::CoordSystemPtr &system);
    // A QByteArray for the blob forms, a QString for WKT, invalid for NULL.
    // Throws std::invalid_argument for a value that is no geometry,
    // std::runtime_error when SpatiaLite cannot encode it, std::logic_error
    // "Неизвестный формат геометрии" for a column without a storage form.
    // `stored` is the row's value before the edit (invalid for a new row).
    static QVariant encode(const QVariant &value, Format format, int srid,
                           SqliteGeometryAttributeDefinition::DimensionKind dimension = SqliteGeometryAttributeDefinition::XY,
                           const QVariant &stored = QVariant());
};

} // namespace norvia
