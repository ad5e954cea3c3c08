/*
 * Helpers behind the geometry kinds: the common archive section, GEOS shapes built from point
 * lists, bounds read back from GEOS, and the probing of a transform's axis directions. GEOS
 * failures while building a shape become exceptions, while a transform that cannot map its points
 * is reported by null or false.
 */
#include "KindSupport.h"

#include <norvia/geometry/LineString.h>

#include <geos_c.h>

#include <QLineF>

#include <cmath>

namespace norvia::geometry::kinds {

namespace {

[[noreturn]] void throwGeos(const char *what)
{
    throw std::runtime_error(std::string("GEOS cannot make the ") + what);
}

// The caller gets a raw sequence and must pass it on to a GEOS create call, which takes ownership
// of it.
GEOSCoordSequence *sequence(const QVector<QPointF> &points)
{
    GEOSContextHandle_t h = geosHandle();
    GEOSCoordSequence *seq = GEOSCoordSeq_create_r(h, unsigned(points.size()), 2);
    if (!seq)
        throwGeos("coordinate sequence");
    for (int i = 0; i < points.size(); ++i)
        GEOSCoordSeq_setXY_r(h, seq, unsigned(i), points[i].x(), points[i].y());
    return seq;
}

bool envelope(const GEOSGeom_t *g, QRectF &r)
{
    GEOSContextHandle_t h = geosHandle();
    // GEOS answers 2 on an error, so the test against 0 turns away both empty and failing shapes.
    // r stays untouched whenever false is returned.
    if (GEOSisEmpty_r(h, g) != 0)
        return false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!GEOSGeom_getXMin_r(h, g, &x0) || !GEOSGeom_getYMin_r(h, g, &y0) || !GEOSGeom_getXMax_r(h, g, &x1)
        || !GEOSGeom_getYMax_r(h, g, &y1))
        return false;
    r = QRectF(x0, y0, x1 - x0, y1 - y0);
    return true;
}

// The direction nearest to v among the four axis directions, in degrees.
double axisDirection(const QPointF &v)
{
    if (std::abs(v.x()) >= std::abs(v.y()))
        return v.x() >= 0 ? 0 : 180;
    return v.y() >= 0 ? 90 : 270;
}

} // namespace

void saveBase(serialization::OutputArchive &archive, const GeometryImpl &g)
{
    archive.openBase(QStringLiteral("Geometry"));
    archive.saveVersion(0);
    g.GeometryImpl::save(archive, 0);
    archive.closeBase();
}

void loadBase(serialization::InputArchive &archive, GeometryImpl &g)
{
    archive.openBase(QStringLiteral("Geometry"));
    g.GeometryImpl::load(archive, archive.loadVersion());
    archive.closeBase();
}

// The ring must be closed, with its first point repeated at the end, as GEOS refuses an open
// linear ring.
GeosGeometryPtr geosPolygon(const QVector<QPointF> &ring)
{
    GEOSContextHandle_t h = geosHandle();
    GeosGeometryPtr shell(GEOSGeom_createLinearRing_r(h, sequence(ring)));
    if (!shell)
        throwGeos("linear ring");
    GeosGeometryPtr polygon(GEOSGeom_createPolygon_r(h, shell.get(), nullptr, 0));
    if (!polygon)
        throwGeos("polygon");
    shell.release(); // the polygon owns its ring
    return polygon;
}

GeosGeometryPtr geosLineString(const QVector<QPointF> &points)
{
    GEOSGeometry *line = GEOSGeom_createLineString_r(geosHandle(), sequence(points));
    if (!line)
        throwGeos("line string");
    return GeosGeometryPtr(line);
}

QRectF geosBoundaryBounds(const GEOSGeom_t *g)
{
    GeosGeometryPtr boundary(GEOSBoundary_r(geosHandle(), g));
    QRectF r;
    // For an open line the boundary is its two end points. If both attempts fail, the result is an
    // empty rectangle.
    if (!boundary || !envelope(boundary.get(), r))
        envelope(g, r);
    return r;
}

std::unique_ptr<PolygonImpl> ringPolygon(const cs::CoordSystemPtr &cs, const QVector<QPointF> &ring)
{
    return std::make_unique<PolygonImpl>(std::make_unique<LinearRingImpl>(cs, QPolygonF(ring)));
}

GeometryUPtr mappedRing(const Transform &t, const QVector<QPointF> &ring)
{
    QPolygonF points(ring);
    if (!t.mapPoints(points))
        return nullptr;
    return ringPolygon(t.coordSystem(), points);
}

bool axisMapAt(const Transform &t, const QPointF &at, double dx, double dy, AxisMap &map)
{
    // A zero offset is replaced by 1, since a probe point equal to the base point would show no
    // direction.
    QPolygonF probe(QVector<QPointF>{at, at + QPointF(dx != 0 ? dx : 1, 0), at + QPointF(0, dy != 0 ? dy : 1)});
    if (!t.mapPoints(probe))
        return false;
    const QPointF ex = probe[1] - probe[0], ey = probe[2] - probe[0];
    map.xTo = axisDirection(ex);
    // The sign of the cross product tells the turn from the first axis to the second. A quarter
    // turn gives ex = (0, 1), ey = (-1, 0) and the value 1: xTo is 90, not mirrored. Swapping x
    // and y gives ey = (1, 0) and -1: xTo is 90, mirrored.
    map.mirrored = ex.x() * ey.y() - ex.y() * ey.x() < 0;
    return true;
}

} // namespace norvia::geometry::kinds
