#pragma once
// Axis-parallel ellipses kept as centre and semi-axes.

#include <norvia/tab/geometry/CircularImpl.h>

#include <norvia/geometry/Surface.h>

namespace norvia::geometry {

class EllipseImpl : public ApproximableSurface, public CircularImpl
{
public:
    // A minor semi-axis that is not finite makes a circle of the major one.
    EllipseImpl(cs::CoordSystemPtr cs, const QPointF &center, double majorSemiAxis, double minorSemiAxis);
    // The ellipse inscribed in rect, taken as given (a negative side gives a
    // negative semi-axis).
    EllipseImpl(cs::CoordSystemPtr cs, const QRectF &rect);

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
    QVector<QPointF> toVector() const override;

    // Same coordinate system, centre (fuzzy) and semi-axes (within the
    // machine epsilon, absolutely).
    bool isEqual(const EllipseImpl &other) const;

    QPointF center() const { return m_center; }
    void setCenter(const QPointF &center) { m_center = center; }
    // Along x, also when it is the shorter one.
    double majorSemiAxis() const { return m_major; }
    void setMajorSemiAxis(double a) { m_major = a; }
    // Along y.
    double minorSemiAxis() const { return m_minor; }
    void setMinorSemiAxis(double b) { m_minor = b; }
    void setRect(const QRectF &rect);

protected:
    GeometryUPtr transformed_impl(const Transform &transform) const override;
    void copyFrom_impl(GeometryUPtr other) override;
    EllipseImpl *unmanaged_clone() const override;

private:
    QPointF m_center;
    double m_major = 0;
    double m_minor = 0;
};

} // namespace norvia::geometry
