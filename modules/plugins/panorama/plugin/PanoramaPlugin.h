#pragma once
// The plug-in object of panorama: hands the kit map provider and the layer
// of kit maps to the framework.

#include <norvia/plugin/Plugin.h>

namespace norvia {

class PanoramaPlugin : public plugin::Plugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID NORVIA_PLUGIN_IID FILE "PanoramaPlugin.json")
public:
    plugin::ExtensionList createExtensions() override;
};

} // namespace norvia
