#pragma once
// The framework's application core: settings, paths, the dependency
// container, extensions, plug-ins and the registered data providers. The
// GUI's application object is one. A Core publishes itself and its settings
// in the service locator and in its dependency container.

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace norvia {

class PathSettings;
class TypedSettings;

namespace di {
class DependencyContainer;
}
namespace dp {
class DataProvider;
}
namespace plugin {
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

    // The registered providers in registration order; the core does not own them.
    QList<dp::DataProvider *> dataProviders() const;
    void registerDataProvider(dp::DataProvider *provider);
    void unregisterDataProvider(dp::DataProvider *provider);

    // The language of the user texts ("ru").
    QString translationLanguage() const;

signals:
    void info(const QString &message);
    void warning(const QString &message);

private:
    std::unique_ptr<TypedSettings> m_settings;
    std::unique_ptr<PathSettings> m_pathSettings;
    std::unique_ptr<di::DependencyContainer> m_container;
    std::unique_ptr<plugin::ExtensionManager> m_extensionManager;
    std::unique_ptr<plugin::PluginManager> m_pluginManager;
    QList<dp::DataProvider *> m_providers;
};

} // namespace norvia
