#pragma once
// Measuring point lists. Kinds with a closed formula use it only when the
// calculator measures in the plane of the coordinates; otherwise they hand
// the calculator their outline.

#include <QPolygonF>

#include <utility>

namespace norvia::geometry {

class PolygonAreaCalculator
{
public:
    virtual ~PolygonAreaCalculator();
    // Unsigned area of a ring.
    virtual double area(const QPolygonF &ring) const = 0;
    virtual bool isPlanar() const = 0;
};

class DistanceCalculator
{
public:
    virtual ~DistanceCalculator();
    // Length of a polyline.
    virtual double length(const QPolygonF &line) const = 0;
    virtual bool isPlanar() const = 0;
};

class PolygonMetricsCalculator
{
public:
    virtual ~PolygonMetricsCalculator();
    virtual bool isPlanar() const = 0;
    // Area and perimeter of a ring.
    virtual std::pair<double, double> areaPerimeter(const QPolygonF &ring) const = 0;
};

class PlanarAreaCalculator : public PolygonAreaCalculator
{
public:
    double area(const QPolygonF &ring) const override;
    bool isPlanar() const override { return true; }
};

class PlanarDistanceCalculator : public DistanceCalculator
{
public:
    double length(const QPolygonF &line) const override;
    bool isPlanar() const override { return true; }
};

class PlanarMetricsCalculator : public PolygonMetricsCalculator
{
public:
    bool isPlanar() const override { return true; }
    std::pair<double, double> areaPerimeter(const QPolygonF &ring) const override;
};

// Plain planar helpers: shoelace area (signed: positive counter-clockwise
// with y up) and polyline length.
double signedRingArea(const QVector<QPointF> &ring);
double polylineLength(const QVector<QPointF> &line);

} // namespace norvia::geometry
