// Its provider extension fails as one does whose stored settings name a
// class nobody registered: loading the plug-ins cannot go on.

#include <norvia/dp/DataProviderExtension.h>
#include <norvia/plugin/Plugin.h>
#include <norvia/serialization/Exceptions.h>

namespace {

class UnregisteredProviderExtension : public norvia::dp::DataProviderExtension
{
    Q_OBJECT
public:
    norvia::dp::DataProvider *provider() override
    {
        throw norvia::serialization::UnregisteredClass(QStringLiteral("СтильПроверки<1>"));
    }
};

} // namespace

class UnregisteredProviderPlugin : public norvia::plugin::Plugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID NORVIA_PLUGIN_IID FILE "UnregisteredProvider.json")
public:
    norvia::plugin::ExtensionList createExtensions() override { return {new UnregisteredProviderExtension}; }
};

#include "UnregisteredProvider.moc"
