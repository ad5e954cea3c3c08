// A plug-in that fails while it starts, with a nested cause.

#include <norvia/plugin/Plugin.h>

#include <exception>
#include <stdexcept>

namespace norvia::test {

class FailingPlugin : public plugin::Plugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID NORVIA_PLUGIN_IID FILE "FailingPlugin.json")
public:
    bool initialize() override
    {
        try {
            throw std::runtime_error("catalogue missing");
        } catch (const std::exception &) {
            std::throw_with_nested(std::runtime_error("cannot start"));
        }
    }
};

} // namespace norvia::test

#include "FailingPlugin.moc"
