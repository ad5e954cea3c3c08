#pragma once
// Draws a map on a thread of its own while the caller waits. The waiting
// thread runs no event loop and nothing of the drawing is queued to it, so
// a caller on the GUI thread (a script's) cannot deadlock on it.

#include <norvia/render/MapContext.h>

namespace norvia::render {

class Map;

class ConcurrentMapRenderer
{
public:
    // Draws the map's visible layers for the context's viewport and returns
    // once they are drawn: a copy of the map (`Map::cloneForRendering`)
    // drawn on a worker thread. Painters of pictures, printers and PDF
    // writers are drawn on there; any other device (a widget, a pixmap) gets
    // a transparent picture of the pass drawn over it by the calling thread.
    // False when a layer failed; an exception of the pass is rethrown here.
    bool blockingRender(const Map &map, const MapContext &ctx) const;
    // The same for another viewport, with the context's painter, resolution and settings.
    bool blockingRender(const Map &map, const MapContext &ctx, const MapViewport &viewport) const;
};

} // namespace norvia::render
