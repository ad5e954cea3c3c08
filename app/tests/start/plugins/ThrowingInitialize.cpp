// A plug-in that fails to start: the others still load.

#include <norvia/plugin/Plugin.h>

#include <stdexcept>

class ThrowingInitializePlugin : public norvia::plugin::Plugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID NORVIA_PLUGIN_IID FILE "ThrowingInitialize.json")
public:
    bool initialize() override { throw std::runtime_error("Проверочный модуль не запускается"); }
};

#include "ThrowingInitialize.moc"
