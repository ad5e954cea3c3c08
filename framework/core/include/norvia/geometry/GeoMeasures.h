#pragma once
// Lengths, perimeters and areas of geometries by calculation method, in a
// unit named as the unit catalogue names it ("m", "km", "mi", "sq km",
// "sq mi", "hectare" ...):
// - cartesian: in the plane of the coordinates, converted from the system's
//   unit (refused for latitude/longitude, whose plane is in degrees);
// - spherical: on the sphere of radius (2a + b) / 3 of the system's ellipsoid;
// - ellipsoidal: geodesics on the system's ellipsoid (PROJ's geodesic).
// Projected systems are measured on their geographic coordinates; a
// non-earth system only in the plane. Holes subtract; ring orientation does
// not matter. Failures throw std::runtime_error with an English text.

#include <norvia/geometry/CoordSystemFwd.h>

#include <QPointF>
#include <QString>

#include <utility>

namespace norvia::geometry {
class Geometry;
}

namespace norvia::core {

// 0 cartesian, 1 spherical, 2 ellipsoidal, 255 the system's default.
using CalcMode = unsigned char;
constexpr CalcMode CartesianMode = 0;
constexpr CalcMode SphericalMode = 1;
constexpr CalcMode EllipsoidalMode = 2;
constexpr CalcMode DefaultMode = 255;
constexpr CalcMode UnknownMode = 254;

// "cartesian", "spherical", "ellipsoidal" in any case give 0-2, an empty
// text 255, any other text UnknownMode (no method).
CalcMode findCalcMode(const QString &name);
// 255 becomes the system's default method (cartesian without a system or
// for a non-earth one); other modes stay.
CalcMode correctCalcModeForCs(CalcMode mode, const cs::CoordSystemPtr &cs);

} // namespace norvia::core

namespace norvia::geometry {

// Two more methods for lengths and distances (not areas): Lambert's formula
// for long lines and Vincenty's inverse formula on the system's ellipsoid.
// Vincenty's iteration does not converge for nearly antipodal points: it
// is bounded and then throws.
constexpr core::CalcMode LambertMode = 3;
constexpr core::CalcMode VincentyMode = 4;

double length(const Geometry &g, const QString &unit, core::CalcMode mode = core::DefaultMode);
double perimeter(const Geometry &g, const QString &unit, core::CalcMode mode = core::DefaultMode);
double area(const Geometry &g, const QString &unit, core::CalcMode mode = core::DefaultMode);

inline double cartesianLength(const Geometry &g, const QString &unit) { return length(g, unit, core::CartesianMode); }
inline double sphericalLength(const Geometry &g, const QString &unit) { return length(g, unit, core::SphericalMode); }
inline double ellipsoidLength(const Geometry &g, const QString &unit) { return length(g, unit, core::EllipsoidalMode); }
inline double cartesianPerimeter(const Geometry &g, const QString &unit) { return perimeter(g, unit, core::CartesianMode); }
inline double sphericalPerimeter(const Geometry &g, const QString &unit) { return perimeter(g, unit, core::SphericalMode); }
inline double ellipsoidPerimeter(const Geometry &g, const QString &unit) { return perimeter(g, unit, core::EllipsoidalMode); }
inline double cartesianArea(const Geometry &g, const QString &unit) { return area(g, unit, core::CartesianMode); }
inline double sphericalArea(const Geometry &g, const QString &unit) { return area(g, unit, core::SphericalMode); }
inline double ellipsoidArea(const Geometry &g, const QString &unit) { return area(g, unit, core::EllipsoidalMode); }

inline double lambertLength(const Geometry &g, const QString &unit) { return length(g, unit, LambertMode); }
inline double vincentyLength(const Geometry &g, const QString &unit) { return length(g, unit, VincentyMode); }
inline double lambertPerimeter(const Geometry &g, const QString &unit) { return perimeter(g, unit, LambertMode); }
inline double vincentyPerimeter(const Geometry &g, const QString &unit) { return perimeter(g, unit, VincentyMode); }

// Distances between two geometries in a unit, by the method of the first
// one's system (b is taken into a's system; a missing system is taken from
// the other). The smallest distance: GEOS in the plane; on the sphere or
// ellipsoid the geodesic between two points, and between other shapes the
// geodesic between their nearest points in longitude/latitude (exact when
// they touch or are points). The centroid distance: between the centroids.
struct DistanceSetup
{
    QString unit;
    bool pairSystems = true;   // take a missing system from the other geometry
    bool transformOther = true; // take b into a's system when they differ
};

double minDistance(const Geometry &a, const Geometry &b, const DistanceSetup &setup, core::CalcMode mode);
double objectDistance(const Geometry &a, const Geometry &b, const DistanceSetup &setup, core::CalcMode mode);

inline double smallestDistance(const Geometry &a, const Geometry &b, const DistanceSetup &s) { return minDistance(a, b, s, core::DefaultMode); }
inline double centroidDistance(const Geometry &a, const Geometry &b, const DistanceSetup &s) { return objectDistance(a, b, s, core::DefaultMode); }

// The two geodesic tasks on an ellipsoid of that semi-major axis and
// inverse flattening (0: a sphere), points as (longitude, latitude) in
// degrees, distances in metres, azimuths in degrees from north clockwise:
// distance and azimuth (0 to 360) from one point to another; the point at
// an azimuth and distance.
std::pair<double, double> backGeodesicProblem(const QPointF &from, const QPointF &to, double semiMajor,
                                              double inverseFlattening);
QPointF directGeodesicProblem(const QPointF &start, double azimuth, double distance, double semiMajor,
                              double inverseFlattening);

} // namespace norvia::geometry
