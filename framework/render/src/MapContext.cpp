#include <norvia/render/MapContext.h>

namespace norvia::render {

MapContext::MapContext(QPainter *painter, const MapViewport &viewport, double dpi, const Map *map)
    : detail::OwnViewport<MapViewport>{viewport}, Context(painter, &ownViewport, dpi), m_map(map)
{
}

} // namespace norvia::render
