#pragma once
// The framework's application core: settings, paths, the dependency
// container, extensions, plug-ins, the data providers and the TAB-file
// extensions they bring. The
// GUI's application object is one. A Core publishes itself and its settings
// in the service locator and in its dependency container.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QLocale;

namespace norvia {

class PathSettings;
class TypedSettings;

namespace di {
class DependencyContainer;
}
namespace dp {
class DataProvider;
class DataProviderExtension;
class DataProviderManager;
class TabFileExtensionManager;
}
namespace plugin {
class Extension;
class ExtensionManager;
class PluginManager;
}

class Core : public QObject
{
    Q_OBJECT
public:
    explicit Core(QObject *parent = nullptr);
    ~Core() override;

    TypedSettings *settings() const;
    PathSettings *pathSettings() const;
    di::DependencyContainer *dependencyContainer() const;
    plugin::ExtensionManager *extensionManager() const;
    plugin::PluginManager *pluginManager() const;

    // The providers of every provider extension, in registration order.
    QList<dp::DataProvider *> dataProviders() const;
    dp::DataProviderManager *dataProviderManager() const;
    // The TAB-file extensions of the plug-ins.
    dp::TabFileExtensionManager *tabExtensionManager() const;

    // Puts an extension in front of the others of the extension manager, which owns it.
    void prependExtension(plugin::Extension *extension);

    // Takes the provider of a provider extension (the extension manager offers them).
    void registerExtension(dp::DataProviderExtension *extension);

    // A service published in the dependency container under `className` that is
    // a `metaObject` (when given); null when there is none. On the core's
    // thread a starter waiting for that name runs first.
    QObject *findService(const QMetaObject *metaObject, const QString &className) const;
    // `start` runs once, the first time the core's thread asks findService for
    // one of `classNames` while none is published: a service started late is
    // there for whoever needs it first. `start` publishes what it starts.
    void startOnDemand(const QStringList &classNames, std::function<void()> start);
    // Publishes a service under its class name.
    void registerService(QObject *service);

    // The language of the user texts: "ru" under a Russian locale, "en"
    // otherwise; the raw settings key LanguageKey ("ru" or "en") overrides.
    QString translationLanguage() const;
    static const QString LanguageKey;
    // The language of a raw key's value (ignored unless "ru" or "en") and a locale.
    static QString languageFor(const QString &forced, const QLocale &locale);

signals:
    void info(const QString &message);
    void warning(const QString &message);

private:
    std::unique_ptr<TypedSettings> m_settings;
    std::unique_ptr<PathSettings> m_pathSettings;
    std::unique_ptr<di::DependencyContainer> m_container;
    std::unique_ptr<plugin::ExtensionManager> m_extensionManager;
    std::unique_ptr<dp::DataProviderManager> m_providerManager;
    std::unique_ptr<dp::TabFileExtensionManager> m_tabExtensionManager;
    std::unique_ptr<plugin::PluginManager> m_pluginManager;
    struct Starter
    {
        QStringList names;
        std::function<void()> start;
    };
    mutable std::vector<Starter> m_starters;
};

} // namespace norvia
