/*
 * Implements SQLite scalar functions that test how two geometries lie to each other and that
 * return a geometry's centroid coordinates. The entry points at the end pass their arguments to
 * one of two helpers, pair or coordinate, and choose the behaviour with a function pointer or a
 * flag. The within-type functions reuse the contains-type tests with the operands exchanged, so
 * both directions share one rule. The helpers run inside detail::guarded and give NULL when no
 * geometry is obtained.
 */
#include "FunctionGuard.h"
#include "GeometryPairing.h"

#include <norvia/engine/EngineConversions.h>
#include <norvia/engine/EngineFunctions.h>

#include <norvia/geometry/Geometry.h>
#include <norvia/geometry/Operations.h>

namespace norvia::engine {

namespace {

using Predicate = bool (*)(const geometry::Geometry &, const geometry::Geometry &);

void pair(sqlite3_context *context, sqlite3_value **argv, Predicate test, bool swapped) noexcept
{
    detail::guarded(context, [&] {
        const auto [a, b] = detail::pairedGeometries(context, argv[0], argv[1]);
        // The test of a alone stands for both operands, so pairedGeometries must leave a empty
        // whenever b is.
        if (!a) {
            sqlite3_result_null(context);
            return;
        }
        // With swapped set, centroidWithin(p, q) is answered as ContainsCentroid(q, p).
        sqlite3_result_int(context, swapped ? test(*b, *a) : test(*a, *b));
    });
}

bool intersectsTest(const geometry::Geometry &a, const geometry::Geometry &b) { return geometry::Intersects(a, b); }
bool containsTest(const geometry::Geometry &a, const geometry::Geometry &b) { return geometry::Contains(a, b); }
bool centroidTest(const geometry::Geometry &a, const geometry::Geometry &b) { return geometry::ContainsCentroid(a, b); }

void coordinate(sqlite3_context *context, sqlite3_value **argv, bool x) noexcept
{
    detail::guarded(context, [&] {
        const auto g = toGeometry(context, argv[0], true);
        if (!g) {
            sqlite3_result_null(context);
            return;
        }
        const QPointF centre = g->centroid();
        sqlite3_result_double(context, x ? centre.x() : centre.y());
    });
}

} // namespace

void containsCentroid(sqlite3_context *c, int, sqlite3_value **v) { pair(c, v, centroidTest, false); }
void centroidWithin(sqlite3_context *c, int, sqlite3_value **v) { pair(c, v, centroidTest, true); }
void intersects(sqlite3_context *c, int, sqlite3_value **v) { pair(c, v, intersectsTest, false); }
void containsEntirely(sqlite3_context *c, int, sqlite3_value **v) { pair(c, v, containsTest, false); }
void entirelyWithin(sqlite3_context *c, int, sqlite3_value **v) { pair(c, v, containsTest, true); }
void centroidX(sqlite3_context *c, int, sqlite3_value **v) { coordinate(c, v, true); }
void centroidY(sqlite3_context *c, int, sqlite3_value **v) { coordinate(c, v, false); }

} // namespace norvia::engine
