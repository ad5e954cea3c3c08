#pragma once
// The geometry kinds' own extensions (sample geometries of a kind) beside
// the geometry style manager, found by type name, so readers of other
// stores can make a plug-in's kinds (a database's rectangles as the TAB
// family's). The registrant owns the extensions.

#include <norvia/geometry/GeometryExtension.h>

namespace norvia::render {

// A later one of the same type name comes after the earlier.
void registerGeometryExtension(geometry::GeometryExtension *extension);
// Null for a type name no live extension has.
geometry::GeometryExtension *geometryExtension(const QString &typeName);

} // namespace norvia::render
