#include <norvia/Core.h>
#include <norvia/PathSettings.h>
#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>
#include <norvia/di/DependencyContainer.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/plugin/PluginManager.h>

namespace norvia {

namespace {

template <class T>
void publish(di::DependencyContainer &container, T *service)
{
    container.registerService(service, QString::fromLatin1(service->metaObject()->className()));
}

} // namespace

Core::Core(QObject *parent)
    : QObject(parent),
      m_settings(std::make_unique<TypedSettings>()),
      m_pathSettings(std::make_unique<PathSettings>()),
      m_container(std::make_unique<di::DependencyContainer>()),
      m_extensionManager(std::make_unique<plugin::ExtensionManager>(m_container.get())),
      m_pluginManager(std::make_unique<plugin::PluginManager>(m_extensionManager.get()))
{
    publish(*m_container, this);
    publish(*m_container, m_settings.get());
    publish(*m_container, m_extensionManager.get());
    publish(*m_container, m_pluginManager.get());
    serviceLocator.add<Core>(this);
    serviceLocator.add<TypedSettings>(m_settings.get());
}

Core::~Core()
{
    serviceLocator.remove<TypedSettings>(m_settings.get());
    serviceLocator.remove<Core>(this);
    // Extensions go before the services they were given.
    m_pluginManager.reset();
    m_extensionManager.reset();
}

TypedSettings *Core::settings() const { return m_settings.get(); }
PathSettings *Core::pathSettings() const { return m_pathSettings.get(); }
di::DependencyContainer *Core::dependencyContainer() const { return m_container.get(); }
plugin::ExtensionManager *Core::extensionManager() const { return m_extensionManager.get(); }
plugin::PluginManager *Core::pluginManager() const { return m_pluginManager.get(); }

QList<dp::DataProvider *> Core::dataProviders() const
{
    return m_providers;
}

void Core::registerDataProvider(dp::DataProvider *provider)
{
    if (provider && !m_providers.contains(provider))
        m_providers.append(provider);
}

void Core::unregisterDataProvider(dp::DataProvider *provider)
{
    m_providers.removeAll(provider);
}

QString Core::translationLanguage() const
{
    return QStringLiteral("ru");
}

} // namespace norvia
