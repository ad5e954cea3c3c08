#pragma once
// Coordinate transformations of geometries.

#include <norvia/geometry/CoordSystemFwd.h>

#include <QPolygonF>
#include <QRectF>
#include <QTransform>

#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <vector>

namespace norvia::geometry {

class StoreGrid;

class TransformError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class Transform
{
public:
    virtual ~Transform();

    // True when axis-parallel rectangles map onto axis-parallel rectangles.
    virtual bool isRectPreserving() const = 0;
    // Each returns false when a point cannot be mapped (the output is then undefined).
    virtual bool mapPoint(QPointF &point) const;
    virtual bool mapPoints(QPolygonF &points) const = 0;
    // The bounding rectangle of the mapped corners (exact for rectangle-preserving transforms).
    virtual bool mapRect(const QRectF &rect, QRectF &result) const;
    // The coordinate system of the results.
    virtual cs::CoordSystemPtr coordSystem() const = 0;

    using Ptr = std::shared_ptr<const Transform>;
};
using TransformPtr = Transform::Ptr;

// An affine transform of Qt, staying in one coordinate system.
class TransformQt : public Transform
{
public:
    TransformQt(const QTransform &t, cs::CoordSystemPtr cs);

    const QTransform &transform() const { return m_t; }
    // True when the transform turns the y axis round (negative determinant).
    bool isRevertOrdinate() const;

    bool isRectPreserving() const override;
    bool mapPoint(QPointF &point) const override;
    bool mapPoints(QPolygonF &points) const override;
    bool mapRect(const QRectF &rect, QRectF &result) const override;
    cs::CoordSystemPtr coordSystem() const override { return m_cs; }

private:
    QTransform m_t;
    cs::CoordSystemPtr m_cs;
};

// The transforms one after another, first to last.
class CombinedTransform : public Transform
{
public:
    explicit CombinedTransform(std::vector<TransformPtr> transforms);
    CombinedTransform(TransformPtr first, TransformPtr second);

    bool isRectPreserving() const override;
    bool mapPoint(QPointF &point) const override;
    bool mapPoints(QPolygonF &points) const override;
    bool mapRect(const QRectF &rect, QRectF &result) const override;
    cs::CoordSystemPtr coordSystem() const override;

private:
    std::vector<TransformPtr> m_transforms;
};

// Rounds every coordinate to the nearest multiple of the precision of its
// axis; an axis whose precision is not positive is left as it is.
class RoundTransform : public Transform
{
public:
    RoundTransform(const QSizeF &precision, cs::CoordSystemPtr cs);

    bool isRectPreserving() const override { return true; }
    bool mapPoint(QPointF &point) const override;
    bool mapPoints(QPolygonF &points) const override;
    cs::CoordSystemPtr coordSystem() const override { return m_cs; }

private:
    QSizeF m_precision;
    cs::CoordSystemPtr m_cs;
};

// Moves every point to the nearest coordinate a store grid can hold.
class SnapGridTransform : public Transform
{
public:
    SnapGridTransform(std::shared_ptr<const StoreGrid> grid, cs::CoordSystemPtr cs);

    bool isRectPreserving() const override { return true; }
    bool mapPoint(QPointF &point) const override;
    bool mapPoints(QPolygonF &points) const override;
    cs::CoordSystemPtr coordSystem() const override { return m_cs; }

private:
    std::shared_ptr<const StoreGrid> m_grid;
    cs::CoordSystemPtr m_cs;
};

// The transformation between two coordinate systems (a TransformOrvex).
// Throws TransformError, with the cause nested, when none is available.
TransformPtr coordTransform(const cs::CoordSystemPtr &source, const cs::CoordSystemPtr &target);

// How the y axis runs between the two rectangles of rectToRectTransform.
enum class RectTransformOrientation {
    Keep,         // y grows the same way in both (scale and move only)
    RevertOrdinate // y turns round: the top of `from` maps to the bottom of `to` (map to screen)
};

// The affine transform that maps `from` onto `to`; false in *ok when `from`
// has no area.
QTransform rectToRectTransform(const QRectF &from, const QRectF &to,
                               RectTransformOrientation orientation = RectTransformOrientation::Keep,
                               bool *ok = nullptr);

// The rotation by `angle` degrees counter-clockwise about `centre`.
QTransform rotationTransform(const QPointF &centre, double angle);

} // namespace norvia::geometry
