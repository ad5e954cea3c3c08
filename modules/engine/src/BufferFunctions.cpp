/*
 * SQL functions that buffer a geometry, find or set its centroid, or normalize it. Each turns its
 * first argument into a geometry, works on that and leaves the outcome in the SQLite context: NULL
 * when there is no geometry, an error for wrong use. Results are written with toNorGeo, except a
 * centroid whose coordinate system has a positive EPSG code, which goes through toGaia. The
 * conversions of results share the EngineCache that arrives as the function's user data.
 */
#include "FunctionGuard.h"

#include <norvia/engine/EngineCache.h>
#include <norvia/engine/EngineConversions.h>
#include <norvia/engine/EngineFunctions.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/cs/ProjectionParamsManager.h>
#include <norvia/geometry/GeoBuffer.h>
#include <norvia/geometry/GeoCentroids.h>
#include <norvia/geometry/MaximumInscribedCircle.h>
#include <norvia/geometry/Operations.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/sql/FunctionInfo.h>

#include <exception>
#include <new>
#include <string>

namespace norvia::engine {

namespace {

// The cast is unchecked, so the functions here must be registered with an EngineCache as their
// user data.
EngineCache *cacheOf(sqlite3_context *context) { return static_cast<EngineCache *>(sqlite3_user_data(context)); }

// A style argument: its name (trimmed, any case), else a number; 2 and 3 are codes, anything else 1.
int styleCode(sqlite3_value *value, const char *second, const char *secondAlias, const char *third)
{
    if (sqlite3_value_type(value) == SQLITE_TEXT) {
        const QString name = toQString(value).trimmed().toLower();
        if (name == QLatin1String("round"))
            return 1;
        // The end cap has no second spelling and passes a null alias, which must not reach the
        // comparison. For the end cap " Flat " gives 2; for the join style both "mitre" and
        // "miter" do.
        if (name == QLatin1String(second) || (secondAlias && name == QLatin1String(secondAlias)))
            return 2;
        if (name == QLatin1String(third))
            return 3;
    }
    // Text that matched no name falls through to here as well. A 0 or a 5 becomes 1.
    const qint64 code = toInt64(value);
    return code == 2 || code == 3 ? int(code) : 1;
}

// The shared body of the three buffer functions, which differ only in calculation mode and in the
// name shown in the usage text. SQLite calls it through C frames that no exception may cross, so
// the handlers at the end turn whatever the try block throws into an SQL error.
void bufferBy(sqlite3_context *context, int argc, sqlite3_value **argv, sql::FunctionName name, core::CalcMode mode) noexcept
{
    if (argc < 3 || argc > 7) {
        const std::string usage = "Invalid argument count. Usage: " + sql::FunctionNameInfo::name(name)
                                  + "(geometry, resolution, width[, unit_name[, end cap[, join style[, mitre limit]]]]).";
        sqlite3_result_error(context, usage.c_str(), int(usage.size()));
        return;
    }
    try {
        const auto g = toGeometry(context, argv[0], true);
        if (!g) {
            sqlite3_result_null(context);
            return;
        }
        // Each refusal sets the error and returns at once, so the steps below can count on a
        // geometry that is not text and has a coordinate system.
        if (geometry::isText(*g)) {
            detail::resultError(context, "Can not construct buffer for the text object");
            return;
        }
        const cs::CoordSystemPtr system = g->coordSystem();
        if (!system) {
            detail::resultError(context, "Buffer can be constructed only for the geometry with coordinate system");
            return;
        }
        geometry::buffer::Params params;
        // The resolution counts segments for a full circle, while the parameter wants them for a
        // quarter. The integer division turns 50 into 12; 10 gives 2 and is raised to the minimum
        // of 3, as is a NULL, which counts as 0.
        params.quadrantSegments = std::max<qint64>(3, (detail::isNull(argv[1]) ? 0 : toInt64(argv[1])) / 4);
        params.width = detail::isNull(argv[2]) ? 0.0 : toDouble(argv[2]);
        // Only polygonal geometries keep a negative width; for others the sign is dropped, so -5
        // on a line buffers by 5.
        if (params.width < 0 && !geometry::PolygonalTypeChecker::isTyped(*g))
            params.width = -params.width;
        params.mode = mode;
        // Optional arguments are positional, so seven of them imply that the earlier ones are
        // present too. Those left out keep the defaults of Params.
        if (argc >= 7)
            params.mitreLimit = toDouble(argv[6]);
        if (argc >= 6)
            params.join = styleCode(argv[5], "mitre", "miter", "bevel");
        if (argc >= 5)
            params.endCap = styleCode(argv[4], "flat", nullptr, "square");
        const QString unitName = argc >= 4 ? toQString(argv[3]) : QString();
        // Stays 0 when no unit is named, which selects the noUnit branch below.
        double conversion = 0;
        if (!unitName.isEmpty()) {
            const auto factory = cs::OrvexFactory::defaultOrvexFactory();
            if (!factory)
                throw std::runtime_error("No unit catalogue");
            conversion = factory->projectionParamsManager()->unitByName(unitName).conversion();
        }
        // The conversion factor is applied to the width here: with a factor of 1000 a width of 2
        // becomes 2000. A factor that is not positive leaves the width as given and sets noUnit
        // instead.
        if (conversion > 0)
            params.width *= conversion;
        else
            params.noUnit = true;
        toNorGeo(std::shared_ptr<const geometry::Geometry>(geometry::geoBuffer(*g, params)), context, cacheOf(context), true);
    } catch (const std::bad_alloc &) {
        // Must come before the std::exception handler, which would otherwise catch bad_alloc as
        // its base class and report a plain message instead of SQLite's out-of-memory code.
        sqlite3_result_error_nomem(context);
    } catch (const std::exception &e) {
        // An exception with empty text still gets a readable message. The -1 makes SQLite read up
        // to the terminating zero, and it keeps its own copy, so the text may vanish with the
        // exception.
        sqlite3_result_error(context, *e.what() ? e.what() : "Unexpected error", -1);
    } catch (...) {
        detail::resultError(context, "Unexpected error");
    }
}

// Picks the centroid method by name. The comparisons are exact, so the caller passes the type in
// lower case: "MIC" has to arrive as "mic". An empty optional means that no point was found, and
// centroid() turns it into NULL.
std::optional<QPointF> centroidOfType(const geometry::Geometry &g, const QString &type)
{
    if (type == QLatin1String("mass"))
        return geometry::Centroid2(g);
    if (type == QLatin1String("pole of inaccessibility") || type == QLatin1String("pole")
        || type == QLatin1String("inaccessibilitypoint") || type == QLatin1String("mic")) {
        const auto pole = geometry::MaximumInscribedCircle(g, 0.0);
        return pole ? std::optional<QPointF>(pole->point()) : std::nullopt;
    }
    if (type == QLatin1String("diagonal"))
        return geometry::DiagonalCentroid(g, 4095);
    if (type == QLatin1String("surface") || type == QLatin1String("pointonsurface"))
        return geometry::PointOnSurface(g);
    if (type == QLatin1String("convexhull") || type == QLatin1String("convex"))
        return geometry::ConvexHullCentroid(g);
    if (type == QLatin1String("native"))
        return g.centroid();
    // Reached by every name not listed above, so an unknown type gives this centroid and not an
    // error.
    return geometry::TorvelCentroid(g);
}

} // namespace

void buffer(sqlite3_context *c, int n, sqlite3_value **v) { bufferBy(c, n, v, sql::BufferFunction, core::DefaultMode); }
void cartesianBuffer(sqlite3_context *c, int n, sqlite3_value **v) { bufferBy(c, n, v, sql::CartesianBufferFunction, core::CartesianMode); }
void sphericalBuffer(sqlite3_context *c, int n, sqlite3_value **v) { bufferBy(c, n, v, sql::SphericalBufferFunction, core::SphericalMode); }

void centroid(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    if (argc == 0) {
        detail::resultError(context, "Invalid argument count. Usage: Centroid(geometry string[, centroid type string]).");
        return;
    }
    detail::guarded(context, [&] {
        const auto g = toGeometry(context, argv[0], true);
        if (!g) {
            sqlite3_result_null(context);
            return;
        }
        // With one argument the geometry's own centroid is taken, the same as for the type
        // "native". Arguments after the second are ignored.
        const std::optional<QPointF> point =
            argc == 1 ? std::optional<QPointF>(g->centroid()) : centroidOfType(*g, toQString(argv[1]).toLower());
        if (!point) {
            sqlite3_result_null(context);
            return;
        }
        const auto result = std::make_shared<const geometry::PointImpl>(g->coordSystem(), *point);
        // A SpatiaLite SRID cannot carry a system without a code: keep those in the engine's kind.
        const cs::CoordSystemPtr system = g->coordSystem();
        if (system && system->epsg() > 0)
            toGaia(result, context, cacheOf(context));
        else
            toNorGeo(result, context, cacheOf(context), true);
    });
}

// Reads three arguments without looking at the count, so it must be registered with exactly three.
void setCentroid(sqlite3_context *context, int, sqlite3_value **argv)
{
    detail::guarded(context, [&] {
        bool okX = false, okY = false;
        const double x = toDouble(argv[1], &okX);
        const double y = toDouble(argv[2], &okY);
        // The geometry is converted only when both coordinates were read as numbers; otherwise g
        // stays null and the result is NULL, not an error.
        const auto g = okX && okY ? toGeometry(context, argv[0], true) : nullptr;
        if (!g) {
            sqlite3_result_null(context);
            return;
        }
        // The argument is shared and constant: the copy takes the centroid.
        std::shared_ptr<geometry::Geometry> copy = g->clone();
        copy->setCentroid(QPointF(x, y));
        toNorGeo(copy, context, cacheOf(context), true);
    });
}

// The argument count is not looked at here either: the registration has to guarantee one argument.
// The normalized geometry is a separate result, and the shared, constant argument is left as it
// was.
void makeGeoValid(sqlite3_context *context, int, sqlite3_value **argv)
{
    detail::guarded(context, [&] {
        const auto g = toGeometry(context, argv[0], true);
        if (!g) {
            sqlite3_result_null(context);
            return;
        }
        toNorGeo(std::shared_ptr<const geometry::Geometry>(geometry::normalizedGeometry(*g)), context, cacheOf(context), true);
    });
}

} // namespace norvia::engine
