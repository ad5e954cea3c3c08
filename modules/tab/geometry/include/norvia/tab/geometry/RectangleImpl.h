#pragma once
// Axis-parallel rectangles and rounded rectangles that stay what they are
// (not polygons), so files, workspaces and tools keep them as such.

#include <norvia/tab/geometry/CircularImpl.h>

#include <norvia/geometry/Surface.h>

#include <QPolygonF>

namespace norvia::geometry {

class RectangleImpl : public ApproximableSurface
{
public:
    // The rectangle is stored normalised (no negative width or height).
    RectangleImpl(cs::CoordSystemPtr cs, const QRectF &rect);

    QString class_id() const override;
    void load(serialization::InputArchive &archive, quint16 version) override;
    void save(serialization::OutputArchive &archive, quint16 version) const override;
    QRectF boundingRect() const override;
    bool calcCentroid(QPointF &point) const override;
    QString name() const override;
    void accept(VisitorBase &visitor) const override;
    GeosGeometryPtr convertToGEOSGeometry() const override;
    void initCoordFromGEOS(const GEOSGeom_t *g) override;
    double area(const PolygonAreaCalculator &calc) const override;
    double perimeter(const DistanceCalculator &calc) const override;
    std::pair<double, double> areaPerimeter(const PolygonMetricsCalculator &calc) const override;
    std::vector<std::unique_ptr<PolygonImpl>> approximate(const QSizeF &size) const override;

    // Same coordinate system and bounding rectangle (relative comparison).
    virtual bool isEqual(const RectangleImpl &other) const;

    QRectF rect() const { return m_rect; }
    void setRect(const QRectF &rect) { m_rect = rect.normalized(); }
    // The closed ring of the four corners.
    QPolygonF toPolygonF() const;

protected:
    GeometryUPtr transformed_impl(const Transform &transform) const override;
    void copyFrom_impl(GeometryUPtr other) override;
    RectangleImpl *unmanaged_clone() const override;

private:
    QRectF m_rect;
};

class RoundRectangleImpl : public RectangleImpl, public CircularImpl
{
public:
    explicit RoundRectangleImpl(cs::CoordSystemPtr cs);
    // A negative radius is derived (see normalize()).
    RoundRectangleImpl(cs::CoordSystemPtr cs, const QRectF &rect, double xRadius, double yRadius);

    QString class_id() const override;
    void load(serialization::InputArchive &archive, quint16 version) override;
    void save(serialization::OutputArchive &archive, quint16 version) const override;
    QString name() const override;
    void accept(VisitorBase &visitor) const override;
    GeosGeometryPtr convertToGEOSGeometry() const override;
    void initCoordFromGEOS(const GEOSGeom_t *g) override;
    double area(const PolygonAreaCalculator &calc) const override;
    double perimeter(const DistanceCalculator &calc) const override;
    std::pair<double, double> areaPerimeter(const PolygonMetricsCalculator &calc) const override;
    std::vector<std::unique_ptr<PolygonImpl>> approximate(const QSizeF &size) const override;
    // Four straight sides and four quarter-ellipse corners, closed.
    QVector<QPointF> toVector() const override;

    double xRadius() const { return m_xRadius; }
    double yRadius() const { return m_yRadius; }
    void setXRadius(double r) { m_xRadius = r; }
    void setYRadius(double r) { m_yRadius = r; }

    // Derives negative radii (a quarter of the side when both are negative,
    // else from the other radius in the sides' proportion; 0 where that
    // proportion has a zero side) and clamps them to half the sides.
    void normalize();

protected:
    GeometryUPtr transformed_impl(const Transform &transform) const override;
    void copyFrom_impl(GeometryUPtr other) override;
    RoundRectangleImpl *unmanaged_clone() const override;

private:
    double m_xRadius = 0;
    double m_yRadius = 0;
};

} // namespace norvia::geometry
