#pragma once
// Snapping of a view's scene points: while the view's snap mode is on, a
// point within the sensitive radius (typed setting SnapSensitiveRadius, in
// pixels) of a node of a feature the map shows is moved onto the nearest
// such node. The filter remembers whether the last point it was given was
// snapped, and where to.

#include <norvia/geometry/Geometry.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QVector>

#include <optional>

namespace norvia::render {
class Layer;
}

namespace norvia::gui {

// The typed setting's value; the fallback without settings or value.
QVariant typedSetting(int key, const QVariant &fallback);

// The nodes of a geometry part by part (a point, a line, each ring), in the
// system (the geometry's own when null); none when it cannot be carried there.
QList<QPolygonF> nodeParts(const geometry::Geometry &g, const cs::CoordSystemPtr &system);

class ItemView;
class MapView;

// The nodes of the features a map view shows, in the scene's system, kept
// until the view shows another part of the scene, its shown layers change or
// one of their tables changes: snapping as the pointer moves reads no table.
class SnapNodes : public QObject
{
    Q_OBJECT
public:
    // The view's own, made on first use.
    static SnapNodes *of(const MapView *view);
    // The node nearest the device point within the radius (pixels); none when none is.
    std::optional<QPointF> nearest(const QPointF &device, double radius);
    // Reads the tables again on the next question.
    void invalidate() { m_valid = false; }
    // How many times the tables were read (for tests of the cache).
    int reads() const { return m_reads; }

private:
    explicit SnapNodes(MapView *view);
    void rebuild(double radius);
    bool current(double radius) const;

    MapView *m_view;
    QRectF m_scene;
    double m_radius = -1;
    QList<QPointer<render::Layer>> m_layers;
    QVector<QPointF> m_nodes;
    QList<QPointer<QObject>> m_followed;
    bool m_valid = false;
    int m_reads = 0;
};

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
