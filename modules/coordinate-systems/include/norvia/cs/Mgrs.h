#pragma once
// The MGRS reference of a point given in any coordinate system (through
// GEOTRANS on the WGS 84 ellipsoid).

#include "norvia/cs/CoordSystem.h"

#include <QPointF>
#include <QString>

#include <memory>

namespace norvia::cs {

class CoordTransform;

class Mgrs
{
public:
    explicit Mgrs(const CoordSystemPtr &cs);
    ~Mgrs();

    void setCoordSystem(const CoordSystemPtr &cs);
    CoordSystemPtr coordSystem() const;
    // Digits per axis, 0 to 5; not checked here.
    void setPrecision(int precision) { m_precision = precision; }
    QString errorMsg(int code) const;

    // Empty outside the system's bounds, when the transformation fails or on
    // an error of the MGRS routine (logged).
    QString getMGRSString(double x, double y) const;
    QString getMGRSString(const QPointF &point) const { return getMGRSString(point.x(), point.y()); }

private:
    std::shared_ptr<CoordTransform> m_transform;
    int m_precision = 4;
};

} // namespace norvia::cs
