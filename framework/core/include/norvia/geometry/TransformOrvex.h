#pragma once
// The transformation between two coordinate systems, by the coordinate-system
// library.

#include <norvia/cs/CoordTransform.h>
#include <norvia/geometry/Transform.h>

namespace norvia::geometry {

class TransformOrvex : public Transform
{
public:
    // Throws std::invalid_argument for a null system and cs::CoordSystemException
    // when PROJ cannot make the transformation.
    TransformOrvex(const cs::CoordSystemPtr &source, const cs::CoordSystemPtr &target);

    // A projection bends straight lines, so rectangles are mapped by a mesh.
    bool isRectPreserving() const override { return false; }
    bool mapPoint(QPointF &point) const override;
    bool mapPoints(QPolygonF &points) const override;
    bool mapRect(const QRectF &rect, QRectF &result) const override;
    cs::CoordSystemPtr coordSystem() const override;

private:
    cs::CoordTransform m_transform;
};

} // namespace norvia::geometry
