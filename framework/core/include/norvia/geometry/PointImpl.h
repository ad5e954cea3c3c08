/*
 * Holds one position as a geometry of its own, with the coordinate system kept by the base
 * classes. The accessors work directly on the stored QPointF, while saving, transforming and GEOS
 * conversion go through the overrides.
 */
#pragma once

#include <norvia/geometry/Surface.h>

namespace norvia::geometry {

class PointImpl : public GeosGeometryImpl
{
public:
    PointImpl(cs::CoordSystemPtr cs, double x, double y);
    PointImpl(cs::CoordSystemPtr cs, const QPointF &point);

    QPointF point() const { return m_point; }
    // Replaces the coordinates and leaves the coordinate system as it is, so the new point must
    // already be given in coordSystem().
    void setPoint(const QPointF &point) { m_point = point; }
    double x() const { return m_point.x(); }
    double y() const { return m_point.y(); }

    QString class_id() const override;
    void load(serialization::InputArchive &archive, quint16 version) override;
    void save(serialization::OutputArchive &archive, quint16 version) const override;
    QString name() const override;
    QRectF boundingRect() const override;
    bool calcCentroid(QPointF &point) const override;
    void accept(VisitorBase &visitor) const override;
    GeosGeometryPtr convertToGEOSGeometry() const override;
    void initCoordFromGEOS(const GEOSGeom_t *g) override;

protected:
    GeometryUPtr transformed_impl(const Transform &transform) const override;
    void copyFrom_impl(GeometryUPtr other) override;
    PointImpl *unmanaged_clone() const override;

private:
    QPointF m_point;
};

} // namespace norvia::geometry
