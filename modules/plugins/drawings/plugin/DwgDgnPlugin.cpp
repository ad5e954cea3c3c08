/*
 * Wires the drawing plug-in into the application. A static initializer creates the library's
 * system interface as the module loads, initialize() registers the archive classes before handing
 * on to the base class, and createExtensions() returns newly allocated extension objects.
 */
#include "DwgDgnPlugin.h"

#include <norvia/drawings/DwgDgnData.h>
#include <norvia/drawings/DwgDgnDataSourceWidget.h>
#include <norvia/drawings/DwgDgnFileDefinition.h>
#include <norvia/drawings/DwgDgnLayer.h>
#include <norvia/drawings/DwgDgnRasterAsVectorExtension.h>
#include <norvia/drawings/DwgDgnTabFile.h>

#include <norvia/Logger.h>
#include <norvia/render/RasterLayer.h>

#include <tesquo/DwgDgn.h>

namespace norvia::drawings {

namespace {
// Before the plug-in manager asks for extensions, every later call finds the interface.
const bool g_systemCreated = DwgDgn_createSystemInterface() != nullptr;
} // namespace

bool DwgDgnPlugin::initialize()
{
    // The interface already exists by now; the macro only marks the constant as used.
    Q_UNUSED(g_systemCreated);
    registerDrawingDefinitions();
    return plugin::Plugin::initialize();
}

plugin::ExtensionList DwgDgnPlugin::createExtensions()
{
    LOG_INFO("Item selection disabled");
    return {new DwgDgnDataProviderExtension, new render::RasterLayerExtensionTemplate<DwgDgnDataObject, DwgDgnLayer>,
            new DwgDgnTabFileExtension, new DwgDgnDialogExtension, new DwgDgnRasterAsVectorExtension};
}

} // namespace norvia::drawings
