/*
 * The extension list is the only link made here between the library's classes and the framework,
 * so a class takes part once it is listed.
 */
#include "OgrPlugin.h"

#include <norvia/ogr/OgrDataProvider.h>
#include <norvia/ogr/OgrGuiDialogExtension.h>
#include <norvia/ogr/OgrMxpOpenerExtension.h>
#include <norvia/ogr/OgrRegistration.h>
#include <norvia/ogr/OgrTabFileExtension.h>
#include <norvia/ogr/OgrTable.h>
#include <norvia/ogr/OgrTableLayer.h>
#include <norvia/ogr/OgrTableSchemaDialog.h>
#include <norvia/ogr/OgrTableSchemaDriver.h>
#include <norvia/ogr/ShapefileEngineExtension.h>

#include <norvia/gui/DataObjectSpecDialogExtension.h>
#include <norvia/render/LayerExtension.h>

namespace norvia {

bool OgrPlugin::initialize()
{
    // No failure is reported from here, so initialization answers true whenever the registration
    // returns.
    registerOgrTypes();
    return true;
}

plugin::ExtensionList OgrPlugin::createExtensions()
{
    // The two templates bind pairs: OgrTable with the layer class that draws it, and schema
    // requests with the dialog model that shows them.
    return {new OgrDataProviderExtension,
            new render::TableLayerExtensionTemplate<OgrTable, OgrTableLayer>,
            new OgrTabFileExtension,
            new OgrGuiDialogExtension,
            new OgrMxpOpenerExtension,
            new ShapefileEngineExtension,
            new gui::DataObjectSpecDialogExtensionImpl<OgrTableSpecDialogModel>};
}

} // namespace norvia
