/*
 * Wraps the native geometries for scripts: conversion to and from text and binary forms, measures,
 * spatial predicates, set operations and editing of point lists. A wrapper holds a shared
 * geometry, which each method fetches with innerObj before passing it to the native function;
 * operations that build a geometry return it as a shared pointer. Measures depend on the
 * coordinate system: without one they are taken in the plane of the coordinates and the unit is
 * ignored. Point lists are edited on a copy that is then written back, and the edits keep rings
 * closed.
 */
#include <norvia/python/core/geometry/ShadowGeometry.h>

#include <norvia/ServiceLocator.h>
#include <norvia/cs/CoordTransform.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/geometry/GeoCentroids.h>
#include <norvia/geometry/GeoMeasures.h>
#include <norvia/geometry/GeoOperations.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/geometry/LineString.h>
#include <norvia/geometry/Operations.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/geometry/Visitor.h>
#include <norvia/mif/MifService.h>
#include <norvia/python/CallWithTrace.h>

#include <QHash>
#include <QObject>
#include <QLineF>

#include <cmath>
#include <stdexcept>

namespace norvia::python::core::geometry {

namespace ng = norvia::geometry;

namespace {

// The argument is converted to the base pointer first, so the variant has to be read back as a
// shared pointer to Serializable, not to the geometry type.
QVariant serializableVariant(std::shared_ptr<serialization::Serializable> value)
{
    return QVariant::fromValue(std::move(value));
}

// Moves ownership from a unique to a shared pointer. A null geometry stays a null pointer.
GeometryPtr shared(ng::GeometryUPtr geometry)
{
    return GeometryPtr(std::move(geometry));
}

struct Kind
{
    // Points to a string literal, so wrapperName can return it without anyone having to free it.
    const char *wrapper;
    Type type;
};

// The dispatch table: the registered type name decides the wrapper class.
const QHash<QString, Kind> &kinds()
{
    // Built once, on first use. The keys must equal what class_id returns, which is not always the
    // enum's spelling: RoundRectangle maps to RoundedRectangle.
    static const QHash<QString, Kind> table = {
        {QStringLiteral("Point"), {"ShadowPoint", Type::Point}},
        {QStringLiteral("Line"), {"ShadowLine", Type::Line}},
        {QStringLiteral("LineString"), {"ShadowLineString", Type::LineString}},
        {QStringLiteral("Polygon"), {"ShadowPolygon", Type::Polygon}},
        {QStringLiteral("GeometryCollection"), {"ShadowCollection", Type::GeometryCollection}},
        {QStringLiteral("MultiPoint"), {"ShadowMultiPoint", Type::MultiPoint}},
        {QStringLiteral("MultiLineString"), {"ShadowMultiLineString", Type::MultiLineString}},
        {QStringLiteral("MultiPolygon"), {"ShadowMultiPolygon", Type::MultiPolygon}},
        {QStringLiteral("Rectangle"), {"ShadowRectangle", Type::Rectangle}},
        {QStringLiteral("RoundRectangle"), {"ShadowRoundRectangle", Type::RoundedRectangle}},
        {QStringLiteral("Ellipse"), {"ShadowEllipse", Type::Ellipse}},
        {QStringLiteral("Arc"), {"ShadowArc", Type::Arc}},
        {QStringLiteral("Text"), {"ShadowText", Type::Text}},
    };
    return table;
}

// A planar measure of a system that has none, or none on the earth.
bool planeSystem(const cs::CoordSystemPtr &system)
{
    return !system || system->isNonEarth();
}

// The unit a length is given in when the script names none: the system's
// own, metres for a geographic one (whose degrees measure no length).
QString lengthUnit(const QString &unit, const cs::CoordSystemPtr &system)
{
    // A named unit is passed on unchecked. Below this the system is dereferenced, so callers must
    // deal with a null system first.
    if (!unit.isEmpty())
        return unit;
    return system->isLatLong() ? cs::OrvexFactory::defaultOrvexFactory()->unitById(cs::LinearUnit::MIUnitCode(7)).name()
                               : system->unit().name();
}

QPointF toGeographic(const cs::CoordSystemPtr &system, const QPointF &point)
{
    // The points of a geographic system are already in degrees and must not be converted again.
    if (system->isLatLong())
        return point;
    QPointF geographic;
    if (!system->inverse(point, geographic))
        cs::CoordTransform::throwTransformFailed();
    return geographic;
}

// Counter-clockwise from the x axis, in degrees.
double angleBetweenPoints(const QPointF &from, const QPointF &to)
{
    // The result lies between -180 and 180: from (0, 0) to (0, -1) gives -90. Equal points give 0.
    return std::atan2(to.y() - from.y(), to.x() - from.x()) * 180.0 / M_PI;
}

// Uses the same angle convention as angleBetweenPoints: from (1, 1) with angle 90 and distance 2
// it arrives at (1, 3).
QPointF pointOffset(const QPointF &start, double angle, double distance)
{
    const double radians = angle * M_PI / 180.0;
    return start + QPointF(std::cos(radians), std::sin(radians)) * distance;
}

} // namespace

ShadowGeometry::ShadowGeometry(GeometryPtr geometry) : ShadowInnerProtector(std::move(geometry)) {}

// A type missing from the table falls back to the base wrapper, so it can still be used through
// the common methods. The type method falls back to Unknown in the same way.
const char *ShadowGeometry::wrapperName(const ng::Geometry &geometry)
{
    const auto found = kinds().constFind(geometry.class_id());
    return found == kinds().constEnd() ? "ShadowGeometry" : found->wrapper;
}

Type ShadowGeometry::type() const
{
    const auto found = kinds().constFind(innerObj()->class_id());
    return found == kinds().constEnd() ? Type::Unknown : found->type;
}

QString ShadowGeometry::id() const { return innerObj()->class_id(); }
QString ShadowGeometry::name() const { return innerObj()->name(); }
QRectF ShadowGeometry::bounds() const { return innerObj()->boundingRect(); }
cs::CoordSystemPtr ShadowGeometry::cs() const { return innerObj()->coordSystem(); }
// Attaches a system to the coordinates as they are; reproject is the method that transforms them.
void ShadowGeometry::set_cs(const cs::CoordSystemPtr &system) { innerObj()->setCoordSystem(system); }

QVariant ShadowGeometry::toVariant() const { return serializableVariant(innerObj()); }

QString ShadowGeometry::to_wkt() const
{
    // The writer sees a copy, never the script's own object.
    const ng::GeometryUPtr copy = innerObj()->clone();
    return ng::GeometryFactory::toWkt(*copy);
}

QByteArray ShadowGeometry::to_wkb() const { return ng::GeometryFactory::toWkb(*innerObj()); }

// Text that starts with SRID carries its own system, which takes the place of the argument:
// SRID=4326;POINT (1 2) gets the system of EPSG code 4326 whatever was passed. The test is
// case-sensitive, so a lower-case prefix is read as plain WKT.
GeometryPtr ShadowGeometry::from_wkt(const QString &wkt, const cs::CoordSystemPtr &system)
{
    if (!wkt.startsWith(QLatin1String("SRID")))
        return shared(ng::GeometryFactory::fromWkt(wkt, system));
    int srid = 0;
    ng::GeometryUPtr geometry = ng::GeometryFactory::fromEwkt(wkt, {}, &srid);
    cs::CoordSystemPtr sridSystem;
    // The lookup error is wrapped so that the script learns which SRID failed; a null result below
    // is reported the same way, but without a cause.
    try {
        sridSystem = cs::OrvexFactory::defaultOrvexFactory()->createFromEpsg(srid);
    } catch (const std::exception &e) {
        throw std::runtime_error(
            QStringLiteral("SRID %1 names no coordinate system: %2").arg(srid).arg(QString::fromUtf8(e.what())).toStdString());
    }
    if (!sridSystem)
        throw std::runtime_error(QStringLiteral("SRID %1 names no coordinate system").arg(srid).toStdString());
    geometry->setCoordSystem(sridSystem);
    return shared(std::move(geometry));
}

GeometryPtr ShadowGeometry::from_wkb(const QByteArray &wkb, const cs::CoordSystemPtr &system)
{
    return shared(ng::GeometryFactory::fromWkb(wkb, system));
}

QString ShadowGeometry::convertGeometryToJson(const ShadowGeometry &g) { return ng::convertGeometryToJson(*g.innerObj()); }

GeometryPtr ShadowGeometry::geometryFromJson(const QString &json, const cs::CoordSystemPtr &system)
{
    return shared(ng::geometryFromJson(json, system));
}

QString ShadowGeometry::geometryToMif(const ShadowGeometry &g) { return mifService().save(g.innerObj()); }

GeometryPtr ShadowGeometry::geometryFromMif(const QString &mif) { return mifService().load(mif); }

double ShadowGeometry::area(const QString &unit) const
{
    const GeometryPtr g = innerObj();
    const cs::CoordSystemPtr system = g->coordSystem();
    // Without a system there is nothing to convert, so the unit is ignored. The two native
    // functions differ only in the case of their first letter: Area takes the bare geometry, area
    // also a unit and a mode. Perimeter, length and distance below make the same split.
    if (!system)
        return ng::Area(*g);
    QString name = unit;
    // A geographic system needs a fixed area unit here, since its degrees measure no area.
    if (name.isEmpty())
        name = system->isLatLong()
                   ? cs::OrvexFactory::defaultOrvexFactory()->areaUnitById(cs::LinearUnit::MIUnitCode(21)).name()
                   : system->unit().name();
    return ng::area(*g, name, norvia::core::DefaultMode);
}

double ShadowGeometry::perimeter(const QString &unit) const
{
    const GeometryPtr g = innerObj();
    const cs::CoordSystemPtr system = g->coordSystem();
    if (!system)
        return ng::Perimeter(*g);
    return ng::perimeter(*g, lengthUnit(unit, system), norvia::core::DefaultMode);
}

double ShadowGeometry::length(const QString &unit) const
{
    const GeometryPtr g = innerObj();
    const cs::CoordSystemPtr system = g->coordSystem();
    if (!system)
        return ng::Length(*g);
    return ng::length(*g, lengthUnit(unit, system), norvia::core::DefaultMode);
}

double ShadowGeometry::distance(const ShadowGeometry &other, const QString &unit) const
{
    const GeometryPtr g = innerObj();
    const GeometryPtr o = other.innerObj();
    ng::DistanceSetup setup;
    // Both geometries need a system for this branch; if either lacks one, the planar distance is
    // used. The default unit comes from this geometry, so swapping the two can change the unit of
    // the result.
    if (g->coordSystem() && o->coordSystem()) {
        setup.unit = lengthUnit(unit, g->coordSystem());
        return ng::minDistance(*g, *o, setup, norvia::core::DefaultMode);
    }
    // The plane of the coordinates, whatever the unit says.
    return ng::Distance(*g, *o);
}

std::pair<double, double> ShadowGeometry::distance_by_points(const QPointF &from, const QPointF &to,
                                                             const cs::CoordSystemPtr &system)
{
    if (planeSystem(system)) {
        // Turns the counter-clockwise angle from the x axis into a clockwise azimuth from north.
        // East has angle 0, giving 450 and then 90; north has angle 90, giving 360 and then 0. The
        // loops bring the result into the range from 0 up to, but not including, 360.
        double azimuth = 360.0 - angleBetweenPoints(from, to) + 90.0;
        while (azimuth >= 360.0)
            azimuth -= 360.0;
        while (azimuth < 0)
            azimuth += 360.0;
        // Multiplies by the unit's conversion, where point_by_azimuth divides by it, so a distance
        // from here can be fed back there.
        const double distance = QLineF(from, to).length() * (system ? system->unit().conversion() : 1.0);
        return {distance, azimuth};
    }
    // The geodesic problem needs degrees, so projected points are converted first; the ellipsoid
    // is the system's own.
    return ng::backGeodesicProblem(toGeographic(system, from), toGeographic(system, to), system->getSemiMajor(),
                                   system->getInvFlattening());
}

QPointF ShadowGeometry::point_by_azimuth(const QPointF &start, double azimuth, double distance,
                                         const cs::CoordSystemPtr &system)
{
    // The reverse of the azimuth formula above: azimuth 90 gives angle 360, which points east. The
    // angle needs no reduction, because sine and cosine repeat every 360 degrees.
    if (planeSystem(system))
        return pointOffset(start, 360.0 - (azimuth - 90.0), system ? distance / system->unit().conversion() : distance);
    const QPointF end = ng::directGeodesicProblem(toGeographic(system, start), azimuth, distance,
                                                  system->getSemiMajor(), system->getInvFlattening());
    // The end point comes out in degrees, so only a projected system needs the step back into its
    // own coordinates.
    if (system->isLatLong())
        return end;
    QPointF projected;
    if (!system->forward(end, projected))
        cs::CoordTransform::throwTransformFailed();
    return projected;
}

// This and the following predicates pass both geometries on as they are, without transforming
// either one here, and throw through innerObj when a wrapper is empty.
bool ShadowGeometry::equals(const ShadowGeometry &other) const { return ng::Equals(*innerObj(), *other.innerObj()); }
bool ShadowGeometry::almost_equals(const ShadowGeometry &other, double tolerance) const
{
    return ng::EqualsExact(*innerObj(), *other.innerObj(), tolerance);
}
bool ShadowGeometry::contains(const ShadowGeometry &other) const { return ng::Contains(*innerObj(), *other.innerObj()); }
bool ShadowGeometry::crosses(const ShadowGeometry &other) const { return ng::Crosses(*innerObj(), *other.innerObj()); }
bool ShadowGeometry::disjoint(const ShadowGeometry &other) const { return ng::Disjoint(*innerObj(), *other.innerObj()); }
bool ShadowGeometry::intersects(const ShadowGeometry &other) const
{
    return ng::Intersects(*innerObj(), *other.innerObj());
}
bool ShadowGeometry::overlaps(const ShadowGeometry &other) const { return ng::Overlaps(*innerObj(), *other.innerObj()); }
bool ShadowGeometry::touches(const ShadowGeometry &other) const { return ng::Touches(*innerObj(), *other.innerObj()); }
bool ShadowGeometry::within(const ShadowGeometry &other) const { return ng::Within(*innerObj(), *other.innerObj()); }
bool ShadowGeometry::covers(const ShadowGeometry &other) const { return ng::Covers(*innerObj(), *other.innerObj()); }

QString ShadowGeometry::relate(const ShadowGeometry &other) const
{
    // The result has exactly nine characters, each 0, 1, 2 or F. Other symbols become F and a
    // short matrix is padded: 21* turns into 21FFFFFFF.
    QString matrix = ng::intersectionMatrix(*innerObj(), *other.innerObj()).left(9);
    for (QChar &cell : matrix)
        if (cell != QLatin1Char('0') && cell != QLatin1Char('1') && cell != QLatin1Char('2'))
            cell = QLatin1Char('F');
    return matrix.leftJustified(9, QLatin1Char('F'));
}

bool ShadowGeometry::is_valid() const { return ng::isValid(*innerObj()); }
QString ShadowGeometry::is_valid_reason() const { return ng::isValidReason(*innerObj()); }

GeometryPtr ShadowGeometry::centroid(const ShadowGeometry &g)
{
    const GeometryPtr inner = g.innerObj();
    const std::optional<QPointF> point = ng::TorvelCentroid(*inner);
    // A geometry without a centroid gives null. Otherwise the point takes over the system of its
    // source, so later measures treat both alike.
    return point ? std::make_shared<ng::PointImpl>(inner->coordSystem(), *point) : nullptr;
}

GeometryPtr ShadowGeometry::convex_hull(const ShadowGeometry &g) { return shared(ng::ConvexHull(*g.innerObj())); }
GeometryPtr ShadowGeometry::boundary(const ShadowGeometry &g) { return shared(ng::Boundary(*g.innerObj())); }
GeometryPtr ShadowGeometry::envelope(const ShadowGeometry &g) { return shared(ng::Envelope(*g.innerObj())); }

GeometryPtr ShadowGeometry::buffer(const ShadowGeometry &g, double distance, int resolution, int capStyle,
                                   int joinStyle, double mitreLimit)
{
    return shared(ng::Buffer(*g.innerObj(), distance, resolution, capStyle, joinStyle, mitreLimit));
}

// The order matters here, unlike in the other set operations: b is taken away from a.
GeometryPtr ShadowGeometry::difference(const ShadowGeometry &a, const ShadowGeometry &b)
{
    return shared(ng::Difference(*a.innerObj(), *b.innerObj()));
}
GeometryPtr ShadowGeometry::intersection(const ShadowGeometry &a, const ShadowGeometry &b)
{
    return shared(ng::Intersection(*a.innerObj(), *b.innerObj()));
}
GeometryPtr ShadowGeometry::symmetric_difference(const ShadowGeometry &a, const ShadowGeometry &b)
{
    return shared(ng::SymDifference(*a.innerObj(), *b.innerObj()));
}
GeometryPtr ShadowGeometry::union_(const ShadowGeometry &a, const ShadowGeometry &b)
{
    return shared(ng::Union(*a.innerObj(), *b.innerObj()));
}
GeometryPtr ShadowGeometry::polyline_split(const ShadowGeometry &g, const ShadowGeometry &splitter)
{
    return shared(ng::PolylineSplit(*g.innerObj(), *splitter.innerObj()));
}
GeometryPtr ShadowGeometry::convertToMultiLineString(const ShadowGeometry &g)
{
    return shared(ng::convertToMultiLineString(*g.innerObj()));
}
GeometryPtr ShadowGeometry::convertFromLineStringsToPolygons(const ShadowGeometry &g)
{
    auto result = ng::convertFromLineStringsToPolygons(*g.innerObj());
    // A nonzero second value means null for the caller, whatever the first part holds.
    return result.second == 0 ? shared(std::move(result.first)) : nullptr;
}

GeometryPtr ShadowGeometry::affine_transform(const ShadowGeometry &g, const QTransform &transform)
{
    ng::TransformVisitor visitor{QTransform()};
    // Has to be set before accept, or the visit would run with the identity given at construction.
    // The visitor collects its result during that call.
    visitor.transform = transform;
    g.innerObj()->accept(visitor);
    return visitor.result;
}

GeometryPtr ShadowGeometry::reproject(const ShadowGeometry &g, const cs::CoordSystemPtr &system)
{
    // An empty wrapper gives null here, where the other operations throw.
    if (!g)
        return nullptr;
    GeometryPtr result = shared(g.innerObj()->transformed(system));
    // Without a system the result would be measured in the plane later on, so the target system is
    // attached when the transformation left none.
    if (result && !result->coordSystem())
        result->setCoordSystem(system);
    return result;
}

GeometryPtr ShadowGeometry::rotate(const ShadowGeometry &g, const QPointF &center, double degrees)
{
    return shared(g.innerObj()->rotated(center, degrees));
}

GeometryPtr ShadowGeometry::clone(const ShadowGeometry &g) { return shared(g.innerObj()->clone()); }

GeometryPtr ShadowGeometry::normalize(const ShadowGeometry &g)
{
    // Works on a copy, so that normalising cannot reorder the script's own object.
    const ng::GeometryUPtr copy = g.innerObj()->clone();
    return shared(ng::normalizedGeometry(*copy));
}

// Unlike from_wkt, this looks for no SRID prefix and returns a wrapper. A parse error and a null
// result both become an exception that quotes the text.
ShadowGeometry ShadowGeometry::fromWkt(const QString &wkt, const cs::CoordSystemPtr &system)
{
    ng::GeometryUPtr geometry;
    try {
        geometry = ng::GeometryFactory::fromWkt(wkt, system);
    } catch (const std::exception &e) {
        throw std::runtime_error(QStringLiteral("Not a geometry: %1 (%2)").arg(wkt, QString::fromUtf8(e.what())).toStdString());
    }
    if (!geometry)
        throw std::runtime_error(QStringLiteral("Not a geometry: %1").arg(wkt).toStdString());
    return ShadowGeometry(shared(std::move(geometry)));
}

QString ShadowGeometry::toWkt() const
{
    // The local pointer keeps the geometry alive during the traced call, which captures it by
    // reference.
    const GeometryPtr g = innerObj();
    return callWithTrace([&] { return ng::GeometryFactory::toWkt(*g); });
}

QRectF ShadowGeometry::boundingRect() const { return bounds(); }
cs::CoordSystemPtr ShadowGeometry::coordSystem() const { return cs(); }

// ---- point lists

namespace {

// The reference points into the object that line holds, so callers keep that shared pointer in a
// local for as long as they edit.
ng::LineStringImpl &editable(const std::shared_ptr<ng::LineString> &line)
{
    auto *points = dynamic_cast<ng::LineStringImpl *>(line.get());
    if (!points)
        throw std::runtime_error(QStringLiteral("The points of a %1 cannot be edited").arg(line->class_id()).toStdString());
    return *points;
}

// Decided by type and not by coordinates: a plain line whose ends meet is not a ring and is edited
// without closing.
bool isRing(const ng::LineString &line) { return dynamic_cast<const ng::LinearRingImpl *>(&line) != nullptr; }

// Negative indexes are refused; they do not count from the end as in Python.
void checkIndex(int index, int size)
{
    if (index < 0 || index >= size)
        throw std::out_of_range(QStringLiteral("Index %1 out of range (%2 points)").arg(index).arg(size).toStdString());
}

// A ring's points without the closing one, and back: edits keep it closed.
QPolygonF openPoints(const ng::LineString &line)
{
    QPolygonF points = line.points();
    // Takes A B C A to A B C. The size test keeps a single point, which equals itself as first and
    // last, from being removed.
    if (isRing(line) && points.size() > 1 && points.first() == points.last())
        points.removeLast();
    return points;
}

} // namespace

ShadowPointsLS::ShadowPointsLS(std::shared_ptr<ng::LineString> line) : ShadowInnerProtector(std::move(line)) {}

int ShadowPointsLS::count() const { return innerObj()->pointCount(); }

QPointF ShadowPointsLS::at(int index) const
{
    const QPolygonF points = innerObj()->points();
    checkIndex(index, points.size());
    return points[index];
}

void ShadowPointsLS::set(int index, const QPointF &point)
{
    const auto line = innerObj();
    ng::LineStringImpl &target = editable(line);
    QPolygonF points = target.points();
    checkIndex(index, points.size());
    // The first and last points of a ring are the same corner and must move together: setting
    // index 0 or 3 of A B C A to D gives D B C D.
    if (isRing(target) && points.size() > 1 && (index == 0 || index == points.size() - 1)) {
        points.first() = point;
        points.last() = point;
    } else {
        points[index] = point;
    }
    // The points were edited in a copy, so nothing changes in the line until this call.
    target.setPoints(points);
}

void ShadowPointsLS::insert(int index, const QPointF &point)
{
    const auto line = innerObj();
    ng::LineStringImpl &target = editable(line);
    if (!isRing(target)) {
        QPolygonF points = target.points();
        // One more than the size is allowed, so that inserting at the end works as an append.
        checkIndex(index, points.size() + 1);
        points.insert(index, point);
        target.setPoints(points);
        return;
    }
    QPolygonF points = openPoints(target);
    checkIndex(index, target.pointCount() + 1);
    // Index 3 or 4 in the ring A B C A both put the point after C, giving A B C P A once closed.
    // Index 0 gives P A B C P, with the new point as start and end.
    points.insert(qMin(index, points.size()), point);
    target.setPoints(ng::closedRing(points));
}

// For a ring the new point goes before the closing one, so the ring stays closed; for a plain line
// it becomes the last point.
void ShadowPointsLS::append(const QPointF &point)
{
    const auto line = innerObj();
    insert(isRing(*line) ? openPoints(*line).size() : line->pointCount(), point);
}

void ShadowPointsLS::remove(int index)
{
    const auto line = innerObj();
    ng::LineStringImpl &target = editable(line);
    checkIndex(index, target.pointCount());
    if (!isRing(target)) {
        QPolygonF points = target.points();
        points.remove(index);
        target.setPoints(points);
        return;
    }
    // The closing point is the first one again.
    QPolygonF points = openPoints(target);
    // Only the closing point can have this index, and removing it means removing the first one. In
    // A B C D A, index 4 drops A and leaves B C D, closed again as B C D B.
    points.remove(index == points.size() ? 0 : index);
    target.setPoints(ng::closedRing(points));
}

bool ShadowPointsLS::get_clockwise() const { return ng::isClockwise(innerObj()->points()); }

void ShadowPointsLS::set_clockwise(bool clockwise) { setLineOrientation(*innerObj(), clockwise); }

// Always throws, so code after a call is not reached. The type is logic_error, which a handler for
// runtime_error does not catch.
void throwUnsupportedKind(const QString &kind)
{
    throw std::logic_error(QObject::tr("Объект данного типа (%1) не поддерживается.").arg(kind).toStdString());
}

// Lines of another kind are left as they are without an error, whereas the point edits above throw
// for them.
void setLineOrientation(ng::LineString &line, bool clockwise)
{
    auto *points = dynamic_cast<ng::LineStringImpl *>(&line);
    if (!points)
        return;
    const QPolygonF copy = points->points();
    points->setPoints(clockwise ? ng::makeClockwise(copy) : ng::makeCounterClockwise(copy));
}

const ng::MifService &mifService()
{
    // Only a service that was found is remembered. While there is none, each call looks again, so
    // a plug-in loaded later is picked up.
    static const ng::MifService *service = nullptr;
    if (!service) {
        // The locator's lock is held just for the lookup and is released at the end of this block.
        QReadLocker locker(&serviceLocator.lock());
        service = serviceLocator.get<ng::MifService>();
    }
    if (!service)
        throw std::runtime_error("No MIF service is registered (the TAB plug-in is not loaded)");
    return *service;
}

} // namespace norvia::python::core::geometry
