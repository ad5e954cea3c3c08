/*
 * Starts up the plug-in: the constructor registers what archives need, initialize() what queued
 * signals need, and createExtensions() builds the extension objects.
 */
#include "WmsPlugin.h"

#include <norvia/wms/RegisterWmsDialog.h>
#include <norvia/wms/WmsDataProvider.h>
#include <norvia/wms/WmsLayer.h>
#include <norvia/wms/WmsMxpOpenerExtension.h>
#include <norvia/wms/WmsTabFile.h>

#include <norvia/dp/DataProviderExtension.h>

namespace norvia {

WmsPlugin::WmsPlugin()
{
    // Archives may name the definition before anything else of the plug-in runs.
    registerWmsSerialization();
}

bool WmsPlugin::initialize()
{
    // Queued connections copy their arguments through the type's registered name, so it has to be
    // spelled as in the signal declarations, namespace included.
    qRegisterMetaType<WebParameterList>("norvia::WebParameterList");
    return true;
}

plugin::ExtensionList WmsPlugin::createExtensions()
{
    return {new dp::DataProviderExtensionImpl<WmsDataProvider>(nullptr), new WmsDataObjectOpenerExtension,
            new render::RasterLayerExtensionTemplate<WmsDataObject, WmsLayer>, new WmsTabFileExtension,
            new WmsMxpOpenerExtension};
}

} // namespace norvia
