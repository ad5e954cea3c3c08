#pragma once
// Geometries and styles as scripts hold them: shared with the records and
// tables they came from, and going back into records as they are. Each
// wrapper reaches its native object through the checked innerObj(), so an
// empty wrapper fails every call with the same message.

#include <norvia/cs/CoordSystem.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/python/ShadowInnerProtector.h>

#include <QByteArray>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <QVariant>

#include <memory>
#include <utility>

namespace norvia::geometry {
class LineString;
class LinearRingImpl;
class MifService;
} // namespace norvia::geometry

namespace norvia::python::core::geometry {

using GeometryPtr = std::shared_ptr<norvia::geometry::Geometry>;

// The kinds as scripts number them.
enum class Type {
    Unknown = 0,
    Point,
    Line,
    LineString,
    Polygon,
    MultiPoint,
    MultiLineString,
    MultiPolygon,
    GeometryCollection,
    Arc,
    Ellipse,
    Rectangle,
    RoundedRectangle,
    Text,
};

class ShadowGeometry : protected ShadowInnerProtector<norvia::geometry::Geometry, GeometryPtr>
{
public:
    ShadowGeometry() = default;
    explicit ShadowGeometry(GeometryPtr geometry);

    // The wrapper class a native geometry becomes, by its registered type
    // name: "ShadowPoint" ... "ShadowText", "ShadowGeometry" for any other.
    static const char *wrapperName(const norvia::geometry::Geometry &geometry);
    using ShadowInnerProtector::missingObjectMessage;

    explicit operator bool() const { return bool(m_holder); }
    const GeometryPtr &held() const { return m_holder; }
    GeometryPtr inner() const { return innerObj(); }
    // The inner object as its concrete class; empty when it is of another.
    template <class T>
    std::shared_ptr<T> innerObj_typed() const
    {
        return std::dynamic_pointer_cast<T>(innerObj());
    }

    Type type() const;
    QString id() const;
    QString name() const;
    QRectF bounds() const;
    cs::CoordSystemPtr cs() const;
    void set_cs(const cs::CoordSystemPtr &system);
    // What a record's "+geometry" holds.
    QVariant toVariant() const;

    // Text and binary forms. "SRID=n;..." (case as written) takes the
    // system of EPSG code n, whatever `system` says.
    QString to_wkt() const;
    QByteArray to_wkb() const;
    static GeometryPtr from_wkt(const QString &wkt, const cs::CoordSystemPtr &system = {});
    static GeometryPtr from_wkb(const QByteArray &wkb, const cs::CoordSystemPtr &system = {});
    static QString convertGeometryToJson(const ShadowGeometry &g);
    static GeometryPtr geometryFromJson(const QString &json, const cs::CoordSystemPtr &system = {});
    static QString geometryToMif(const ShadowGeometry &g);
    static GeometryPtr geometryFromMif(const QString &mif);

    // Measures: in the plane without a system, else in the unit named
    // (empty: the system's own; square metres for a geographic area).
    double area(const QString &unit = {}) const;
    double perimeter(const QString &unit = {}) const;
    double length(const QString &unit = {}) const;
    double distance(const ShadowGeometry &other, const QString &unit = {}) const;
    // (distance, azimuth from north clockwise) and the point reached.
    static std::pair<double, double> distance_by_points(const QPointF &from, const QPointF &to,
                                                        const cs::CoordSystemPtr &system);
    static QPointF point_by_azimuth(const QPointF &start, double azimuth, double distance,
                                    const cs::CoordSystemPtr &system);

    // Predicates, this geometry first.
    virtual bool equals(const ShadowGeometry &other) const;
    bool almost_equals(const ShadowGeometry &other, double tolerance) const;
    bool contains(const ShadowGeometry &other) const;
    bool crosses(const ShadowGeometry &other) const;
    bool disjoint(const ShadowGeometry &other) const;
    bool intersects(const ShadowGeometry &other) const;
    bool overlaps(const ShadowGeometry &other) const;
    bool touches(const ShadowGeometry &other) const;
    bool within(const ShadowGeometry &other) const;
    bool covers(const ShadowGeometry &other) const;
    QString relate(const ShadowGeometry &other) const;
    bool is_valid() const;
    QString is_valid_reason() const;

    // Derived geometries: new objects, null where there is none.
    static GeometryPtr centroid(const ShadowGeometry &g);
    static GeometryPtr convex_hull(const ShadowGeometry &g);
    static GeometryPtr boundary(const ShadowGeometry &g);
    static GeometryPtr envelope(const ShadowGeometry &g);
    static GeometryPtr buffer(const ShadowGeometry &g, double distance, int resolution = 16, int capStyle = 1,
                              int joinStyle = 1, double mitreLimit = 5.0);
    static GeometryPtr difference(const ShadowGeometry &a, const ShadowGeometry &b);
    static GeometryPtr intersection(const ShadowGeometry &a, const ShadowGeometry &b);
    static GeometryPtr symmetric_difference(const ShadowGeometry &a, const ShadowGeometry &b);
    static GeometryPtr union_(const ShadowGeometry &a, const ShadowGeometry &b);
    static GeometryPtr polyline_split(const ShadowGeometry &g, const ShadowGeometry &splitter);
    static GeometryPtr convertToMultiLineString(const ShadowGeometry &g);
    static GeometryPtr convertFromLineStringsToPolygons(const ShadowGeometry &g);
    static GeometryPtr affine_transform(const ShadowGeometry &g, const QTransform &transform);
    // Null for an empty g (no error).
    static GeometryPtr reproject(const ShadowGeometry &g, const cs::CoordSystemPtr &system);
    static GeometryPtr rotate(const ShadowGeometry &g, const QPointF &center, double degrees);
    static GeometryPtr clone(const ShadowGeometry &g);
    static GeometryPtr normalize(const ShadowGeometry &g);

    // The forms PY1's scripts use.
    // std::runtime_error for a text that is no geometry.
    static ShadowGeometry fromWkt(const QString &wkt, const cs::CoordSystemPtr &system = {});
    QString toWkt() const;
    QRectF boundingRect() const;
    cs::CoordSystemPtr coordSystem() const;

    virtual ~ShadowGeometry() = default;
};

// The points of a line string or ring, edited in place. Indices outside
// the points raise std::out_of_range.
class ShadowPointsLS : protected ShadowInnerProtector<norvia::geometry::LineString,
                                                      std::shared_ptr<norvia::geometry::LineString>>
{
public:
    explicit ShadowPointsLS(std::shared_ptr<norvia::geometry::LineString> line);
    using ShadowInnerProtector::missingObjectMessage;

    int count() const;
    QPointF at(int index) const;
    void set(int index, const QPointF &point);
    // 0 <= index <= count(); on a ring, the closing point stays last.
    void insert(int index, const QPointF &point);
    void append(const QPointF &point);
    void remove(int index);
    bool get_clockwise() const;
    void set_clockwise(bool clockwise);
};

// The copy of g's geometry a typed collection takes: std::logic_error "Объект
// данного типа (%1) не поддерживается." with g's kind when it is not a T.
template <class T>
std::unique_ptr<T> cloneInnerAs(const ShadowGeometry &g);
[[noreturn]] void throwUnsupportedKind(const QString &kind);

template <class T>
std::unique_ptr<T> cloneInnerAs(const ShadowGeometry &g)
{
    std::unique_ptr<norvia::geometry::Geometry> copy = g.inner()->clone();
    if (auto *kind = dynamic_cast<T *>(copy.get())) {
        copy.release();
        return std::unique_ptr<T>(kind);
    }
    throwUnsupportedKind(g.id());
}

// Orders the points of a line string or ring one way round, in place.
void setLineOrientation(norvia::geometry::LineString &line, bool clockwise);

// The MIF service the framework registered; std::runtime_error without one.
const norvia::geometry::MifService &mifService();

} // namespace norvia::python::core::geometry
