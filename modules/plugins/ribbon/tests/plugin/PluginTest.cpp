// The built plug-in kavlin: its metadata, its two extensions and the
// configurator made without a Gui service.

#include <norvia/ribbon/ContextTabSwitcher.h>
#include <norvia/ribbon/MainWindowConfiguratorQtitan.h>
#include <norvia/ribbon/SwitchToRibbonInterface.h>
#include <norvia/ribbon/TitanConfiguratorExtension.h>

#include <norvia/gui/ActionIds.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/EditorExtensions.h>
#include <norvia/plugin/Plugin.h>

#include <qtitan/Ribbon.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QIcon>
#include <QJsonObject>
#include <QMainWindow>
#include <QPluginLoader>

using namespace norvia;

namespace {

// The path starts at the test executable's own directory, not the working directory, so the tests
// can be started from anywhere as long as the plug-in is built into lib/plugins beside that
// directory.
QString builtPlugin()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../lib/plugins/libkavlin.so"));
}

} // namespace

TEST(KavlinPlugin, MetadataHoldsTheKeysOfAPluginOfTheSystem)
{
    QPluginLoader loader(builtPlugin());
    // QPluginLoader reads the metadata from the file without loading the library, so this test
    // creates no plug-in object. A file that is absent or no Qt plug-in gives an empty object, and
    // errorString() then tells why.
    const QJsonObject meta = loader.metaData();
    ASSERT_FALSE(meta.isEmpty()) << loader.errorString().toStdString();
    EXPECT_EQ(meta.value(QLatin1String("IID")).toString(), QStringLiteral(NORVIA_PLUGIN_IID));
    EXPECT_EQ(meta.value(QLatin1String("className")).toString(), QStringLiteral("Kavlin"));
    const QJsonObject data = meta.value(QLatin1String("MetaData")).toObject();
    EXPECT_EQ(data.value(QLatin1String("id")).toString(), QStringLiteral("com.kolvat.Kavlin"));
    // The whole object is compared, so a second language beside ru would fail the test too.
    EXPECT_EQ(data.value(QLatin1String("displayName")).toObject(),
              (QJsonObject{{QStringLiteral("ru"), QStringLiteral("Qtitan Ribbon")}}));
    EXPECT_EQ(data.value(QLatin1String("description")).toObject(),
              (QJsonObject{{QStringLiteral("ru"), QStringLiteral("Дополнительный интерфейс")}}));
    // The default is false, so a missing key fails just as a false one does.
    EXPECT_TRUE(data.value(QLatin1String("hidden")).toBool(false));
    EXPECT_TRUE(data.value(QLatin1String("defaultAutoload")).toBool(false));
    // Together with the five keys read above this rules out a further key: a sixth entry fails
    // here even if those five are right.
    EXPECT_EQ(data.size(), 5);
}

TEST(KavlinPlugin, CreatesTheInterfaceAndTheSwitchActionInOrder)
{
    QPluginLoader loader(builtPlugin());
    auto *plugin = qobject_cast<plugin::Plugin *>(loader.instance());
    ASSERT_NE(plugin, nullptr) << loader.errorString().toStdString();
    EXPECT_EQ(plugin, loader.instance());
    const plugin::ExtensionList extensions = plugin->createExtensions();
    ASSERT_EQ(extensions.size(), 2);
    auto *titan = qobject_cast<gui::InterfaceConfiguratorExtension *>(extensions[0]);
    ASSERT_NE(titan, nullptr);
    EXPECT_EQ(titan->identifier(), QStringLiteral("Titan"));
    EXPECT_EQ(titan->name(), QStringLiteral("Ленточный"));
    auto *action = qobject_cast<gui::ActionControllerExtension *>(extensions[1]);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->actionId(), gui::ActionIds::SwitchToRibbon);
    EXPECT_TRUE(action->ribbonInfo().isEmpty());
    EXPECT_EQ(action->controller()->parent(), action);
    // No extension has a parent, so the receiver of the list owns them; qDeleteAll() below frees
    // them here. The controller needs no delete of its own, being a child of its extension.
    for (plugin::Extension *extension : extensions)
        EXPECT_EQ(extension->parent(), nullptr);

    QObject owner;
    // The program's icon theme, as Gui sets it.
    QIcon::setThemeSearchPaths({QStringLiteral(":/icons")});
    QIcon::setThemeName(QStringLiteral("norvia"));
    std::unique_ptr<QAction> made(action->createAction(nullptr));
    EXPECT_EQ(made->objectName(), gui::ActionIds::SwitchToRibbon);
    EXPECT_EQ(made->text(), QStringLiteral("Переключиться на ленточный интерфейс"));
    // Every action shows a picture of the program's icon theme.
    EXPECT_EQ(made->icon().name(), QStringLiteral("switch_to_ribbon"));
    EXPECT_FALSE(made->icon().isNull());
    EXPECT_TRUE(made->isEnabled());
    EXPECT_FALSE(made->isChecked());
    qDeleteAll(extensions);
}

TEST(KavlinPlugin, WithoutAGuiServiceTheConfiguratorIsMadeWithoutASwitcher)
{
    TitanConfiguratorExtension extension;
    QMainWindow window;
    gui::ActionManager actions;
    // Declared last, the configurator is destroyed before the action manager and the window it was
    // given. The extension is made directly here, without the plug-in loader.
    std::unique_ptr<gui::MainWindowConfigurator> configurator(
        extension.createConfigurator(&window, &actions, nullptr, nullptr));
    auto *ribbon = qobject_cast<MainWindowConfiguratorQtitan *>(configurator.get());
    ASSERT_NE(ribbon, nullptr);
    ASSERT_NE(ribbon->menuBar(), nullptr);
    EXPECT_EQ(ribbon->menuBar()->parent(), &window);
    EXPECT_EQ(ribbon->menuBar()->findChild<ContextTabSwitcher *>(), nullptr);
}
