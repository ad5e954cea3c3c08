/*
 * Registers a Qt SQL driver under QtSqliteDriverName that hands out the driver of Qt's own SQLite
 * plug-in. The plug-in is sought when the first driver object is requested, not at registration,
 * and the outcome is kept for the life of the process.
 */
#include <norvia/engine/QtSqliteDriver.h>

#include <norvia/Logger.h>

#include <QCoreApplication>
#include <QDir>
#include <QPluginLoader>
#include <QSqlDatabase>
#include <QSqlDriverPlugin>

#include <mutex>

namespace norvia::engine {

namespace {

// Qt's SQLite plug-in, found along Qt's library paths and kept loaded.
QSqlDriverPlugin *sqlitePlugin()
{
    // The initialiser runs once, so a failed search is remembered as null: library paths must be
    // complete before the first connection.
    static QSqlDriverPlugin *plugin = [] {
        for (const QString &dir : QCoreApplication::libraryPaths()) {
            const QDir drivers(dir + QStringLiteral("/sqldrivers"));
            for (const QString &file : drivers.entryList({QStringLiteral("*qsqlite*")}, QDir::Files)) {
                // Destroying a QPluginLoader does not unload its plug-in, so the instance outlives
                // this scope.
                QPluginLoader loader(drivers.filePath(file));
                if (auto *found = qobject_cast<QSqlDriverPlugin *>(loader.instance()))
                    return found;
                LOG_WARNING().noquote() << "SQLite driver plug-in not loaded: " << loader.errorString();
            }
        }
        return static_cast<QSqlDriverPlugin *>(nullptr);
    }();
    return plugin;
}

class QtSqliteCreator : public QSqlDriverCreatorBase
{
public:
    QSqlDriver *createObject() const override
    {
        QSqlDriverPlugin *plugin = sqlitePlugin();
        return plugin ? plugin->create(QStringLiteral("QSQLITE")) : nullptr;
    }
};

} // namespace

void registerQtSqliteDriver()
{
    static std::once_flag once;
    std::call_once(once, [] { QSqlDatabase::registerSqlDriver(QtSqliteDriverName, new QtSqliteCreator); });
}

} // namespace norvia::engine
