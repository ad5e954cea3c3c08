/*
 * Shifts longitude/latitude geometries by whole turns into the Earth range. fitGeometryByShift
 * returns null when nothing moved, and fitGeometry then hands back its own argument.
 * withCoordSystem sets the system on a clone before fitting, because the fit test reads the system
 * from the geometry.
 */
#include <norvia/geometry/FitGeometry.h>

#include <norvia/cs/CoordSystem.h>

#include <cmath>

namespace norvia::geometry {

GeometryUPtr fitGeometryByShift(const Geometry &g, FitResult *result)
{
    FitResult outcome = FitResult::Fits;
    GeometryUPtr shifted;
    const cs::CoordSystemPtr system = g.coordSystem();
    const QRectF box = g.boundingRect();
    const QRectF &range = cs::CoordSystem::RectEarth;
    if (system && system->isLatLong() && std::isfinite(box.left()) && std::isfinite(box.right())
        && (box.left() < range.left() || box.right() > range.right())) {
        // Whole turns that bring the left edge into the range; a shape that then
        // still crosses the right edge straddles the antimeridian and stays.
        const double dx = -std::floor((box.left() - range.left()) / range.width()) * range.width();
        // With a range of -180 to 180, a box from 190 to 200 gets dx = -360 and lands on -170 to
        // -160; one from 170 to 190 gets dx = 0 and cannot fit.
        if (box.right() + dx > range.right())
            outcome = FitResult::CannotFit;
        else if ((shifted = g.translated(dx, 0)))
            outcome = FitResult::Shifted;
        else
            outcome = FitResult::CannotFit;
    }
    if (result)
        *result = outcome;
    return shifted;
}

GeometryUPtr fitGeometry(GeometryUPtr g)
{
    if (!g)
        return g;
    GeometryUPtr shifted = fitGeometryByShift(*g);
    return shifted ? std::move(shifted) : std::move(g);
}

GeometryUPtr withCoordSystem(const Geometry &g, const cs::CoordSystemPtr &system)
{
    GeometryUPtr copy = g.clone();
    copy->setCoordSystem(system);
    return fitGeometry(std::move(copy));
}

} // namespace norvia::geometry
