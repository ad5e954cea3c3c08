#pragma once
// The engine's SQL function library (arithmetic, text, dates and number
// formats) in SQLite's callback form, and the one table that registers it.
//
// Every function expects the engine cache as its SQLite user data (a null
// user data works too: regular expressions are then compiled per call),
// reports through SQLite's result calls and never throws or logs. Arguments
// that do not read as the needed kind give NULL unless noted; errors are
// fixed English texts.

#include <sqlite3.h>

#include <vector>

namespace norvia::engine {

class EngineCache;

using ScalarFunction = void (*)(sqlite3_context *, int, sqlite3_value **);
using FinalFunction = void (*)(sqlite3_context *);

// One SQL name at one arity (-1: any count). Aggregates have step and final
// instead of a scalar function.
struct FunctionRegistration
{
    const char *name;
    int arity;
    int flags; // SQLITE_UTF8 / SQLITE_UTF16 | SQLITE_DETERMINISTIC ...
    ScalarFunction function;
    ScalarFunction step;
    FinalFunction final;
};

const std::vector<FunctionRegistration> &functionTable();
// Registers every row into the database, the cache as user data; safe to
// call again. False when SQLite refuses a row (the rows before it stay).
bool registerFunctions(sqlite3 *database, EngineCache *cache);
// The matchers under SQLite's names: "like" (2 and 3 arguments) when `like`,
// "glob" when `glob`, always "regexp"; UTF-16, deterministic.
bool registerMatchers(sqlite3 *database, EngineCache *cache, bool like, bool glob);

// Numbers.
struct WtAvg
{
    static void step(sqlite3_context *context, int argc, sqlite3_value **argv);
    static void final(sqlite3_context *context);
};
struct WtAvgSafe
{
    static void step(sqlite3_context *context, int argc, sqlite3_value **argv);
    static void final(sqlite3_context *context);
};
void xorLogical(sqlite3_context *context, int argc, sqlite3_value **argv);
void minimum(sqlite3_context *context, int argc, sqlite3_value **argv);
void maximum(sqlite3_context *context, int argc, sqlite3_value **argv);
void sign(sqlite3_context *context, int argc, sqlite3_value **argv);
void divide(sqlite3_context *context, int argc, sqlite3_value **argv);
// The integer branch truncates, the floating one rounds down; beyond 64 bits "Integer overflow".
void quotient(sqlite3_context *context, int argc, sqlite3_value **argv);
void modulo(sqlite3_context *context, int argc, sqlite3_value **argv);
void power(sqlite3_context *context, int argc, sqlite3_value **argv);
void truncate(sqlite3_context *context, int argc, sqlite3_value **argv);
void floor(sqlite3_context *context, int argc, sqlite3_value **argv);
void sqrt(sqlite3_context *context, int argc, sqlite3_value **argv);
void roundTo(sqlite3_context *context, int argc, sqlite3_value **argv);
void roundBy(sqlite3_context *context, int argc, sqlite3_value **argv);

// Texts: positions and lengths in UTF-16 units, 1-based.
void charUTF16(sqlite3_context *context, int argc, sqlite3_value **argv);
void ascUTF16(sqlite3_context *context, int argc, sqlite3_value **argv);
void inStrUTF16(sqlite3_context *context, int argc, sqlite3_value **argv);
void miInStrUTF16(sqlite3_context *context, int argc, sqlite3_value **argv);
void inStrRevUTF16(sqlite3_context *context, int argc, sqlite3_value **argv);
void loCaseUTF16(sqlite3_context *context, int argc, sqlite3_value **argv);
void upCaseUTF16(sqlite3_context *context, int argc, sqlite3_value **argv);
void leftTrimUTF8(sqlite3_context *context, int argc, sqlite3_value **argv);
void rightTrimUTF8(sqlite3_context *context, int argc, sqlite3_value **argv);
void len(sqlite3_context *context, int argc, sqlite3_value **argv);
void left_utf16(sqlite3_context *context, int argc, sqlite3_value **argv);
void right_utf16(sqlite3_context *context, int argc, sqlite3_value **argv);
void midUTF16(sqlite3_context *context, int argc, sqlite3_value **argv);
void valUTF8(sqlite3_context *context, int argc, sqlite3_value **argv);
void capitalizeUTF16(sqlite3_context *context, int argc, sqlite3_value **argv);
void concatUTF16(sqlite3_context *context, int argc, sqlite3_value **argv);
void caseSensitiveCompare(sqlite3_context *context, int argc, sqlite3_value **argv);
void caseSensitiveLocaleCompare(sqlite3_context *context, int argc, sqlite3_value **argv);
void space(sqlite3_context *context, int argc, sqlite3_value **argv);
void repeat(sqlite3_context *context, int argc, sqlite3_value **argv);
void strUTF16(sqlite3_context *context, int argc, sqlite3_value **argv);
void textString(sqlite3_context *context, int argc, sqlite3_value **argv);
// Pattern first, string second, as SQLite calls its LIKE, GLOB and REGEXP.
void caseInsensitiveLike(sqlite3_context *context, int argc, sqlite3_value **argv);
void caseInsensitiveLikeEscape(sqlite3_context *context, int argc, sqlite3_value **argv);
void caseInsensitiveGlob(sqlite3_context *context, int argc, sqlite3_value **argv);
void regular(sqlite3_context *context, int argc, sqlite3_value **argv);

// Dates, times and number formats; dates travel in the fixed text forms.
void curDate(sqlite3_context *context, int argc, sqlite3_value **argv);
void curDateTime(sqlite3_context *context, int argc, sqlite3_value **argv);
void curTime(sqlite3_context *context, int argc, sqlite3_value **argv);
void stringToDate(sqlite3_context *context, int argc, sqlite3_value **argv);
void numberToDate(sqlite3_context *context, int argc, sqlite3_value **argv);
void formatDate(sqlite3_context *context, int argc, sqlite3_value **argv);
void formatTime(sqlite3_context *context, int argc, sqlite3_value **argv);
void formatNumber(sqlite3_context *context, int argc, sqlite3_value **argv);
void formatNumberByPattern(sqlite3_context *context, int argc, sqlite3_value **argv);
void deformat(sqlite3_context *context, int argc, sqlite3_value **argv);
void day(sqlite3_context *context, int argc, sqlite3_value **argv);
void month(sqlite3_context *context, int argc, sqlite3_value **argv);
void year(sqlite3_context *context, int argc, sqlite3_value **argv);
void weekday(sqlite3_context *context, int argc, sqlite3_value **argv);
void hour(sqlite3_context *context, int argc, sqlite3_value **argv);
void minute(sqlite3_context *context, int argc, sqlite3_value **argv);
void second(sqlite3_context *context, int argc, sqlite3_value **argv);
void getDate(sqlite3_context *context, int argc, sqlite3_value **argv);
void getTime(sqlite3_context *context, int argc, sqlite3_value **argv);

// Geometry measures: (geometry, unit[, method]) as REAL in the unit; no
// geometry gives NULL, an unknown method NULL (universal*), a failure its
// English text ("Unexpected error" when it has none).
void perimeter(sqlite3_context *context, int argc, sqlite3_value **argv);
void objectLen(sqlite3_context *context, int argc, sqlite3_value **argv);
void area(sqlite3_context *context, int argc, sqlite3_value **argv);
void universalPerimeter(sqlite3_context *context, int argc, sqlite3_value **argv);
void universalLen(sqlite3_context *context, int argc, sqlite3_value **argv);
void universalArea(sqlite3_context *context, int argc, sqlite3_value **argv);
void cartesianPerimeter(sqlite3_context *context, int argc, sqlite3_value **argv);
void sphericalPerimeter(sqlite3_context *context, int argc, sqlite3_value **argv);
void ellipsoidalPerimeter(sqlite3_context *context, int argc, sqlite3_value **argv);
void cartesianObjectLen(sqlite3_context *context, int argc, sqlite3_value **argv);
void sphericalObjectLen(sqlite3_context *context, int argc, sqlite3_value **argv);
void ellipsoidalObjectLen(sqlite3_context *context, int argc, sqlite3_value **argv);
void cartesianArea(sqlite3_context *context, int argc, sqlite3_value **argv);
void sphericalArea(sqlite3_context *context, int argc, sqlite3_value **argv);
void ellipsoidalArea(sqlite3_context *context, int argc, sqlite3_value **argv);

// Lengths and perimeters by Lambert's and Vincenty's formulas (geometry, unit).
void lambertPerimeter(sqlite3_context *context, int argc, sqlite3_value **argv);
void vincentyPerimeter(sqlite3_context *context, int argc, sqlite3_value **argv);
void lambertObjectLen(sqlite3_context *context, int argc, sqlite3_value **argv);
void vincentyObjectLen(sqlite3_context *context, int argc, sqlite3_value **argv);
// Distances (geometry, geometry, unit): the smallest, or between centroids
// (objectDistance); NULL when either is no geometry; a failure its text
// ("Unknown exception" when it has none).
void distance(sqlite3_context *context, int argc, sqlite3_value **argv);
void objectDistance(sqlite3_context *context, int argc, sqlite3_value **argv);
void cartesianDistance(sqlite3_context *context, int argc, sqlite3_value **argv);
void sphericalDistance(sqlite3_context *context, int argc, sqlite3_value **argv);
void ellipsoidalDistance(sqlite3_context *context, int argc, sqlite3_value **argv);
void lambertDistance(sqlite3_context *context, int argc, sqlite3_value **argv);
void vincentyDistance(sqlite3_context *context, int argc, sqlite3_value **argv);
void cartesianObjectDistance(sqlite3_context *context, int argc, sqlite3_value **argv);
void sphericalObjectDistance(sqlite3_context *context, int argc, sqlite3_value **argv);
void ellipsoidalObjectDistance(sqlite3_context *context, int argc, sqlite3_value **argv);
void lambertObjectDistance(sqlite3_context *context, int argc, sqlite3_value **argv);
void vincentyObjectDistance(sqlite3_context *context, int argc, sqlite3_value **argv);

// Buffers: (geometry, resolution, width[, unit_name[, end cap[, join style[, mitre limit]]]]),
// the engine's blob; fewer than three or more than seven arguments give the usage text.
void buffer(sqlite3_context *context, int argc, sqlite3_value **argv);
void cartesianBuffer(sqlite3_context *context, int argc, sqlite3_value **argv);
void sphericalBuffer(sqlite3_context *context, int argc, sqlite3_value **argv);
// Centroid(geometry[, type]): a point; a SpatiaLite blob when the system has
// an EPSG code, else the engine's blob (so the system is kept).
void centroid(sqlite3_context *context, int argc, sqlite3_value **argv);
// SetCentroid(geometry, x, y): a copy with that centroid; MakeValidGeo(geometry).
void setCentroid(sqlite3_context *context, int argc, sqlite3_value **argv);
void makeGeoValid(sqlite3_context *context, int argc, sqlite3_value **argv);

// Conversions and systems. FromNorGeo(g): a SpatiaLite blob. ToNorGeo(g[, cs]):
// the engine's blob, the system assigned when the text reads as one.
// TransformToNorGeo / TransformToSLGeo(g, target[, default]): transformed to
// the target (a geometry without a system takes the default, then the
// target as it is); a target or default that reads as no system is the
// error "Invalid coordinate system: " and the text. IsGeometry, IsNorGeo,
// RetrieveCS (of a geometry, else of the table named), RetrieveTableCS,
// GeoBlobType ("norGeo", "spatialite", "gpb", "wkb", "fgf").
// CollectionRegions / Lines / Points: the parts of a collection of one dimension.
void fromNorGeo(sqlite3_context *context, int argc, sqlite3_value **argv);
void toNorGeoFunction(sqlite3_context *context, int argc, sqlite3_value **argv);
// FromMif(text[, cs]): a geometry read from MIF text by the process's MIF
// service (NULL without one), the system assigned as ToNorGeo does.
void fromMifGeo(sqlite3_context *context, int argc, sqlite3_value **argv);
void transformToNorGeo(sqlite3_context *context, int argc, sqlite3_value **argv);
void transformToSLGeo(sqlite3_context *context, int argc, sqlite3_value **argv);
void isGeometry(sqlite3_context *context, int argc, sqlite3_value **argv);
void isNorGeo(sqlite3_context *context, int argc, sqlite3_value **argv);
void retrieveCS(sqlite3_context *context, int argc, sqlite3_value **argv);
void retrieveTableCS(sqlite3_context *context, int argc, sqlite3_value **argv);
void geoBlobType(sqlite3_context *context, int argc, sqlite3_value **argv);
void collectionRegions(sqlite3_context *context, int argc, sqlite3_value **argv);
void collectionLines(sqlite3_context *context, int argc, sqlite3_value **argv);
void collectionPoints(sqlite3_context *context, int argc, sqlite3_value **argv);

// Inspection (geometry): ObjInfoType, ObjectCount, ObjectNodesCount,
// ObjectContourCount, ObjectSegmentCount (a non-geometry counts 0),
// HasPoints (NULL for no geometry). NearestPoints(a, b): the two-point line;
// Resemblance(g): the engine cache's resemblance of the geometry.
void objInfoType(sqlite3_context *context, int argc, sqlite3_value **argv);
void objectCount(sqlite3_context *context, int argc, sqlite3_value **argv);
void objectNodesCount(sqlite3_context *context, int argc, sqlite3_value **argv);
void objectContourCount(sqlite3_context *context, int argc, sqlite3_value **argv);
void objectSegmentCount(sqlite3_context *context, int argc, sqlite3_value **argv);
void hasPoints(sqlite3_context *context, int argc, sqlite3_value **argv);
void nearestPoints(sqlite3_context *context, int argc, sqlite3_value **argv);
void resemblance(sqlite3_context *context, int argc, sqlite3_value **argv);

// Predicates of two geometries (a system missing on one side is taken from
// the other, a differing one transformed): INTEGER 0 or 1, NULL when either
// is no geometry. Centroid coordinates: REAL, NULL for no geometry.
void containsCentroid(sqlite3_context *context, int argc, sqlite3_value **argv);
void centroidWithin(sqlite3_context *context, int argc, sqlite3_value **argv);
void intersects(sqlite3_context *context, int argc, sqlite3_value **argv);
void containsEntirely(sqlite3_context *context, int argc, sqlite3_value **argv);
void entirelyWithin(sqlite3_context *context, int argc, sqlite3_value **argv);
void centroidX(sqlite3_context *context, int argc, sqlite3_value **argv);
void centroidY(sqlite3_context *context, int argc, sqlite3_value **argv);

} // namespace norvia::engine
