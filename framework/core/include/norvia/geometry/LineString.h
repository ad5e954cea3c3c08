/*
 * Builds the straight-line kinds around one virtual method, points(), so that length, centroid and
 * bounding box are declared once, in LineString, for all of them. LineImpl stores a single QLineF
 * and LineStringImpl a list of vertices. LinearRingImpl reuses that list and adds the rule that it
 * is closed, which is why setPoints() is virtual.
 */
#pragma once
// Straight lines, polylines and closed rings.

#include <norvia/geometry/Surface.h>

#include <QLineF>
#include <QPolygonF>

namespace norvia::geometry {

// Any geometry that is a sequence of vertices joined by straight segments.
class LineString : public Curve
{
public:
    // Returned by value; Qt shares the data of a QPolygonF until one copy is changed, so handing
    // out a stored list stays cheap.
    virtual QPolygonF points() const = 0;
    // Counts vertices as stored: a closed square ring has 5, because its first corner is repeated
    // at the end.
    int pointCount() const { return points().size(); }

    double length(const DistanceCalculator &calc) const override;
    bool calcCentroid(QPointF &point) const override;
    QRectF boundingRect() const override;

protected:
    using Curve::Curve;
};

// A single segment.
class LineImpl : public LineString
{
public:
    LineImpl(cs::CoordSystemPtr cs, const QLineF &line);

    QLineF line() const { return m_line; }
    void setLine(const QLineF &line) { m_line = line; }
    QPolygonF points() const override;

    QString class_id() const override;
    void load(serialization::InputArchive &archive, quint16 version) override;
    void save(serialization::OutputArchive &archive, quint16 version) const override;
    QString name() const override;
    void accept(VisitorBase &visitor) const override;
    GeosGeometryPtr convertToGEOSGeometry() const override;
    void initCoordFromGEOS(const GEOSGeom_t *g) override;

protected:
    GeometryUPtr transformed_impl(const Transform &transform) const override;
    void copyFrom_impl(GeometryUPtr other) override;
    LineImpl *unmanaged_clone() const override;

private:
    QLineF m_line;
};

class LineStringImpl : public LineString
{
public:
    explicit LineStringImpl(cs::CoordSystemPtr cs, const QPolygonF &points = {});

    QPolygonF points() const override { return m_points; }
    // Spares even the shared copy, but the reference follows later setPoints() calls and ends with
    // the object.
    const QPolygonF &constPoints() const { return m_points; }
    virtual void setPoints(const QPolygonF &points) { m_points = points; }

    QString class_id() const override;
    void load(serialization::InputArchive &archive, quint16 version) override;
    void save(serialization::OutputArchive &archive, quint16 version) const override;
    QString name() const override;
    void accept(VisitorBase &visitor) const override;
    GeosGeometryPtr convertToGEOSGeometry() const override;
    void initCoordFromGEOS(const GEOSGeom_t *g) override;

protected:
    GeometryUPtr transformed_impl(const Transform &transform) const override;
    void copyFrom_impl(GeometryUPtr other) override;
    LineStringImpl *unmanaged_clone() const override;

    // Open to derived classes; one that writes here directly bypasses setPoints() and must keep a
    // ring closed itself.
    QPolygonF m_points;
};

// A closed line string: the last point equals the first. Rings given open
// are closed on construction.
class LinearRingImpl : public LineStringImpl
{
public:
    // Given (0,0), (4,0), (4,3), the ring holds four points, with (0,0) again at the end. A
    // setPoints() call inside the base constructor would not reach the override below, so closing
    // cannot be left to that.
    explicit LinearRingImpl(cs::CoordSystemPtr cs, const QPolygonF &points = {});

    void setPoints(const QPolygonF &points) override;

    QString class_id() const override;
    QString name() const override;
    void accept(VisitorBase &visitor) const override;
    GeosGeometryPtr convertToGEOSGeometry() const override;

protected:
    GeometryUPtr transformed_impl(const Transform &transform) const override;
    void copyFrom_impl(GeometryUPtr other) override;
    LinearRingImpl *unmanaged_clone() const override;
};

// `points` with the first point appended when the polygon is not closed
// (empty stays empty).
QPolygonF closedRing(const QPolygonF &points);

} // namespace norvia::geometry
