#pragma once
// The plug-in of photo points: one action that turns the GPS positions of a
// folder of photos into a TAB point table.

#include <norvia/plugin/Plugin.h>

namespace norvia {

class Quilp : public plugin::Plugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID NORVIA_PLUGIN_IID FILE "Quilp.json")
public:
    // The action "CreatePointsByExif" with its controller; new objects on every call, none with a parent.
    plugin::ExtensionList createExtensions() override;
};

} // namespace norvia
