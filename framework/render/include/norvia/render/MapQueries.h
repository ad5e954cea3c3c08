#pragma once
// Questions about what a map holds.

#include <norvia/render/Layer.h>
#include <norvia/render/LayerGroup.h>
#include <norvia/render/Map.h>

namespace norvia::render {

// Whether any layer of the map (visible or not) is a T.
template <class T>
bool mapHasLayersOfType(const Map *map)
{
    if (!map)
        return false;
    for (Layer *layer : map->layers())
        if (qobject_cast<T *>(layer))
            return true;
    return false;
}

} // namespace norvia::render
