/*
 * Describes the engine's SQL functions as rows of one table and registers them on an SQLite
 * connection. A row joins an SQL name and argument count to C++ callbacks, with flags for text
 * encoding and determinism. The table is built once and shared; registerFunctions() walks through
 * all of it, while registerMatchers() registers only the pattern-matching functions. Both hand
 * SQLite a cache pointer that the callbacks can fetch. A later registration replaces an equal
 * earlier one, so the order of calls on a connection matters.
 */
#include <norvia/engine/EngineFunctions.h>

namespace norvia::engine {

namespace {

// SQLITE_DETERMINISTIC promises the same result for the same arguments, so SQLite may compute a
// call with constant arguments once per statement. A function that reads the clock or other
// changing state must not carry it.
constexpr int Pure = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
// Asks for text arguments in UTF-16 of the native byte order; SQLite converts them where the
// database stores UTF-8.
constexpr int Pure16 = SQLITE_UTF16 | SQLITE_DETERMINISTIC;
constexpr int Clock = SQLITE_UTF8;

// SQLite tells the kinds apart by the pointers set: a scalar function has only the first, an
// aggregate only step and final, and a mixture is rejected. An arity of -1 accepts any number of
// arguments.
FunctionRegistration scalar(const char *name, int arity, int flags, ScalarFunction function)
{
    return {name, arity, flags, function, nullptr, nullptr};
}

// Aggregate must offer step and final with SQLite's callback signatures. Step runs for the rows of
// a group and final once at its end.
template <class Aggregate>
FunctionRegistration aggregate(const char *name)
{
    return {name, 2, Pure, nullptr, &Aggregate::step, &Aggregate::final};
}

// The cache becomes the function's user data. No destructor is passed, so SQLite never frees it,
// and it must live as long as the connection can call the functions.
bool registerRow(sqlite3 *database, const FunctionRegistration &row, EngineCache *cache)
{
    return sqlite3_create_function_v2(database, row.name, row.arity, row.flags, cache, row.function, row.step,
                                      row.final, nullptr)
           == SQLITE_OK;
}

} // namespace

// Names SQLite or SpatiaLite also define are registered at each of their
// arities (an exact arity wins over a variadic one); variadic rows answer
// the counts that have a usage text.
const std::vector<FunctionRegistration> &functionTable()
{
    // A static local is initialised once, on the first call, even with several threads, so the
    // rows are not rebuilt for another connection.
    static const std::vector<FunctionRegistration> table = [] {
    std::vector<FunctionRegistration> rows{
        aggregate<WtAvg>("WtAvg"),
        aggregate<WtAvgSafe>("WtAvgSafe"),
        scalar("xor", 2, Pure, xorLogical),
        scalar("minimum", 2, Pure, minimum),
        scalar("maximum", 2, Pure, maximum),
        scalar("sign", 1, Pure, sign),
        scalar("divide", 2, Pure, divide),
        scalar("quotient", 2, Pure, quotient),
        scalar("modulo", 2, Pure, modulo),
        scalar("involution", 2, Pure, power),
        scalar("power", 2, Pure, power),
        scalar("truncate", 1, Pure, truncate),
        scalar("floor", 1, Pure, floor),
        scalar("sqrt", 1, Pure, sqrt),
        scalar("RoundTo", 2, Pure, roundTo),
        scalar("RoundBy", 1, Pure, roundBy),
        scalar("RoundBy", 2, Pure, roundBy),

        scalar("Chr", 1, Pure16, charUTF16),
        scalar("Asc", 1, Pure16, ascUTF16),
        scalar("IndexOf", -1, Pure16, inStrUTF16),
        scalar("InStr", -1, Pure16, miInStrUTF16),
        scalar("InStrNoCase", -1, Pure16, miInStrUTF16),
        scalar("LastIndexOf", -1, Pure16, inStrRevUTF16),
        scalar("LCase", 1, Pure16, loCaseUTF16),
        scalar("UCase", 1, Pure16, upCaseUTF16),
        scalar("LeftTrim", 1, Pure, leftTrimUTF8),
        scalar("RightTrim", 1, Pure, rightTrimUTF8),
        scalar("len", 1, Pure16, len),
        scalar("LEFT$", 2, Pure16, left_utf16),
        scalar("RIGHT$", 2, Pure16, right_utf16),
        scalar("mid", 3, Pure16, midUTF16),
        scalar("val", 1, Pure, valUTF8),
        scalar("capitalize", 1, Pure16, capitalizeUTF16),
        scalar("concat", 2, Pure16, concatUTF16),
        scalar("CaseSensitiveCompare", 2, Pure16, caseSensitiveCompare),
        scalar("LocaleCompare", 2, Pure16, caseSensitiveLocaleCompare),
        scalar("space", 1, Pure16, space),
        scalar("repeat", 2, Pure16, repeat),
        scalar("str", 1, Pure16, strUTF16),
        scalar("textString", 1, Pure16, textString),
        scalar("like", 2, Pure16, caseInsensitiveLike),
        scalar("like", 3, Pure16, caseInsensitiveLikeEscape),
        scalar("glob", 2, Pure16, caseInsensitiveGlob),
        scalar("regexp", 2, Pure16, regular),

        scalar("curDate", -1, Clock, curDate),
        scalar("curDateTime", -1, Clock, curDateTime),
        scalar("curTime", -1, Clock, curTime),
        scalar("stringToDate", 1, Clock, stringToDate), // "now" and "today" read the clock
        scalar("numberToDate", 1, Pure, numberToDate),
        scalar("formatDate", 1, Pure, formatDate),
        scalar("formatTime", 1, Pure, formatTime),
        scalar("formatTime", 2, Pure, formatTime),
        scalar("formatNumber", 1, Pure, formatNumber),
        scalar("formatNumberByPattern", 2, Pure, formatNumberByPattern),
        scalar("deformat", 1, Pure, deformat),
        scalar("day", 1, Pure, day),
        scalar("month", 1, Pure, month),
        scalar("year", 1, Pure, year),
        scalar("weekday", 1, Pure, weekday),
        scalar("hour", 1, Pure, hour),
        scalar("minute", 1, Pure, minute),
        scalar("second", 1, Pure, second),
        scalar("getDate", 1, Pure, getDate),
        scalar("getTime", 1, Pure, getTime),

        scalar("ObjectPerimeter", 2, Pure, perimeter),
        scalar("ObjectLen", 2, Pure, objectLen),
        scalar("ObjectArea", 2, Pure, area),
        scalar("UniversalPerimeter", 3, Pure, universalPerimeter),
        scalar("UniversalLen", 3, Pure, universalLen),
        scalar("UniversalArea", 3, Pure, universalArea),
        scalar("CartesianPerimeter", 2, Pure, cartesianPerimeter),
        scalar("SphericalPerimeter", 2, Pure, sphericalPerimeter),
        scalar("EllipsoidalPerimeter", 2, Pure, ellipsoidalPerimeter),
        scalar("CartesianObjectLen", 2, Pure, cartesianObjectLen),
        scalar("SphericalObjectLen", 2, Pure, sphericalObjectLen),
        scalar("EllipsoidalObjectLen", 2, Pure, ellipsoidalObjectLen),
        scalar("CartesianArea", 2, Pure, cartesianArea),
        scalar("SphericalArea", 2, Pure, sphericalArea),
        scalar("EllipsoidalArea", 2, Pure, ellipsoidalArea),
        scalar("LambertPerimeter", 2, Pure, lambertPerimeter),
        scalar("VincentyPerimeter", 2, Pure, vincentyPerimeter),
        scalar("LambertObjectLen", 2, Pure, lambertObjectLen),
        scalar("VincentyObjectLen", 2, Pure, vincentyObjectLen),
        scalar("ObjectDistance", 3, Pure, distance),
        scalar("CentroidDistance", 3, Pure, objectDistance),
        scalar("CartesianDistance", 3, Pure, cartesianDistance),
        scalar("SphericalDistance", 3, Pure, sphericalDistance),
        scalar("EllipsoidalDistance", 3, Pure, ellipsoidalDistance),
        scalar("LambertDistance", 3, Pure, lambertDistance),
        scalar("VincentyDistance", 3, Pure, vincentyDistance),
        scalar("CartesianCentroidDistance", 3, Pure, cartesianObjectDistance),
        scalar("SphericalCentroidDistance", 3, Pure, sphericalObjectDistance),
        scalar("EllipsoidalCentroidDistance", 3, Pure, ellipsoidalObjectDistance),
        scalar("LambertCentroidDistance", 3, Pure, lambertObjectDistance),
        scalar("VincentyCentroidDistance", 3, Pure, vincentyObjectDistance),
        scalar("SetCentroid", 3, Pure, setCentroid),
        scalar("MakeValidGeo", 1, Pure, makeGeoValid),
        scalar("ContainsCentroid", 2, Pure, containsCentroid),
        scalar("CentroidWithin", 2, Pure, centroidWithin),
        scalar("GeometryIntersects", 2, Pure, intersects),
        scalar("GeometryContains", 2, Pure, containsEntirely),
        scalar("GeometryWithin", 2, Pure, entirelyWithin),
        scalar("CentroidX", 1, Pure, centroidX),
        scalar("CentroidY", 1, Pure, centroidY),
    };
    // SpatiaLite's Buffer and Centroid are replaced at every count of arguments,
    // those that only answer the usage text included.
    for (int arity = 0; arity <= 8; ++arity) {
        // Arities 0 to 8 make nine rounds of three rows, 27 in all.
        rows.push_back(scalar("Buffer", arity, Pure, buffer));
        rows.push_back(scalar("CartesianBuffer", arity, Pure, cartesianBuffer));
        rows.push_back(scalar("SphericalBuffer", arity, Pure, sphericalBuffer));
    }
    for (int arity = 0; arity <= 2; ++arity)
        rows.push_back(scalar("Centroid", arity, Pure, centroid));
    for (int arity = 0; arity <= 3; ++arity) {
        rows.push_back(scalar("TransformToNorGeo", arity, Pure, transformToNorGeo));
        rows.push_back(scalar("TransformToSLGeo", arity, Pure, transformToSLGeo));
    }
    for (int arity = 0; arity <= 2; ++arity) {
        rows.push_back(scalar("ToNorGeo", arity, Pure, toNorGeoFunction));
        // The MIF service may come and go: not deterministic.
        rows.push_back(scalar("FromMif", arity, SQLITE_UTF8, fromMifGeo));
    }
    // The leading std::pair fixes the element type and the braces after it convert to that type,
    // so the functions in one list must share a signature.
    for (const auto &[name, function] : {std::pair{"ObjInfoType", &objInfoType}, {"ObjectCount", &objectCount},
                                         {"ObjectNodesCount", &objectNodesCount}, {"ObjectContourCount", &objectContourCount},
                                         {"ObjectSegmentCount", &objectSegmentCount}, {"HasPoints", &hasPoints},
                                         {"Resemblance", &resemblance}})
        rows.push_back(scalar(name, 1, Pure, function));
    rows.push_back(scalar("NearestPoints", 2, Pure, nearestPoints));
    for (const auto &[name, function] : {std::pair{"FromNorGeo", &fromNorGeo}, {"IsGeometry", &isGeometry}, {"IsNorGeo", &isNorGeo},
                                         {"GeoBlobType", &geoBlobType}, {"CollectionRegions", &collectionRegions},
                                         {"CollectionLines", &collectionLines}, {"CollectionPoints", &collectionPoints}})
        rows.push_back(scalar(name, 1, Pure, function));
    // The systems of tables change as tables come and go.
    rows.push_back(scalar("RetrieveCS", 1, SQLITE_UTF8, retrieveCS));
    rows.push_back(scalar("RetrieveTableCS", 1, SQLITE_UTF8, retrieveTableCS));
    return rows;
    }();
    return table;
}

// Stops at the first row SQLite refuses; the rows before it stay registered. An equal name, arity
// and encoding replaces the existing function, so this has to run after the libraries whose
// functions it is to replace.
bool registerFunctions(sqlite3 *database, EngineCache *cache)
{
    for (const FunctionRegistration &row : functionTable())
        if (!registerRow(database, row, cache))
            return false;
    return true;
}

// SQLite turns X LIKE Y into like(Y, X), adds a third argument for ESCAPE, and maps GLOB and
// REGEXP to glob and regexp, so these rows change the operators themselves. They repeat rows of
// functionTable() and must be kept in step with them.
bool registerMatchers(sqlite3 *database, EngineCache *cache, bool like, bool glob)
{
    // Once a registration fails, the && keeps the later ones from running and the result stays
    // false.
    bool ok = true;
    // Both arities go together, or LIKE with ESCAPE would follow other matching rules than plain
    // LIKE.
    if (like) {
        ok = ok && registerRow(database, scalar("like", 2, Pure16, caseInsensitiveLike), cache);
        ok = ok && registerRow(database, scalar("like", 3, Pure16, caseInsensitiveLikeEscape), cache);
    }
    if (glob)
        ok = ok && registerRow(database, scalar("glob", 2, Pure16, caseInsensitiveGlob), cache);
    // Not tied to either switch: with both on, four rows are registered, and with both off, just
    // this one.
    return ok && registerRow(database, scalar("regexp", 2, Pure16, regular), cache);
}

} // namespace norvia::engine
