#pragma once
// The grid a store keeps coordinates on (a MAP file holds integers): edited
// coordinates are snapped to values the store can hold.

#include <norvia/utils/Point2D.h>

#include <QPointF>

#include <utility>

namespace norvia::geometry {

class StoreGrid
{
public:
    virtual ~StoreGrid();
    // The nearest coordinate the store can hold.
    virtual QPointF snap(const QPointF &point) const = 0;
    // Grid units per coordinate unit, x and y.
    virtual std::pair<double, double> gridScale() const = 0;
};

template <class T>
class StoreGridImpl : public StoreGrid
{
public:
    virtual utils::Point2D<T> to(const QPointF &point) const = 0;
    virtual QPointF from(const utils::Point2D<T> &point) const = 0;
    QPointF snap(const QPointF &point) const override { return from(to(point)); }
};

// A linear integer grid: n = round((c - origin) * scale), clamped to
// +-1000000000; c = origin + n / scale.
class StoreGridInt : public StoreGridImpl<int>
{
public:
    StoreGridInt(const QPointF &origin, const std::pair<double, double> &scale);

    std::pair<double, double> gridScale() const override { return m_scale; }
    utils::Point2D<int> to(const QPointF &point) const override;
    QPointF from(const utils::Point2D<int> &point) const override;

    QPointF origin() const { return m_origin; }

private:
    QPointF m_origin;
    std::pair<double, double> m_scale;
};

} // namespace norvia::geometry
