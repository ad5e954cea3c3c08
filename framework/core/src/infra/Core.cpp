/*
 * Owns the central services and makes them findable by class name, or by id for data providers.
 * Construction publishes them in the container and then registers the core as a consumer of data
 * provider extensions. A lookup asks the container first and may run a postponed starter that
 * promised the name. Destruction takes the services down in a set order, because several hold bare
 * pointers to others.
 */
#include <norvia/Core.h>
#include <norvia/PathSettings.h>
#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>
#include <norvia/di/DependencyContainer.h>
#include <norvia/dp/DataProvider.h>
#include <norvia/dp/DataProviderExtension.h>
#include <norvia/dp/TabFileExtension.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/plugin/PluginManager.h>

#include <QLocale>
#include <QThread>

#include <algorithm>

namespace norvia {

namespace {

// metaObject() is virtual, so a service handed in as a plain QObject is still published under its
// actual class, namespace included.
template <class T>
void publish(di::DependencyContainer &container, T *service)
{
    container.registerService(service, QString::fromLatin1(service->metaObject()->className()));
}

} // namespace

// Members are built in the order the class declares them, not the order written here. The
// container must therefore be declared before the extension manager, and that before the plugin
// manager, as each is passed on as a raw pointer.
Core::Core(QObject *parent)
    : QObject(parent),
      m_settings(std::make_unique<TypedSettings>()),
      m_pathSettings(std::make_unique<PathSettings>()),
      m_container(std::make_unique<di::DependencyContainer>()),
      m_extensionManager(std::make_unique<plugin::ExtensionManager>(m_container.get())),
      m_providerManager(std::make_unique<dp::DataProviderManager>()),
      m_tabExtensionManager(std::make_unique<dp::TabFileExtensionManager>()),
      m_pluginManager(std::make_unique<plugin::PluginManager>(m_extensionManager.get()))
{
    // Published before the consumer is registered, so an extension that arrives later finds these
    // services waiting.
    publish(*m_container, this);
    publish(*m_container, m_settings.get());
    publish(*m_container, m_extensionManager.get());
    publish(*m_container, m_pluginManager.get());
    publish(*m_container, m_providerManager.get());
    m_extensionManager->registerExtensionConsumer(
        new plugin::ExtensionConsumerAdapter<dp::DataProviderExtension, Core>(this));
    m_tabExtensionManager->registerExtensions(*m_extensionManager);
    serviceLocator.add<Core>(this);
    serviceLocator.add<TypedSettings>(m_settings.get());
}

Core::~Core()
{
    // Leaves the global locator first, so nobody can fetch a core that is being taken apart.
    serviceLocator.remove<TypedSettings>(m_settings.get());
    serviceLocator.remove<Core>(this);
    // Extensions (and the providers they own) go before the services they were given.
    m_pluginManager.reset();
    // The plugin manager was built on a raw pointer to this one, so it has to be gone by now.
    m_extensionManager.reset();
    m_tabExtensionManager.reset();
    m_providerManager.reset();
}

TypedSettings *Core::settings() const { return m_settings.get(); }
PathSettings *Core::pathSettings() const { return m_pathSettings.get(); }
di::DependencyContainer *Core::dependencyContainer() const { return m_container.get(); }
plugin::ExtensionManager *Core::extensionManager() const { return m_extensionManager.get(); }
plugin::PluginManager *Core::pluginManager() const { return m_pluginManager.get(); }

QList<dp::DataProvider *> Core::dataProviders() const
{
    return m_providerManager->providers();
}

dp::DataProviderManager *Core::dataProviderManager() const { return m_providerManager.get(); }
dp::TabFileExtensionManager *Core::tabExtensionManager() const { return m_tabExtensionManager.get(); }

void Core::registerExtension(dp::DataProviderExtension *extension)
{
    if (dp::DataProvider *provider = extension->provider()) {
        m_providerManager->registerProvider(provider);
        // Dependency holders ask for a provider by its id ("TabDataProvider").
        m_container->registerService(provider, provider->id());
    }
}

QObject *Core::findService(const QMetaObject *metaObject, const QString &className) const
{
    QObject *service = m_container->service(className);
    // Starters run in the core's own thread only; a lookup from another thread sees just what is
    // already registered.
    if (!service && QThread::currentThread() == thread()) {
        const auto waiting = std::find_if(m_starters.begin(), m_starters.end(),
                                          [&](const Starter &starter) { return starter.names.contains(className); });
        if (waiting != m_starters.end()) {
            // Taken out first: what it starts looks its own names up.
            const std::function<void()> start = std::move(waiting->start);
            m_starters.erase(waiting);
            start();
            // If the starter registered nothing under this name the result stays null, and it is
            // not tried again, having left the list.
            service = m_container->service(className);
        }
    }
    // Without a meta object the name alone decides; with one, a service of another class counts as
    // not found.
    if (service && metaObject && !metaObject->cast(service))
        return nullptr;
    return service;
}

// One starter may stand for several names. The first lookup of any of them runs it and drops it
// for all.
void Core::startOnDemand(const QStringList &classNames, std::function<void()> start)
{
    if (start)
        m_starters.push_back(Starter{classNames, std::move(start)});
}

void Core::registerService(QObject *service)
{
    if (service)
        publish(*m_container, service);
}

// The qualified call goes to the QSettings base, past any value() that TypedSettings has of its
// own.
QString Core::translationLanguage() const
{
    // The test mains pin "ru" with the raw key.
    return languageFor(m_settings->QSettings::value(LanguageKey).toString(), QLocale::system());
}

// A forced "en" wins on a Russian system, while "de" is ignored there and gives "ru". Every other
// system language falls back to "en".
QString Core::languageFor(const QString &forced, const QLocale &locale)
{
    if (forced == QLatin1String("ru") || forced == QLatin1String("en"))
        return forced;
    return locale.language() == QLocale::Russian ? QStringLiteral("ru") : QStringLiteral("en");
}

const QString Core::LanguageKey = QStringLiteral("Language");

} // namespace norvia

namespace norvia {

void Core::prependExtension(plugin::Extension *extension)
{
    m_extensionManager->prependExtension(extension);
}

} // namespace norvia
