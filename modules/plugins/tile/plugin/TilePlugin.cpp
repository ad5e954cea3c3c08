/*
 * Each call builds four new extensions: the provider, the raster layer, the folder action and the
 * workspace entry.
 */
#include "TilePlugin.h"

#include "TileExtensions.h"
#include "TilePyramid.h"

namespace norvia {

plugin::ExtensionList TilePlugin::createExtensions()
{
    return {new TileDataProviderExtension, new render::RasterLayerExtensionTemplate<TileDataObject, render::TileLayer>,
            new TileDataObjectOpenerExtension, new PyramidMxpOpenerExtension};
}

} // namespace norvia
