#pragma once
// Registers the geometry kinds of the TAB family (and the typed values MIF
// clauses keep in serializable arrays) under the type names archives store.
// Calling it again registers the same factories again: harmless.

namespace norvia::geometry {

void registerTabGeometryKinds();

} // namespace norvia::geometry
