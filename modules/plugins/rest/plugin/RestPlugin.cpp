#include "RestPlugin.h"

#include <norvia/dp/DataProviderExtension.h>
#include <norvia/rest/RegisterRestDialog.h>
#include <norvia/rest/RestDataProvider.h>
#include <norvia/rest/RestLayer.h>
#include <norvia/rest/RestMxpOpenerExtension.h>

namespace norvia {

RestPlugin::RestPlugin()
{
    // Archives and queued signals may name them before anything else of the plug-in runs.
    registerRestSerialization();
    registerRestMetaTypes();
}

plugin::ExtensionList RestPlugin::createExtensions()
{
    return {new dp::DataProviderExtensionImpl<RestDataProvider>(nullptr),
            new render::RasterLayerExtensionTemplate<RestDataObject, RestLayer>, new RestDataObjectOpenerExtension,
            new RestMxpOpenerExtension};
}

} // namespace norvia
