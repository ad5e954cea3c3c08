#pragma once
// The plug-in object of the TAB family: publishes the family's style
// service and hands the framework the family's extensions, in the order the
// consumers rely on (the provider first).

#include <norvia/plugin/Plugin.h>

namespace norvia {

class TabPlugin : public plugin::Plugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID NORVIA_PLUGIN_IID FILE "TabPlugin.json")
public:
    // Registers the family's types (safe to repeat) and adds the style
    // service to the locator, one entry per call.
    bool initialize() override;
    // New extensions on every call, none with a parent.
    plugin::ExtensionList createExtensions() override;
};

} // namespace norvia
