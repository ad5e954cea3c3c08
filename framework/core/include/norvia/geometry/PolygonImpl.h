#pragma once

#include <norvia/geometry/LineString.h>

#include <atomic>
#include <memory>
#include <vector>

namespace norvia::geometry {

// An exterior ring with any number of interior rings (holes). The polygon
// shares the coordinate system of its rings.
class PolygonImpl : public Surface
{
public:
    explicit PolygonImpl(std::unique_ptr<LinearRingImpl> exterior);
    // Rings made by std::make_shared keep the ring and its count in one
    // allocation: a reader making many rings pays half the allocations.
    explicit PolygonImpl(std::shared_ptr<LinearRingImpl> exterior);
    PolygonImpl(cs::CoordSystemPtr cs, QPolygonF exterior);
    // Rings the caller closed already (closedRing(ring) == ring), taken
    // without a look at their points: a reader that made them on other
    // threads spares their memory crossing to this one.
    struct Closed
    {
    };
    PolygonImpl(cs::CoordSystemPtr cs, QPolygonF exterior, Closed);
    PolygonImpl(const PolygonImpl &other);
    PolygonImpl &operator=(const PolygonImpl &) = delete;

    // The rings as objects, made on first request: a reader of many rings
    // makes only their points. Reading them from several threads at once is safe.
    const LinearRingImpl &constExteriorRing() const { return m_exterior.object(*this); }
    LinearRingImpl &exteriorRing() { return m_exterior.object(*this); }
    void setExteriorRing(std::unique_ptr<LinearRingImpl> ring);
    int interiorsCount() const { return int(m_interiors.size()); }
    const LinearRingImpl &interiorAt(int i) const { return m_interiors.at(size_t(i)).object(*this); }
    // The points of the rings, without making ring objects of them.
    const QPolygonF &exteriorPoints() const { return m_exterior.points(); }
    const QPolygonF &interiorPoints(int i) const { return m_interiors.at(size_t(i)).points(); }
    // The rings as shared objects: a holder keeps editing the polygon's own
    // ring, and keeps the ring alive after the polygon dropped it.
    std::shared_ptr<LinearRingImpl> sharedExterior() const { return m_exterior.shared(*this); }
    std::shared_ptr<LinearRingImpl> sharedInterior(int i) const { return m_interiors.at(size_t(i)).shared(*this); }
    // std::out_of_range for an index outside the interiors.
    void removeInterior(int i);
    void addInterior(std::unique_ptr<LinearRingImpl> ring);
    void addInterior(std::shared_ptr<LinearRingImpl> ring);
    void addInterior(const QPolygonF &ring);
    void addInterior(QPolygonF &&ring);
    void addInterior(QPolygonF &&ring, Closed) { m_interiors.emplace_back(std::move(ring)); }
    // Room for this many interior rings in all, before they are added one by one.
    void reserveInteriors(std::size_t count) { m_interiors.reserve(count); }
    bool isEmpty() const { return m_exterior.points().isEmpty(); }
    // The exterior ring followed by the interior rings.
    std::vector<QPolygonF> rings() const;

    void setCoordSystem(cs::CoordSystemPtr cs) override;
    QString class_id() const override;
    void load(serialization::InputArchive &archive, quint16 version) override;
    void save(serialization::OutputArchive &archive, quint16 version) const override;
    QString name() const override;
    QRectF boundingRect() const override;
    bool calcCentroid(QPointF &point) const override;
    void accept(VisitorBase &visitor) const override;
    GeosGeometryPtr convertToGEOSGeometry() const override;
    void initCoordFromGEOS(const GEOSGeom_t *g) override;

    // Holes count negatively towards the area and positively towards the perimeter.
    double area(const PolygonAreaCalculator &calc) const override;
    double perimeter(const DistanceCalculator &calc) const override;
    std::pair<double, double> areaPerimeter(const PolygonMetricsCalculator &calc) const override;

protected:
    GeometryUPtr transformed_impl(const Transform &transform) const override;
    void copyFrom_impl(GeometryUPtr other) override;
    PolygonImpl *unmanaged_clone() const override;

private:
    // A ring's points, or the ring object once one was asked for; the object
    // then holds the ring, as a holder may edit it.
    class Ring
    {
    public:
        Ring() = default;
        explicit Ring(QPolygonF points) : m_points(std::move(points)) {}
        explicit Ring(std::shared_ptr<LinearRingImpl> object);
        Ring(Ring &&other) noexcept;
        Ring &operator=(Ring &&other) noexcept;

        const QPolygonF &points() const
        {
            const LinearRingImpl *made = m_made.load(std::memory_order_acquire);
            return made ? made->constPoints() : m_points;
        }
        LinearRingImpl *made() const { return m_made.load(std::memory_order_acquire); }
        // Makes the object in the polygon's system when there is none yet.
        LinearRingImpl &object(const PolygonImpl &polygon) const;
        std::shared_ptr<LinearRingImpl> shared(const PolygonImpl &polygon) const;

    private:
        QPolygonF m_points;
        mutable std::shared_ptr<LinearRingImpl> m_object;
        mutable std::atomic<LinearRingImpl *> m_made{nullptr};
    };

    Ring m_exterior;
    std::vector<Ring> m_interiors;
    // Whether any ring may have its object: a new system then goes to them.
    mutable std::atomic<bool> m_ringObjects{false};
};

} // namespace norvia::geometry
