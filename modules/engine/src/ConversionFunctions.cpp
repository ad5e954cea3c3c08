/*
 * Serves SQL functions that change geometry blobs between the engine's own form and SpatiaLite's,
 * read MIF text, reproject, split collections by kind of part and report what a value holds.
 * Arguments mostly come in through toGeometry, and geometries leave through toNorGeo or toGaia,
 * which also take the EngineCache attached to the SQL function. Helpers in the unnamed namespaces
 * carry the shared work, while most public functions only choose a mode or a writer. Work that can
 * throw runs inside detail::guarded, and an argument that yields no geometry mostly ends as SQL
 * NULL.
 */
#include "FunctionGuard.h"

#include <norvia/engine/EngineCache.h>
#include <norvia/engine/EngineConversions.h>
#include <norvia/engine/EngineFunctions.h>

#include <norvia/ServiceLocator.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/geometry/FitGeometry.h>
#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/LineString.h>
#include <norvia/geometry/Operations.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/geometry/Surface.h>
#include <norvia/mif/MifService.h>
#include <norvia/sql/FunctionInfo.h>

#include <stdexcept>
#include <string>

namespace norvia::engine {

namespace {

// The cast is unchecked: the pointer given as user data when the SQL function is registered must
// be an EngineCache or null. isNorGeo and geoBlobType test for null because they call the cache
// directly.
EngineCache *cacheOf(sqlite3_context *context) { return static_cast<EngineCache *>(sqlite3_user_data(context)); }

// The system a tagged text names; "Invalid coordinate system: " with the
// factory's message (UTF-8), or with the text when it names none.
cs::CoordSystemPtr requireSystem(sqlite3_value *value)
{
    const QString text = toQString(value);
    // Starts as the input text, so a missing factory, a null system and an exception with an empty
    // message still produce an error that quotes what was passed.
    QString why = text;
    try {
        const auto factory = cs::OrvexFactory::defaultOrvexFactory();
        if (cs::CoordSystemPtr system = factory ? factory->createFromTaggedString(text) : nullptr)
            return system;
    } catch (const std::exception &e) {
        if (*e.what())
            why = QString::fromUtf8(e.what());
    }
    throw std::runtime_error(("Invalid coordinate system: " + why).toStdString());
}

// Body shared by both transform functions: name only feeds the usage message, spatialite picks the
// output form. requireSystem throws on a bad text, so it is called only inside the guarded body.
void transformBy(sqlite3_context *context, int argc, sqlite3_value **argv, sql::FunctionName name, bool spatialite)
{
    if (argc < 2) {
        const std::string usage = "Invalid argument count. Usage: " + sql::FunctionNameInfo::name(name)
                                  + " (geometry[, target coordinate system string[, default coordinate system string]]).";
        sqlite3_result_error(context, usage.c_str(), int(usage.size()));
        return;
    }
    detail::guarded(context, [&] {
        const auto g = toGeometry(context, argv[0], true);
        if (!g) {
            sqlite3_result_null(context);
            return;
        }
        // The argument is shared and constant: work on a copy.
        std::shared_ptr<geometry::Geometry> copy = g->clone();
        // The default system is read only when the geometry has none of its own, and has to be set
        // before the test below. Otherwise such a geometry would merely be labelled with the
        // target instead of being transformed from the default.
        if (argc >= 3 && !copy->coordSystem())
            copy->setCoordSystem(requireSystem(argv[2]));
        const cs::CoordSystemPtr target = requireSystem(argv[1]);
        // With no own system and no default there is nothing to transform from: the target is
        // assigned and the coordinates are left alone.
        if (!copy->coordSystem()) {
            copy->setCoordSystem(target);
        } else {
            std::shared_ptr<geometry::Geometry> moved = copy->transformed(target);
            // A failed transformation becomes an SQL error that quotes the target text, not a NULL
            // result.
            if (!moved)
                throw std::runtime_error("Invalid coordinate system: the geometry cannot be transformed to " + toQString(argv[1]).toStdString());
            copy = moved;
        }
        if (spatialite)
            toGaia(copy, context, cacheOf(context));
        else
            toNorGeo(copy, context, cacheOf(context), true);
    });
}

// Selects the one kind of part a call keeps. It decides both the class created in collection() and
// the branch that adds in collectPart(), and those two choices have to agree.
enum class Dimension { Regions, Lines, Points };

// A copy of a part as its own kind.
template <class Part>
std::unique_ptr<Part> copyOf(const Part &part)
{
    geometry::GeometryUPtr copy = part.clone();
    auto *typed = dynamic_cast<Part *>(copy.get());
    // The type is checked while the base pointer still owns the clone, so a throw frees it.
    // Ownership moves to the typed pointer only afterwards, leaving exactly one owner.
    if (!typed)
        throw std::runtime_error("The part cannot be copied");
    copy.release();
    return std::unique_ptr<Part>(typed);
}

// Adds to out the parts of the wanted kind and silently drops the others. The static_casts are
// unchecked, so out must be the multi-geometry class that belongs to dimension. Nested collections
// are flattened by recursion: for Points, a point beside an inner collection of a line string and
// a point adds two points to out.
void collectPart(const geometry::Geometry &part, Dimension dimension, geometry::GeometryCollection &out)
{
    if (auto *polygon = dynamic_cast<const geometry::PolygonImpl *>(&part)) {
        if (dimension == Dimension::Regions)
            static_cast<geometry::MultiPolygonImpl &>(out).addPolygon(
                copyOf(*polygon));
    } else if (auto *line = dynamic_cast<const geometry::LineString *>(&part)) {
        if (dimension == Dimension::Lines)
            static_cast<geometry::MultiLineStringImpl &>(out).addLineString(
                copyOf(*line));
    } else if (auto *point = dynamic_cast<const geometry::PointImpl *>(&part)) {
        if (dimension == Dimension::Points)
            static_cast<geometry::MultiPointImpl &>(out).addPoint(
                copyOf(*point));
    } else if (auto *surface = dynamic_cast<const geometry::ApproximableSurface *>(&part)) {
        // The approximation goes back through this method, so it may be a polygon or a collection
        // of them. A null approximation adds nothing.
        if (dimension == Dimension::Regions)
            if (auto approximated = surface->approximateGeometry(QSizeF(-1, -1)))
                collectPart(*approximated, dimension, out);
    } else if (auto *curve = dynamic_cast<const geometry::ApproximableCurve *>(&part)) {
        if (dimension == Dimension::Lines)
            if (auto approximated = curve->approximateGeometry(QSizeF(-1, -1)))
                collectPart(*approximated, dimension, out);
    } else if (auto *collection = dynamic_cast<const geometry::GeometryCollection *>(&part)) {
        for (int i = 0; i < collection->count(); ++i)
            collectPart(*collection->geometryAt(i), dimension, out);
    }
}

void collection(sqlite3_context *context, sqlite3_value **argv, Dimension dimension)
{
    detail::guarded(context, [&] {
        const auto g = toGeometry(context, argv[0], true);
        // Only collections qualify: a lone polygon gives NULL even when regions are asked for.
        const auto *parts = g && g->isCollection() ? dynamic_cast<const geometry::GeometryCollection *>(g.get()) : nullptr;
        if (!parts) {
            sqlite3_result_null(context);
            return;
        }
        std::unique_ptr<geometry::GeometryCollection> out;
        switch (dimension) {
        // The result takes over the source's coordinate system, since the parts are copied with
        // their coordinates as they are.
        case Dimension::Regions: out = std::make_unique<geometry::MultiPolygonImpl>(g->coordSystem()); break;
        case Dimension::Lines: out = std::make_unique<geometry::MultiLineStringImpl>(g->coordSystem()); break;
        case Dimension::Points: out = std::make_unique<geometry::MultiPointImpl>(g->coordSystem()); break;
        }
        for (int i = 0; i < parts->count(); ++i)
            collectPart(*parts->geometryAt(i), dimension, *out);
        // No part of the wanted kind gives NULL rather than an empty multi-geometry.
        if (out->isEmpty()) {
            sqlite3_result_null(context);
            return;
        }
        // fixCollection takes ownership of out, which is therefore not touched after this call.
        toNorGeo(std::shared_ptr<const geometry::Geometry>(geometry::fixCollection(std::move(out))), context, cacheOf(context), true);
    });
}

void systemText(sqlite3_context *context, const cs::CoordSystemPtr &system)
{
    if (system)
        detail::resultText(context, system->taggedString());
    else
        sqlite3_result_null(context);
}

} // namespace

// Changes the blob's form only; no coordinate system is read from the arguments or assigned.
void fromNorGeo(sqlite3_context *context, int, sqlite3_value **argv)
{
    detail::guarded(context, [&] { toGaia(toGeometry(context, argv[0], true), context, cacheOf(context)); });
}

namespace {

// The system assigned (a text that names none leaves the geometry's own), then the engine's blob.
void assignAndWrite(sqlite3_context *context, int argc, sqlite3_value **argv, const geometry::GeometryConstPtr &g)
{
    if (!g) {
        sqlite3_result_null(context);
        return;
    }
    // Reads the system with toCS rather than requireSystem, so a text that names none is no error
    // here, unlike in the transform functions.
    const cs::CoordSystemPtr system = argc >= 2 ? toCS(argv[1]) : nullptr;
    if (!system) {
        toNorGeo(g, context, cacheOf(context), true);
        return;
    }
    toNorGeo(std::shared_ptr<const geometry::Geometry>(geometry::withCoordSystem(*g, system)), context, cacheOf(context), true);
}

} // namespace

void toNorGeoFunction(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    // Tested before argv[0] is touched, because with no arguments there is no such element.
    if (argc == 0) {
        detail::resultError(context, "Invalid argument count. Usage: ToNorGeo (geometry[, coordinate system string]).");
        return;
    }
    detail::guarded(context, [&] { assignAndWrite(context, argc, argv, toGeometry(context, argv[0], true)); });
}

void fromMifGeo(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    if (argc == 0) {
        detail::resultError(context, "Invalid argument count. Usage: FromMif (geometry string[, coordinate system string]).");
        return;
    }
    detail::guarded(context, [&] {
        const geometry::MifService *service = serviceLocator.get<geometry::MifService>();
        // Without a registered MIF service the answer is NULL, as for a NULL argument. A text from
        // which load builds no geometry ends the same way, through the null test in
        // assignAndWrite.
        if (!service || detail::isNull(argv[0])) {
            sqlite3_result_null(context);
            return;
        }
        assignAndWrite(context, argc, argv, service->load(toQString(argv[0]), geometry::MifSetup{}));
    });
}

void transformToNorGeo(sqlite3_context *c, int n, sqlite3_value **v) { transformBy(c, n, v, sql::TransformToNorGeoFunction, false); }
void transformToSLGeo(sqlite3_context *c, int n, sqlite3_value **v) { transformBy(c, n, v, sql::TransformToSLGeoFunction, true); }

// Answers by really reading the argument into a geometry, whereas isNorGeo only looks at the kind
// of blob.
void isGeometry(sqlite3_context *context, int, sqlite3_value **argv)
{
    detail::guarded(context, [&] { sqlite3_result_int(context, toGeometry(context, argv[0], true) ? 1 : 0); });
}

void isNorGeo(sqlite3_context *context, int, sqlite3_value **argv)
{
    detail::guarded(context, [&] {
        EngineCache *cache = cacheOf(context);
        // Text, numbers and NULL give 0, not NULL. The type test also means SQLite has no
        // conversion to do, so the pointer and the byte count below match whichever is fetched
        // first.
        if (sqlite3_value_type(argv[0]) != SQLITE_BLOB || !cache) {
            sqlite3_result_int(context, 0);
            return;
        }
        const auto info = cache->geometryInfo(sqlite3_value_blob(argv[0]), unsigned(sqlite3_value_bytes(argv[0])),
                                              EngineGeometryBase::UseCache::No, 0);
        sqlite3_result_int(context, info.type() == EngineGeometryBase::NorGeo ? 1 : 0);
    });
}

void retrieveCS(sqlite3_context *context, int, sqlite3_value **argv)
{
    detail::guarded(context, [&] {
        const auto g = toGeometry(context, argv[0], true);
        // A table's system is looked up only when the argument is not a geometry. A geometry
        // without a system gives NULL and does not fall back to the lookup.
        systemText(context, g ? g->coordSystem() : toTableCS(context, argv[0]));
    });
}

void retrieveTableCS(sqlite3_context *context, int, sqlite3_value **argv)
{
    detail::guarded(context, [&] { systemText(context, toTableCS(context, argv[0])); });
}

void geoBlobType(sqlite3_context *context, int, sqlite3_value **argv)
{
    detail::guarded(context, [&] {
        EngineCache *cache = cacheOf(context);
        if (sqlite3_value_type(argv[0]) != SQLITE_BLOB || !cache) {
            sqlite3_result_null(context);
            return;
        }
        // The engine's kind first, then Gpb, SpatiaLite, Wkb and Fgf.
        const auto info = cache->geometryInfo(sqlite3_value_blob(argv[0]), unsigned(sqlite3_value_bytes(argv[0])),
                                              EngineGeometryBase::UseCache::No, 3412);
        const char *name = nullptr;
        switch (info.type()) {
        case EngineGeometryBase::NorGeo: name = "norGeo"; break;
        case EngineGeometryBase::SpatiaLite:
        // A blob that could be either kind is reported as spatialite.
        case EngineGeometryBase::SpatiaLiteOrGpb: name = "spatialite"; break;
        case EngineGeometryBase::Gpb: name = "gpb"; break;
        case EngineGeometryBase::Wkb: name = "wkb"; break;
        case EngineGeometryBase::Fgf: name = "fgf"; break;
        default: break;
        }
        // A recognised kind is not enough: without a geometry in the info the result is NULL.
        // SQLITE_STATIC fits because the names are string literals that outlive the statement, so
        // SQLite need not copy them.
        if (name && info.geometry())
            sqlite3_result_text(context, name, -1, SQLITE_STATIC);
        else
            sqlite3_result_null(context);
    });
}

void collectionRegions(sqlite3_context *c, int, sqlite3_value **v) { collection(c, v, Dimension::Regions); }
void collectionLines(sqlite3_context *c, int, sqlite3_value **v) { collection(c, v, Dimension::Lines); }
void collectionPoints(sqlite3_context *c, int, sqlite3_value **v) { collection(c, v, Dimension::Points); }

} // namespace norvia::engine
