#pragma once
// Vertices on their way to a raster picture: mapped by the view's affine
// transform, keeping only those a pixel or more from the last one kept (the
// rest fall within a pixel of the drawn line). The layer's drawing of
// features and tables that read straight into device coordinates share it,
// so both give one picture.

#include <QPolygonF>
#include <QRectF>
#include <QTransform>

#include <vector>

namespace norvia::render {

class DeviceThinning
{
public:
    // Transforms that project keep every vertex: they are not thinned.
    static bool applies(const QTransform &transform) { return transform.type() <= QTransform::TxRotate; }

    // picture: the device rectangle beyond whose margin polygons are left
    // out; invalid: none are.
    DeviceThinning(const QTransform &transform, const QRectF &picture);

    QPointF map(const QPointF &p) const
    {
        return QPointF(m_t.m11() * p.x() + m_t.m21() * p.y() + m_t.dx(), m_t.m12() * p.x() + m_t.m22() * p.y() + m_t.dy());
    }

    // The first and last points always stay (a ring stays closed). A ring
    // that thins to fewer than three corners keeps all its vertices, so a
    // ring smaller than a pixel still draws its pixel.
    QPolygonF points(const QPointF *points, int n, bool ring) const;
    // The same points appended to `out`.
    void append(const QPointF *points, int n, bool ring, std::vector<QPointF> &out) const;

    // Whether a polygon whose exterior ring has these bounds (before the
    // transform) lies wholly outside the picture and its margin: it draws nothing.
    bool culled(const QRectF &exteriorBounds) const
    {
        return m_cull.isValid() && !m_t.mapRect(exteriorBounds).intersects(m_cull);
    }

private:
    QTransform m_t;
    QRectF m_cull;
};

} // namespace norvia::render
