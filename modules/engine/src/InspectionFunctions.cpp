/*
 * Backs SQL functions that report on the make-up of a geometry or derive a new one from it. The
 * counting entries differ only in the callback they hand to count, which converts the first
 * argument and stores the callback's integer. The functions that build geometries take the engine
 * cache from the SQLite user data and pass it on when writing their result. Bodies run inside
 * detail::guarded, and a missing geometry is answered with NULL wherever the body tests for it.
 */
#include "FunctionGuard.h"
#include "GeometryPairing.h"

#include <norvia/engine/EngineCache.h>
#include <norvia/engine/EngineConversions.h>
#include <norvia/engine/EngineFunctions.h>

#include <norvia/geometry/GeoInspection.h>

namespace norvia::engine {

namespace {

EngineCache *cacheOf(sqlite3_context *context) { return static_cast<EngineCache *>(sqlite3_user_data(context)); }

using Count = int (*)(const geometry::Geometry *);

// The callback gets the raw pointer without a null test, so a new Count function has to cope with
// a null geometry itself.
void count(sqlite3_context *context, sqlite3_value **argv, Count what) noexcept
{
    detail::guarded(context, [&] {
        const auto g = toGeometry(context, argv[0], true);
        sqlite3_result_int(context, what(g.get()));
    });
}

// Keeps bits 0 to 7 of the type, so 0x0203 is reported as 3.
int lowByteOfType(const geometry::Geometry *g) { return geometry::objType(g) & 0xff; }

} // namespace

void objInfoType(sqlite3_context *c, int, sqlite3_value **v) { count(c, v, lowByteOfType); }
void objectCount(sqlite3_context *c, int, sqlite3_value **v) { count(c, v, geometry::subObjectCount); }
void objectNodesCount(sqlite3_context *c, int, sqlite3_value **v) { count(c, v, geometry::nodeCount); }
void objectContourCount(sqlite3_context *c, int, sqlite3_value **v) { count(c, v, geometry::contourCount); }
void objectSegmentCount(sqlite3_context *c, int, sqlite3_value **v) { count(c, v, geometry::segmentCount); }

void hasPoints(sqlite3_context *context, int, sqlite3_value **argv)
{
    detail::guarded(context, [&] {
        const auto g = toGeometry(context, argv[0], true);
        if (!g)
            sqlite3_result_null(context);
        else
            sqlite3_result_int(context, g->isCollection() && geometry::pointCount(g.get()) != 0 ? 1 : 0);
    });
}

void nearestPoints(sqlite3_context *context, int, sqlite3_value **argv)
{
    detail::guarded(context, [&] {
        const auto [a, b] = detail::pairedGeometries(context, argv[0], argv[1]);
        if (!a) {
            sqlite3_result_null(context);
            return;
        }
        toNorGeo(std::shared_ptr<const geometry::Geometry>(geometry::NearestPoints(*a, *b)), context, cacheOf(context), true);
    });
}

void resemblance(sqlite3_context *context, int, sqlite3_value **argv)
{
    detail::guarded(context, [&] {
        EngineCache *cache = cacheOf(context);
        // Without a cache the argument is not even converted, because the result comes from a
        // cache method.
        const auto g = cache ? toGeometry(context, argv[0], true) : nullptr;
        if (!g) {
            sqlite3_result_null(context);
            return;
        }
        toNorGeo(std::shared_ptr<const geometry::Geometry>(cache->resemblance(g)), context, cache, true);
    });
}

} // namespace norvia::engine
