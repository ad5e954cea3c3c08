/*
 * Answers spatial questions about geometries, partly through GEOS and partly with plain coordinate
 * arithmetic. Predicates on two geometries go through detail::geosOperands, which brings the
 * second operand into the coordinate system of the first; a failed conversion there reads as
 * false. Validity and repair work on one converted geometry, while collections are cleaned in
 * place or split into cloned members. Cutting a polyline at a rectangle, growing envelopes, edge
 * tests and duplicate removal use no GEOS.
 */
#include <norvia/geometry/Operations.h>
#include <norvia/geometry/PointImpl.h>

#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/utils/Numbers.h>

#include "GeosSupport.h"

#include <QLineF>
#include <QSet>

#include <cmath>

namespace norvia::geometry {

namespace {

using Predicate = char (*)(GEOSContextHandle_t, const GEOSGeometry *, const GEOSGeometry *);

bool predicate(const Geometry &a, const Geometry &b, Predicate test)
{
    const auto operands = detail::geosOperands(a, b);
    if (!operands.first || !operands.second)
        return false;
    // GEOS predicates return 1 for true, 0 for false and 2 for an exception, so the comparison
    // with 1 keeps an error from counting as true.
    return test(geosHandle(), operands.first.get(), operands.second.get()) == 1;
}

// A closed polygon of the points, or the line (or point) they make when too few.
GeosGeometryPtr areaOf(const QPolygonF &points)
{
    const QPolygonF ring = closedRing(points);
    // Three corners and the repeated first point are the least that encloses an area.
    if (ring.size() >= 4)
        return detail::makePolygon({ring});
    if (points.size() == 1)
        return detail::checked(GEOSGeom_createPointFromXY_r(geosHandle(), points[0].x(), points[0].y()), "point");
    return detail::makeLineString(points);
}

// Kinds other than the three tested here count as not empty, so fixCollection keeps them.
bool isEmptyGeometry(const Geometry &g)
{
    if (const auto *c = dynamic_cast<const GeometryCollection *>(&g))
        return c->isEmpty();
    if (const auto *polygon = dynamic_cast<const PolygonImpl *>(&g))
        return polygon->isEmpty();
    if (const auto *line = dynamic_cast<const LineString *>(&g))
        return line->pointCount() == 0;
    return false;
}

// Liang-Barsky: the parameter range of the segment inside the rectangle.
bool clipSegment(const QPointF &a, const QPointF &b, const QRectF &r, double &t0, double &t1)
{
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    t0 = 0;
    t1 = 1;
    // Each pass tests one edge: a negative p enters through it and raises t0, a positive p leaves
    // and lowers t1. From (-5,5) to (15,5) with x from 0 to 10, the left edge gives -5 / -20 =
    // 0.25 and the right edge 15 / 20 = 0.75.
    for (int i = 0; i < 4; ++i) {
        // Parallel to this edge: the segment is either wholly beyond it or not limited by it. This
        // also avoids dividing by zero for a segment of no length.
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = qMax(t0, t);
        else
            t1 = qMin(t1, t);
        // Equal values pass, so a segment that only touches a corner still counts as inside, with
        // a range of one point.
        if (t0 > t1)
            return false;
    }
    return true;
}

QPointF at(const QPointF &a, const QPointF &b, double t)
{
    // The ends are returned as they are, so vertices that were not cut keep their exact
    // coordinates.
    return t == 0 ? a : t == 1 ? b : a + (b - a) * t;
}

} // namespace

std::pair<GeosGeometryPtr, GeosGeometryPtr> detail::geosOperands(const Geometry &a, const Geometry &b)
{
    GeometryUPtr moved;
    const Geometry *other = &b;
    // Coordinates are converted only when both systems are known and differ; with one missing they
    // are compared as they stand.
    if (!Geometry::orvexEqual(a.coordSystem(), b.coordSystem()) && a.coordSystem() && b.coordSystem()) {
        moved = b.transformed(a.coordSystem());
        if (!moved)
            return {};
        other = moved.get();
    }
    GeosGeometryPtr ga = toGeos(a);
    GeosGeometryPtr gb = toGeos(*other);
    if (!ga || !gb)
        return {};
    return {std::move(ga), std::move(gb)};
}

bool Intersects(const Geometry &a, const Geometry &b) { return predicate(a, b, &GEOSIntersects_r); }

bool Intersects(const GeometryConstPtr &a, const GeometryConstPtr &b) { return a && b && Intersects(*a, *b); }

bool Contains(const Geometry &a, const Geometry &b) { return predicate(a, b, &GEOSContains_r); }

bool Contains(const GeometryConstPtr &a, const GeometryConstPtr &b) { return a && b && Contains(*a, *b); }

bool ContainsCentroid(const Geometry &a, const Geometry &b)
{
    QPointF centre;
    if (b.centroidState() != CentroidState::Set && !b.calcCentroid(centre))
        return false; // an empty geometry has no centroid
    // The point carries the system of b, so Contains can convert it to that of a.
    const PointImpl point(b.coordSystem(), b.centroid());
    return Contains(a, point);
}

bool isValid(const Geometry &g)
{
    GeosGeometryPtr geos;
    try {
        geos = toGeos(g);
    } catch (const std::runtime_error &) {
        return false; // GEOS refuses the shape itself (a ring of too few points)
    }
    return geos && GEOSisValid_r(geosHandle(), geos.get()) == 1;
}

GeometryUPtr normalizedGeometry(const Geometry &g)
{
    GeosGeometryPtr geos = toGeos(g);
    if (!geos)
        return nullptr;
    GeosGeometryPtr valid(GEOSMakeValid_r(geosHandle(), geos.get()));
    if (!valid)
        return nullptr;
    // Puts rings, parts and starting points into canonical order, so equal shapes come out with
    // the same vertex sequence.
    GEOSNormalize_r(geosHandle(), valid.get());
    return GeometryFactory::fromGeos(valid.get(), g.coordSystem());
}

GeometryUPtr fixCollection(std::unique_ptr<GeometryCollection> collection)
{
    if (!collection)
        return nullptr;
    // Runs backwards, because removing a member shifts the indices after it.
    for (int i = collection->count() - 1; i >= 0; --i)
        if (isEmptyGeometry(*collection->geometryAt(i)))
            collection->removeAt(i);
    if (collection->isEmpty())
        return nullptr;
    return collection;
}

std::vector<GeometryUPtr> convertCollection(const Geometry &g, const cs::CoordSystemPtr &cs)
{
    std::vector<GeometryUPtr> members;
    const auto *c = dynamic_cast<const GeometryCollection *>(&g);
    // A geometry that is no collection yields an empty list, not a list of itself.
    if (!c)
        return members;
    for (int i = 0; i < c->count(); ++i) {
        GeometryUPtr part = c->geometryAt(i)->clone();
        if (cs)
            part->setCoordSystem(cs);
        members.push_back(std::move(part));
    }
    return members;
}

// The incoming rect is part of the result even when it has no size, so a default QRectF
// contributes the origin.
void envelopePoint(QRectF &rect, const QPointF &point)
{
    const double left = qMin(rect.left(), point.x()), right = qMax(rect.right(), point.x());
    const double top = qMin(rect.top(), point.y()), bottom = qMax(rect.bottom(), point.y());
    rect = QRectF(QPointF(left, top), QPointF(right, bottom));
}

void envelopeRect(QRectF &rect, const QRectF &other)
{
    const QRectF o = other.normalized();
    envelopePoint(rect, o.topLeft());
    envelopePoint(rect, o.bottomRight());
}

bool fuzzyOnEdge(const QPointF &point, const QRectF &rect, double precision)
{
    const QRectF r = rect.normalized();
    const auto eq = [precision](double a, double b) { return utils::fuzzyEq(a, b, precision); };
    // The fuzzy ends let a point slightly past a corner still count as on the edge.
    const auto within = [&eq](double v, double lo, double hi) { return (v >= lo && v <= hi) || eq(v, lo) || eq(v, hi); };
    const bool onVertical = (eq(point.x(), r.left()) || eq(point.x(), r.right())) && within(point.y(), r.top(), r.bottom());
    const bool onHorizontal = (eq(point.y(), r.top()) || eq(point.y(), r.bottom())) && within(point.x(), r.left(), r.right());
    return onVertical || onHorizontal;
}

// Each piece comes with the length cut away between the end of the previous piece, or the start of
// the line, and its own start. With x and y from 0 to 10, the line (-5,5), (15,5), (15,8), (5,8)
// gives (0,5)-(10,5) with 5 and (10,8)-(5,8) with 5 + 3 + 5 = 13.
std::vector<std::pair<QVector<QPointF>, double>> cutPolyline(const QVector<QPointF> &line, const QRectF &rect)
{
    std::vector<std::pair<QVector<QPointF>, double>> pieces;
    const QRectF r = rect.normalized();
    QVector<QPointF> piece;
    double pieceCut = 0; // cut away before the open piece
    double cut = 0;      // cut away since the last piece ended
    // A piece without length is dropped, as when the line only touches a corner. Its own cut goes
    // back into the running total, otherwise the next piece would report too short a gap.
    const auto close = [&] {
        if (piece.size() >= 2 && polylineLength(piece) > 0)
            pieces.emplace_back(piece, pieceCut);
        else
            cut += pieceCut + polylineLength(piece);
        piece.clear();
    };
    for (int i = 1; i < line.size(); ++i) {
        const QPointF a = line[i - 1], b = line[i];
        const double length = QLineF(a, b).length();
        double t0, t1;
        if (!clipSegment(a, b, r, t0, t1)) {
            if (!piece.isEmpty())
                close();
            cut += length;
            continue;
        }
        // The open piece and this segment do not join when the segment enters late, so the piece
        // must end before a new one starts.
        if (!piece.isEmpty() && t0 > 0) {
            close();
        }
        if (piece.isEmpty()) {
            // Only the part before the entry point is added; from here on the total belongs to
            // this piece and counting restarts.
            cut += t0 * length;
            pieceCut = cut;
            cut = 0;
            piece.append(at(a, b, t0));
        }
        piece.append(at(a, b, t1));
        if (t1 < 1) {
            close();
            cut += (1 - t1) * length;
        }
    }
    // A line that ends inside the rectangle leaves its last piece open.
    if (!piece.isEmpty())
        close();
    return pieces;
}

// Keeps the first occurrence of each point across the whole list, not just among neighbours: A, B,
// C, A becomes A, B, C, so a closed ring loses its closing point. The fuzzy test sees only the
// last kept point, the set finds exact repeats further back.
QVector<QPointF> removeDuplicates(const QVector<QPointF> &points)
{
    QVector<QPointF> result;
    result.reserve(points.size());
    QSet<QPair<double, double>> seen;
    for (const QPointF &p : points) {
        if (!result.isEmpty() && result.back() == p) // Qt compares points fuzzily
            continue;
        const QPair<double, double> key(p.x(), p.y());
        if (seen.contains(key))
            continue;
        seen.insert(key);
        result.append(p);
    }
    return result;
}

bool hasPolygonIntersection(const QPolygonF &a, const QPolygonF &b)
{
    // Checked first, since areaOf needs at least one point to build a shape.
    if (a.isEmpty() || b.isEmpty())
        return false;
    GeosGeometryPtr ga = areaOf(a);
    GeosGeometryPtr gb = areaOf(b);
    return GEOSIntersects_r(geosHandle(), ga.get(), gb.get()) == 1;
}

QSizeF snapGrid(const QSizeF &precision, const std::pair<double, double> &gridScale)
{
    // The precision only switches an axis on; the step itself comes from the scale. Precision
    // (0.5, 0) with scale (100, 100) gives (0.01, -1), and RoundTransform leaves an axis with a
    // step that is not positive unrounded.
    const auto step = [](double p, double scale) { return p > 0 && scale > 0 ? 1.0 / scale : -1.0; };
    return QSizeF(step(precision.width(), gridScale.first), step(precision.height(), gridScale.second));
}

} // namespace norvia::geometry
