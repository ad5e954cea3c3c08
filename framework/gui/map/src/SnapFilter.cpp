/*
 * Pulls a scene point onto the nearest geometry node shown in a map view, if one lies within a
 * radius measured in device units. SnapFilter::snap asks the view's SnapNodes, which keeps the
 * nodes of the visible layers in scene coordinates and reads the tables again once the scene
 * rectangle, the layers, the data or a larger radius make that list stale. Nodes are gathered by
 * passing each geometry through a transform that only records its points.
 */
#include <norvia/gui/SnapFilter.h>

#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/dp/GeoRect.h>
#include <norvia/dp/Query.h>
#include <norvia/dp/Table.h>
#include <norvia/dp/TransactionalTable.h>
#include <norvia/geometry/Transform.h>
#include <norvia/gui/MapView.h>
#include <norvia/render/LayerGroup.h>
#include <norvia/render/Map.h>
#include <norvia/render/TableLayer.h>

#include <QReadLocker>

#include <cmath>
#include <limits>

namespace norvia::gui {

namespace {

// Walks a geometry's points without changing them: what a transform is
// handed, part by part, are the geometry's nodes.
class NodeCollector : public geometry::Transform
{
public:
    explicit NodeCollector(cs::CoordSystemPtr system) : m_system(std::move(system)) {}

    bool isRectPreserving() const override { return true; }
    bool mapPoints(QPolygonF &points) const override
    {
        m_parts.append(points);
        return true;
    }
    cs::CoordSystemPtr coordSystem() const override { return m_system; }
    const QList<QPolygonF> &parts() const { return m_parts; }

private:
    cs::CoordSystemPtr m_system;
    // Mutable because mapPoints is const in the base interface, yet it is where the parts are
    // gathered.
    mutable QList<QPolygonF> m_parts;
};

QPolygonF nodesOf(const geometry::Geometry &g, const cs::CoordSystemPtr &sceneSystem)
{
    QPolygonF nodes;
    for (const QPolygonF &part : nodeParts(g, sceneSystem))
        nodes += part;
    return nodes;
}

} // namespace

// Coordinates are converted only if both systems are known and differ; if either is null, the
// geometry's own coordinates come back. A geometry that cannot be converted gives an empty list,
// so the caller sees no nodes rather than a TransformError.
QList<QPolygonF> nodeParts(const geometry::Geometry &g, const cs::CoordSystemPtr &system)
{
    // Declared outside the branch because shown may point to it until the nodes are collected.
    geometry::GeometryUPtr inSystem;
    const geometry::Geometry *shown = &g;
    if (system && g.coordSystem() && !cs::CoordSystem::testEqual(g.coordSystem(), system)) {
        try {
            inSystem = g.transformed(system);
        } catch (const geometry::TransformError &) {
            return {};
        }
        if (!inSystem)
            return {};
        shown = inSystem.get();
    }
    const NodeCollector collector(shown->coordSystem());
    // The geometry returned here is dropped; the call is made for the points it hands to the
    // collector.
    shown->transformed(collector);
    return collector.parts();
}

QVariant typedSetting(int key, const QVariant &fallback)
{
    TypedSettings *settings = nullptr;
    {
        QReadLocker lock(&serviceLocator.lock());
        settings = serviceLocator.get<TypedSettings>();
    }
    const QVariant value = settings ? settings->value(DefaultSettingsList::Key(key)) : QVariant();
    return value.isValid() ? value : fallback;
}

// A setting of 0 is accepted and catches only a node exactly at the point. A negative or
// non-numeric one gives 5.
int SnapFilter::sensitiveRadius()
{
    const int fallback = 5;
    bool ok = false;
    const int radius = typedSetting(DefaultSettingsList::SnapSensitiveRadius, fallback).toInt(&ok);
    return ok && radius >= 0 ? radius : fallback;
}

// The cache is a direct child of the view, so later calls find the same object and it is destroyed
// with the view. The const_cast is needed because a QObject parent must be mutable.
SnapNodes *SnapNodes::of(const MapView *view)
{
    if (!view)
        return nullptr;
    if (auto *nodes = view->findChild<SnapNodes *>(QString(), Qt::FindDirectChildrenOnly))
        return nodes;
    return new SnapNodes(const_cast<MapView *>(view));
}

SnapNodes::SnapNodes(MapView *view) : QObject(view), m_view(view)
{
    connect(view, &MapView::viewportChanged, this, &SnapNodes::invalidate);
}

namespace {

QList<render::Layer *> shownLayers(const MapView &view)
{
    return view.map() ? view.map()->rootGroup()->visibleLayers() : QList<render::Layer *>();
}

} // namespace

// A list read for a larger radius also serves a smaller one: after a read with 8, a request for 5
// reuses it and a request for 10 does not. Layers are compared in order, so reordering them also
// leads to a new read.
bool SnapNodes::current(double radius) const
{
    if (!m_valid || radius > m_radius || m_scene != m_view->mapViewport().sceneRect())
        return false;
    const QList<render::Layer *> layers = shownLayers(*m_view);
    if (layers.size() != m_layers.size())
        return false;
    for (int i = 0; i < layers.size(); ++i)
        if (layers[i] != m_layers[i])
            return false;
    return true;
}

void SnapNodes::rebuild(double radius)
{
    ++m_reads;
    m_nodes.clear();
    m_layers.clear();
    // Old connections go before new ones are made, or they would pile up with every read. A table
    // deleted since the last read has become null in its QPointer and is skipped.
    for (const QPointer<QObject> &table : qAsConst(m_followed))
        if (table)
            disconnect(table, nullptr, this, nullptr);
    m_followed.clear();
    const render::MapViewport &viewport = m_view->mapViewport();
    m_scene = viewport.sceneRect();
    m_radius = radius;
    m_valid = true;
    // A node just outside the view still catches a point within the radius.
    const QRectF device = viewport.mapToDevice(m_scene).normalized().adjusted(-radius, -radius, radius, radius);
    const QRectF around = viewport.mapToScene(device).normalized();
    for (render::Layer *layer : shownLayers(*m_view)) {
        m_layers.append(layer);
        auto *tableLayer = qobject_cast<render::TableLayer *>(layer);
        if (!tableLayer || !tableLayer->table())
            continue;
        const dp::Table &table = *tableLayer->table();
        // Tables are followed before the query test below, so one that yields no nodes now can
        // still make the list stale when it changes.
        if (auto *editable = dynamic_cast<const dp::EditableTable *>(&table)) {
            connect(editable, &dp::EditableTable::dataChanged, this, &SnapNodes::invalidate);
            m_followed.append(const_cast<dp::EditableTable *>(editable));
        }
        connect(&table, &dp::Table::dataWasReset, this, &SnapNodes::invalidate);
        m_followed.append(const_cast<dp::Table *>(&table));
        // The search rectangle goes into the table's coordinate system, while the nodes found are
        // stored in the viewport's.
        const dp::GeoRect rect = dp::GeoRect(around, viewport.coordSystem()).transformedToCoordSystem(table.coordSystem());
        const QString attribute = tableLayer->geometryAttributeName();
        const dp::QuerySelectInMbr query(rect, {attribute});
        if (rect.isUnknown() || !table.isSupported(query))
            continue;
        const dp::CursorPtr cursor = table.select(query);
        while (cursor->moveNext()) {
            const dp::FeaturePtr feature = cursor->item();
            const auto g = feature ? std::dynamic_pointer_cast<geometry::Geometry>(
                                         feature->getAttribute(attribute).value<serialization::SerializablePtr>())
                                   : nullptr;
            if (g)
                m_nodes += nodesOf(*g, viewport.coordSystem());
        }
    }
}

std::optional<QPointF> SnapNodes::nearest(const QPointF &device, double radius)
{
    if (!m_view || !m_view->map())
        return std::nullopt;
    if (!current(radius))
        rebuild(radius);
    // Distances are taken in device units so that the radius means the same at any scale. A node 3
    // across and 4 down is at distance 5 and is still caught by a radius of 5; of equally near
    // nodes the first one read wins.
    const QTransform toDevice = m_view->mapViewport().sceneToDevice();
    double best = std::numeric_limits<double>::infinity();
    std::optional<QPointF> found;
    for (const QPointF &node : qAsConst(m_nodes)) {
        const QPointF d = toDevice.map(node) - device;
        const double distance = std::hypot(d.x(), d.y());
        if (distance <= radius && distance < best) {
            best = distance;
            found = node;
        }
    }
    return found;
}

QPointF SnapFilter::snap(const ItemView *view, const QPointF &scene)
{
    // Cleared first, so that an early return does not leave the previous catch standing.
    m_snapped = false;
    const auto *mapView = qobject_cast<const MapView *>(view);
    if (!mapView || !mapView->snapMode() || !mapView->map())
        return scene;
    const QPointF device = mapView->mapViewport().mapToDevice(scene);
    if (const std::optional<QPointF> node = SnapNodes::of(mapView)->nearest(device, sensitiveRadius())) {
        m_point = *node;
        m_snapped = true;
    }
    return m_snapped ? m_point : scene;
}

} // namespace norvia::gui
