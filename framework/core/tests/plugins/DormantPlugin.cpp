// A plug-in that is not loaded by default; starting it is an error the test sees.

#include <norvia/plugin/Plugin.h>

#include <stdexcept>

namespace norvia::test {

class DormantPlugin : public plugin::Plugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID NORVIA_PLUGIN_IID FILE "DormantPlugin.json")
public:
    bool initialize() override { throw std::logic_error("the dormant plug-in was started"); }
};

} // namespace norvia::test

#include "DormantPlugin.moc"
