#pragma once
// The plug-in object of the OGR provider library: registers the library's
// types and hands the framework its extensions (the provider and the layer
// of OGR tables, the TAB-file extension, the settings dialog, the workspace
// opener and the shapefiles' bridge into the SQL engine).

#include <norvia/plugin/Plugin.h>

namespace norvia {

class OgrPlugin : public plugin::Plugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID NORVIA_PLUGIN_IID FILE "OgrPlugin.json")
public:
    bool initialize() override;
    // New extensions on every call, none with a parent.
    plugin::ExtensionList createExtensions() override;
};

} // namespace norvia
