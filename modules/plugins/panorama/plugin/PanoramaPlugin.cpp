/*
 * Registers the panorama meta types, then hands the framework a fresh list of extension objects
 * covering data, layers, tab files, property widgets and tools.
 */
#include "PanoramaPlugin.h"

#include "PanoramaData.h"
#include "PanoramaFeatures.h"
#include "PanoramaInformation.h"
#include "PanoramaItemProperties.h"
#include "PanoramaLayerPages.h"
#include "PanoramaLayer.h"
#include "PanoramaTabFile.h"

namespace norvia {

plugin::ExtensionList PanoramaPlugin::createExtensions()
{
    // Runs before the extensions are constructed, so their constructors already find the types
    // registered.
    registerPanoramaMetaTypes();
    return {new PanoramaDataProviderExtension,
            new render::PanoramaLayerExtension,
            new PanoramaTabFileExtension,
            new gui::PanoramaLayerPropertyWidgetExtension,
            new InformationPanoramaToolExtension,
            new PanoramaRasterAsVectorExtension,
            new gui::PanoramaItemPropertiesWidgetExtension};
}

} // namespace norvia
