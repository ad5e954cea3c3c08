#pragma once
// The SQLite provider as the application gets it: the built plug-in loaded
// by the plug-in manager, and the test databases made by the fixture script.

#include <norvia/Render.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/DataProvider.h>
#include <norvia/dp/Table.h>
#include <norvia/plugin/PluginManager.h>
#include <norvia/testing/QtPrinters.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace norvia::testing {

inline QString database(const QString &file) { return QDir(QStringLiteral(NORVIA_AMBREL_DATABASES)).filePath(file); }

// The process's core with the SQLite plug-in of the build, the very file the
// program loads from its plug-in folder, alone: the tests give the TAB
// family's style service themselves. Kept until the process ends.
inline Render &ambrelCore()
{
    static QTemporaryDir alone;
    static Render *core = [] {
        auto *made = new Render;
        const QDir programs(made->pluginManager()->pluginDirectories().value(0));
        const QString plugin = QStringLiteral("libambrel.so");
        QFile::link(programs.filePath(plugin), QDir(alone.path()).filePath(plugin));
        made->pluginManager()->setPluginDirectories({alone.path()});
        made->pluginManager()->loadPlugins();
        return made;
    }();
    return *core;
}

inline dp::DataProvider *sqliteProvider()
{
    for (dp::DataProvider *provider : ambrelCore().dataProviders()) {
        if (provider->id() == QLatin1String("SqliteDataProvider"))
            return provider;
    }
    return nullptr;
}

// The coordinate-system factory over the shipped catalogues, as the application sets it.
inline void useShippedOrvexFactory() { shippedFactory(); }

inline dp::DataSourcePtr openSqlite(const QString &path, dp::AccessMode mode = dp::Access_ReadWrite)
{
    useShippedOrvexFactory();
    dp::DataProvider *provider = sqliteProvider();
    if (!provider)
        throw std::runtime_error("the SQLite provider is not loaded");
    return provider->openDataSource(std::make_shared<dp::FileDefinition>(path, mode));
}

inline dp::TablePtr openSqliteTable(const dp::DataSourcePtr &source, const QString &name)
{
    return std::dynamic_pointer_cast<dp::Table>(
        source->openDataObject(std::make_shared<dp::NamedObjectDefinition>(name)));
}

// Every feature of a selection, in order.
inline QVector<dp::FeaturePtr> readAll(dp::Cursor &cursor)
{
    QVector<dp::FeaturePtr> features;
    while (cursor.moveNext())
        features.append(cursor.item());
    return features;
}

} // namespace norvia::testing
