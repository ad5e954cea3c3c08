#pragma once
// The ribbon plug-in: the interface "Titan" and the action that chooses it.

#include <norvia/plugin/Plugin.h>

namespace norvia {

class Kavlin : public plugin::Plugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID NORVIA_PLUGIN_IID FILE "Kavlin.json")
public:
    Kavlin();
    ~Kavlin() override;

    plugin::ExtensionList createExtensions() override;
    void preUnload() override;
};

} // namespace norvia
