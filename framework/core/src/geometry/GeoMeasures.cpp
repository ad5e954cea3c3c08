/*
 * Measures lengths, perimeters, areas and distances in a named unit. A measure resolves the unit,
 * builds a Frame from the geometry's system and the requested mode, splits the GEOS form into
 * lines and polygons, sums in metres and divides by the unit's size. Cartesian frames work on
 * plane coordinates; the others convert to longitude/latitude and use geodesics, Lambert's or
 * Vincenty's formula. Distances first bring both geometries into one system through
 * pairGeometries. Unknown units, unsuitable modes and failed conversions are reported by
 * exceptions.
 */
#include <norvia/geometry/GeoMeasures.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/CoordSystemUtils.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/cs/ProjectionParamsManager.h>
#include <norvia/geometry/FitGeometry.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/geometry/GeosConvertable.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/handles/Handles.h>

#include <geodesic.h>
#include <geos_c.h>

#include <QVector>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

namespace norvia::core {

// Ignores case and outer spaces. An empty name means the default, while an unrecognised one gives
// UnknownMode, so callers can tell the two apart.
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

// Only DefaultMode is resolved; an explicit mode comes back unchanged even if it does not suit the
// system. Callers check that themselves.
CalcMode correctCalcModeForCs(CalcMode mode, const cs::CoordSystemPtr &system)
{
    if (mode != DefaultMode)
        return mode;
    if (!system || system->isNonEarth())
        return CartesianMode;
    // The catalogue look-up costs more than a measure; rows of one table share
    // one system object, so the last answer of the thread is kept.
    thread_local std::weak_ptr<cs::CoordSystem> lastSystem;
    thread_local CalcMode lastMode = CartesianMode;
    // system is not null here, so an expired weak pointer, which locks to null, cannot match.
    // Being weak, the cache does not keep a discarded system alive.
    if (lastSystem.lock() == system)
        return lastMode;
    const int byCatalogue = cs::defaultCalcModeForCs(system);
    // The cast needs a code from 0 to 2; anything else the catalogue returns, such as a negative
    // number, becomes Cartesian.
    lastMode = byCatalogue >= 0 && byCatalogue <= 2 ? CalcMode(byCatalogue) : CartesianMode;
    lastSystem = system;
    return lastMode;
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

// Keeps the closing point of a ring, which the length and area sums rely on. Without a readable
// sequence the result is empty and measures zero.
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

// Lines and polygons go into separate lists, so that length sees only lines, and perimeter and
// area see only polygons. Members of multi types and collections are reached by recursion, at any
// depth.
void collect(GEOSContextHandle_t h, const GEOSGeometry *g, Parts &parts)
{
    switch (GEOSGeomTypeId_r(h, g)) {
    case GEOS_LINESTRING:
    case GEOS_LINEARRING:
        parts.lines.push_back(ringOf(h, g));
        break;
    case GEOS_POLYGON: {
        Polygon polygon;
        // The rings stay owned by g; ringOf copies their points, so the parts outlive the GEOS
        // geometry that partsOf frees.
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
    // Area units are looked up first and length units second: a length unit of 1000 m then stands
    // for 1,000,000 square metres. The nothrow look-ups let the second attempt follow a failed
    // first one.
    if (areaUnit) {
        if (const cs::MIAreaConvParam *unit = catalogue.areaUnitByName(name, std::nothrow))
            return unit->conversion();
        // A length unit stands for its square.
        if (const cs::MIUnitConvParam *unit = catalogue.unitByName(name, std::nothrow); unit && !unit->isDegree())
            return unit->conversion() * unit->conversion();
    } else if (const cs::MIUnitConvParam *unit = catalogue.unitByName(name, std::nothrow)) {
        // A degree has no fixed length in metres, so it ends in the same error as an unknown name.
        if (!unit->isDegree())
            return unit->conversion();
    }
    throw std::runtime_error(("Unknown unit: " + name).toStdString());
}

// The measuring frame of a geometry for one method.
struct Frame
{
    // frameOf leaves only a mode here that fits the system; the functions below choose their
    // branch by it without checking again.
    core::CalcMode mode = core::CartesianMode;
    cs::CoordSystemPtr system;
    double planeUnit = 1.0; // metres per coordinate unit (cartesian)
    double a = 0, f = 0;    // the ellipsoid (Lambert, Vincenty)
    // Initialised only for the modes other than Cartesian, on a sphere or the ellipsoid depending
    // on the mode.
    geod_geodesic geodesic{};
};

constexpr double Pi = 3.14159265358979323846;
constexpr double Radians = Pi / 180;

// Lambert's formula for long lines: the central angle of the reduced
// latitudes, corrected for the flattening.
double lambertDistance(const Frame &frame, const QPointF &p1, const QPointF &p2)
{
    // Reduced latitudes place both points on an auxiliary sphere, where the angle between them
    // follows from the haversine formula.
    const double b1 = std::atan((1 - frame.f) * std::tan(p1.y() * Radians));
    const double b2 = std::atan((1 - frame.f) * std::tan(p2.y() * Radians));
    const double dl = (p2.x() - p1.x()) * Radians;
    const double h = std::pow(std::sin((b2 - b1) / 2), 2) + std::cos(b1) * std::cos(b2) * std::pow(std::sin(dl / 2), 2);
    // Rounding can lift h slightly above 1 for opposite points, and asin would then give NaN.
    const double sigma = 2 * std::asin(std::sqrt(std::min(1.0, h)));
    // For coinciding points the term y below would divide zero by zero.
    if (sigma == 0)
        return 0;
    const double p = (b1 + b2) / 2, q = (b2 - b1) / 2;
    const double x = (sigma - std::sin(sigma)) * std::pow(std::sin(p) * std::cos(q), 2) / std::pow(std::cos(sigma / 2), 2);
    const double y = (sigma + std::sin(sigma)) * std::pow(std::cos(p) * std::sin(q), 2) / std::pow(std::sin(sigma / 2), 2);
    // On the equator p and q are 0, so both corrections vanish: 90 degrees of longitude give sigma
    // = pi / 2 and a distance of a * pi / 2.
    return frame.a * (sigma - frame.f / 2 * (x + y));
}

// Vincenty's inverse formula; at most 200 rounds.
double vincentyDistance(const Frame &frame, const QPointF &p1, const QPointF &p2)
{
    const double a = frame.a, f = frame.f, b = a * (1 - f);
    const double L = (p2.x() - p1.x()) * Radians;
    const double U1 = std::atan((1 - f) * std::tan(p1.y() * Radians));
    const double U2 = std::atan((1 - f) * std::tan(p2.y() * Radians));
    const double sinU1 = std::sin(U1), cosU1 = std::cos(U1), sinU2 = std::sin(U2), cosU2 = std::cos(U2);
    // lambda is the longitude difference on the auxiliary sphere. It starts from the real
    // difference L and is corrected each round until it settles.
    double lambda = L, sinSigma = 0, cosSigma = 0, sigma = 0, cosSqAlpha = 0, cos2SigmaM = 0;
    for (int round = 0;; ++round) {
        // Near the antipodes the correction can swing without settling, so the rounds are limited
        // and the failure is reported instead of a wrong distance.
        if (round == 200)
            throw std::runtime_error("Vincenty's formula does not converge for nearly antipodal points");
        const double sinLambda = std::sin(lambda), cosLambda = std::cos(lambda);
        sinSigma = std::hypot(cosU2 * sinLambda, cosU1 * sinU2 - sinU1 * cosU2 * cosLambda);
        // Leaves before sinSigma becomes the divisor of sinAlpha.
        if (sinSigma == 0)
            return 0; // the same point
        cosSigma = sinU1 * sinU2 + cosU1 * cosU2 * cosLambda;
        sigma = std::atan2(sinSigma, cosSigma);
        const double sinAlpha = cosU1 * cosU2 * sinLambda / sinSigma;
        cosSqAlpha = 1 - sinAlpha * sinAlpha;
        // Along the equator cosSqAlpha is 0 and the quotient undefined. The value 0 does no harm,
        // because C, uSq and B are then 0 as well and cancel the terms that use it.
        cos2SigmaM = cosSqAlpha != 0 ? cosSigma - 2 * sinU1 * sinU2 / cosSqAlpha : 0; // on the equator
        const double C = f / 16 * cosSqAlpha * (4 + f * (4 - 3 * cosSqAlpha));
        const double previous = lambda;
        lambda = L + (1 - C) * f * sinAlpha
                         * (sigma + C * sinSigma * (cos2SigmaM + C * cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM)));
        if (std::abs(lambda) > Pi)
            throw std::runtime_error("Vincenty's formula does not converge for nearly antipodal points");
        // A change of 1e-12 radians is about 6 micrometres on the Earth's surface.
        if (std::abs(lambda - previous) < 1e-12)
            break;
    }
    // The series below turns the angle on the auxiliary sphere into a length on the ellipsoid. On
    // the equator A is 1 and B is 0, sigma has settled at L / (1 - f) for an eastward line, and b
    // * sigma gives a * L.
    const double uSq = cosSqAlpha * (a * a - b * b) / (b * b);
    const double A = 1 + uSq / 16384 * (4096 + uSq * (-768 + uSq * (320 - 175 * uSq)));
    const double B = uSq / 1024 * (256 + uSq * (-128 + uSq * (74 - 47 * uSq)));
    const double deltaSigma =
        B * sinSigma
        * (cos2SigmaM + B / 4 * (cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM)
                                 - B / 6 * cos2SigmaM * (-3 + 4 * sinSigma * sinSigma) * (-3 + 4 * cos2SigmaM * cos2SigmaM)));
    return b * A * (sigma - deltaSigma);
}

// The distance of two longitude/latitude points by the frame's method.
double pointDistance(const Frame &frame, const QPointF &p1, const QPointF &p2)
{
    // Spherical and ellipsoidal modes share the geodesic solver below; frameOf has already given
    // it the right figure, with zero flattening for the sphere.
    switch (frame.mode) {
    case LambertMode: return lambertDistance(frame, p1, p2);
    case VincentyMode: return vincentyDistance(frame, p1, p2);
    default: break;
    }
    double s12 = 0;
    // The solver takes latitude before longitude, while points hold longitude in x and latitude in
    // y; hence the swapped order.
    geod_inverse(&frame.geodesic, p1.y(), p1.x(), p2.y(), p2.x(), &s12, nullptr, nullptr);
    return s12;
}

// Settles mode, units and figure once, so the measuring functions need not look at the system's
// kind again. After it, a mode other than Cartesian guarantees a non-null Earth system.
Frame frameOf(const Geometry &g, core::CalcMode requested)
{
    Frame frame;
    frame.system = g.coordSystem();
    frame.mode = core::correctCalcModeForCs(requested, frame.system);
    // Tested before the fallback below, so a mode beyond VincentyMode is refused even for a
    // geometry without a system.
    if (frame.mode > VincentyMode)
        throw std::runtime_error("Unknown calculation method");
    // Without an Earth there is no ellipsoid to measure on, so an explicitly requested geodesic
    // mode also becomes Cartesian.
    if (!frame.system || frame.system->isNonEarth())
        frame.mode = core::CartesianMode;
    if (frame.mode == core::CartesianMode) {
        // Degrees are not plane lengths: one degree of longitude shrinks towards the poles, so no
        // single planeUnit could convert them.
        if (frame.system && frame.system->isLatLong())
            throw std::runtime_error("Cartesian measures are not available for a latitude/longitude coordinate system");
        // Without a system the coordinates count as metres.
        frame.planeUnit = frame.system ? frame.system->unit().conversion() : 1.0;
        return frame;
    }
    const double a = frame.system->getSemiMajor();
    const double inverseFlattening = frame.system->getInvFlattening();
    // An inverse flattening of zero or less describes a sphere, and dividing by it must be
    // avoided.
    const double f = inverseFlattening > 0 ? 1.0 / inverseFlattening : 0.0;
    frame.a = a;
    frame.f = f;
    if (frame.mode == core::SphericalMode)
        geod_init(&frame.geodesic, (2 * a + a * (1 - f)) / 3, 0.0);
    else
        geod_init(&frame.geodesic, a, f);
    return frame;
}

// Longitudes and latitudes of a ring in degrees.
Ring geographic(const Frame &frame, const Ring &ring)
{
    // Relies on frameOf for a non-null system; Cartesian frames, which may have none, must not
    // come here.
    if (frame.system->isLatLong())
        return ring;
    Ring out;
    if (!frame.system->inverse(ring, out))
        throw std::runtime_error("The coordinates cannot be converted to longitude and latitude");
    return out;
}

// Returns metres. Sides are summed between neighbours only, so a ring needs its closing point for
// its last side; fewer than two points give 0.
double lineLength(const Frame &frame, const Ring &line)
{
    double total = 0;
    if (frame.mode == core::CartesianMode) {
        for (int i = 1; i < line.size(); ++i)
            total += std::hypot(line[i].x() - line[i - 1].x(), line[i].y() - line[i - 1].y());
        return total * frame.planeUnit;
    }
    // The whole line is converted in one call, not point by point.
    const Ring points = geographic(frame, line);
    for (int i = 1; i < points.size(); ++i)
        total += pointDistance(frame, points[i - 1], points[i]);
    return total;
}

double ringArea(const Frame &frame, const Ring &ring)
{
    // Returns square metres without a sign, so the direction in which a ring was drawn does not
    // matter.
    if (frame.mode == core::CartesianMode) {
        // Relative to the first point: products of large coordinates (UTM's
        // millions) would cancel away the digits of the area.
        double twice = 0;
        const QPointF origin = ring.isEmpty() ? QPointF() : ring.front();
        for (int i = 0; i + 1 < ring.size(); ++i) {
            const QPointF p = ring[i] - origin, q = ring[i + 1] - origin;
            // The shoelace sum: a 3 by 2 rectangle from the origin adds 0, 6, 6 and 0, so twice is
            // 12 and the area 6.
            twice += p.x() * q.y() - q.x() * p.y();
        }
        // planeUnit enters twice because both factors of each product are in coordinate units.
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
    // The result is negative for a clockwise ring, hence the absolute value.
    geod_polygonarea(&frame.geodesic, lats.data(), lons.data(), int(lats.size()), &areaValue, nullptr);
    return std::abs(areaValue);
}

} // namespace

// Counts lines only; a polygon adds nothing, and its outline is measured by perimeter. The unit is
// resolved first, so an unknown name throws even for an empty geometry.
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

// Edges of holes add to the perimeter, whereas in area the holes are subtracted. Lines and points
// give 0.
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
    // Both formulas give only distances between two points, so they are refused here before
    // ringArea could quietly use the geodesic solver in their place.
    if (mode == LambertMode || mode == VincentyMode)
        throw std::runtime_error("Areas are not measured by Lambert's or Vincenty's formula");
    const Frame frame = frameOf(g, mode);
    const Parts parts = partsOf(g);
    double total = 0;
    // Holes are taken from their own polygon before summing: an exterior of 100 with a hole of 10
    // gives 90. Polygons of a collection that overlap are counted once each.
    for (const Polygon &polygon : parts.polygons) {
        double value = ringArea(frame, polygon.exterior);
        for (const Ring &hole : polygon.holes)
            value -= ringArea(frame, hole);
        total += std::abs(value);
    }
    return total / size;
}

} // namespace norvia::geometry

namespace norvia::geometry {

namespace {

// b in a's system: a missing system taken from the other side, a differing one transformed.
struct PairedGeometries
{
    // a and b point either to the caller's geometries or to owned, so a pair must not outlive the
    // arguments it was made from.
    const Geometry *a = nullptr;
    const Geometry *b = nullptr;
    // Holds the one geometry that had to be copied or transformed. It lives on the heap, so a and
    // b stay valid when the pair is moved.
    GeometryUPtr owned;
};

// At most one side is replaced. If the flags forbid a change, or the systems already agree, both
// geometries pass through as they are.
PairedGeometries pairGeometries(const Geometry &a, const Geometry &b, const DistanceSetup &setup)
{
    PairedGeometries pair{&a, &b, nullptr};
    const cs::CoordSystemPtr sa = a.coordSystem(), sb = b.coordSystem();
    // True when exactly one side has a system; with none on either side there is nothing to take
    // over.
    if (setup.pairSystems && (!sa) != (!sb)) {
        // The argument is shared and constant: a copy takes the system.
        pair.owned = withCoordSystem(sa ? b : a, sa ? sa : sb);
        (sa ? pair.b : pair.a) = pair.owned.get();
    } else if (setup.transformOther && sa && sb && !Geometry::orvexEqual(sa, sb)) {
        // Only b is transformed, so a's system decides the frame in which the distance is
        // measured.
        pair.owned = b.transformed(sa);
        if (!pair.owned)
            throw std::runtime_error("The geometries cannot be taken into one coordinate system");
        pair.b = pair.owned.get();
    }
    return pair;
}

GeosGeometryPtr geosOf(const Geometry &g)
{
    GeosGeometryPtr geos = toGeos(g);
    if (!geos)
        throw std::runtime_error("The geometry cannot be measured");
    return geos;
}

} // namespace

// The frame is taken from the paired a, not from the argument, because pairing may just have given
// it its system.
double minDistance(const Geometry &a, const Geometry &b, const DistanceSetup &setup, core::CalcMode mode)
{
    const double size = unitSize(setup.unit, false);
    const PairedGeometries pair = pairGeometries(a, b, setup);
    const Frame frame = frameOf(*pair.a, mode);
    GEOSContextHandle_t h = geosHandle();
    const GeosGeometryPtr ga = geosOf(*pair.a), gb = geosOf(*pair.b);
    if (frame.mode == core::CartesianMode) {
        double d = 0;
        if (!GEOSDistance_r(h, ga.get(), gb.get(), &d))
            throw std::runtime_error("The distance cannot be measured");
        return d * frame.planeUnit / size;
    }
    // Shapes that meet are at distance 0, so the search for nearest points and the conversion are
    // spared.
    if (GEOSIntersects_r(h, ga.get(), gb.get()) == 1)
        return 0;
    // The nearest points in the system's plane, then the geodesic between them.
    const auto nearest = handles::geosOwn<handles::GeosCoordSeq>(h, GEOSNearestPoints_r(h, ga.get(), gb.get()));
    if (!nearest)
        throw std::runtime_error("The distance cannot be measured");
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    GEOSCoordSeq_getXY_r(h, nearest.get(), 0, &x1, &y1);
    GEOSCoordSeq_getXY_r(h, nearest.get(), 1, &x2, &y2);
    // Nearest is decided by plane coordinates, or by degrees in a latitude/longitude system; only
    // the chosen two points are measured on the Earth. The result can therefore exceed the true
    // shortest geodesic a little.
    const Ring ends = geographic(frame, Ring{QPointF(x1, y1), QPointF(x2, y2)});
    return pointDistance(frame, ends[0], ends[1]) / size;
}

// Measures between centroids by wrapping them as points and reusing minDistance, so units and
// modes behave alike in both functions.
double objectDistance(const Geometry &a, const Geometry &b, const DistanceSetup &setup, core::CalcMode mode)
{
    const PairedGeometries pair = pairGeometries(a, b, setup);
    // The centroids are taken after pairing, so both are already in the common system.
    const PointImpl ca(pair.a->coordSystem(), pair.a->centroid());
    const PointImpl cb(pair.b->coordSystem(), pair.b->centroid());
    DistanceSetup plain = setup;
    // The pairing is done, and repeating it on the points is switched off.
    plain.pairSystems = plain.transformOther = false;
    return minDistance(ca, cb, plain, mode);
}

namespace {

// An inverse flattening of 0 stands for a sphere and would otherwise be a division by zero.
geod_geodesic ellipsoid(double semiMajor, double inverseFlattening)
{
    geod_geodesic geodesic{};
    geod_init(&geodesic, semiMajor, inverseFlattening == 0 ? 0.0 : 1.0 / inverseFlattening);
    return geodesic;
}

} // namespace

// Returns the distance in the unit of semiMajor and the azimuth at the starting point, in degrees
// clockwise from north. Points hold longitude in x and latitude in y.
std::pair<double, double> backGeodesicProblem(const QPointF &from, const QPointF &to, double semiMajor,
                                              double inverseFlattening)
{
    const geod_geodesic geodesic = ellipsoid(semiMajor, inverseFlattening);
    double distance = 0, azimuth = 0;
    geod_inverse(&geodesic, from.y(), from.x(), to.y(), to.x(), &distance, &azimuth, nullptr);
    // The solver reports azimuths from -180 to 180, and fmod keeps the sign; adding a turn to
    // negative ones brings them into 0 to 360, so due west changes from -90 to 270.
    azimuth = std::fmod(azimuth, 360.0);
    if (azimuth < 0)
        azimuth += 360.0;
    return {distance, azimuth};
}

// The counterpart of backGeodesicProblem: its azimuth and distance, applied to the same start and
// ellipsoid, lead back to the end point within rounding. The distance must be in the unit of
// semiMajor.
QPointF directGeodesicProblem(const QPointF &start, double azimuth, double distance, double semiMajor,
                              double inverseFlattening)
{
    const geod_geodesic geodesic = ellipsoid(semiMajor, inverseFlattening);
    double lat = 0, lon = 0;
    geod_direct(&geodesic, start.y(), start.x(), azimuth, distance, &lat, &lon, nullptr);
    // Latitude and longitude change places again, since points keep longitude in x.
    return QPointF(lon, lat);
}

} // namespace norvia::geometry

