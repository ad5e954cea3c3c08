#include "WmtsPlugin.h"

#include <norvia/wmts/RegisterWmtsDialog.h>
#include <norvia/wmts/WmtsDataProvider.h>
#include <norvia/wmts/WmtsMxpOpenerExtension.h>
#include <norvia/wmts/WmtsTabFile.h>

namespace norvia {

WmtsPlugin::WmtsPlugin()
{
    // Archives and workspaces may name the definitions before anything else of the plug-in runs.
    registerWmtsSerialization();
    registerWmtsWorkspaceDefinition();
}

plugin::ExtensionList WmtsPlugin::createExtensions()
{
    return {new WmtsProviderExtension, new WmtsTabFileExtension, new WmtsDataObjectOpenerExtension,
            new WmtsMxpOpenerExtension};
}

} // namespace norvia
