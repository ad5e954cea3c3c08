/*
 * Ties a drawing context to a map viewport and, optionally, to a map that supplies custom labels.
 */
#include <norvia/render/MapContext.h>

#include <norvia/render/Layer.h>
#include <norvia/render/Map.h>

namespace norvia::render {

// OwnViewport must be constructed before Context, which receives the address of its member.
MapContext::MapContext(QPainter *painter, const MapViewport &viewport, double dpi, const Map *map)
    : detail::OwnViewport<MapViewport>{viewport}, Context(painter, &ownViewport, dpi), m_map(map)
{
}

// Labels set on the context win over the map's; with neither the result is null.
const FeatureLabelContainer *MapContext::customLabels() const
{
    return m_customLabels ? m_customLabels : m_map ? &m_map->labelContainer() : nullptr;
}

} // namespace norvia::render
