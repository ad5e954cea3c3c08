/*
 * Gives collections one interface for counting, reading and removing parts, whatever the part
 * type. TypedCollection stores the parts as shared pointers and hands its coordinate system to
 * them when a part is added or replaced and when the system itself changes. The four concrete
 * classes fix the part type and declare saving, visiting, cloning and GEOS conversion for it;
 * their add methods for ready-made parts all go through addPart(), so null handling and the system
 * are settled in one place.
 */
#pragma once
// Collections: of any geometries, and of points, line strings or polygons.

#include <norvia/geometry/PointImpl.h>
#include <norvia/geometry/PolygonImpl.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace norvia::geometry {

class GeometryCollection : public GeosGeometryImpl
{
public:
    bool isCollection() const override;
    virtual int count() const = 0;
    // The pointer is borrowed: the collection keeps the part, and removing or replacing that part
    // can leave the pointer dangling.
    virtual const Geometry *geometryAt(int i) const = 0;
    virtual void removeAt(int i) = 0;
    // Counts parts, not their content: a collection holding one empty line string has a count() of
    // 1 and is not empty here.
    bool isEmpty() const { return count() == 0; }

    QRectF boundingRect() const override;
    bool calcCentroid(QPointF &point) const override;
    // The box of the parts so far widened by one more part's, as boundingRect() does it.
    static QRectF widenedBounds(QRectF box, const QRectF &part);

protected:
    using GeosGeometryImpl::GeosGeometryImpl;
};

// The parts of a collection kept as owned objects of one type.
template <class Part>
class TypedCollection : public GeometryCollection
{
public:
    int count() const override { return int(m_parts.size()); }
    // A negative index becomes a huge size_t, so at() throws std::out_of_range for -1 just as it
    // does for count().
    const Geometry *geometryAt(int i) const override { return m_parts.at(size_t(i)).get(); }
    const Part &partAt(int i) const { return *m_parts.at(size_t(i)); }
    // The parts behind i move down by one, so to remove parts 1 and 3, take 3 first; after
    // removing 1, index 3 would name the former part 4.
    void removeAt(int i) override { m_parts.erase(m_parts.begin() + i); }
    // The part itself, shared: changes to it change the collection.
    std::shared_ptr<Part> sharedPartAt(int i) const { return m_parts.at(size_t(i)); }
    // std::out_of_range for an index outside the parts; a null part changes nothing.
    void replacePart(int i, std::unique_ptr<Part> part)
    {
        if (i < 0 || size_t(i) >= m_parts.size())
            throw std::out_of_range("Index out of range");
        if (!part)
            return;
        part->setCoordSystem(coordSystem());
        // The old part lives on if someone holds it through sharedPartAt(), but changes to it no
        // longer reach the collection.
        m_parts[size_t(i)] = std::move(part);
    }

    // The parts share the system of their collection.
    void setCoordSystem(cs::CoordSystemPtr cs) override
    {
        // Passed on as a copy, not moved, since the loop below still needs cs for the parts.
        GeometryCollection::setCoordSystem(cs);
        for (auto &p : m_parts)
            p->setCoordSystem(cs);
    }

protected:
    explicit TypedCollection(cs::CoordSystemPtr cs) : GeometryCollection(std::move(cs)) {}
    TypedCollection(const TypedCollection &other) : GeometryCollection(other)
    {
        // With the room reserved, emplace_back() does not have to reallocate while a released
        // clone has no owner yet.
        m_parts.reserve(other.m_parts.size());
        // Cloning keeps edits to the copy away from the original's parts. The cast is dynamic
        // because the geometry classes inherit Geometry virtually, and static_cast cannot go down
        // from a virtual base.
        for (const auto &p : other.m_parts)
            m_parts.emplace_back(dynamic_cast<Part *>(p->clone().release()));
    }
    // Memberwise assignment would copy the shared pointers, and two collections would then edit
    // the same parts.
    TypedCollection &operator=(const TypedCollection &) = delete;
    // The explicit shared_ptr selects the overload below; a null unique_ptr becomes a null
    // shared_ptr and is dropped there.
    void addPart(std::unique_ptr<Part> part) { addPart(std::shared_ptr<Part>(std::move(part))); }
    // A part made by std::make_shared: the part and its count in one allocation.
    void addPart(std::shared_ptr<Part> part)
    {
        if (!part)
            return;
        part->setCoordSystem(coordSystem());
        m_parts.push_back(std::move(part));
    }
    // Held in index order. addPart() and replacePart() turn null away, as partAt() and
    // setCoordSystem() dereference without a test.
    std::vector<std::shared_ptr<Part>> m_parts;
};

class MultiPointImpl : public TypedCollection<PointImpl>
{
public:
    explicit MultiPointImpl(cs::CoordSystemPtr cs);
    void addPoint(std::unique_ptr<PointImpl> point) { addPart(std::move(point)); }
    void addPoint(const QPointF &point);
    const PointImpl &pointAt(int i) const { return partAt(i); }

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
    MultiPointImpl *unmanaged_clone() const override;
};

class MultiLineStringImpl : public TypedCollection<LineString>
{
public:
    explicit MultiLineStringImpl(cs::CoordSystemPtr cs);
    void addLineString(std::unique_ptr<LineString> line) { addPart(std::move(line)); }
    void addLineString(const QPolygonF &points);
    const LineString &polylineAt(int i) const { return partAt(i); }

    double length(const DistanceCalculator &calc) const;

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
    MultiLineStringImpl *unmanaged_clone() const override;
};

class MultiPolygonImpl : public TypedCollection<PolygonImpl>
{
public:
    explicit MultiPolygonImpl(cs::CoordSystemPtr cs);
    void addPolygon(std::unique_ptr<PolygonImpl> polygon) { addPart(std::move(polygon)); }
    // The caller may keep its pointer and go on editing the polygon inside the collection; its
    // coordinate system becomes the collection's.
    void addPolygon(std::shared_ptr<PolygonImpl> polygon) { addPart(std::move(polygon)); }
    const PolygonImpl &polygonAt(int i) const { return partAt(i); }

    double area(const PolygonAreaCalculator &calc) const;
    double perimeter(const DistanceCalculator &calc) const;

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
    MultiPolygonImpl *unmanaged_clone() const override;
};

// A collection of geometries of any kinds, subsystem kinds included.
class MultiGeometryImpl : public TypedCollection<Geometry>
{
public:
    explicit MultiGeometryImpl(cs::CoordSystemPtr cs);
    // A part may itself be a collection. Since setCoordSystem() is virtual, adding a nested
    // collection passes the outer system down to the nested parts as well.
    void addGeometry(GeometryUPtr geometry) { addPart(std::move(geometry)); }

    QString class_id() const override;
    void load(serialization::InputArchive &archive, quint16 version) override;
    void save(serialization::OutputArchive &archive, quint16 version) const override;
    QString name() const override;
    void accept(VisitorBase &visitor) const override;
    // Parts without a GEOS form of their own go in approximated, or not at all.
    GeosGeometryPtr convertToGEOSGeometry() const override;
    void initCoordFromGEOS(const GEOSGeom_t *g) override;

protected:
    GeometryUPtr transformed_impl(const Transform &transform) const override;
    void copyFrom_impl(GeometryUPtr other) override;
    MultiGeometryImpl *unmanaged_clone() const override;
};

} // namespace norvia::geometry
