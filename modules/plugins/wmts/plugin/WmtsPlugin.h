#pragma once
// The plug-in object of wmts: hands the WMTS provider, its TAB-file
// extension, the open action and the workspace opener to the framework.

#include <norvia/plugin/Plugin.h>

namespace norvia {

class WmtsPlugin : public plugin::Plugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID NORVIA_PLUGIN_IID FILE "WmtsPlugin.json")
public:
    WmtsPlugin();

    plugin::ExtensionList createExtensions() override;
    void preUnload() override {}
};

} // namespace norvia
