/*
 * Finds plug-in libraries in the configured folders, reads their metadata and loads those that
 * autoload and are not disabled. preloadLibraries() can bring the libraries into memory on a
 * background thread; loadPlugins() waits for that thread, then creates and initialises the
 * plug-ins on the calling thread and hands their extensions to the ExtensionManager. m_plugins
 * records the recognised files, loaded or not, while m_loaded holds the initialised plug-ins by
 * id. A failure goes out through errorOccurred and the scan moves on to the next file.
 */
#include <norvia/Logger.h>
#include <norvia/PathSettings.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/plugin/Plugin.h>
#include <norvia/plugin/PluginManager.h>
#include <norvia/utils/ErrorTracer.h>

#include <QCoreApplication>
#include <QDir>
#include <QJsonObject>
#include <QLibrary>
#include <QPluginLoader>

#include <algorithm>
#include <future>

namespace norvia::plugin {

namespace {

// A value that is not an object gives an empty map, and an entry that is not a string gives an
// empty text.
QMap<QString, QString> texts(const QJsonValue &value)
{
    QMap<QString, QString> result;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it)
        result.insert(it.key(), it.value().toString());
    return result;
}

} // namespace

PluginManager::PluginManager(ExtensionManager *extensions, QObject *parent)
    : QObject(parent), m_extensions(extensions)
{
    const QDir app(QCoreApplication::applicationDirPath());
    m_directories = QStringList{QDir::cleanPath(app.filePath(QStringLiteral("../lib/plugins")))};
    // Also beside the framework's library, for a program that is not ours.
    const QString library = PathSettings::libraryFolder();
    // With an empty library folder this would be "/plugins", hence the test below. In a bin and
    // lib layout both folders come out the same, and the duplicate is dropped.
    const QString besideLibrary = QDir::cleanPath(library + QStringLiteral("/plugins"));
    if (!library.isEmpty() && !m_directories.contains(besideLibrary))
        m_directories.append(besideLibrary);
}

PluginManager::~PluginManager()
{
    waitForPreload();
}

void PluginManager::setPluginDirectories(const QStringList &directories)
{
    m_directories = directories;
}

// An empty id in the result means that the file is not a plug-in of this interface; callers test
// for that. The metadata is read without running code of the library.
PluginInfo PluginManager::describe(const QFileInfo &file, const QStringList &disabled)
{
    PluginInfo info;
    const QString path = file.canonicalFilePath();
    if (!QLibrary::isLibrary(path))
        return info;
    const QJsonObject meta = QPluginLoader(path).metaData();
    if (meta.value(QStringLiteral("IID")).toString() != QLatin1String(NORVIA_PLUGIN_IID))
        return info;
    const QJsonObject data = meta.value(QStringLiteral("MetaData")).toObject();
    // A plug-in without an id of its own takes its file name: libfoo.so becomes "libfoo".
    info.id = data.value(QStringLiteral("id")).toString(file.completeBaseName());
    info.displayName = texts(data.value(QStringLiteral("displayName")));
    info.description = texts(data.value(QStringLiteral("description")));
    info.hidden = data.value(QStringLiteral("hidden")).toBool(false);
    info.defaultAutoload = data.value(QStringLiteral("defaultAutoload")).toBool(true);
    info.fileName = path;
    // A hidden plug-in cannot be disabled, even if its id is in the list.
    info.disabled = !info.hidden && disabled.contains(info.id);
    return info;
}

void PluginManager::preloadLibraries()
{
    // The future stays valid until waitForPreload() resets it, so a second call before that does
    // nothing.
    if (m_preload.valid())
        return;
    QVector<QFileInfo> files;
    for (const QString &directory : qAsConst(m_directories))
        for (const QFileInfo &file : QDir(directory).entryInfoList(QDir::Files, QDir::Name))
            if (std::none_of(m_plugins.begin(), m_plugins.end(),
                             [path = file.canonicalFilePath()](const PluginInfo &p) { return p.fileName == path; }))
                files.append(file);
    // The metadata is read on that thread too; the main thread touches no
    // plug-in library until the thread is done.
    m_preload = std::async(std::launch::async, [files, disabled = m_disabled] {
        // The thread works on copies of the file list and the disabled ids, so it shares neither
        // with the manager. A QPluginLoader that goes out of scope does not unload its library, so
        // load() later finds it in memory.
        for (const QFileInfo &file : files) {
            const PluginInfo info = describe(file, disabled);
            // A library that fails here fails again in load(), which reports it.
            if (!info.id.isEmpty() && info.defaultAutoload && !info.disabled)
                QPluginLoader(info.fileName).load();
        }
    });
}

void PluginManager::waitForPreload()
{
    if (m_preload.valid())
        m_preload.wait();
    // An empty future lets preloadLibraries() run again. As wait() was used and not get(), an
    // exception from the thread is dropped here and not rethrown.
    m_preload = std::future<void>();
}

// May be called again: files already in m_plugins are skipped by canonical path, including those
// that failed or were disabled, so these are not retried. Folder order and then file name decide
// the load order, and the first plug-in with a given id wins.
void PluginManager::loadPlugins()
{
    waitForPreload();
    for (const QString &directory : m_directories) {
        const QDir dir(directory);
        for (const QFileInfo &file : dir.entryInfoList(QDir::Files, QDir::Name)) {
            const QString path = file.canonicalFilePath();
            const bool known = std::any_of(m_plugins.begin(), m_plugins.end(),
                                           [&](const PluginInfo &p) { return p.fileName == path; });
            if (known)
                continue;
            const PluginInfo info = describe(file, m_disabled);
            if (info.id.isEmpty())
                continue;
            const int index = m_plugins.size();
            m_plugins.append(info);
            // The errors of its load stay with it.
            const QMetaObject::Connection kept =
                connect(this, &PluginManager::errorOccurred, this,
                        [this, index, id = info.id](const QString &plugin, const QString &text, const QString &detail) {
                            // Receivers may cause errors of other plug-ins meanwhile; the id keeps
                            // those out of this entry.
                            if (plugin == id)
                                m_plugins[index].errors.append(detail.isEmpty() ? text : text + QStringLiteral(": ") + detail);
                        });
            // By index: receivers of errorOccurred may call back into the manager.
            if (info.defaultAutoload && !info.disabled && load(info))
                m_plugins[index].loaded = true;
            // If this stayed connected, a second file with the same id would add its "already
            // loaded" error to the first file's entry too.
            disconnect(kept);
        }
    }
}

// Reports each failure through errorOccurred before returning false. The id is checked first, so a
// duplicate's library is not opened here.
bool PluginManager::load(const PluginInfo &info)
{
    const QString id = info.id;
    if (m_loaded.contains(id)) {
        emit errorOccurred(id, tr("Модуль с таким идентификатором уже загружен"), info.fileName);
        return false;
    }
    // The instance outlives this local loader, because the library is not unloaded with it; that
    // keeps the pointers in m_loaded valid.
    QPluginLoader loader(info.fileName);
    QObject *instance = loader.instance();
    if (!instance) {
        emit errorOccurred(id, tr("Не удалось загрузить модуль"), loader.errorString());
        return false;
    }
    auto *plugin = qobject_cast<Plugin *>(instance);
    if (!plugin) {
        emit errorOccurred(id, tr("Модуль не является модулем программы"),
                           QString::fromLatin1(instance->metaObject()->className()));
        return false;
    }
    // Sent before initialize(), so a receiver may hear of a library whose plug-in then fails.
    emit libraryLoaded(info.fileName);
    ExtensionList extensions;
    try {
        if (!plugin->initialize()) {
            emit errorOccurred(id, tr("Модуль не инициализирован"), info.fileName);
            return false;
        }
        extensions = plugin->createExtensions();
    } catch (...) {
        // Catching everything here keeps one plug-in's exception from ending the scan in
        // loadPlugins().
        emit errorOccurred(id, tr("Ошибка инициализации модуля"), ErrorTracer::traceFatalError().join(QLatin1Char('\n')));
        return false;
    }
    // Entered before the extensions are handed over, so plugin() already finds it while they are
    // being added.
    m_loaded.insert(id, plugin);
    LOG_INFO() << "Plugin loaded:" << id << info.fileName;
    m_extensions->addExtensions(extensions);
    return true;
}

Plugin *PluginManager::plugin(const QString &id) const
{
    return m_loaded.value(id);
}

void PluginManager::preUnload()
{
    // Plug-ins whose initialisation failed are not in m_loaded and get no call.
    for (Plugin *plugin : m_loaded)
        plugin->preUnload();
}

} // namespace norvia::plugin
