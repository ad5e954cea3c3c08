/*
 * Runs the plug-in manager of a Core on a folder of four small plug-ins: one starts, one throws,
 * one has an unresolved symbol and one is not loaded by default. Each test sets the folder and its
 * listeners first and then calls loadPlugins(), because errors and extensions are delivered during
 * that call. Results are read from the error signal, from the plug-in list and from a consumer
 * that notes the names of the extensions it receives.
 */
#include <norvia/Core.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/plugin/Plugin.h>
#include <norvia/plugin/PluginManager.h>

#include <gtest/gtest.h>

#include <QLibrary>
#include <QStringList>
#include <QThread>

using namespace norvia;

namespace {

// One errorOccurred signal, kept for comparison after loading.
struct Reported
{
    QString plugin, text, detail;
};

// Keeps the object names, into which the good plug-in has written whether it was initialized
// first.
class Names : public QObject
{
public:
    void registerExtension(plugin::Extension *extension) { names << extension->objectName(); }
    QStringList names;
};

} // namespace

TEST(PluginManager, loadsThePluginsOfItsFoldersAndReportsTheOnesThatFail)
{
    Core core;
    plugin::PluginManager *manager = core.pluginManager();
    manager->setPluginDirectories({NORVIA_TEST_PLUGIN_DIR});
    QVector<Reported> reported;
    QObject::connect(manager, &plugin::PluginManager::errorOccurred,
                     [&](const QString &p, const QString &t, const QString &d) { reported.append({p, t, d}); });
    Names consumer;
    // Registered before loading, so that the extensions reach the consumer as the plug-ins start.
    core.extensionManager()->registerExtensionConsumer(
        new plugin::ExtensionConsumerAdapter<plugin::Extension, Names>(&consumer));

    manager->loadPlugins();
    // A repeat would show below as four extension names instead of two, or as more than two
    // errors.
    manager->loadPlugins(); // a second pass loads nothing twice

    // Metadata of every plug-in of the system in the folder.
    QMap<QString, plugin::PluginInfo> found;
    // The map sorts by id, so the comparison of keys does not depend on the order in which the
    // folder is read.
    for (const plugin::PluginInfo &info : manager->plugins())
        found.insert(info.id, info);
    // Stops the test if an id is missing, since value() would then give a default PluginInfo and
    // the checks for false could pass by accident.
    ASSERT_EQ(found.keys(), QStringList({"TestBrokenPlugin", "TestDormantPlugin", "TestFailingPlugin", "TestGoodPlugin"}));
    const plugin::PluginInfo good = found.value("TestGoodPlugin");
    EXPECT_TRUE(good.loaded);
    EXPECT_TRUE(good.hidden);
    EXPECT_TRUE(good.defaultAutoload);
    EXPECT_EQ(good.displayName.value("ru"), "Тестовый модуль");
    EXPECT_EQ(good.displayName.value("en"), "Test module");
    EXPECT_EQ(good.description.value("ru"), "Модуль для проверки загрузчика");
    EXPECT_FALSE(found.value("TestDormantPlugin").loaded);
    EXPECT_FALSE(found.value("TestDormantPlugin").hidden);
    EXPECT_FALSE(found.value("TestBrokenPlugin").loaded);
    EXPECT_FALSE(found.value("TestFailingPlugin").loaded);
    ASSERT_NE(manager->plugin("TestGoodPlugin"), nullptr);
    // A plug-in whose initialize() threw is listed with its metadata, but no instance is handed
    // out.
    EXPECT_EQ(manager->plugin("TestFailingPlugin"), nullptr);

    // initialize() ran before createExtensions(); the extensions reached the consumer.
    EXPECT_EQ(consumer.names, QStringList({"first+initialized", "second+initialized"}));
    EXPECT_EQ(core.extensionManager()->extensions().size(), 2);

    ASSERT_EQ(reported.size(), 2);
    // Sorted because the order of the reports is not part of what is tested.
    std::sort(reported.begin(), reported.end(), [](const Reported &a, const Reported &b) { return a.plugin < b.plugin; });
    EXPECT_EQ(reported[0].plugin, "TestBrokenPlugin");
    EXPECT_FALSE(reported[0].text.isEmpty());
    // The loader's own message has to get through, down to the name of the missing symbol.
    EXPECT_TRUE(reported[0].detail.contains("norviaTestMissingVariable")) << reported[0].detail.toStdString();
    EXPECT_EQ(reported[1].plugin, "TestFailingPlugin");
    // The nested exceptions are unrolled into one text, the outermost first and one to a line.
    EXPECT_EQ(reported[1].detail, "cannot start\ncatalogue missing");
}

TEST(PluginManager, keepsEachPluginsLoadErrorsAndSkipsTheDisabledButHiddenOnes)
{
    Core core;
    plugin::PluginManager *manager = core.pluginManager();
    manager->setPluginDirectories({NORVIA_TEST_PLUGIN_DIR});
    // A hidden plug-in is part of the program: switching it off does nothing.
    manager->setDisabledPlugins({"TestFailingPlugin", "TestDormantPlugin"});
    manager->loadPlugins();
    QMap<QString, plugin::PluginInfo> found;
    for (const plugin::PluginInfo &info : manager->plugins())
        found.insert(info.id, info);
    ASSERT_EQ(found.size(), 4);
    EXPECT_TRUE(found.value("TestDormantPlugin").disabled);
    // The failing plug-in was on the disabled list but is hidden, so it is not marked disabled and
    // still starts, which is why it has an error here. The dormant one is not hidden and can be
    // switched off.
    EXPECT_FALSE(found.value("TestFailingPlugin").disabled);
    EXPECT_EQ(found.value("TestFailingPlugin").errors.size(), 1);
    EXPECT_TRUE(found.value("TestFailingPlugin").errors.value(0).contains("catalogue missing"))
        << found.value("TestFailingPlugin").errors.join('|').toStdString();
    EXPECT_EQ(found.value("TestBrokenPlugin").errors.size(), 1);
    EXPECT_TRUE(found.value("TestGoodPlugin").errors.isEmpty());
}

// Libraries read ahead on a thread of their own: the plug-ins still start on
// the caller's thread, one not loaded automatically stays unread, and a
// library that cannot load is reported as when it is loaded at once.
TEST(PluginManager, preloadedLibrariesStartOnTheCallersThreadAsTheOthers)
{
    Core core;
    plugin::PluginManager *manager = core.pluginManager();
    manager->setPluginDirectories({NORVIA_TEST_PLUGIN_DIR});
    QStringList reported;
    // Joined as "id: detail" so that sorting puts the broken plug-in before the failing one.
    QObject::connect(manager, &plugin::PluginManager::errorOccurred,
                     [&](const QString &p, const QString &, const QString &d) { reported << p + ": " + d; });
    Names consumer;
    core.extensionManager()->registerExtensionConsumer(
        new plugin::ExtensionConsumerAdapter<plugin::Extension, Names>(&consumer));

    manager->preloadLibraries();
    manager->loadPlugins();

    ASSERT_NE(manager->plugin("TestGoodPlugin"), nullptr);
    // A QObject belongs to the thread that creates it, so this shows that the instance was made
    // here and not on the reading thread.
    EXPECT_EQ(manager->plugin("TestGoodPlugin")->thread(), QThread::currentThread());
    EXPECT_EQ(consumer.names, QStringList({"first+initialized", "second+initialized"}));
    reported.sort();
    ASSERT_EQ(reported.size(), 2) << reported.join('|').toStdString();
    EXPECT_TRUE(reported[0].startsWith("TestBrokenPlugin: ") && reported[0].contains("norviaTestMissingVariable"))
        << reported[0].toStdString();
    EXPECT_EQ(reported[1], "TestFailingPlugin: cannot start\ncatalogue missing");
    for (const plugin::PluginInfo &info : manager->plugins()) {
        if (info.id == "TestDormantPlugin") {
            // Constructing a QLibrary from a file name does not load it, so the check cannot
            // itself cause what it looks for.
            EXPECT_FALSE(QLibrary(info.fileName).isLoaded());
        }
    }

}
