#pragma once

#include <norvia/geometry/LineString.h>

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
    PolygonImpl(cs::CoordSystemPtr cs, const QPolygonF &exterior);
    PolygonImpl(const PolygonImpl &other);
    PolygonImpl &operator=(const PolygonImpl &) = delete;

    const LinearRingImpl &constExteriorRing() const { return *m_exterior; }
    LinearRingImpl &exteriorRing() { return *m_exterior; }
    void setExteriorRing(std::unique_ptr<LinearRingImpl> ring);
    int interiorsCount() const { return int(m_interiors.size()); }
    const LinearRingImpl &interiorAt(int i) const { return *m_interiors.at(size_t(i)); }
    // The rings as shared objects: a holder keeps editing the polygon's own
    // ring, and keeps the ring alive after the polygon dropped it.
    std::shared_ptr<LinearRingImpl> sharedExterior() const { return m_exterior; }
    std::shared_ptr<LinearRingImpl> sharedInterior(int i) const { return m_interiors.at(size_t(i)); }
    // std::out_of_range for an index outside the interiors.
    void removeInterior(int i);
    void addInterior(std::unique_ptr<LinearRingImpl> ring);
    void addInterior(std::shared_ptr<LinearRingImpl> ring);
    void addInterior(const QPolygonF &ring);
    // Room for this many interior rings in all, before they are added one by one.
    void reserveInteriors(std::size_t count) { m_interiors.reserve(count); }
    bool isEmpty() const { return m_exterior->constPoints().isEmpty(); }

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
    std::shared_ptr<LinearRingImpl> m_exterior;
    std::vector<std::shared_ptr<LinearRingImpl>> m_interiors;
};

} // namespace norvia::geometry
