#pragma once
// What the point symbol pages give for the users' edits of their tests: the
// clause of the MapBasic translator and the OGR string of the edited
// style. The page tests produce them; the GDAL test reads the clauses back.

namespace norvia::testing {

struct PointPageResult
{
    const char *clause;
    const char *ogr;
    const char *gdalId; // what GDAL's id part names: symbol number, picture file or font symbol
    const char *family; // GDAL's f: part; null when there is none
};

// 3.0 page: row of 36, red, 12 pt; row of 68, green, 300 typed; row of 33,
// blue, 0 typed; the first row (no picture).
inline const PointPageResult Symbol3Results[] = {
    {"Symbol (35, 16711680, 12)", "SYMBOL(c:#ff0000,s:12pt,id:\"torvel-sym-35\")", "mapinfo-sym-35", nullptr},
    {"Symbol (67, 65280, 240)", "SYMBOL(c:#00ff00,s:240pt,id:\"torvel-sym-35\")", "mapinfo-sym-67", nullptr},
    {"Symbol (32, 255, 1)", "SYMBOL(c:#0000ff,s:1pt,id:\"torvel-sym-35\")", "mapinfo-sym-32", nullptr},
    {"Symbol (31, 0, 12)", "SYMBOL(c:#000000,s:12pt,id:\"torvel-sym-35\")", "mapinfo-sym-31", nullptr},
};

// Picture page: pin.png of the root, apply colour, blue, 12 pt; star.svg of
// the sub-folder, opaque background, 30 pt.
inline const PointPageResult PictureResults[] = {
    {"Symbol (\"pin.png\", 255, 12, 2)", "SYMBOL(a:0,c:#0000ff,s:12pt,id:\"torvel-sym-35\")", "mapinfo-custom-sym-2-pin.png",
     nullptr},
    {"Symbol (\"star.svg\", 0, 30, 1)", "SYMBOL(a:0,c:#000000,s:30pt,id:\"torvel-sym-35\")",
     "mapinfo-custom-sym-1-star.svg", nullptr},
};

// Font page: U+F041 of the test symbols, red, 18 pt, 30°, black outline,
// bold; the style of a family that is not installed after a size change and
// the no-symbol pick.
inline const PointPageResult FontResults[] = {
    {"Symbol (65, 16711680, 18, \"Norvia Test Symbols\", 17, 30)", "SYMBOL(a:30,c:#ff0000,s:18pt,id:\"mapinfo-sym-35\")",
     "font-sym-65", "Norvia Test Symbols"},
    {"Symbol (32, 1, 14, \"foo\", 1, 30)", "SYMBOL(a:30,c:#000001,s:14pt,id:\"mapinfo-sym-35\")", "font-sym-32", "foo"},
};

} // namespace norvia::testing
