#pragma once
// Geometries of layers on their way to the device: into the view's
// coordinate system when it differs, then through the viewport.

#include <norvia/geometry/Geometry.h>
#include <norvia/render/Viewport.h>

namespace norvia::render::detail {

// Whether geometries of a system need a transformation into the view's.
// The features of a table share one system object: it is compared with the
// view's once, not once per feature.
class SystemCheck
{
public:
    explicit SystemCheck(cs::CoordSystemPtr target) : m_target(std::move(target)) {}

    bool needsTransform(const cs::CoordSystemPtr &system)
    {
        if (system != m_last) {
            m_last = system;
            m_transform = m_target && system && !geometry::Geometry::orvexEqual(m_target, system);
        }
        return m_transform;
    }

private:
    cs::CoordSystemPtr m_target;
    cs::CoordSystemPtr m_last;
    bool m_transform = false;
};

// The geometry in the viewport's system and then in device coordinates.
// Lines, rings and polygons of the plain kinds keep only the vertices a
// pixel or more from the last one kept: the rest fall within a pixel of the
// drawn line. Only for drawing: selection, hit tests and labels keep the
// full geometry.
geometry::GeometryConstPtr toDevice(const geometry::Geometry &geometry, const Viewport &viewport, SystemCheck &check);

// The geometry mapped by an affine transform with the vertices thinned as
// above; null for kinds that are not thinned. Polygons far outside a valid
// picture rectangle (device coordinates) are left out: they draw nothing.
geometry::GeometryUPtr thinnedToDevice(const geometry::Geometry &geometry, const QTransform &transform,
                                       const QRectF &picture = QRectF());

} // namespace norvia::render::detail
