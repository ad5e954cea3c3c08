#pragma once
// Areal and linear geometries, and the curved kinds that approximate
// themselves by plain polygons or line strings.

#include <norvia/geometry/GeometryImpl.h>
#include <norvia/geometry/Measures.h>
#include <norvia/geometry/WktWkb.h>

#include <QSizeF>

#include <memory>
#include <vector>

namespace norvia::geometry {

class PolygonImpl;
class LineStringImpl;

// A concrete kind with a GEOS form and WKT/WKB.
class GeosGeometryImpl : public WktWkbGeometryImpl, public GeometryImpl
{
protected:
    using GeometryImpl::GeometryImpl;
};

class Surface : public GeosGeometryImpl
{
public:
    virtual double area(const PolygonAreaCalculator &calc) const = 0;
    virtual double perimeter(const DistanceCalculator &calc) const = 0;
    virtual std::pair<double, double> areaPerimeter(const PolygonMetricsCalculator &calc) const = 0;

protected:
    using GeosGeometryImpl::GeosGeometryImpl;
};

class Curve : public GeosGeometryImpl
{
public:
    virtual double length(const DistanceCalculator &calc) const = 0;

protected:
    using GeosGeometryImpl::GeosGeometryImpl;
};

class ApproximableSurface : public Surface
{
public:
    // Plain polygons standing for the shape; `size` is the tolerance a kind
    // may use (negative: its own default).
    virtual std::vector<std::unique_ptr<PolygonImpl>> approximate(const QSizeF &size) const = 0;
    // The same as one geometry: the polygon, or a multi-polygon of several.
    GeometryUPtr approximateGeometry(const QSizeF &size) const;

protected:
    using Surface::Surface;
};

class ApproximableCurve : public Curve
{
public:
    virtual std::vector<std::unique_ptr<LineStringImpl>> approximate(const QSizeF &size) const = 0;
    GeometryUPtr approximateGeometry(const QSizeF &size) const;

protected:
    using Curve::Curve;
};

} // namespace norvia::geometry
