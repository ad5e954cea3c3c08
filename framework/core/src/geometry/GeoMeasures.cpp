#include <norvia/geometry/GeoMeasures.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/CoordSystemUtils.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/cs/ProjectionParamsManager.h>
#include <norvia/geometry/GeosConvertable.h>

#include <geodesic.h>
#include <geos_c.h>

#include <QVector>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace norvia::core {

CalcMode findCalcMode(const QString &name)
{
    const QString lower = name.trimmed().toLower();
    if (lower.isEmpty())
        return DefaultMode;
    if (lower == QLatin1String("cartesian"))
        return CartesianMode;
    if (lower == QLatin1String("spherical"))
        return SphericalMode;
    if (lower == QLatin1String("ellipsoidal"))
        return EllipsoidalMode;
    return UnknownMode;
}

CalcMode correctCalcModeForCs(CalcMode mode, const cs::CoordSystemPtr &system)
{
    if (mode != DefaultMode)
        return mode;
    if (!system || system->isNonEarth())
        return CartesianMode;
    const int byCatalogue = cs::defaultCalcModeForCs(system);
    return byCatalogue >= 0 && byCatalogue <= 2 ? CalcMode(byCatalogue) : CartesianMode;
}

} // namespace norvia::core

namespace norvia::geometry {

namespace {

using Ring = QVector<QPointF>;

struct Polygon
{
    Ring exterior;
    std::vector<Ring> holes;
};

// The lines and polygons of a geometry, in its own coordinates.
struct Parts
{
    std::vector<Ring> lines;
    std::vector<Polygon> polygons;
};

Ring ringOf(GEOSContextHandle_t h, const GEOSGeometry *line)
{
    Ring ring;
    const GEOSCoordSequence *seq = GEOSGeom_getCoordSeq_r(h, line);
    unsigned int size = 0;
    if (!seq || !GEOSCoordSeq_getSize_r(h, seq, &size))
        return ring;
    ring.reserve(int(size));
    for (unsigned int i = 0; i < size; ++i) {
        double x = 0, y = 0;
        GEOSCoordSeq_getXY_r(h, seq, i, &x, &y);
        ring.append(QPointF(x, y));
    }
    return ring;
}

void collect(GEOSContextHandle_t h, const GEOSGeometry *g, Parts &parts)
{
    switch (GEOSGeomTypeId_r(h, g)) {
    case GEOS_LINESTRING:
    case GEOS_LINEARRING:
        parts.lines.push_back(ringOf(h, g));
        break;
    case GEOS_POLYGON: {
        Polygon polygon;
        polygon.exterior = ringOf(h, GEOSGetExteriorRing_r(h, g));
        for (int i = 0; i < GEOSGetNumInteriorRings_r(h, g); ++i)
            polygon.holes.push_back(ringOf(h, GEOSGetInteriorRingN_r(h, g, i)));
        parts.polygons.push_back(std::move(polygon));
        break;
    }
    case GEOS_MULTILINESTRING:
    case GEOS_MULTIPOLYGON:
    case GEOS_GEOMETRYCOLLECTION:
        for (int i = 0; i < GEOSGetNumGeometries_r(h, g); ++i)
            collect(h, GEOSGetGeometryN_r(h, g, i), parts);
        break;
    default:
        break; // points measure nothing
    }
}

Parts partsOf(const Geometry &g)
{
    GeosGeometryPtr geos = toGeos(g);
    if (!geos)
        throw std::runtime_error("The geometry cannot be measured");
    Parts parts;
    collect(geosHandle(), geos.get(), parts);
    return parts;
}

// Size of one named unit in metres (square metres for areas).
double unitSize(const QString &name, bool areaUnit)
{
    const auto factory = cs::OrvexFactory::defaultOrvexFactory();
    if (!factory)
        throw std::runtime_error("No unit catalogue");
    const auto &catalogue = *factory->projectionParamsManager();
    if (areaUnit) {
        if (const cs::MIAreaConvParam *unit = catalogue.areaUnitByName(name, std::nothrow))
            return unit->conversion();
    } else if (const cs::MIUnitConvParam *unit = catalogue.unitByName(name, std::nothrow)) {
        if (!unit->isDegree())
            return unit->conversion();
    }
    throw std::runtime_error(("Unknown unit: " + name).toStdString());
}

// The measuring frame of a geometry for one method.
struct Frame
{
    core::CalcMode mode = core::CartesianMode;
    cs::CoordSystemPtr system;
    double planeUnit = 1.0; // metres per coordinate unit (cartesian)
    geod_geodesic geodesic{};
};

Frame frameOf(const Geometry &g, core::CalcMode requested)
{
    Frame frame;
    frame.system = g.coordSystem();
    frame.mode = core::correctCalcModeForCs(requested, frame.system);
    if (frame.mode > core::EllipsoidalMode)
        throw std::runtime_error("Unknown calculation method");
    if (!frame.system || frame.system->isNonEarth())
        frame.mode = core::CartesianMode;
    if (frame.mode == core::CartesianMode) {
        if (frame.system && frame.system->isLatLong())
            throw std::runtime_error("Cartesian measures are not available for a latitude/longitude coordinate system");
        frame.planeUnit = frame.system ? frame.system->unit().conversion() : 1.0;
        return frame;
    }
    const double a = frame.system->getSemiMajor();
    const double inverseFlattening = frame.system->getInvFlattening();
    const double f = inverseFlattening > 0 ? 1.0 / inverseFlattening : 0.0;
    if (frame.mode == core::SphericalMode)
        geod_init(&frame.geodesic, (2 * a + a * (1 - f)) / 3, 0.0);
    else
        geod_init(&frame.geodesic, a, f);
    return frame;
}

// Longitudes and latitudes of a ring in degrees.
Ring geographic(const Frame &frame, const Ring &ring)
{
    if (frame.system->isLatLong())
        return ring;
    Ring out;
    if (!frame.system->inverse(ring, out))
        throw std::runtime_error("The coordinates cannot be converted to longitude and latitude");
    return out;
}

double lineLength(const Frame &frame, const Ring &line)
{
    double total = 0;
    if (frame.mode == core::CartesianMode) {
        for (int i = 1; i < line.size(); ++i)
            total += std::hypot(line[i].x() - line[i - 1].x(), line[i].y() - line[i - 1].y());
        return total * frame.planeUnit;
    }
    const Ring points = geographic(frame, line);
    for (int i = 1; i < points.size(); ++i) {
        double s12 = 0;
        geod_inverse(&frame.geodesic, points[i - 1].y(), points[i - 1].x(), points[i].y(), points[i].x(), &s12, nullptr,
                     nullptr);
        total += s12;
    }
    return total;
}

double ringArea(const Frame &frame, const Ring &ring)
{
    if (frame.mode == core::CartesianMode) {
        double twice = 0;
        for (int i = 0; i + 1 < ring.size(); ++i)
            twice += ring[i].x() * ring[i + 1].y() - ring[i + 1].x() * ring[i].y();
        return std::abs(twice) / 2 * frame.planeUnit * frame.planeUnit;
    }
    const Ring points = geographic(frame, ring);
    std::vector<double> lats, lons;
    // The closing point repeats the first; the geodesic polygon closes itself.
    const int n = points.size() > 1 && points.front() == points.back() ? points.size() - 1 : points.size();
    for (int i = 0; i < n; ++i) {
        lats.push_back(points[i].y());
        lons.push_back(points[i].x());
    }
    double areaValue = 0;
    geod_polygonarea(&frame.geodesic, lats.data(), lons.data(), int(lats.size()), &areaValue, nullptr);
    return std::abs(areaValue);
}

} // namespace

double length(const Geometry &g, const QString &unit, core::CalcMode mode)
{
    const double size = unitSize(unit, false);
    const Frame frame = frameOf(g, mode);
    const Parts parts = partsOf(g);
    double total = 0;
    for (const Ring &line : parts.lines)
        total += lineLength(frame, line);
    return total / size;
}

double perimeter(const Geometry &g, const QString &unit, core::CalcMode mode)
{
    const double size = unitSize(unit, false);
    const Frame frame = frameOf(g, mode);
    const Parts parts = partsOf(g);
    double total = 0;
    for (const Polygon &polygon : parts.polygons) {
        total += lineLength(frame, polygon.exterior);
        for (const Ring &hole : polygon.holes)
            total += lineLength(frame, hole);
    }
    return total / size;
}

double area(const Geometry &g, const QString &unit, core::CalcMode mode)
{
    const double size = unitSize(unit, true);
    const Frame frame = frameOf(g, mode);
    const Parts parts = partsOf(g);
    double total = 0;
    for (const Polygon &polygon : parts.polygons) {
        double value = ringArea(frame, polygon.exterior);
        for (const Ring &hole : polygon.holes)
            value -= ringArea(frame, hole);
        total += std::abs(value);
    }
    return total / size;
}

} // namespace norvia::geometry
