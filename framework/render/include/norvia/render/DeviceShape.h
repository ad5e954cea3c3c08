#pragma once
// The lines or areas of one object in device coordinates, flat: every ring
// or line's points one after another in one buffer, so reading a shape of
// many rings makes no object per ring and a reused shape allocates nothing.
// It stands for the geometry the layer would draw for the object's feature
// (mapped and thinned as the layer maps and thins it): one polygon or line,
// or a collection of them.

#include <norvia/cs/CoordSystem.h>
#include <norvia/geometry/Geometry.h>

#include <QPointF>
#include <QRectF>

#include <vector>

namespace norvia::render {

class DeviceShape
{
public:
    enum class Kind
    {
        Areas,
        Lines
    };

    Kind kind() const { return m_kind; }
    // The geometry stood for is a collection: a multipolygon or a
    // multiline, its parts drawn one by one.
    bool isCollection() const { return m_collection; }
    // The system of the geometry stood for, in which its parts' patterns are anchored.
    const cs::CoordSystemPtr &coordSystem() const { return m_system; }
    // No geometry at all (a feature of that shape draws nothing and is not
    // counted); a collection may be empty.
    bool isNull() const { return !m_collection && parts() == 0; }

    // Polygons (areas) or lines.
    int parts() const { return int(m_bounds.size()); }
    // The exact bounds of a part's points (a polygon's every ring).
    const QRectF &partBounds(int part) const { return m_bounds[std::size_t(part)]; }
    // The rings of polygon `part` (its exterior first, then its holes) are
    // rings [firstRing, endRing); a line is ring `part`.
    int firstRing(int part) const { return m_kind == Kind::Lines ? part : part == 0 ? 0 : m_polygonEnds[std::size_t(part) - 1]; }
    int endRing(int part) const { return m_kind == Kind::Lines ? part + 1 : m_polygonEnds[std::size_t(part)]; }

    int rings() const { return int(m_ringEnds.size()); }
    const QPointF *ringPoints(int ring) const { return m_points.data() + ringStart(ring); }
    int ringSize(int ring) const { return m_ringEnds[std::size_t(ring)] - ringStart(ring); }
    // As QPolygonF::boundingRect gives it for the ring's points.
    QRectF ringBounds(int ring) const { return boundsOf(ringStart(ring), m_ringEnds[std::size_t(ring)]); }
    std::size_t pointCount() const { return m_points.size(); }

    // The geometry stood for, and one part of it alone (as a collection's
    // part draws): for styles that draw geometries only. Null for a null shape.
    geometry::GeometryConstPtr geometry() const;
    geometry::GeometryConstPtr partGeometry(int part) const;

    // Building -------------------------------------------------------------

    // Empties the shape for another object, keeping the room it has.
    void reset(Kind kind, bool collection, const cs::CoordSystemPtr &system);
    // Where a ring's or line's points go: appended, then ended by one of the below.
    std::vector<QPointF> &pointBuffer() { return m_points; }
    // The points appended since the last ring ended make a ring of an area,
    // closed as the geometry's rings close (the first point appended unless
    // the last equals it).
    void endRing();
    // The rings ended since the last polygon make one polygon.
    void endPolygon();
    // The points appended since the last line make a line.
    void endLine();
    // Other shapes' parts after this one's, in order (of the same kind).
    void append(const std::vector<DeviceShape> &others);
    // Room for this many points, rings and parts in all.
    void reserve(std::size_t points, std::size_t rings, std::size_t parts);

    // Room held: what a holder of spare shapes weighs them by.
    std::size_t capacityBytes() const;
    // Gives back room beyond these many points and rings.
    void shrink(std::size_t points, std::size_t rings);

private:
    int ringStart(int ring) const { return ring == 0 ? 0 : m_ringEnds[std::size_t(ring) - 1]; }
    QRectF boundsOf(int firstPoint, int endPoint) const;

    Kind m_kind = Kind::Areas;
    bool m_collection = false;
    cs::CoordSystemPtr m_system;
    std::vector<QPointF> m_points;
    std::vector<int> m_ringEnds;
    std::vector<int> m_polygonEnds;
    std::vector<QRectF> m_bounds;
};

} // namespace norvia::render
