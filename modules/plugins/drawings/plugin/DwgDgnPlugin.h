#pragma once
// The drawing plug-in: loading it creates the drawing library's system
// interface; it opens drawings as raster layers.

#include <norvia/plugin/Plugin.h>

namespace norvia::drawings {

class DwgDgnPlugin : public plugin::Plugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID NORVIA_PLUGIN_IID FILE "DwgDgnPlugin.json")
public:
    // Registers the file definitions.
    bool initialize() override;
    // The provider, the layer and the TAB-file extensions.
    plugin::ExtensionList createExtensions() override;
    void preUnload() override {}
};

} // namespace norvia::drawings
