// The interface's application object: plug-ins that fail alone are
// reported and the rest load, translators of the interface language are
// installed, views are registered, objects made for one Gui are not handed
// to a later one, and the main window's interface type and state.

#include <norvia/Gui.h>
#include <norvia/TypedSettings.h>
#include <norvia/gui/CloseRequestArbiter.h>
#include <norvia/gui/GuiBound.h>
#include <norvia/gui/ItemEditorExtensions.h>
#include <norvia/gui/SelectionEditors.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/MapViewManager.h>
#include <norvia/gui/Panels.h>
#include <norvia/gui/WidgetManagerService.h>
#include <norvia/gui/WindowState.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/plugin/PluginManager.h>
#include <norvia/render/Map.h>

#include <QCoreApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QSettings>
#include <QTranslator>

#include <gtest/gtest.h>

namespace norvia::gui {
namespace {

// Builds whole Gui objects and follows what belongs to them from creation to the end of their
// scope. initialize() loads plug-ins and installs translators, createMapView() makes views that
// the widget and map view managers then track, and extensions added to the extension manager
// supply editors to those views. Several tests end a Gui's scope on purpose, to see what goes with
// it and what outlives it. The window tests use InterfaceFactory, whose registrations are not tied
// to a Gui, so each test that adds one removes it again.
TEST(GuiInitialize, FailingPluginsAreReportedAndTheOthersLoad)
{
    Gui gui;
    gui.pluginManager()->setPluginDirectories({QStringLiteral(NORVIA_TEST_PLUGIN_DIR)});
    QStringList failed;
    // Connected before initialize(), because failures are signalled while it runs. Only the
    // plug-in name is kept.
    QObject::connect(&gui, &Gui::errorOccurred,
                     [&](const QString &plugin, const QString &, const QString &) { failed << plugin; });
    // A plug-in that fails must not end the start: it is reported by signal and no exception gets
    // out.
    EXPECT_NO_THROW(gui.initialize());
    failed.sort();
    EXPECT_EQ(failed.size(), 2) << failed.join(QLatin1Char(',')).toStdString();
    int loaded = 0;
    for (const plugin::PluginInfo &info : gui.pluginManager()->plugins())
        loaded += info.loaded ? 1 : 0;
    EXPECT_EQ(loaded, 1);
    // Again: nothing new fails, nothing loads twice.
    gui.initialize();
    // The count is still 2, so the plug-ins that failed the first time were not reported again.
    EXPECT_EQ(failed.size(), 2);
}

TEST(GuiInitialize, InstallsTheTranslatorsOfTheLanguageWhileItLives)
{
    // The untranslated text is the baseline. The test stops here if a translator is still
    // installed from elsewhere, since the later comparisons would mean nothing.
    ASSERT_EQ(MapView::defaultNameText(), "Карта");
    {
        Gui gui;
        ASSERT_EQ(gui.translationLanguage(), "ru");
        // No plug-in folders, so that only the translators matter here.
        gui.pluginManager()->setPluginDirectories({});
        gui.initialize();
        EXPECT_EQ(MapView::defaultNameText(), "Карта (тест)");
        QMainWindow window;
        ConsolePanelExtension console(gui);
        EXPECT_EQ(console.create(&window)->windowTitle(), "Консоль (тест)");
        // Texts without a translation stay as they are.
        NotificationPanelExtension notices;
        EXPECT_EQ(notices.create(&window)->windowTitle(), "Уведомления");
    }
    // The translators went with the Gui, so the source text is back.
    EXPECT_EQ(MapView::defaultNameText(), "Карта");
}

TEST(Translations, EnglishTextsAreCompiledIntoTheLibrary)
{
    QTranslator english;
    // Loaded from a resource path, so the translation has to be built into the binary and no file
    // is needed beside it.
    ASSERT_TRUE(english.load(QStringLiteral(":/translations/framework_gui_en.qm")));
    QCoreApplication::installTranslator(&english);
    EXPECT_EQ(MapView::defaultNameText(), "Map");
    QMainWindow window;
    NotificationPanelExtension notices;
    EXPECT_EQ(notices.create(&window)->windowTitle(), "Notifications");
    // Translators apply to the whole application; left installed, this one would change the texts
    // that other tests compare.
    QCoreApplication::removeTranslator(&english);
    EXPECT_EQ(MapView::defaultNameText(), "Карта");
}

TEST(GuiViews, RegisteredAndTrackedByTheManagers)
{
    Gui gui;
    MapView *view = gui.createMapView(new render::Map);
    EXPECT_EQ(gui.widgetManagerService()->allWidgets(), QList<QWidget *>{view});
    // Only the widget manager is told. The map view manager has to follow it by itself.
    gui.widgetManagerService()->activateWidget(view);
    EXPECT_EQ(gui.mapViewManager()->currentMapView(), view);
    QList<MapView *> removed;
    // The pointer is stored and compared, never used, as the view is being destroyed when the
    // signal comes.
    QObject::connect(gui.mapViewManager(), &MapViewManager::mapViewRemoved, [&](MapView *v) { removed << v; });
    delete view;
    EXPECT_EQ(removed, QList<MapView *>{view});
    EXPECT_EQ(gui.mapViewManager()->currentMapView(), nullptr);
    EXPECT_TRUE(gui.widgetManagerService()->allWidgets().isEmpty());
}

// An editor that accepts no items: it exists only to be created and counted.
class NoEditor : public ItemEditor
{
public:
    using ItemEditor::ItemEditor;
    bool canEdit(const ItemList &) const override { return false; }
};

// Returns a new editor at each call and counts the calls, which shows how many views asked for
// one.
class CountingEditorExtension : public ItemEditorExtension
{
public:
    std::shared_ptr<ItemEditor> createEditor() const override
    {
        ++made;
        return std::make_shared<NoEditor>();
    }
    // Mutable because createEditor() is const.
    mutable int made = 0;
};

// Each map view edits its selection with editors of its own, from item
// editor extensions offered before and after it was made.
TEST(GuiViews, MapViewsGetTheItemEditorsOfTheExtensions)
{
    Gui gui;
    auto *before = new CountingEditorExtension;
    gui.extensionManager()->addExtension(before);
    std::unique_ptr<MapView> first(gui.createMapView(new render::Map));
    std::unique_ptr<MapView> second(gui.createMapView(new render::Map));
    auto *after = new CountingEditorExtension;
    gui.extensionManager()->addExtension(after);
    // This extension was there first and is asked once as each view is made: 2. The other came
    // when both views existed and is asked once for each of them: also 2.
    EXPECT_EQ(before->made, 2);
    EXPECT_EQ(after->made, 2);
    for (MapView *view : {first.get(), second.get()}) {
        // Each view has its own editors object as a child, while the selection manager is the one
        // shared through the Gui.
        ASSERT_TRUE(view->findChild<MapSelectionEditors *>());
        EXPECT_EQ(view->selectionManager(), gui.selectionManager());
    }
}

// The close arbiter of the main window is such an object: made over the
// first Gui's widget manager, it must not reach a later Gui.
TEST(GuiBound, ObjectsOfADeadGuiAreNotReused)
{
    int made = 0;
    // get() runs this function only when it holds no object for the Gui it is given. Here that
    // happens once per Gui, so made ends at 2 for four calls.
    GuiBound<CloseRequestArbiter> arbiter([&](Gui &gui) {
        ++made;
        return std::make_shared<CloseRequestArbiter>(gui.widgetManagerService());
    });
    // Kept outside the inner scope so that the arbiter outlives its Gui. Holding it also means
    // that second cannot be created at the same address, so the comparison below is a real one.
    std::shared_ptr<CloseRequestArbiter> first;
    {
        Gui gui;
        first = arbiter.get(gui);
        EXPECT_EQ(arbiter.get(gui), first);
        EXPECT_EQ(first->widgetManager(), gui.widgetManagerService());
    }
    // The first Gui is gone: its widget manager with it.
    EXPECT_EQ(first->widgetManager(), nullptr);
    // May be placed where the first Gui was, so an address alone would not tell the two apart.
    Gui later;
    const std::shared_ptr<CloseRequestArbiter> second = arbiter.get(later);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->widgetManager(), later.widgetManagerService());
    EXPECT_EQ(arbiter.get(later), second);
    EXPECT_EQ(made, 2);
}

TEST(WindowState, SavedPerInterfaceType)
{
    Gui gui;
    QSettings settings;
    struct Case
    {
        const char *type;
        QSize size;
    };
    const Case cases[] = {{"Classic", QSize(500, 400)}, {"Ribbon", QSize(700, 300)}};
    InterfaceFactory::registerInterface(QStringLiteral("Ribbon"), [](QMainWindow &, Gui &) {});
    // Both states are saved before either is read. With one shared entry the Ribbon size of 700 by
    // 300 would overwrite the Classic 500 by 400, and the first restore would fail.
    for (const Case &c : cases) {
        QMainWindow window;
        window.resize(c.size);
        saveWindowState(settings, &window, QString::fromLatin1(c.type));
    }
    for (const Case &c : cases) {
        QMainWindow window;
        EXPECT_TRUE(restoreWindowState(settings, &window, QString::fromLatin1(c.type))) << c.type;
        EXPECT_EQ(window.size(), c.size) << c.type;
    }
    QMainWindow fresh;
    // Nothing was saved for this type, which restoreWindowState reports by returning false.
    EXPECT_FALSE(restoreWindowState(settings, &fresh, QStringLiteral("Titan")));
    InterfaceFactory::unregisterInterface(QStringLiteral("Ribbon"));
}

TEST(WindowState, UnknownInterfaceGivesTheClassicOne)
{
    Gui gui;
    struct Case
    {
        const char *asked;
        const char *installed;
        int installerCalls;
    };
    int calls = 0;
    InterfaceFactory::registerInterface(QStringLiteral("Ribbon"), [&](QMainWindow &, Gui &) { ++calls; });
    // An empty or unregistered name falls back to Classic and leaves the Ribbon installer alone;
    // the registered name runs it once.
    const Case cases[] = {{"", "Classic", 0}, {"Titan", "Classic", 0}, {"Ribbon", "Ribbon", 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.asked);
        calls = 0;
        QMainWindow window;
        // Created before the file menu on purpose: Classic must order the menu bar by the menus'
        // names, not by their creation.
        auto *objects = new QMenu(QStringLiteral("Объекты"), &window);
        objects->setObjectName(QStringLiteral("mnuObjects"));
        auto *file = new QMenu(QStringLiteral("Файл"), &window);
        file->setObjectName(QStringLiteral("mnuFile"));
        // Returns the type really installed, which can differ from the one asked for.
        EXPECT_EQ(InterfaceFactory::installInterface(&window, gui, QString::fromLatin1(c.asked)), c.installed);
        EXPECT_EQ(calls, c.installerCalls);
        // Looked at for Classic only, as the Ribbon installer of this test builds no menu bar.
        if (c.installerCalls == 0) {
            ASSERT_EQ(window.menuBar()->actions().size(), 2);
            EXPECT_EQ(window.menuBar()->actions()[0], file->menuAction());
        }
    }
    // The installer refers to the local calls, so it must be removed before this test returns.
    InterfaceFactory::unregisterInterface(QStringLiteral("Ribbon"));
}

} // namespace
} // namespace norvia::gui
