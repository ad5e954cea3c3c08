/*
 * Hands the host two extensions: the tile data provider and the raster layer template.
 */
#include "TilePlugin.h"

#include "TilePyramid.h"

namespace norvia {

plugin::ExtensionList TilePlugin::createExtensions()
{
    return {new TileDataProviderExtension, new render::RasterLayerExtensionTemplate<TileDataObject, render::TileLayer>};
}

} // namespace norvia
