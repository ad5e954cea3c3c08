#pragma once
// The SQL type name of a geometry value, as spatial SQL writes column types.

#include <QString>

namespace norvia::geometry {
class Geometry;
}

namespace norvia::sql {

// "POINT", "LINESTRING", "POLYGON", "MULTIPOINT", "MULTILINESTRING",
// "MULTIPOLYGON", "GEOMETRYCOLLECTION"; "GEOMETRY" for other kinds.
QString geoSqlType(const geometry::Geometry &geometry);

} // namespace norvia::sql
