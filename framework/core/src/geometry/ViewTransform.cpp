/*
 * Converts geometries between their own coordinate system and a view that may use another unit,
 * another system or both. viewScale supplies the ratio of the units, and the scaling transforms
 * use it towards the view and its inverse on the way back. The overloads taking a system change
 * the system first and scale second towards the view, and do the reverse from it. A null geometry
 * or a system change that fails gives null.
 */
#include <norvia/geometry/ViewTransform.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/LinearUnit.h>

#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace norvia::geometry {

namespace {

// Display unit per system unit; 1 where the two do not compare.
double viewScale(const cs::CoordSystemPtr &coordSystem, const cs::LinearUnit &unit)
{
    if (!coordSystem || !unit.isValid())
        return 1.0;
    const cs::LinearUnit own = coordSystem->unit();
    // A degree and a length have no common ratio, and a conversion that is not positive would
    // divide by zero or mirror the view.
    if (!own.isValid() || own.isDegree() != unit.isDegree() || own.conversion() <= 0.0 || unit.conversion() <= 0.0)
        return 1.0;
    // Conversions of 1 for the system and 0.001 for the display unit give a factor of 1000.
    return own.conversion() / unit.conversion();
}

std::unique_ptr<Transform> scaling(double factor, const cs::CoordSystemPtr &coordSystem)
{
    return std::make_unique<TransformQt>(QTransform::fromScale(factor, factor), coordSystem);
}

GeometryPtr converted(const GeometryConstPtr &geometry, const std::unique_ptr<Transform> &transform)
{
    GeometryUPtr result = geometry->transformed(*transform);
    return GeometryPtr(std::move(result));
}

// The geometry in the target system, of the same kind.
GeometryPtr keepingKind(const Geometry &geometry, const cs::CoordSystemPtr &target)
{
    const cs::CoordSystemPtr source = geometry.coordSystem();
    if (!target || !source || Geometry::orvexEqual(source, target))
        return GeometryPtr(geometry.transformed(target ? target : source));
    TransformPtr exact;
    try {
        exact = coordTransform(source, target);
    } catch (const TransformError &) {
        // A missing transformation becomes a null result, so this error does not reach the
        // callers.
        return nullptr;
    }
    GeometryUPtr result = geometry.transformed(*exact);
    // The exact mapping may return another class of geometry. It is then replaced by a scaling
    // that matches the exact mapping around the centre, which gives the kind a chance to survive.
    if (result && result->class_id() == geometry.class_id())
        return GeometryPtr(std::move(result));

    const QRectF bounds = geometry.boundingRect();
    const QPointF c = bounds.center();
    // A short step: the way back then scales by the inverse at the mapped centre.
    const double size = std::max({bounds.width(), bounds.height(), std::abs(c.x()), std::abs(c.y()), 1.0});
    // Scaled by the size of the coordinates too, so the step is not lost in rounding: a centre at
    // 500000 with a width of 100 gives 0.05.
    const double step = size * 1e-7;
    QPolygonF probe(QVector<QPointF>{c, c + QPointF(step, 0), c + QPointF(0, step)});
    if (!exact->mapPoints(probe))
        return nullptr;
    // Only the change of x along x and of y along y is taken, so any rotation between the systems
    // is left out.
    const double sx = (probe[1].x() - probe[0].x()) / step;
    const double sy = (probe[2].y() - probe[0].y()) / step;
    if (!std::isfinite(sx) || !std::isfinite(sy) || sx == 0 || sy == 0)
        return nullptr;
    // The offsets make the centre land exactly where the exact transformation puts it.
    const QTransform local(sx, 0, 0, sy, probe[0].x() - sx * c.x(), probe[0].y() - sy * c.y());
    result = geometry.transformed(TransformQt(local, target));
    // A centroid that was set on the source is carried over by the exact transformation, not by
    // the local approximation.
    QPointF centroid = geometry.centroid();
    if (result && geometry.centroidState() == CentroidState::Set && exact->mapPoint(centroid))
        result->setCentroid(centroid);
    return GeometryPtr(std::move(result));
}

} // namespace

std::unique_ptr<Transform> transformFromView(const cs::CoordSystemPtr &coordSystem, const cs::LinearUnit &unit)
{
    // viewScale falls back to 1 for conversions that are not positive, which keeps the divisor
    // from being zero.
    return scaling(1.0 / viewScale(coordSystem, unit), coordSystem);
}

std::unique_ptr<Transform> transformToView(const cs::CoordSystemPtr &coordSystem, const cs::LinearUnit &unit)
{
    return scaling(viewScale(coordSystem, unit), coordSystem);
}

GeometryPtr tryConvertGeomFromView(const GeometryConstPtr &geometry, const cs::LinearUnit &unit)
{
    if (!geometry)
        return nullptr;
    return converted(geometry, transformFromView(geometry->coordSystem(), unit));
}

GeometryPtr tryConvertGeomToView(const GeometryConstPtr &geometry, const cs::LinearUnit &unit)
{
    if (!geometry)
        return nullptr;
    return converted(geometry, transformToView(geometry->coordSystem(), unit));
}

GeometryPtr tryConvertGeomToView(const GeometryConstPtr &geometry, const cs::CoordSystemPtr &viewSystem,
                                 const cs::LinearUnit &unit)
{
    if (!geometry)
        return nullptr;
    const GeometryPtr inView = keepingKind(*geometry, viewSystem);
    // The ratio is taken after the system change, since the unit of the view system is the one
    // that counts.
    if (!inView || viewScale(inView->coordSystem(), unit) == 1.0)
        return inView; // a transform would rebuild the kind, which may normalise it
    return tryConvertGeomToView(inView, unit);
}

GeometryPtr tryConvertGeomFromView(const GeometryConstPtr &geometry, const cs::CoordSystemPtr &mapSystem,
                                   const cs::LinearUnit &unit)
{
    if (!geometry)
        return nullptr;
    // The scaling is undone while the geometry is still in the view system, whose unit it refers
    // to; only then does the system change. At a ratio of 1 a clone avoids rebuilding the kind.
    const GeometryPtr unscaled = viewScale(geometry->coordSystem(), unit) == 1.0
                                     ? GeometryPtr(geometry->clone())
                                     : tryConvertGeomFromView(geometry, unit);
    return unscaled ? keepingKind(*unscaled, mapSystem) : nullptr;
}

} // namespace norvia::geometry
