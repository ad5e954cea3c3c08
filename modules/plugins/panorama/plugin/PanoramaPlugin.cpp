#include "PanoramaPlugin.h"

#include "PanoramaData.h"
#include "PanoramaLayer.h"

namespace norvia {

plugin::ExtensionList PanoramaPlugin::createExtensions()
{
    registerPanoramaMetaTypes();
    return {new PanoramaDataProviderExtension,
            new render::RasterLayerExtensionTemplate<PanoramaDataObject, render::PanoramaLayer>};
}

} // namespace norvia
