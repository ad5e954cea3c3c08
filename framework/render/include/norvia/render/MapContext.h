#pragma once
// The context of one drawing pass of a map: a drawing context that keeps
// its own copy of the map viewport.

#include <norvia/render/Context.h>

namespace norvia::render {

class Map;

class MapContext : private detail::OwnViewport<MapViewport>, public Context
{
public:
    MapContext(QPainter *painter, const MapViewport &viewport, double dpi = DefaultDpi, const Map *map = nullptr);
    MapContext(const MapContext &) = delete;
    MapContext &operator=(const MapContext &) = delete;

    const MapViewport &mapViewport() const { return ownViewport; }
    // The map being drawn; may be null.
    const Map *map() const { return m_map; }

private:
    const Map *m_map;
};

} // namespace norvia::render
