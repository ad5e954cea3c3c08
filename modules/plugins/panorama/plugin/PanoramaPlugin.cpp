#include "PanoramaPlugin.h"

#include "PanoramaData.h"
#include "PanoramaInformation.h"
#include "PanoramaLayer.h"
#include "PanoramaTabFile.h"

namespace norvia {

plugin::ExtensionList PanoramaPlugin::createExtensions()
{
    registerPanoramaMetaTypes();
    return {new PanoramaDataProviderExtension,
            new render::RasterLayerExtensionTemplate<PanoramaDataObject, render::PanoramaLayer>,
            new PanoramaTabFileExtension,
            new InformationPanoramaToolExtension};
}

} // namespace norvia
