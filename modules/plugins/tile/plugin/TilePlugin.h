#pragma once
// The plug-in object of tile: hands the pyramid provider and the layer of
// pyramids to the framework.

#include <norvia/plugin/Plugin.h>

namespace norvia {

class TilePlugin : public plugin::Plugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID NORVIA_PLUGIN_IID FILE "TilePlugin.json")
public:
    plugin::ExtensionList createExtensions() override;
};

} // namespace norvia
