#pragma once
// Snapping of a view's scene points: while the view's snap mode is on, a
// point within the sensitive radius (typed setting SnapSensitiveRadius, in
// pixels) of a node of a feature the map shows is moved onto the nearest
// such node. The filter remembers whether the last point it was given was
// snapped, and where to.

#include <norvia/geometry/Geometry.h>

#include <QList>
#include <QVariant>
#include <QPointF>
#include <QPolygonF>

namespace norvia::gui {

// The typed setting's value; the fallback without settings or value.
QVariant typedSetting(int key, const QVariant &fallback);

// The nodes of a geometry part by part (a point, a line, each ring), in the
// system (the geometry's own when null); none when it cannot be carried there.
QList<QPolygonF> nodeParts(const geometry::Geometry &g, const cs::CoordSystemPtr &system);

class ItemView;

class SnapFilter
{
public:
    // The point itself when the view does not snap or no node is near.
    QPointF snap(const ItemView *view, const QPointF &scene);
    bool isSnapped() const { return m_snapped; }
    // The node of the last snap; a null point when it was not snapped.
    QPointF snapPoint() const { return m_snapped ? m_point : QPointF(); }
    void reset() { m_snapped = false; }

    // The radius the setting holds (5 when there are no settings).
    static int sensitiveRadius();

private:
    bool m_snapped = false;
    QPointF m_point;
};

} // namespace norvia::gui
