#include "TmsPlugin.h"

#include <norvia/tms/TmsDataProvider.h>
#include <norvia/tms/TmsLayer.h>
#include <norvia/tms/TmsMenuExtension.h>
#include <norvia/tms/TmsMxpOpenerExtension.h>
#include <norvia/tms/TmsTabFile.h>

namespace norvia {

TmsPlugin::TmsPlugin()
{
    // Archives may name the definition before anything else of the plug-in runs.
    registerTmsSerialization();
}

plugin::ExtensionList TmsPlugin::createExtensions()
{
    return {new TmsProviderExtension, new render::RasterLayerExtensionTemplate<TmsDataObject, TmsLayer>,
            new TmsTabFileExtension, new TmsDataObjectOpenerExtension, new TmsMxpOpenerExtension};
}

} // namespace norvia
