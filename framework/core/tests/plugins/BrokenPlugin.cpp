// A plug-in whose library needs a variable no library provides, so loading
// it fails the way a plug-in built against another framework does.

#include <norvia/plugin/Plugin.h>

extern int norviaTestMissingVariable;

namespace norvia::test {

class BrokenPlugin : public plugin::Plugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID NORVIA_PLUGIN_IID FILE "BrokenPlugin.json")
public:
    bool initialize() override { return norviaTestMissingVariable == 0; }
};

} // namespace norvia::test

#include "BrokenPlugin.moc"
