/*
 * Answers spatial questions about geometries and derives new ones, mostly by handing them to GEOS
 * and wrapping what comes back. A GEOS-backed call converts its operands, runs on the calling
 * thread's context and turns the outcome into a bool, a number, a text or a new geometry.
 * Geometries derived from others keep the coordinate system of the first operand. Predicates
 * answer false when the operands have no common GEOS form, whereas the deriving operations throw.
 * Area, length and perimeter are instead measured by the geometry classes with planar calculators,
 * and ring orientation rests on the sign of signedRingArea.
 */
#include <norvia/geometry/GeoOperations.h>

#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/geometry/LineString.h>
#include <norvia/geometry/Measures.h>

#include <norvia/handles/Handles.h>

#include "GeosSupport.h"

#include <stdexcept>
#include <vector>

namespace norvia::geometry {

namespace {

using Predicate = char (*)(GEOSContextHandle_t, const GEOSGeometry *, const GEOSGeometry *);
using Unary = GEOSGeometry *(*)(GEOSContextHandle_t, const GEOSGeometry *);
using Binary = GEOSGeometry *(*)(GEOSContextHandle_t, const GEOSGeometry *, const GEOSGeometry *);

bool test(const Geometry &a, const Geometry &b, Predicate predicate)
{
    const auto operands = detail::geosOperands(a, b);
    // Without a common form the answer is false for every predicate routed through here, Disjoint
    // included, so a false from Disjoint does not prove that the two geometries meet.
    if (!operands.first)
        return false;
    // GEOS predicates return 1 for true, 0 for false and 2 for an exception. Comparing with 1
    // makes a failed call read as false, where a plain conversion to bool would turn the 2 into
    // true.
    return predicate(geosHandle(), operands.first.get(), operands.second.get()) == 1;
}

// Throws instead of returning null, so callers can pass the pointer straight on to GEOS.
GeosGeometryPtr geosOf(const Geometry &g)
{
    GeosGeometryPtr geos = toGeos(g);
    if (!geos)
        throw std::runtime_error(QStringLiteral("A geometry of kind %1 has no GEOS form").arg(g.class_id()).toStdString());
    return geos;
}

// The throwing counterpart of the check in test: for a derived geometry null already means an
// empty result, so a missing operand has to be reported another way.
std::pair<GeosGeometryPtr, GeosGeometryPtr> operandsOf(const Geometry &a, const Geometry &b)
{
    auto operands = detail::geosOperands(a, b);
    if (!operands.first)
        throw std::runtime_error(QStringLiteral("The geometries %1 and %2 have no common GEOS form")
                                     .arg(a.class_id(), b.class_id())
                                     .toStdString());
    return operands;
}

// A text GEOS hands over; the GEOS error when there is none.
QString takeText(char *text, const char *operation)
{
    // GEOS allocates the text, so it is owned here and freed through the context after the QString
    // has taken its copy.
    const auto owned = handles::geosOwn<handles::GeosText>(geosHandle(), text);
    if (!owned)
        detail::throwGeosError(operation);
    return QString::fromUtf8(owned.get());
}

// Null for an empty result.
GeometryUPtr derived(GeosGeometryPtr result, const char *operation, const cs::CoordSystemPtr &cs)
{
    // A null pointer means that GEOS failed and throws, while a valid but empty geometry is an
    // ordinary outcome and becomes null. Callers must test for null: the intersection of two
    // squares that lie apart, for example, gives null.
    if (!result)
        detail::throwGeosError(operation);
    if (GEOSisEmpty_r(geosHandle(), result.get()) == 1)
        return nullptr;
    return GeometryFactory::fromGeos(result.get(), cs);
}

GeometryUPtr unary(const Geometry &g, Unary operation, const char *name)
{
    // The temporary from geosOf lives until the end of the full expression, so the operand
    // outlasts the GEOS call that reads it.
    return derived(GeosGeometryPtr(operation(geosHandle(), geosOf(g).get())), name, g.coordSystem());
}

GeometryUPtr binary(const Geometry &a, const Geometry &b, Binary operation, const char *name)
{
    const auto operands = operandsOf(a, b);
    return derived(GeosGeometryPtr(operation(geosHandle(), operands.first.get(), operands.second.get())), name,
                   a.coordSystem());
}

// The lines of a geometry, outlines of areas included; points add none.
void collectLines(const GEOSGeometry *g, std::vector<GeosGeometryPtr> &lines)
{
    switch (detail::typeId(g)) {
    case GEOS_LINESTRING:
    case GEOS_LINEARRING:
        // Rings are rebuilt as plain line strings, so that the list can go into a multi line
        // string. Only x and y are carried over.
        lines.push_back(detail::makeLineString(detail::readPoints(g)));
        break;
    case GEOS_POLYGON: {
        // The boundary is a single line for a polygon without holes and a multi line for one with
        // holes; the recursion handles both and adds one line per ring.
        GeosGeometryPtr outline = detail::checked(GEOSBoundary_r(geosHandle(), g), "boundary");
        collectLines(outline.get(), lines);
        break;
    }
    case GEOS_MULTILINESTRING:
    case GEOS_MULTIPOLYGON:
    case GEOS_GEOMETRYCOLLECTION:
        for (int i = 0, n = GEOSGetNumGeometries_r(geosHandle(), g); i < n; ++i)
            collectLines(GEOSGetGeometryN_r(geosHandle(), g, i), lines);
        break;
    default:
        break;
    }
}

// The result is a multi line string even for one line or none, so callers need not tell these
// cases apart; a point gives an empty one.
GeosGeometryPtr multiLineOf(const GEOSGeometry *g)
{
    std::vector<GeosGeometryPtr> lines;
    collectLines(g, lines);
    return detail::makeCollection(GEOS_MULTILINESTRING, std::move(lines));
}

bool hasJsonForm(const Geometry &g)
{
    // A collection qualifies only if all its members do, at any depth; an empty one passes.
    if (const auto *collection = dynamic_cast<const MultiGeometryImpl *>(&g)) {
        for (int i = 0; i < collection->count(); ++i)
            if (!hasJsonForm(*collection->geometryAt(i)))
                return false;
        return true;
    }
    return dynamic_cast<const PointImpl *>(&g) || dynamic_cast<const LineImpl *>(&g)
           || dynamic_cast<const LineStringImpl *>(&g) || dynamic_cast<const PolygonImpl *>(&g)
           || dynamic_cast<const MultiPointImpl *>(&g) || dynamic_cast<const MultiLineStringImpl *>(&g)
           || dynamic_cast<const MultiPolygonImpl *>(&g);
}

} // namespace

bool Equals(const Geometry &a, const Geometry &b) { return test(a, b, &GEOSEquals_r); }
bool Crosses(const Geometry &a, const Geometry &b) { return test(a, b, &GEOSCrosses_r); }
bool Disjoint(const Geometry &a, const Geometry &b) { return test(a, b, &GEOSDisjoint_r); }
bool Overlaps(const Geometry &a, const Geometry &b) { return test(a, b, &GEOSOverlaps_r); }
bool Touches(const Geometry &a, const Geometry &b) { return test(a, b, &GEOSTouches_r); }
bool Within(const Geometry &a, const Geometry &b) { return test(a, b, &GEOSWithin_r); }
bool Covers(const Geometry &a, const Geometry &b) { return test(a, b, &GEOSCovers_r); }

// Compares vertices in their stored order, each within the tolerance. The same square started at
// another corner is therefore unequal here, although Equals accepts it.
bool EqualsExact(const Geometry &a, const Geometry &b, double tolerance)
{
    const auto operands = detail::geosOperands(a, b);
    return operands.first
           && GEOSEqualsExact_r(geosHandle(), operands.first.get(), operands.second.get(), tolerance) == 1;
}

double Area(const Geometry &g)
{
    const PlanarAreaCalculator calc;
    if (const auto *surface = dynamic_cast<const Surface *>(&g))
        return surface->area(calc);
    if (const auto *polygons = dynamic_cast<const MultiPolygonImpl *>(&g))
        return polygons->area(calc);
    // Members are summed recursively, so nested collections count too. Overlapping members are not
    // merged: two identical squares of area 4 give 8.
    if (const auto *collection = dynamic_cast<const MultiGeometryImpl *>(&g)) {
        double total = 0;
        for (int i = 0; i < collection->count(); ++i)
            total += Area(*collection->geometryAt(i));
        return total;
    }
    return 0.0;
}

// Only curves and multi line strings have a length here; anything else gives 0, and the outline of
// an area is measured by Perimeter instead.
double Length(const Geometry &g)
{
    const PlanarDistanceCalculator calc;
    if (const auto *curve = dynamic_cast<const Curve *>(&g))
        return curve->length(calc);
    if (const auto *lines = dynamic_cast<const MultiLineStringImpl *>(&g))
        return lines->length(calc);
    return 0.0;
}

double Perimeter(const Geometry &g)
{
    const PlanarDistanceCalculator calc;
    if (const auto *surface = dynamic_cast<const Surface *>(&g))
        return surface->perimeter(calc);
    if (const auto *polygons = dynamic_cast<const MultiPolygonImpl *>(&g))
        return polygons->perimeter(calc);
    return 0.0;
}

double Distance(const Geometry &a, const Geometry &b)
{
    const GeosGeometryPtr ga = geosOf(a);
    const GeosGeometryPtr gb = geosOf(b);
    double distance = 0;
    // The distance comes back through the out parameter, and the return value only reports
    // success, so it must be checked before the number is used.
    if (GEOSDistance_r(geosHandle(), ga.get(), gb.get(), &distance) != 1)
        detail::throwGeosError("distance");
    return distance;
}

QString intersectionMatrix(const Geometry &a, const Geometry &b)
{
    const auto operands = operandsOf(a, b);
    return takeText(GEOSRelate_r(geosHandle(), operands.first.get(), operands.second.get()), "relate");
}

QString isValidReason(const Geometry &g)
{
    return takeText(GEOSisValidReason_r(geosHandle(), geosOf(g).get()), "validity");
}

GeometryUPtr ConvexHull(const Geometry &g) { return unary(g, &GEOSConvexHull_r, "convex hull"); }
GeometryUPtr Boundary(const Geometry &g) { return unary(g, &GEOSBoundary_r, "boundary"); }
GeometryUPtr Envelope(const Geometry &g) { return unary(g, &GEOSEnvelope_r, "envelope"); }

// A negative distance shrinks an area and may use it up: a square of side 10 buffered by -6 leaves
// nothing, and derived then returns null.
GeometryUPtr Buffer(const Geometry &g, double distance, int quadrantSegments, int capStyle, int joinStyle,
                    double mitreLimit)
{
    return derived(GeosGeometryPtr(GEOSBufferWithStyle_r(geosHandle(), geosOf(g).get(), distance, quadrantSegments,
                                                         capStyle, joinStyle, mitreLimit)),
                   "buffer", g.coordSystem());
}

GeometryUPtr Difference(const Geometry &a, const Geometry &b) { return binary(a, b, &GEOSDifference_r, "difference"); }
GeometryUPtr Intersection(const Geometry &a, const Geometry &b)
{
    return binary(a, b, &GEOSIntersection_r, "intersection");
}
GeometryUPtr SymDifference(const Geometry &a, const Geometry &b)
{
    return binary(a, b, &GEOSSymDifference_r, "symmetric difference");
}
GeometryUPtr Union(const Geometry &a, const Geometry &b) { return binary(a, b, &GEOSUnion_r, "union"); }

GeometryUPtr PolylineSplit(const Geometry &g, const Geometry &splitter)
{
    // Both operands are reduced to lines first, so an area can be split or serve as splitter
    // through its outline.
    const auto operands = operandsOf(g, splitter);
    GeosGeometryPtr lines = multiLineOf(operands.first.get());
    GeosGeometryPtr cuts = multiLineOf(operands.second.get());
    // The overlay nodes the lines where the cuts cross them.
    GeosGeometryPtr pieces = detail::checked(GEOSDifference_r(geosHandle(), lines.get(), cuts.get()), "split");
    // The overlay may return a single line, a multi line or an empty result; multiLineOf brings
    // them to one kind. Splitting (0,0)-(10,0) by (5,-1)-(5,1) gives a multi line with the pieces
    // 0 to 5 and 5 to 10. Stretches of the line that run along a cut are removed.
    return derived(multiLineOf(pieces.get()), "split", g.coordSystem());
}

GeometryUPtr convertToMultiLineString(const Geometry &g)
{
    return derived(multiLineOf(geosOf(g).get()), "lines", g.coordSystem());
}

// The second value of the pair is 1 when the lines enclose no area, in which case the geometry is
// null, and 0 otherwise.
std::pair<GeometryUPtr, int> convertFromLineStringsToPolygons(const Geometry &g)
{
    GeosGeometryPtr lines = multiLineOf(geosOf(g).get());
    // Polygonize only joins lines at their end points, so lines that cross or touch midway must
    // first be broken there. The union does this and also drops duplicate stretches.
    GeosGeometryPtr noded = detail::checked(GEOSUnaryUnion_r(geosHandle(), lines.get()), "noding");
    const GEOSGeometry *input[] = {noded.get()};
    GeosGeometryPtr areas = detail::checked(GEOSPolygonize_r(geosHandle(), input, 1), "polygonize");
    std::vector<GeosGeometryPtr> polygons;
    // The members belong to the collection in areas, so each is cloned before a pointer of its own
    // takes it over.
    for (int i = 0, n = GEOSGetNumGeometries_r(geosHandle(), areas.get()); i < n; ++i)
        polygons.emplace_back(GEOSGeom_clone_r(geosHandle(), GEOSGetGeometryN_r(geosHandle(), areas.get(), i)));
    if (polygons.empty())
        return {nullptr, 1};
    // One area comes back as a plain polygon, several as a multi polygon. The outline of a square
    // gives one polygon; with a diagonal added it gives two triangles in a multi polygon.
    if (polygons.size() == 1)
        return {GeometryFactory::fromGeos(polygons.front().get(), g.coordSystem()), 0};
    GeosGeometryPtr multi = detail::makeCollection(GEOS_MULTIPOLYGON, std::move(polygons));
    return {GeometryFactory::fromGeos(multi.get(), g.coordSystem()), 0};
}

QString convertGeometryToJson(const Geometry &g)
{
    // Checked before GEOS is involved, so that an unsupported kind is reported by its own name,
    // even when it sits inside a collection only as a member.
    if (!hasJsonForm(g))
        throw std::runtime_error(
            QStringLiteral("A geometry of kind %1 has no GeoJSON form").arg(g.class_id()).toStdString());
    const auto writer = handles::geosOwn<handles::GeosJsonWriter>(geosHandle(), GEOSGeoJSONWriter_create_r(geosHandle()));
    // The indent of -1 asks for compact output without line breaks.
    return takeText(GEOSGeoJSONWriter_writeGeometry_r(geosHandle(), writer.get(), geosOf(g).get(), -1), "GeoJSON");
}

GeometryUPtr geometryFromJson(const QString &json, const cs::CoordSystemPtr &cs)
{
    const auto reader = handles::geosOwn<handles::GeosJsonReader>(geosHandle(), GEOSGeoJSONReader_create_r(geosHandle()));
    GeosGeometryPtr g(GEOSGeoJSONReader_readGeometry_r(geosHandle(), reader.get(), json.toUtf8().constData()));
    if (!g)
        detail::throwGeosError("GeoJSON");
    return GeometryFactory::fromGeos(g.get(), cs);
}

// A ring with zero signed area counts as neither orientation: this returns false, and both
// functions below hand it back unchanged.
bool isClockwise(const QPolygonF &points) { return signedRingArea(points) < 0; }

QPolygonF makeClockwise(const QPolygonF &points)
{
    if (signedRingArea(points) <= 0)
        return points;
    // Reversing keeps a closed ring closed: A, B, C, A becomes A, C, B, A.
    return QPolygonF(QVector<QPointF>(points.rbegin(), points.rend()));
}

QPolygonF makeCounterClockwise(const QPolygonF &points)
{
    if (signedRingArea(points) >= 0)
        return points;
    return QPolygonF(QVector<QPointF>(points.rbegin(), points.rend()));
}

} // namespace norvia::geometry
