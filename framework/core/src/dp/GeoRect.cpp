#include <norvia/dp/GeoRect.h>

#include <norvia/geometry/Transform.h>

namespace norvia::dp {

GeoRect GeoRect::unknown()
{
    GeoRect rect;
    rect.m_unknown = true;
    return rect;
}

GeoRect GeoRect::transformedToCoordSystem(const cs::CoordSystemPtr &target) const
{
    if (m_unknown || !target || !m_coordSystem || target == m_coordSystem)
        return m_unknown ? *this : GeoRect(m_rect, target ? target : m_coordSystem);
    try {
        const geometry::TransformPtr transform = geometry::coordTransform(m_coordSystem, target);
        QRectF mapped;
        if (transform && transform->mapRect(m_rect, mapped))
            return GeoRect(mapped, target);
    } catch (const std::exception &) {
        // A pair of systems without a transformation: nothing is known of the result.
    }
    return unknown();
}

} // namespace norvia::dp
