/*
 * Stores many lines or polygons in flat arrays instead of one object per geometry. Points lie in
 * one vector, m_ringEnds holds the end of each ring in it, m_polygonEnds the end of each polygon
 * in the ring list, and m_bounds one box per part. A shape is reset, filled with points, and
 * closed by endRing and endPolygon for areas or by endLine for lines. append joins several shapes,
 * and geometry() turns the arrays back into geometry objects.
 */
#include <norvia/render/DeviceShape.h>

#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/PolygonImpl.h>

#include <QPolygonF>

#include <algorithm>

namespace norvia::render {

namespace {

QPolygonF polygonOf(const DeviceShape &shape, int ring)
{
    const QPointF *points = shape.ringPoints(ring);
    return QPolygonF(QVector<QPointF>(points, points + shape.ringSize(ring)));
}

// The first ring of a part is its exterior and the others are holes, so the part must have at
// least one ring. For rings 2 to 5 (end excluded) ring 2 is the outline and 2 interiors are
// reserved.
std::shared_ptr<geometry::PolygonImpl> polygonAt(const DeviceShape &shape, int part)
{
    const int first = shape.firstRing(part);
    auto polygon = std::make_shared<geometry::PolygonImpl>(shape.coordSystem(), polygonOf(shape, first));
    polygon->reserveInteriors(std::size_t(shape.endRing(part) - first - 1));
    for (int ring = first + 1; ring < shape.endRing(part); ++ring)
        polygon->addInterior(polygonOf(shape, ring));
    return polygon;
}

} // namespace

// clear() keeps the memory of the vectors, so a shape used again can be filled without allocating
// anew.
void DeviceShape::reset(Kind kind, bool collection, const cs::CoordSystemPtr &system)
{
    m_kind = kind;
    m_collection = collection;
    if (m_system != system)
        m_system = system;
    m_points.clear();
    m_ringEnds.clear();
    m_polygonEnds.clear();
    m_bounds.clear();
}

// Closes the ring by repeating its first point where needed, then stores the end, which is one
// past the last point. A square of 4 corners followed by a triangle of 3 gives 5 and 4 points, so
// m_ringEnds is {5, 9}.
void DeviceShape::endRing()
{
    const std::size_t start = std::size_t(ringStart(rings()));
    // QPointF's own (fuzzy) equality, as a ring's closing uses it.
    if (m_points.size() > start && !(m_points.back() == m_points[start]))
        m_points.push_back(QPointF(m_points[start]));
    m_ringEnds.push_back(int(m_points.size()));
}

// The range excludes endPoint. An empty range gives a null rectangle, and a single point one of
// zero width and height.
QRectF DeviceShape::boundsOf(int firstPoint, int endPoint) const
{
    if (firstPoint == endPoint)
        return QRectF();
    const QPointF *p = m_points.data();
    double left = p[firstPoint].x(), right = left, top = p[firstPoint].y(), bottom = top;
    for (int i = firstPoint + 1; i < endPoint; ++i) {
        left = std::min(left, p[i].x());
        right = std::max(right, p[i].x());
        top = std::min(top, p[i].y());
        bottom = std::max(bottom, p[i].y());
    }
    return QRectF(left, top, right - left, bottom - top);
}

// Call after endRing of the polygon's last ring, as the end stored is the number of rings so far.
// A polygon with one hole followed by one without gives {2, 3}. The box covers all rings of the
// polygon.
void DeviceShape::endPolygon()
{
    const int first = m_polygonEnds.empty() ? 0 : m_polygonEnds.back();
    m_polygonEnds.push_back(rings());
    m_bounds.push_back(boundsOf(ringStart(first), int(m_points.size())));
}

// A line takes one entry in the ring list and is not closed. It is a part by itself, so
// m_polygonEnds stays empty. The start has to be read before the new end is pushed.
void DeviceShape::endLine()
{
    const int start = ringStart(rings());
    m_ringEnds.push_back(int(m_points.size()));
    m_bounds.push_back(boundsOf(start, int(m_points.size())));
}

void DeviceShape::reserve(std::size_t points, std::size_t rings, std::size_t parts)
{
    m_points.reserve(points);
    m_ringEnds.reserve(rings);
    if (m_kind == Kind::Areas)
        m_polygonEnds.reserve(parts);
    m_bounds.reserve(parts);
}

// Kind, collection flag and system stay those of this shape, so the others should have been built
// with the same ones.
void DeviceShape::append(const std::vector<DeviceShape> &others)
{
    std::size_t points = m_points.size(), rings = m_ringEnds.size(), parts = m_bounds.size();
    for (const DeviceShape &other : others) {
        points += other.m_points.size();
        rings += other.m_ringEnds.size();
        parts += other.m_bounds.size();
    }
    reserve(points, rings, parts);
    for (const DeviceShape &other : others) {
        const int pointBase = int(m_points.size());
        const int ringBase = this->rings();
        m_points.insert(m_points.end(), other.m_points.begin(), other.m_points.end());
        // Ends are relative to their own shape and must be shifted. With 9 points and 2 rings
        // already here, a ring end of 5 becomes 14 and a polygon end of 1 becomes 3.
        for (const int end : other.m_ringEnds)
            m_ringEnds.push_back(end + pointBase);
        for (const int end : other.m_polygonEnds)
            m_polygonEnds.push_back(end + ringBase);
        m_bounds.insert(m_bounds.end(), other.m_bounds.begin(), other.m_bounds.end());
    }
}

std::size_t DeviceShape::capacityBytes() const
{
    return m_points.capacity() * sizeof(QPointF) + (m_ringEnds.capacity() + m_polygonEnds.capacity()) * sizeof(int) +
           m_bounds.capacity() * sizeof(QRectF);
}

// Swapping with an empty vector gives the memory back, which clear() would not. The contents go
// with it, and the arrays are tested one by one, so some may be emptied while others stay: reset
// the shape before filling it again.
void DeviceShape::shrink(std::size_t points, std::size_t rings)
{
    if (m_points.capacity() > points)
        std::vector<QPointF>().swap(m_points);
    if (m_ringEnds.capacity() > rings)
        std::vector<int>().swap(m_ringEnds);
    if (m_polygonEnds.capacity() > rings)
        std::vector<int>().swap(m_polygonEnds);
    if (m_bounds.capacity() > rings)
        std::vector<QRectF>().swap(m_bounds);
}

// For lines the part number is also the ring number.
geometry::GeometryConstPtr DeviceShape::partGeometry(int part) const
{
    if (m_kind == Kind::Lines)
        return std::make_shared<geometry::LineStringImpl>(m_system, polygonOf(*this, part));
    return polygonAt(*this, part);
}

// A shape that is not a collection must hold exactly one part, otherwise the result is null. A
// collection without parts gives an empty collection.
geometry::GeometryConstPtr DeviceShape::geometry() const
{
    if (!m_collection)
        return parts() == 1 ? partGeometry(0) : nullptr;
    if (m_kind == Kind::Lines) {
        auto lines = std::make_shared<geometry::MultiLineStringImpl>(m_system);
        for (int part = 0; part < parts(); ++part)
            lines->addLineString(polygonOf(*this, part));
        return lines;
    }
    auto polygons = std::make_shared<geometry::MultiPolygonImpl>(m_system);
    for (int part = 0; part < parts(); ++part)
        polygons->addPolygon(polygonAt(*this, part));
    return polygons;
}

} // namespace norvia::render
