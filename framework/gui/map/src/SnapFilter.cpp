#include <norvia/gui/SnapFilter.h>

#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/dp/GeoRect.h>
#include <norvia/dp/Query.h>
#include <norvia/dp/Table.h>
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

QList<QPolygonF> nodeParts(const geometry::Geometry &g, const cs::CoordSystemPtr &system)
{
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

int SnapFilter::sensitiveRadius()
{
    const int fallback = 5;
    bool ok = false;
    const int radius = typedSetting(DefaultSettingsList::SnapSensitiveRadius, fallback).toInt(&ok);
    return ok && radius >= 0 ? radius : fallback;
}

QPointF SnapFilter::snap(const ItemView *view, const QPointF &scene)
{
    m_snapped = false;
    const auto *mapView = qobject_cast<const MapView *>(view);
    if (!mapView || !mapView->snapMode() || !mapView->map())
        return scene;
    const render::MapViewport &viewport = mapView->mapViewport();
    const QPointF device = viewport.mapToDevice(scene);
    const double radius = sensitiveRadius();
    const QRectF around = viewport.mapToScene(QRectF(device - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius)));
    double best = std::numeric_limits<double>::infinity();
    for (render::Layer *layer : mapView->map()->rootGroup()->visibleLayers()) {
        auto *tableLayer = qobject_cast<render::TableLayer *>(layer);
        if (!tableLayer || !tableLayer->table())
            continue;
        const dp::Table &table = *tableLayer->table();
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
            if (!g)
                continue;
            for (const QPointF &node : nodesOf(*g, viewport.coordSystem())) {
                const QPointF d = viewport.mapToDevice(node) - device;
                const double distance = std::hypot(d.x(), d.y());
                if (distance <= radius && distance < best) {
                    best = distance;
                    m_point = node;
                    m_snapped = true;
                }
            }
        }
    }
    return m_snapped ? m_point : scene;
}

} // namespace norvia::gui
