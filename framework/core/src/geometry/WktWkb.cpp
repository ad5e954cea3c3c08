/*
 * Writes geometries as WKT, EWKT, WKB and hexadecimal WKB by way of GEOS. An export converts the
 * geometry first, throwing if that gives nothing, then sets up a writer for this one call and
 * copies its output into a Qt type before the GEOS buffer is released. EWKT and hex build on the
 * plain exports and so inherit their checks. Output has two dimensions.
 */
#include <norvia/geometry/WktWkb.h>

#include "GeosSupport.h"

#include <norvia/cs/CoordSystem.h>
#include <norvia/handles/Handles.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace norvia::geometry {

namespace {

struct WktWriter
{
    // The writer member is created by its initializer before this body runs, so the setters have
    // something to act on.
    WktWriter()
    {
        GEOSWKTWriter_setTrim_r(geosHandle(), writer.get(), 1);
        GEOSWKTWriter_setRoundingPrecision_r(geosHandle(), writer.get(), 17);
        GEOSWKTWriter_setOutputDimension_r(geosHandle(), writer.get(), 2);
    }
    handles::GeosWktWriter writer = handles::geosOwn<handles::GeosWktWriter>(geosHandle(), GEOSWKTWriter_create_r(geosHandle()));
};

struct WkbWriter
{
    WkbWriter()
    {
        // A fixed byte order keeps the output the same on every host.
        GEOSWKBWriter_setByteOrder_r(geosHandle(), writer.get(), GEOS_WKB_NDR);
        GEOSWKBWriter_setOutputDimension_r(geosHandle(), writer.get(), 2);
        GEOSWKBWriter_setFlavor_r(geosHandle(), writer.get(), GEOS_WKB_ISO);
    }
    handles::GeosWkbWriter writer = handles::geosOwn<handles::GeosWkbWriter>(geosHandle(), GEOSWKBWriter_create_r(geosHandle()));
};

GeosGeometryPtr requireGeos(const GeosConvertable &g)
{
    GeosGeometryPtr geos = g.convertToGEOSGeometry();
    if (!geos)
        throw std::runtime_error("The geometry has no GEOS form");
    return geos;
}

// GEOS writes a number in fixed notation into a buffer of its stack that
// some 130 digits overflow: such coordinates (only damaged files give them)
// are refused before they reach it.
void refuseUnwritableNumbers(const GEOSGeometry *g)
{
    // 1e120 has 121 digits before the point, which stays under the limit.
    constexpr double Largest = 1e120;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The four bounds hold the largest magnitudes, so no vertex needs a visit. An empty geometry
    // has no bounds and passes.
    if (GEOSisEmpty_r(geosHandle(), g) == 1 || !GEOSGeom_getXMin_r(geosHandle(), g, &x0)
        || !GEOSGeom_getYMin_r(geosHandle(), g, &y0) || !GEOSGeom_getXMax_r(geosHandle(), g, &x1)
        || !GEOSGeom_getYMax_r(geosHandle(), g, &y1))
        return;
    // The test is negated so that NaN, which compares false with everything, is refused too.
    for (const double v : {x0, y0, x1, y1})
        if (!(std::abs(v) < Largest))
            throw std::runtime_error("Coordinates too large to write as WKT: " + QString::number(v, 'g', 17).toStdString());
}

} // namespace

WktWkb::~WktWkb() = default;

QString WktWkbGeometryImpl::exportToWkt() const
{
    GeosGeometryPtr geos = requireGeos(*this);
    refuseUnwritableNumbers(geos.get());
    WktWriter w;
    const auto text =
        handles::geosOwn<handles::GeosText>(geosHandle(), GEOSWKTWriter_write_r(geosHandle(), w.writer.get(), geos.get()));
    if (!text)
        detail::throwGeosError("WKT");
    return QString::fromLatin1(text.get());
}

QString WktWkbGeometryImpl::exportToEwkt() const
{
    // Code 4326 puts "SRID=4326;" before the text; 0 leaves plain WKT.
    const int srid = sridOf(coordSystem());
    const QString wkt = exportToWkt();
    return srid > 0 ? QStringLiteral("SRID=%1;%2").arg(srid).arg(wkt) : wkt;
}

QByteArray WktWkbGeometryImpl::exportToWkb() const
{
    GeosGeometryPtr geos = requireGeos(*this);
    WkbWriter w;
    size_t size = 0;
    const auto bytes = handles::geosOwn<handles::GeosBuffer>(
        geosHandle(), GEOSWKBWriter_write_r(geosHandle(), w.writer.get(), geos.get(), &size));
    if (!bytes)
        detail::throwGeosError("WKB");
    return QByteArray(reinterpret_cast<const char *>(bytes.get()), int(size));
}

QString WktWkbGeometryImpl::exportToWkbHex() const
{
    return QString::fromLatin1(exportToWkb().toHex().toUpper());
}

// A missing coordinate system and codes below 1 both come out as 0, meaning no SRID.
int sridOf(const cs::CoordSystemPtr &cs)
{
    if (!cs)
        return 0;
    const int code = cs->epsg();
    return code > 0 ? code : 0;
}

} // namespace norvia::geometry
