#pragma once
// How kitlite keeps a vector map ("map", "sit"): a GeoPackage, whatever
// its suffix, with these tables. Texts are UTF-8 in the file; plane
// coordinates are metres with x the easting.

namespace kitlite::layout {

// One row: name, kind (1 map, 2 site), frame x1 y1 x2 y2 (x the northing).
constexpr const char *MapTable = "kit_map";
// number (1-based), nomenclature, name.
constexpr const char *SheetTable = "kit_sheets";
// number (0-based), name.
constexpr const char *LayerTable = "kit_layers";
// layer, excode, local, name, color (0x00BBGGRR, -1 for none).
constexpr const char *ClassifierTable = "kit_classifier";
// Geometry, then key, sheet, layer, excode, local, text, semantics
// ("name=value" lines), bot_scale, top_scale (the show scale denominators an
// object is drawn between, 0 for no bound), deleted, subjects (flags, comma-separated).
constexpr const char *ObjectTable = "kit_objects";

} // namespace kitlite::layout
