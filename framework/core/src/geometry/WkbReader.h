#pragma once
// WKB (ISO and extended, either byte order) straight into the plain kinds,
// giving what GEOS's reader and fromGeos give: heights and measures dropped,
// empty points of a multi point left out, a lone empty point, an open ring
// or one of fewer than three points, a one-point line string and a member of
// the wrong kind refused. Throws std::runtime_error on bytes that are no such geometry.

#include <norvia/geometry/Geometry.h>

#include <cstddef>

namespace norvia::geometry::detail {

GeometryUPtr readWkbDirect(const char *data, std::size_t size, const cs::CoordSystemPtr &cs);

} // namespace norvia::geometry::detail
