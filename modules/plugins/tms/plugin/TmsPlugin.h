#pragma once
// The plug-in object of tms: the tile-service provider, the layer of its
// rasters, the TILESERVER TAB files, the menu of kept services and the
// workspace entries.

#include <norvia/plugin/Plugin.h>

namespace norvia {

class TmsPlugin : public plugin::Plugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID NORVIA_PLUGIN_IID FILE "TmsPlugin.json")
public:
    TmsPlugin();

    plugin::ExtensionList createExtensions() override;
};

} // namespace norvia
