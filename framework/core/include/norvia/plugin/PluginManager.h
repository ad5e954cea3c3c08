#pragma once
// Finds the system's Qt plug-ins (interface id NORVIA_PLUGIN_IID) in the
// plug-in folders, loads those marked for automatic loading, calls
// initialize() and createExtensions() and hands the extensions to the
// extension manager. Failures never stop the loading of the others; each
// is reported through errorOccurred(plugin id, text, detail).
//
// A library that other libraries also link (as ogr) reaches the manager
// through a thin plug-in module of its own in the same folder.

#include <QFileInfo>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <future>

namespace norvia::plugin {

class Extension;
using ExtensionList = QVector<Extension *>;

class ExtensionManager;
class Plugin;

struct PluginInfo
{
    QString id;
    // Language code → text.
    QMap<QString, QString> displayName;
    QMap<QString, QString> description;
    bool hidden = false;
    bool defaultAutoload = true;
    QString fileName;
    bool loaded = false;
    // The user switched it off: it is not loaded.
    bool disabled = false;
    // What failed while it loaded ("text: detail" each).
    QStringList errors;
};

class PluginManager : public QObject
{
    Q_OBJECT
public:
    explicit PluginManager(ExtensionManager *extensions, QObject *parent = nullptr);
    ~PluginManager() override;

    // By default the one folder <app>/../lib/plugins, where the build writes them.
    QStringList pluginDirectories() const { return m_directories; }
    void setPluginDirectories(const QStringList &directories);

    // Loads every automatically loaded plug-in of the folders that is not
    // loaded yet, but those whose ids are disabled (hidden ones always load).
    void loadPlugins();
    // Reads the libraries loadPlugins would load (with the disabled ids set
    // now) into memory on a thread of its own, while the caller goes on with
    // other work; loadPlugins waits for it and starts the plug-ins on the
    // calling thread as before: only the libraries' static initialisers run
    // on that thread.
    void preloadLibraries();
    void setDisabledPlugins(const QStringList &ids) { m_disabled = ids; }
    // Every plug-in of the system found so far, in the order found.
    QVector<PluginInfo> plugins() const { return m_plugins; }
    Plugin *plugin(const QString &id) const;
    // Tells every loaded plug-in that the application is about to tear down.
    void preUnload();

signals:
    void errorOccurred(const QString &plugin, const QString &text, const QString &detail);
    // A plug-in's library is loaded and not yet started: its resources (its
    // translations) can be taken before it makes its texts.
    void libraryLoaded(const QString &path);

private:
    bool load(const PluginInfo &info);
    // The plug-in a library of the folders is, as its metadata says; no id when it is none of the system's.
    static PluginInfo describe(const QFileInfo &file, const QStringList &disabled);
    void waitForPreload();

    ExtensionManager *m_extensions;
    QStringList m_directories;
    QVector<PluginInfo> m_plugins;
    QMap<QString, Plugin *> m_loaded;
    QStringList m_disabled;
    std::future<void> m_preload;
};

} // namespace norvia::plugin
