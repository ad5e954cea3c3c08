/*
 * Finds representative points of a geometry through GEOS: centre of mass, a point on the surface,
 * centre of the convex hull, or the middle of a box diagonal inside the shape. Each GEOS result
 * passes through pointOf, which turns null and empty points into no value. DiagonalCentroid and
 * TorvelCentroid fall back on PointOnSurface when their own method gives no usable point.
 */
#include <norvia/geometry/GeoCentroids.h>

#include <norvia/geometry/GeosConvertable.h>

#include <geos_c.h>

#include <QLineF>

#include <algorithm>

namespace norvia::geometry {

namespace {

// Only borrows the point. The emptiness test comes first because an empty point has no coordinates
// to read.
std::optional<QPointF> pointOf(const GEOSGeometry *point)
{
    GEOSContextHandle_t h = geosHandle();
    if (!point || GEOSisEmpty_r(h, point) == 1)
        return std::nullopt;
    double x = 0, y = 0;
    if (!GEOSGeomGetX_r(h, point, &x) || !GEOSGeomGetY_r(h, point, &y))
        return std::nullopt;
    return QPointF(x, y);
}

using Unary = GEOSGeometry *(*)(GEOSContextHandle_t, const GEOSGeometry *);

// Both the converted geometry and the operation's result are owned here and freed on return; only
// the coordinates leave.
std::optional<QPointF> byGeos(const Geometry &g, Unary operation)
{
    GeosGeometryPtr geos = toGeos(g);
    if (!geos)
        return std::nullopt;
    GeosGeometryPtr point(operation(geosHandle(), geos.get()));
    return pointOf(point.get());
}

// Uses intersection rather than containment, so a point on the boundary counts as inside.
bool inside(const Geometry &g, const QPointF &p)
{
    GeosGeometryPtr geos = toGeos(g);
    GEOSContextHandle_t h = geosHandle();
    GeosGeometryPtr point(GEOSGeom_createPointFromXY_r(h, p.x(), p.y()));
    return geos && point && GEOSIntersects_r(h, geos.get(), point.get()) == 1;
}

} // namespace

std::optional<QPointF> Centroid2(const Geometry &g) { return byGeos(g, &GEOSGetCentroid_r); }
std::optional<QPointF> PointOnSurface(const Geometry &g) { return byGeos(g, &GEOSPointOnSurface_r); }

std::optional<QPointF> ConvexHullCentroid(const Geometry &g)
{
    GeosGeometryPtr geos = toGeos(g);
    if (!geos)
        return std::nullopt;
    GeosGeometryPtr hull(GEOSConvexHull_r(geosHandle(), geos.get()));
    if (!hull)
        return std::nullopt;
    GeosGeometryPtr centre(GEOSGetCentroid_r(geosHandle(), hull.get()));
    return pointOf(centre.get());
}

// Bit 0 of the mask picks the topLeft-bottomRight diagonal and bit 1 the other; 3 tries both, and
// 0 goes straight to PointOnSurface.
std::optional<QPointF> DiagonalCentroid(const Geometry &g, unsigned mask)
{
    GeosGeometryPtr geos = toGeos(g);
    if (!geos)
        return std::nullopt;
    GEOSContextHandle_t h = geosHandle();
    const QRectF box = g.boundingRect();
    std::optional<QPointF> best;
    double bestLength = -1;
    const QLineF diagonals[] = {QLineF(box.topLeft(), box.bottomRight()), QLineF(box.bottomLeft(), box.topRight())};
    for (int i = 0; i < 2; ++i) {
        if (!(mask & (1u << i)))
            continue;
        GEOSCoordSequence *seq = GEOSCoordSeq_create_r(h, 2, 2);
        GEOSCoordSeq_setXY_r(h, seq, 0, diagonals[i].p1().x(), diagonals[i].p1().y());
        GEOSCoordSeq_setXY_r(h, seq, 1, diagonals[i].p2().x(), diagonals[i].p2().y());
        // The line takes ownership of the sequence, so seq is not destroyed separately.
        GeosGeometryPtr line(GEOSGeom_createLineString_r(h, seq));
        GeosGeometryPtr pieces(GEOSIntersection_r(h, geos.get(), line.get()));
        if (!pieces)
            continue;
        for (int k = 0; k < GEOSGetNumGeometries_r(h, pieces.get()); ++k) {
            const GEOSGeometry *piece = GEOSGetGeometryN_r(h, pieces.get(), k);
            // Where the diagonal merely touches the shape the intersection yields points, which
            // have no middle to offer.
            if (GEOSGeomTypeId_r(h, piece) != GEOS_LINESTRING)
                continue;
            double length = 0;
            GEOSLength_r(h, piece, &length);
            // Strictly longer, so on equal lengths the earlier piece stays. The length is recorded
            // only along with a valid middle.
            if (length > bestLength) {
                GeosGeometryPtr middle(GEOSInterpolateNormalized_r(h, piece, 0.5));
                if (auto p = pointOf(middle.get())) {
                    best = p;
                    bestLength = length;
                }
            }
        }
    }
    return best ? best : PointOnSurface(g);
}

// The centre of mass of a C-shaped polygon may lie in its opening; then a point on the surface
// replaces it.
std::optional<QPointF> TorvelCentroid(const Geometry &g)
{
    const std::optional<QPointF> mass = Centroid2(g);
    if (mass && inside(g, *mass))
        return mass;
    return PointOnSurface(g);
}

} // namespace norvia::geometry
