#include <norvia/geometry/ViewTransform.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/LinearUnit.h>

namespace norvia::geometry {

namespace {

// Display unit per system unit; 1 where the two do not compare.
double viewScale(const cs::CoordSystemPtr &coordSystem, const cs::LinearUnit &unit)
{
    if (!coordSystem || !unit.isValid())
        return 1.0;
    const cs::LinearUnit own = coordSystem->unit();
    if (!own.isValid() || own.isDegree() != unit.isDegree() || own.conversion() <= 0.0 || unit.conversion() <= 0.0)
        return 1.0;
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

} // namespace

std::unique_ptr<Transform> transformFromView(const cs::CoordSystemPtr &coordSystem, const cs::LinearUnit &unit)
{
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

} // namespace norvia::geometry
