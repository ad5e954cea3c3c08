/*
 * Implements the SQL functions for length, perimeter, area and distance. Each entry point binds a
 * geometry function and a calculation mode to one of three helpers: measure for one geometry and a
 * unit, universal for the same with the mode named in a third argument, and twoGeometries for
 * distances. The entries ignore the argument count, so registration must guarantee two arguments
 * for measure and three for the other two helpers. A missing geometry gives NULL, while a failed
 * calculation becomes an SQL error.
 */
#include <norvia/engine/EngineConversions.h>
#include <norvia/engine/EngineFunctions.h>

#include <norvia/geometry/GeoMeasures.h>
#include <norvia/geometry/Geometry.h>

#include <exception>
#include <limits>
#include <new>

namespace norvia::engine {

namespace {

using Measure = double (*)(const geometry::Geometry &, const QString &, core::CalcMode);

// One geometry and a unit; the measure's failure text is the SQL error.
void measure(sqlite3_context *context, sqlite3_value **argv, Measure what, core::CalcMode mode) noexcept
{
    // The helper is noexcept and is called from SQLite's C code, so an exception leaving it would
    // end the process; each one has to become an SQL result here. bad_alloc derives from
    // std::exception and must therefore be caught first, or running out of memory would be
    // reported as an ordinary text error.
    try {
        const auto g = toGeometry(context, argv[0], true);
        if (!g) {
            sqlite3_result_null(context);
            return;
        }
        // The unit text is converted only once a geometry exists, so a missing geometry gives NULL
        // whatever the unit says.
        sqlite3_result_double(context, what(*g, toQString(argv[1]), mode));
    } catch (const std::bad_alloc &) {
        sqlite3_result_error_nomem(context);
    } catch (const std::exception &e) {
        // An exception without a text still fails the call.
        sqlite3_result_error(context, *e.what() ? e.what() : "Unexpected error", -1);
    } catch (...) {
        sqlite3_result_error(context, "Unexpected error", -1);
    }
}

void universal(sqlite3_context *context, sqlite3_value **argv, Measure what) noexcept
{
    // The mode is checked before the geometry is looked at, so an unsuitable mode gives NULL
    // rather than an error.
    const core::CalcMode mode = core::findCalcMode(toQString(argv[2]));
    // The test relies on the numeric order of the CalcMode values: everything up to
    // EllipsoidalMode passes, and DefaultMode is admitted by name wherever it stands. Reordering
    // the enumeration or inserting a value below EllipsoidalMode changes what SQL callers may ask
    // for.
    if (mode > core::EllipsoidalMode && mode != core::DefaultMode) {
        sqlite3_result_null(context);
        return;
    }
    measure(context, argv, what, mode);
}

// These three adapters give the geometry functions the exact signature of Measure, so that one
// pointer type can select among them.
double lengthOf(const geometry::Geometry &g, const QString &unit, core::CalcMode mode) { return geometry::length(g, unit, mode); }
double perimeterOf(const geometry::Geometry &g, const QString &unit, core::CalcMode mode) { return geometry::perimeter(g, unit, mode); }
double areaOf(const geometry::Geometry &g, const QString &unit, core::CalcMode mode) { return geometry::area(g, unit, mode); }

using Distance = double (*)(const geometry::Geometry &, const geometry::Geometry &, const geometry::DistanceSetup &,
                            core::CalcMode);

// Arguments are the two geometries followed by the unit. The distance function is wrapped in a
// GuardedMeasure, which already holds the SQL context, so the success path hands over to deliver
// instead of setting a result here.
void twoGeometries(sqlite3_context *context, sqlite3_value **argv, Distance what, core::CalcMode mode) noexcept
{
    try {
        // Declared before call, so it is destroyed after it; the measuring callback receives a
        // DistanceSetup it may modify.
        geometry::DistanceSetup setup{toQString(argv[2]), true, true};
        const GuardedMeasure<geometry::DistanceSetup> call{
            context, setup,
            [what, mode](const GuardedMeasure<geometry::DistanceSetup>::Geometry &a,
                         const GuardedMeasure<geometry::DistanceSetup>::Geometry &b,
                         geometry::DistanceSetup &s) { return what(*a, *b, s, mode); },
            std::numeric_limits<double>::quiet_NaN()};
        const auto a = toGeometry(context, argv[0], true);
        const auto b = toGeometry(context, argv[1], true);
        // One missing geometry is enough for NULL, and no distance is calculated then.
        if (!a || !b) {
            sqlite3_result_null(context);
            return;
        }
        call.deliver(a, b);
    } catch (const std::bad_alloc &) {
        sqlite3_result_error_nomem(context);
    } catch (...) {
        // Unlike measure, this handler drops the text of an exception that reaches it and reports
        // one fixed message.
        sqlite3_result_error(context, "Unknown exception", -1);
    }
}

} // namespace

void lambertPerimeter(sqlite3_context *c, int, sqlite3_value **v) { measure(c, v, perimeterOf, geometry::LambertMode); }
void vincentyPerimeter(sqlite3_context *c, int, sqlite3_value **v) { measure(c, v, perimeterOf, geometry::VincentyMode); }
void lambertObjectLen(sqlite3_context *c, int, sqlite3_value **v) { measure(c, v, lengthOf, geometry::LambertMode); }
void vincentyObjectLen(sqlite3_context *c, int, sqlite3_value **v) { measure(c, v, lengthOf, geometry::VincentyMode); }
// The distance entries vary in two independent ways: minDistance or objectDistance as the
// function, and the mode. A new mode therefore needs one line for each function.
void distance(sqlite3_context *c, int, sqlite3_value **v) { twoGeometries(c, v, geometry::minDistance, core::DefaultMode); }
void objectDistance(sqlite3_context *c, int, sqlite3_value **v) { twoGeometries(c, v, geometry::objectDistance, core::DefaultMode); }
void cartesianDistance(sqlite3_context *c, int, sqlite3_value **v) { twoGeometries(c, v, geometry::minDistance, core::CartesianMode); }
void sphericalDistance(sqlite3_context *c, int, sqlite3_value **v) { twoGeometries(c, v, geometry::minDistance, core::SphericalMode); }
void ellipsoidalDistance(sqlite3_context *c, int, sqlite3_value **v) { twoGeometries(c, v, geometry::minDistance, core::EllipsoidalMode); }
void lambertDistance(sqlite3_context *c, int, sqlite3_value **v) { twoGeometries(c, v, geometry::minDistance, geometry::LambertMode); }
void vincentyDistance(sqlite3_context *c, int, sqlite3_value **v) { twoGeometries(c, v, geometry::minDistance, geometry::VincentyMode); }
void cartesianObjectDistance(sqlite3_context *c, int, sqlite3_value **v) { twoGeometries(c, v, geometry::objectDistance, core::CartesianMode); }
void sphericalObjectDistance(sqlite3_context *c, int, sqlite3_value **v) { twoGeometries(c, v, geometry::objectDistance, core::SphericalMode); }
void ellipsoidalObjectDistance(sqlite3_context *c, int, sqlite3_value **v) { twoGeometries(c, v, geometry::objectDistance, core::EllipsoidalMode); }
void lambertObjectDistance(sqlite3_context *c, int, sqlite3_value **v) { twoGeometries(c, v, geometry::objectDistance, geometry::LambertMode); }
void vincentyObjectDistance(sqlite3_context *c, int, sqlite3_value **v) { twoGeometries(c, v, geometry::objectDistance, geometry::VincentyMode); }

void perimeter(sqlite3_context *c, int, sqlite3_value **v) { measure(c, v, perimeterOf, core::DefaultMode); }
void objectLen(sqlite3_context *c, int, sqlite3_value **v) { measure(c, v, lengthOf, core::DefaultMode); }
void area(sqlite3_context *c, int, sqlite3_value **v) { measure(c, v, areaOf, core::DefaultMode); }
// The universal entries share their adapters with the fixed-mode ones, so a mode given by name
// leads to the same calculation as the entry bound to that mode.
void universalPerimeter(sqlite3_context *c, int, sqlite3_value **v) { universal(c, v, perimeterOf); }
void universalLen(sqlite3_context *c, int, sqlite3_value **v) { universal(c, v, lengthOf); }
void universalArea(sqlite3_context *c, int, sqlite3_value **v) { universal(c, v, areaOf); }
void cartesianPerimeter(sqlite3_context *c, int, sqlite3_value **v) { measure(c, v, perimeterOf, core::CartesianMode); }
void sphericalPerimeter(sqlite3_context *c, int, sqlite3_value **v) { measure(c, v, perimeterOf, core::SphericalMode); }
void ellipsoidalPerimeter(sqlite3_context *c, int, sqlite3_value **v) { measure(c, v, perimeterOf, core::EllipsoidalMode); }
void cartesianObjectLen(sqlite3_context *c, int, sqlite3_value **v) { measure(c, v, lengthOf, core::CartesianMode); }
void sphericalObjectLen(sqlite3_context *c, int, sqlite3_value **v) { measure(c, v, lengthOf, core::SphericalMode); }
void ellipsoidalObjectLen(sqlite3_context *c, int, sqlite3_value **v) { measure(c, v, lengthOf, core::EllipsoidalMode); }
void cartesianArea(sqlite3_context *c, int, sqlite3_value **v) { measure(c, v, areaOf, core::CartesianMode); }
void sphericalArea(sqlite3_context *c, int, sqlite3_value **v) { measure(c, v, areaOf, core::SphericalMode); }
void ellipsoidalArea(sqlite3_context *c, int, sqlite3_value **v) { measure(c, v, areaOf, core::EllipsoidalMode); }

} // namespace norvia::engine
