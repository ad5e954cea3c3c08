#pragma once
// The plug-in object of rest: ArcGIS REST map services as rasters, with
// their layer, their open action and their workspace entries.

#include <norvia/plugin/Plugin.h>

namespace norvia {

class RestPlugin : public plugin::Plugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID NORVIA_PLUGIN_IID FILE "RestPlugin.json")
public:
    RestPlugin();

    plugin::ExtensionList createExtensions() override;
};

} // namespace norvia
