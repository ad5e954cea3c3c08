/*
 * Builds buffers around geometries with GEOS, either straight in the plane of the coordinate
 * system or, for spherical and ellipsoidal modes, in an azimuthal equidistant plane centred on the
 * shape. In the second case coordinates go from the system to longitude/latitude, then to the
 * plane in metres, are buffered there and return by the same steps. The helpers report failure by
 * throwing, so geoBuffer returns null only for an empty buffer or when the factory gives none.
 */
#include <norvia/geometry/GeoBuffer.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/ProjPool.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/geometry/GeosConvertable.h>

#include <geos_c.h>

#include <QVector>

#include <stdexcept>

namespace norvia::geometry {

bool isText(const Geometry &g) { return g.class_id() == QLatin1String("Text"); }

// Judges the GEOS form, so a class that converts to a polygon passes too. A collection passes only
// if it has members and they are polygons or multipolygons; a collection nested inside it fails
// the test.
bool PolygonalTypeChecker::isTyped(const Geometry &g)
{
    GeosGeometryPtr geos = toGeos(g);
    if (!geos)
        return false;
    GEOSContextHandle_t h = geosHandle();
    const int type = GEOSGeomTypeId_r(h, geos.get());
    if (type == GEOS_POLYGON || type == GEOS_MULTIPOLYGON)
        return true;
    if (type != GEOS_GEOMETRYCOLLECTION || GEOSGetNumGeometries_r(h, geos.get()) == 0)
        return false;
    for (int i = 0; i < GEOSGetNumGeometries_r(h, geos.get()); ++i) {
        const int part = GEOSGeomTypeId_r(h, GEOSGetGeometryN_r(h, geos.get(), i));
        if (part != GEOS_POLYGON && part != GEOS_MULTIPOLYGON)
            return false;
    }
    return true;
}

namespace {

// The width is in the units of g's coordinates, so the caller must convert it first. The parameter
// object belongs to this function and is destroyed before the result is checked, so the throw does
// not leak it.
GeosGeometryPtr bufferInPlane(const GEOSGeometry *g, const buffer::Params &params, double width)
{
    GEOSContextHandle_t h = geosHandle();
    GEOSBufferParams *bp = GEOSBufferParams_create_r(h);
    GEOSBufferParams_setQuadrantSegments_r(h, bp, params.quadrantSegments);
    GEOSBufferParams_setEndCapStyle_r(h, bp, params.endCap);
    GEOSBufferParams_setJoinStyle_r(h, bp, params.join);
    GEOSBufferParams_setMitreLimit_r(h, bp, params.mitreLimit);
    GeosGeometryPtr result(GEOSBufferWithParams_r(h, g, bp, width));
    GEOSBufferParams_destroy_r(h, bp);
    if (!result)
        throw std::runtime_error("The buffer cannot be constructed");
    return result;
}

// Every coordinate mapped in one call: a first walk collects them, a second
// writes the mapped ones back (GEOS visits them in the same order each time).
// Projecting whole arrays saves the pool's per-call look-up on every vertex.
template <class MapAll>
GeosGeometryPtr mappedAtOnce(const GEOSGeometry *g, MapAll &&mapAll, const char *failure)
{
    // State shared by the two walks: collect fills the points, writeBack reads them through next.
    // A captureless lambda is needed for the C callback, hence the void pointer.
    struct Walk
    {
        QVector<QPointF> points;
        int next = 0;
    } walk;
    walk.points.reserve(GEOSGetNumCoordinates_r(geosHandle(), g));
    const auto collect = [](double *x, double *y, void *data) {
        static_cast<Walk *>(data)->points.append(QPointF(*x, *y));
        return 1;
    };
    GeosGeometryPtr visited(GEOSGeom_transformXY_r(geosHandle(), g, collect, &walk));
    // mapAll must keep the number and order of the points, since writeBack pairs them with
    // vertices by position alone.
    if (!visited || !mapAll(walk.points))
        throw std::runtime_error(failure);
    const auto writeBack = [](double *x, double *y, void *data) {
        auto *w = static_cast<Walk *>(data);
        // Returning 0 makes GEOS abandon the walk, which ends in the exception below instead of a
        // read past the array.
        if (w->next >= w->points.size())
            return 0;
        const QPointF &p = w->points[w->next++];
        *x = p.x();
        *y = p.y();
        return 1;
    };
    GeosGeometryPtr out(GEOSGeom_transformXY_r(geosHandle(), g, writeBack, &walk));
    if (!out)
        throw std::runtime_error(failure);
    return out;
}

GeosGeometryPtr transformed(const GEOSGeometry *g, cs::pool::ObjectId id, PJ_DIRECTION direction)
{
    // An empty geometry has nothing to project and counts as success without asking the pool.
    return mappedAtOnce(
        g, [&](QVector<QPointF> &points) { return points.isEmpty() || cs::pool::transform(id, direction, points.data(), points.size()); },
        "The coordinates cannot be projected");
}

// The system's coordinates to longitude/latitude and back.
GeosGeometryPtr throughSystem(const GEOSGeometry *g, const cs::CoordSystem &system, bool inverse)
{
    return mappedAtOnce(
        g,
        [&](QVector<QPointF> &points) {
            QVector<QPointF> out;
            // A result of another length would put coordinates on the wrong vertices, so it is
            // refused like a failed conversion.
            if (!(inverse ? system.inverse(points, out) : system.forward(points, out)) || out.size() != points.size())
                return false;
            points.swap(out);
            return true;
        },
        "The coordinates cannot be converted to longitude and latitude");
}

} // namespace

GeometryUPtr geoBuffer(const Geometry &g, const buffer::Params &params)
{
    const cs::CoordSystemPtr system = g.coordSystem();
    if (!system)
        throw std::runtime_error("Buffer can be constructed only for the geometry with coordinate system");
    // Resolves DefaultMode first, because the two checks below need the mode that will really be
    // used.
    const core::CalcMode mode = core::correctCalcModeForCs(params.mode, system);
    if (mode != core::CartesianMode && system->isNonEarth())
        throw std::logic_error("Spherical buffer can not be implemented on non-earth coordinate system");
    if (mode == core::CartesianMode && system->isLatLong())
        throw std::logic_error("Cartesian buffer can not be implemented on spherical coordinate system");
    GeosGeometryPtr geos = toGeos(g);
    if (!geos)
        throw std::runtime_error("The buffer cannot be constructed");
    GEOSContextHandle_t h = geosHandle();
    GeosGeometryPtr result;
    if (mode == core::CartesianMode) {
        // Brings the width into coordinate units: with a unit of 1000 m, a width of 500 becomes
        // 0.5. With noUnit the width is taken as coordinate units already.
        const double width = params.noUnit ? params.width : params.width / system->unit().conversion();
        result = bufferInPlane(geos.get(), params, width);
    } else {
        const bool projected = !system->isLatLong();
        // geographic owns the converted shape while lonLat only points at it or at geos, so both
        // must outlive the projection below.
        GeosGeometryPtr geographic = projected ? throughSystem(geos.get(), *system, true) : nullptr;
        const GEOSGeometry *lonLat = projected ? geographic.get() : geos.get();
        double minX = 0, minY = 0, maxX = 0, maxY = 0;
        GEOSGeom_getXMin_r(h, lonLat, &minX);
        GEOSGeom_getYMin_r(h, lonLat, &minY);
        GEOSGeom_getXMax_r(h, lonLat, &maxX);
        GEOSGeom_getYMax_r(h, lonLat, &maxY);
        const double a = system->getSemiMajor();
        const double rf = system->getInvFlattening();
        // The sphere has the mean radius (2a + b) / 3; a = 6378137 and rf = 298.257223563 give
        // about 6371008.8. Seventeen significant digits carry a double through text without loss.
        const QString figure = mode == core::SphericalMode
                                   ? QStringLiteral("+R=%1").arg((2 * a + a * (rf > 0 ? 1 - 1 / rf : 1)) / 3, 0, 'g', 17)
                                   : QStringLiteral("+a=%1 +rf=%2").arg(a, 0, 'g', 17).arg(rf, 0, 'g', 17);
        // The projection is centred on the middle of the box because aeqd keeps distances true
        // from its centre, so distortion stays small near it. The unitconvert step is there
        // because the projection step takes radians.
        const cs::pool::Descriptor aeqd = cs::pool::create(
            QStringLiteral("+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad +step +proj=aeqd +lat_0=%1 +lon_0=%2 %3")
                .arg((minY + maxY) / 2, 0, 'g', 17)
                .arg((minX + maxX) / 2, 0, 'g', 17)
                .arg(figure));
        if (!aeqd)
            throw std::runtime_error("The buffer projection cannot be made");
        GeosGeometryPtr plane = transformed(lonLat, aeqd.id(), PJ_FWD);
        // The plane is in metres, so the width is used as it stands and noUnit plays no part here.
        GeosGeometryPtr buffered = bufferInPlane(plane.get(), params, params.width);
        result = transformed(buffered.get(), aeqd.id(), PJ_INV);
        if (projected)
            result = throughSystem(result.get(), *system, false);
    }
    // A negative width can shrink a polygon to nothing; callers must expect null for that.
    if (GEOSisEmpty_r(h, result.get()) == 1)
        return nullptr;
    return GeometryFactory::fromGeos(result.get(), system);
}

} // namespace norvia::geometry
