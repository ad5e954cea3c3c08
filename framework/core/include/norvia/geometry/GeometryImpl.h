#pragma once
// The common state of concrete kinds: the coordinate system.

#include <norvia/geometry/Geometry.h>

namespace norvia::geometry {

class GeometryImpl : public virtual Geometry
{
public:
    cs::CoordSystemPtr coordSystem() const override;
    void setCoordSystem(cs::CoordSystemPtr cs) override;
    // Whether `other` holds this very system, so setting it here would change
    // nothing: a compare spares the reference counts of a copy.
    bool sharesCoordSystemWith(const GeometryImpl &other) const { return m_cs == other.m_cs; }
    // Without a copy of the pointer, whose count threads sharing the system would contend for.
    bool isInCoordSystem(const cs::CoordSystemPtr &system) const { return m_cs == system; }

    // Both through transformed(TransformQt), so every kind gets them for free.
    GeometryUPtr translated(double dx, double dy) const override;
    GeometryUPtr rotated(const QPointF &centre, double angle) const override;

    // The part every kind saves in its base section "Geometry": the
    // explicitly set centroid.
    void load(serialization::InputArchive &archive, quint16 version) override;
    void save(serialization::OutputArchive &archive, quint16 version) const override;

protected:
    explicit GeometryImpl(cs::CoordSystemPtr cs = {});

private:
    cs::CoordSystemPtr m_cs;
};

} // namespace norvia::geometry
