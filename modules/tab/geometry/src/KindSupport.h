#pragma once
// What the geometry kinds of this library share: the common archive part,
// GEOS shapes of point lists, fuzzy point equality, and how a transform
// that keeps rectangles maps the axes.

#include <norvia/geometry/GeosConvertable.h>
#include <norvia/geometry/GeometryImpl.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/geometry/Transform.h>
#include <norvia/serialization/Serialization.h>
#include <norvia/utils/Exceptions.h>

#include <QPolygonF>

#include <memory>

namespace norvia::geometry::kinds {

// The base section "Geometry" every kind starts with.
void saveBase(serialization::OutputArchive &archive, const GeometryImpl &g);
void loadBase(serialization::InputArchive &archive, GeometryImpl &g);

// Qt's fuzzy point comparison: per coordinate relative to 1e12, absolute
// 1e-12 when either value is exactly 0.
inline bool fuzzyPointEq(const QPointF &a, const QPointF &b)
{
    return a == b;
}

GeosGeometryPtr geosPolygon(const QVector<QPointF> &ring);
GeosGeometryPtr geosLineString(const QVector<QPointF> &points);
// The bounding rectangle of the boundary of g; of g itself when that
// boundary is empty (a closed line has none).
QRectF geosBoundaryBounds(const GEOSGeom_t *g);

std::unique_ptr<PolygonImpl> ringPolygon(const cs::CoordSystemPtr &cs, const QVector<QPointF> &ring);
// The point list through the transform: a polygon of the mapped ring, or null.
GeometryUPtr mappedRing(const Transform &t, const QVector<QPointF> &ring);

// Where a transform that keeps axis-parallel rectangles sends two axis
// directions near a point: the first goes to the direction `xTo` (0, 90,
// 180 or 270 degrees), and `mirrored` tells whether the turn from the
// first to the second flips.
struct AxisMap
{
    double xTo = 0;
    bool mirrored = false;
    bool swapped() const { return xTo == 90 || xTo == 270; }
    // The direction (degrees) a direction of the source takes.
    double angle(double degrees) const { return mirrored ? xTo - degrees : xTo + degrees; }
};
// False when the transform cannot map the probe points. The directions are
// the offsets (dx, 0) and (0, dy) from the point (0 is taken as 1).
bool axisMapAt(const Transform &t, const QPointF &at, double dx, double dy, AxisMap &map);

template <class Kind>
Kind &sameKind(Geometry *other)
{
    auto *o = dynamic_cast<Kind *>(other);
    if (!o)
        throw err::UnexpectedType(QStringLiteral("Cannot copy a %1 into this geometry").arg(other->class_id()));
    return *o;
}

} // namespace norvia::geometry::kinds
