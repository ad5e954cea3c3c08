/*
 * Answers hit tests and position queries for rectangle and text items. Each adapter finds out by
 * dynamic_cast whether it was given its own geometry type; the hit tests answer false for a null
 * or foreign one, while centroid throws.
 */
#include <norvia/tabgui/ItemAdapters.h>

#include <norvia/tab/geometry/RectangleImpl.h>
#include <norvia/tab/geometry/TextImpl.h>

#include <norvia/geometry/Operations.h>
#include <norvia/render/Viewport.h>

#include <QPolygonF>

#include <stdexcept>

namespace norvia {

bool RectItemAdapter::supportsGeometry(const GeometryConstPtr &g) const
{
    return dynamic_cast<const geometry::RectangleImpl *>(g.get()) != nullptr;
}

bool RectItemAdapter::intersects(const GeometryConstPtr &g, const QRectF &hit) const
{
    const auto *rectangle = dynamic_cast<const geometry::RectangleImpl *>(g.get());
    if (!rectangle)
        return false;
    const QRectF r = rectangle->rect().normalized();
    if (r.width() > 0 && r.height() > 0)
        return r.intersects(hit);
    // QRectF::intersects is false for a side of no extent.
    const QRectF h = hit.normalized();
    // Edges that merely touch count here. A flat rectangle from (0, 5) to (10, 5) meets a hit box
    // from (3, 4) to (5, 6), since 0 <= 5, 10 >= 3, 5 <= 6 and 5 >= 4.
    return r.left() <= h.right() && r.right() >= h.left() && r.top() <= h.bottom() && r.bottom() >= h.top();
}

bool TextItemAdapter::supportsGeometry(const GeometryConstPtr &g) const
{
    return dynamic_cast<const geometry::TextImpl *>(g.get()) != nullptr;
}

QRectF TextItemAdapter::screenRect(const GeometryConstPtr &g, const render::Viewport &viewport) const
{
    if (!g)
        return QRectF();
    // The bounds are taken after the transform, so they enclose the text as it lies on screen.
    const geometry::GeometryUPtr onScreen = g->transformed(viewport.sceneToDevice());
    return onScreen ? onScreen->boundingRect() : QRectF();
}

bool TextItemAdapter::intersects(const GeometryConstPtr &g, const QRectF &rect) const
{
    const auto *text = dynamic_cast<const geometry::TextImpl *>(g.get());
    if (!text)
        return false;
    const QRectF r = rect.normalized();
    // The first corner is repeated to close the ring.
    const QPolygonF margins{QVector<QPointF>{r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft(), r.topLeft()}};
    return geometry::hasPolygonIntersection(margins, QPolygonF(text->toVector()));
}

QPointF TextItemAdapter::centroid(const GeometryConstPtr &g) const
{
    const auto *text = dynamic_cast<const geometry::TextImpl *>(g.get());
    if (!text)
        throw std::invalid_argument("geom");
    return text->center();
}

} // namespace norvia
