#pragma once
// The context of one drawing pass of a map: a drawing context that keeps
// its own copy of the map viewport.

#include <norvia/render/Context.h>

namespace norvia::render {

class FeatureLabelContainer;
class LabelPlacement;
class Map;

class MapContext : private detail::OwnViewport<MapViewport>, public Context
{
public:
    MapContext(QPainter *painter, const MapViewport &viewport, double dpi = DefaultDpi, const Map *map = nullptr);
    MapContext(const MapContext &) = delete;
    MapContext &operator=(const MapContext &) = delete;

    const MapViewport &mapViewport() const { return ownViewport; }
    // Takes a copy of the viewport; the context's viewport() stays this object.
    void setMapViewport(const MapViewport &viewport) { ownViewport = viewport; }
    // The map being drawn; may be null.
    const Map *map() const { return m_map; }

    // Where the layers of the pass hand their labels; null: they draw none.
    LabelPlacement *labelPlacement() const { return m_labels; }
    // Set by the renderer for the pass, on a context that layers see as const.
    void setLabelPlacement(LabelPlacement *placement) const { m_labels = placement; }
    // The custom labels of the pass's layers: the map's when none are set.
    const FeatureLabelContainer *customLabels() const;
    void setCustomLabels(const FeatureLabelContainer *labels) { m_customLabels = labels; }

private:
    const Map *m_map;
    mutable LabelPlacement *m_labels = nullptr;
    const FeatureLabelContainer *m_customLabels = nullptr;
};

} // namespace norvia::render
