/*
 * Maps the kind of a geometry to the SQL type name for it, through a table keyed by class_id.
 * Lines and rings share LINESTRING with line strings.
 */
#include <norvia/core/sql/GeoSqlType.h>

#include <norvia/geometry/Geometry.h>

#include <QHash>

namespace norvia::sql {

QString geoSqlType(const geometry::Geometry &geometry)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("Point"), QStringLiteral("POINT")},
        {QStringLiteral("Line"), QStringLiteral("LINESTRING")},
        {QStringLiteral("LineString"), QStringLiteral("LINESTRING")},
        {QStringLiteral("LinearRing"), QStringLiteral("LINESTRING")},
        {QStringLiteral("Polygon"), QStringLiteral("POLYGON")},
        {QStringLiteral("MultiPoint"), QStringLiteral("MULTIPOINT")},
        {QStringLiteral("MultiLineString"), QStringLiteral("MULTILINESTRING")},
        {QStringLiteral("MultiPolygon"), QStringLiteral("MULTIPOLYGON")},
        {QStringLiteral("GeometryCollection"), QStringLiteral("GEOMETRYCOLLECTION")},
    };
    // A class_id without an entry falls back to the general GEOMETRY, so a new kind works without
    // a table entry but gets no specific type.
    return names.value(geometry.class_id(), QStringLiteral("GEOMETRY"));
}

} // namespace norvia::sql
