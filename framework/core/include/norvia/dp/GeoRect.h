#pragma once
// A rectangle with the coordinate system its numbers are in.

#include <norvia/geometry/CoordSystemFwd.h>

#include <QRectF>

namespace norvia::dp {

class GeoRect
{
public:
    GeoRect() = default;
    GeoRect(const QRectF &rect, cs::CoordSystemPtr system) : m_rect(rect), m_coordSystem(std::move(system)) {}

    const QRectF &rect() const { return m_rect; }
    const cs::CoordSystemPtr &coordSystem() const { return m_coordSystem; }

    // Nothing is known of it, as after a failed transformation.
    bool isUnknown() const { return m_unknown; }
    // No area: zero width or height.
    bool isDegenerated() const { return m_rect.width() == 0 || m_rect.height() == 0; }

    // The rectangle in another system: the bounding rectangle of its mapped
    // corners; unknown when it cannot be mapped. Either system null: unchanged.
    GeoRect transformedToCoordSystem(const cs::CoordSystemPtr &target) const;

    static GeoRect unknown();

private:
    QRectF m_rect;
    cs::CoordSystemPtr m_coordSystem;
    bool m_unknown = false;
};

} // namespace norvia::dp
