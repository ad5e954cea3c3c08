#pragma once
// The plug-in object of wms: hands the WMS provider to the framework and
// makes the request parameters and the layer-set definition known.

#include <norvia/plugin/Plugin.h>

namespace norvia {

class WmsPlugin : public plugin::Plugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID NORVIA_PLUGIN_IID FILE "WmsPlugin.json")
public:
    WmsPlugin();

    bool initialize() override;
    plugin::ExtensionList createExtensions() override;
};

} // namespace norvia
