#pragma once
// Elliptical arcs: an axis-parallel ellipse and the part of it that runs
// counter-clockwise (y up) from the start angle to the end angle.

#include <norvia/tab/geometry/CircularImpl.h>

#include <norvia/geometry/Surface.h>

#include <QSizeF>

namespace norvia::geometry {

class ArcImpl : public ApproximableCurve, public CircularImpl
{
public:
    // Null system, centre (0, 0), radii 0, from 0 to 90 degrees.
    ArcImpl();
    // Angles in degrees, brought into [0, 360).
    ArcImpl(cs::CoordSystemPtr cs, const QPointF &center, double xRadius, double yRadius, double startAngle,
            double endAngle);
    ArcImpl(cs::CoordSystemPtr cs, const QRectF &rect, double startAngle, double endAngle);

    QString class_id() const override;
    void load(serialization::InputArchive &archive, quint16 version) override;
    void save(serialization::OutputArchive &archive, quint16 version) const override;
    QRectF boundingRect() const override;
    bool calcCentroid(QPointF &point) const override;
    QString name() const override;
    void accept(VisitorBase &visitor) const override;
    GeosGeometryPtr convertToGEOSGeometry() const override;
    // Arcs cannot be read from GEOS: always err::UnsupportedOperation.
    void initCoordFromGEOS(const GEOSGeom_t *g) override;
    // The angular share of the ellipse's perimeter in the plane.
    double length(const DistanceCalculator &calc) const override;
    std::vector<std::unique_ptr<LineStringImpl>> approximate(const QSizeF &size) const override;
    QVector<QPointF> toVector() const override;

    bool isEqual(const ArcImpl &other) const;

    QPointF center() const { return m_center; }
    void setCenter(const QPointF &center) { m_center = center; }
    double xRadius() const { return m_xRadius; }
    void setXRadius(double r) { m_xRadius = r; }
    double yRadius() const { return m_yRadius; }
    void setYRadius(double r) { m_yRadius = r; }
    QSizeF radius() const { return QSizeF(m_xRadius, m_yRadius); }
    void setRadius(const QSizeF &r);
    double startAngle() const { return m_startAngle; }
    double endAngle() const { return m_endAngle; }
    void setStartAngle(double degrees);
    void setEndAngle(double degrees);
    void normalizeAngles();

    // Start and end equal: the arc is the whole ellipse.
    bool isClosed() const;
    // The end angle, plus 360 when it is not past the start.
    double fixedEndAngle() const;
    QPointF anglePoint(double radians) const;
    // The axis-extreme points: 0 at +x, 1 at +y, 2 at -x, 3 at -y (modulo 4).
    QPointF quadrantPoint(int i) const;
    QRectF ellipseRect() const;

protected:
    GeometryUPtr transformed_impl(const Transform &transform) const override;
    void copyFrom_impl(GeometryUPtr other) override;
    ArcImpl *unmanaged_clone() const override;

private:
    QPointF m_center;
    double m_xRadius = 0;
    double m_yRadius = 0;
    double m_startAngle = 0;
    double m_endAngle = 90;
};

} // namespace norvia::geometry
