/*
 * Answers questions about the structure of a geometry: its type code, its counts of nodes,
 * contours, segments and points, and the line joining the nearest points of two geometries. The
 * counting functions share one recursive walk over the GEOS form and each read one field of the
 * Tally it fills. A null geometry, or one without a GEOS form, gives zero counts.
 */
#include <norvia/geometry/GeoInspection.h>

#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/geometry/GeosConvertable.h>

#include <geos_c.h>

namespace norvia::geometry {

namespace {

// Counts over the GEOS form: parts, rings, vertices, segments, points.
struct Tally
{
    int parts = 0, rings = 0, nodes = 0, segments = 0, points = 0;
};

// A closed ring repeats its first point at the end, which is not a node of its own: a square
// stored as 5 points has 4 nodes and 4 segments. An open line of 3 points has 3 nodes and 2
// segments.
void ringTally(GEOSContextHandle_t h, const GEOSGeometry *ring, Tally &t, bool closed)
{
    const int n = GEOSGeomGetNumPoints_r(h, ring);
    if (n <= 0)
        return;
    t.nodes += closed ? n - 1 : n;
    t.segments += n - 1;
}

void tally(GEOSContextHandle_t h, const GEOSGeometry *g, Tally &t)
{
    switch (GEOSGeomTypeId_r(h, g)) {
    case GEOS_POINT:
        ++t.parts;
        ++t.nodes;
        ++t.points;
        break;
    // Lines are counted as open even if their ends meet, so a closed line of 5 points has 5 nodes.
    case GEOS_LINESTRING:
    case GEOS_LINEARRING:
        ++t.parts;
        ringTally(h, g, t, false);
        break;
    case GEOS_POLYGON:
        ++t.parts;
        ++t.rings;
        ringTally(h, GEOSGetExteriorRing_r(h, g), t, true);
        for (int i = 0; i < GEOSGetNumInteriorRings_r(h, g); ++i) {
            ++t.rings;
            ringTally(h, GEOSGetInteriorRingN_r(h, g, i), t, true);
        }
        break;
    // Multi types and collections add up their members, nested ones included, and are not counted
    // as parts themselves.
    default:
        for (int i = 0; i < GEOSGetNumGeometries_r(h, g); ++i)
            tally(h, GEOSGetGeometryN_r(h, g, i), t);
        break;
    }
}

Tally tallyOf(const Geometry *g)
{
    Tally t;
    if (!g)
        return t;
    GeosGeometryPtr geos = toGeos(*g);
    if (geos)
        tally(geosHandle(), geos.get(), t);
    return t;
}

} // namespace

// The class name is asked before the GEOS type, because GEOS has no type for rectangles, ellipses
// or text and would report only the shape they convert to.
int objType(const Geometry *g)
{
    if (!g)
        return 0;
    const QString kind = g->class_id();
    static const std::pair<const char *, int> byClass[] = {{"Arc", 1}, {"Ellipse", 2}, {"Rectangle", 8}, {"RoundedRectangle", 9},
                                                           {"Text", 10}};
    for (const auto &[name, code] : byClass) {
        if (kind == QLatin1String(name))
            return code;
    }
    GeosGeometryPtr geos = toGeos(*g);
    if (!geos)
        return 0;
    GEOSContextHandle_t h = geosHandle();
    switch (GEOSGeomTypeId_r(h, geos.get())) {
    case GEOS_POINT: return 5;
    // Two points make a simple line, code 3; any other number makes code 4, which multilines
    // share.
    case GEOS_LINESTRING: return GEOSGeomGetNumPoints_r(h, geos.get()) == 2 ? 3 : 4;
    case GEOS_MULTILINESTRING: return 4;
    case GEOS_POLYGON:
    case GEOS_MULTIPOLYGON: return 7;
    case GEOS_MULTIPOINT: return 11;
    case GEOS_GEOMETRYCOLLECTION: return 12;
    // Types not listed share 0 with null and with geometries that do not convert.
    default: return 0;
    }
}

// Asks the collection itself instead of GEOS, so anything that is not a GeometryCollection counts
// as one object.
int subObjectCount(const Geometry *g)
{
    if (!g)
        return 0;
    if (auto *collection = dynamic_cast<const GeometryCollection *>(g))
        return collection->count();
    return 1;
}

int nodeCount(const Geometry *g) { return tallyOf(g).nodes; }
int contourCount(const Geometry *g) { return tallyOf(g).rings; }
int segmentCount(const Geometry *g) { return tallyOf(g).segments; }
int pointCount(const Geometry *g) { return tallyOf(g).points; }

// The resulting line starts on a and ends on b, in a's system or, if a has none, in b's.
// Geometries that meet give a line of zero length.
GeometryUPtr NearestPoints(const Geometry &a, const Geometry &b)
{
    GeometryUPtr moved;
    const Geometry *other = &b;
    // Transforms b only when both systems are known and differ; with one missing, the coordinates
    // are compared as they are.
    if (a.coordSystem() && b.coordSystem() && !Geometry::orvexEqual(a.coordSystem(), b.coordSystem())) {
        moved = b.transformed(a.coordSystem());
        if (!moved)
            return nullptr;
        // moved keeps the transformed copy alive while other points to it.
        other = moved.get();
    }
    GeosGeometryPtr ga = toGeos(a), gb = toGeos(*other);
    if (!ga || !gb)
        return nullptr;
    GEOSContextHandle_t h = geosHandle();
    GEOSCoordSequence *nearest = GEOSNearestPoints_r(h, ga.get(), gb.get());
    // GEOS gives no points when either geometry is empty.
    if (!nearest)
        return nullptr;
    GeosGeometryPtr line(GEOSGeom_createLineString_r(h, nearest)); // takes the sequence
    return line ? GeometryFactory::fromGeos(line.get(), a.coordSystem() ? a.coordSystem() : b.coordSystem()) : nullptr;
}

} // namespace norvia::geometry
