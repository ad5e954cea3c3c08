// The window createMainWindow builds: its actions, menus, docks, size,
// interface and saved state.

#include "../support/WindowTestSupport.h"

#include <norvia/gui/ActionIds.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/ClassicMenus.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/gui/Panels.h>
#include <norvia/gui/WindowState.h>

#include <norvia/Logger.h>
#include <norvia/TypedSettings.h>
#include <norvia/plugin/PluginManager.h>

#include <QDockWidget>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QToolBar>

#include <optional>

using namespace norvia;
using namespace norvia::testing;
namespace ids = norvia::gui::ActionIds;

namespace {

// Builds windows with makeMainWindow and compares what they contain with fixed expectations:
// action properties, menu and dock order, size, interface type and saved state. Most tests use the
// MainWindowTest fixture, which gives each of them a fresh Gui and window. The two interface tests
// make their own, since they have to change plug-in folders or settings before a window is built.
// A row of this struct describes one action and is checked in a loop.
struct ActionCase
{
    // Both the key for the lookup and the object name the action must have.
    QString id;
    QString text;
    // Empty: the action has no tooltip of its own (Qt then answers the text).
    QString toolTip;
    // Compared in every row, so an empty sequence means that the action must have no shortcut.
    QKeySequence shortcut;
    // Without a value the start state is left unchecked, as for InfoTool.
    std::optional<bool> enabled;
};

// Appended to the first sentence of both workspace tooltips; the line break at its start puts the
// explanation on a line of its own.
const QString workspaceHint = QStringLiteral(
    " \nРабочий набор - совокупность источников данных и окон Карт, Списков, Отчётов.");

} // namespace

// The start states are those of a window in which nothing has been opened yet: NewReport can be
// used at once, while NewMap and CloseTable are disabled.
TEST_F(MainWindowTest, ActionsCarryTheirIdsTextsTooltipsShortcutsAndStartStates)
{
    // The plain literals become QStrings as UTF-8, so this file has to stay in that encoding. The
    // text of "panels" is asked from RibbonId instead of being repeated, so it follows a change
    // there.
    const ActionCase cases[] = {
        {"NewReport", "Новый отчет...", "Создание нового отчета", QKeySequence(Qt::Key_F5), true},
        {"CloseTable", "Закрыть таблицы...", "Закрытие одной или нескольких таблиц", {}, false},
        {"CloseAll", "Закрыть все", "Закрытие всех таблиц", {}, false},
        {"NewMap", "Новая карта...", "Создание нового окна Карты", QKeySequence(Qt::Key_F4), false},
        {"CreateFile", "Создать...", "Создание таблицы в формате Torvel TAB", QKeySequence(QKeySequence::New), true},
        {"OpenFile", "Открыть...", "Открытие файлов", QKeySequence(QKeySequence::Open), true},
        {"OpenMezzan", "Подключиться к БД...", "Создание нового подключения к базе данных", {}, true},
        {"OpenDB", "Открыть из БД...", "Открытие таблицы из базы данных", {}, true},
        {"CloseMezzan", "Отключиться от БД...", "Отключение от базы данных", {}, false},
        {"OpenWorkspace", "Открыть рабочий набор...", "Открытие рабочего набора." + workspaceHint, {}, true},
        {"SaveWorkspace", "Сохранить рабочий набор...", "Сохранение рабочего набора." + workspaceHint, {}, false},
        {"NewLegend", "Новая легенда...", "Создание легенды для карты", {}, false},
        {"NewThematic", "Добавить тематику", "Добавление тематического слоя", {}, false},
        {"NewBrowser", "Новый список...", "Открытие таблицы в виде списка", QKeySequence(Qt::Key_F3), false},
        {"LayerControl", "Управление слоями", {}, {}, true},
        {"OpenReportTemplateAction", "Открыть шаблон отчета", "Создать отчет, используя шаблон отчета", {}, true},
        {"SearchInTable", "Найти", "Простой выбор записей из одной таблицы", {}, false},
        {"SqlQuery", "SQL-запрос...", "Запрос SQL к открытым таблицам", {}, false},
        {"RegisterRaster", "Регистрация растра", "Посмотреть/изменить информацию о контрольных точках растра", {},
         false},
        {"Exit", "Выход", "Выход из программы", {}, true},
        {"panels", gui::RibbonId::Tab::defaultName("panels"), "Список панелей", {}, std::nullopt},
        {"ShowWindows", "Окна", "Список окон", {}, std::nullopt},
        {"MdiTile", "Мозаикой", {}, {}, false},
        {"MdiCascade", "Каскадом", {}, {}, false},
        {"CloseCurrentWindow", "Закрыть текущее", "Закрытие текущего окна", {}, false},
        {"CloseAllWindows", "Закрыть все окна", "Закрытие всех окон", {}, false},
        {"InfoTool", "Информация", "Получение информации по точке на карте", QKeySequence(Qt::CTRL | Qt::Key_I),
         std::nullopt},
    };
    for (const ActionCase &c : cases) {
        // All rows fail on the same source lines; the trace adds the id of the row concerned.
        SCOPED_TRACE(c.id.toStdString());
        QAction *a = action(c.id);
        // Ends the whole test, not just this row, because the pointer is used right below.
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->objectName(), c.id);
        EXPECT_EQ(a->text(), c.text);
        // A row without a tooltip is still compared: MdiTile must answer "Мозаикой", so a tooltip
        // added to it later would show up here.
        EXPECT_EQ(a->toolTip(), c.toolTip.isEmpty() ? c.text : c.toolTip);
        EXPECT_EQ(a->shortcut(), c.shortcut);
        // Asks whether the row holds a value, not what it is: a row with false enters the branch
        // too and expects a disabled action.
        if (c.enabled) {
            EXPECT_EQ(a->isEnabled(), *c.enabled);
        }
    }
    // The database commands' own action objects, disabled without a database.
    for (const auto &[id, text] : {std::pair<QString, QString>{"ExportDB", "Экспорт в БД..."},
                                   std::pair<QString, QString>{"RefreshDbTables", "Обновить таблицу БД"}}) {
        ASSERT_NE(action(id), nullptr) << id.toStdString();
        EXPECT_EQ(action(id)->text(), text);
        EXPECT_FALSE(action(id)->isEnabled()) << id.toStdString();
    }
    // Disabled until a report window is current.
    ASSERT_NE(action(QStringLiteral("SaveReportTemplateAction")), nullptr);
    EXPECT_EQ(action(QStringLiteral("SaveReportTemplateAction"))->text(), QStringLiteral("Создать шаблон отчета"));
    EXPECT_EQ(action(QStringLiteral("SaveReportTemplateAction"))->toolTip(),
              QStringLiteral("Создать шаблон на основе текущего отчета"));
    EXPECT_FALSE(action(QStringLiteral("SaveReportTemplateAction"))->isEnabled());
    // The export command's own action object.
    ASSERT_NE(action(QStringLiteral("ExportFile")), nullptr);
    EXPECT_EQ(action(QStringLiteral("ExportFile"))->objectName(), QStringLiteral("ExportFile"));
}

// Goes through both lookups, the manager's and the window's own findAction.
TEST_F(MainWindowTest, IdsDifferingOnlyInLetterCaseFindNothing)
{
    // The control case: with the exact id the action is found, so the nulls below come from letter
    // case alone.
    ASSERT_NE(action(ids::NewMap), nullptr);
    EXPECT_EQ(action(QStringLiteral("newmap")), nullptr);
    EXPECT_EQ(action(QStringLiteral("PANELS")), nullptr);
    EXPECT_EQ(window->findAction(QStringLiteral("NEWMAP")), nullptr);
}

// Each menu is turned into a list of names and compared whole, so a missing, additional or moved
// entry fails the test. A new entry in one of these menus has to be added to its list here.
TEST_F(MainWindowTest, FileMenuHoldsItsEntriesInOrder)
{
    auto *menu = window->findChild<QMenu *>(QStringLiteral("mnuFile"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), QStringLiteral("Файл"));
    // "-" a separator; a sub-menu by its menu's object name.
    const auto entries = [](const QMenu *m) {
        QStringList names;
        for (QAction *a : m->actions()) {
            // Tested first, as a separator would otherwise be listed by its object name.
            if (a->isSeparator())
                names << QStringLiteral("-");
            else if (a->menu() && a->objectName().isEmpty())
                names << a->menu()->objectName();
            else
                names << a->objectName();
        }
        return names;
    };
    // OpenDB is expected twice, here and inside DbSubmenu below.
    EXPECT_EQ(entries(menu), QStringList({"CreateFile", "OpenFile", "OpenDB", "OpenWms", "OpenWmts", "OpenRest", "RecentFilesMenu", "SaveTables", "RestoreTables", "-",
                                          "PrintReport", "PrintPreviewReport", "-",
                                          "ExportFile", "OpenWorkspace", "SaveWorkspace", "ExportSubmenu", "-", "CloseTable",
                                          "CloseAll", "DbSubmenu", "-", "Exit"}));
    auto *db = window->findChild<QMenu *>(QStringLiteral("DbSubmenu"));
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->title(), QStringLiteral("СУБД"));
    EXPECT_EQ(entries(db), QStringList({"OpenMezzan", "OpenDB", "ExportDB", "RefreshDbTables", "CloseMezzan"}));
    auto *exportMenu = window->findChild<QMenu *>(QStringLiteral("ExportSubmenu"));
    ASSERT_NE(exportMenu, nullptr);
    EXPECT_EQ(exportMenu->title(), QStringLiteral("Экспорт окна"));
    EXPECT_EQ(entries(exportMenu), QStringList({"ExportRaster", "ExportToGeoPDF"}));
    EXPECT_TRUE(exportMenu->menuAction()->isVisible());
    // The manager must answer with the very menus found in the window, not with others of the same
    // name.
    EXPECT_EQ(gui->actionManager()->menuByName(QStringLiteral("DbSubmenu")), db);
    EXPECT_EQ(gui->actionManager()->menuByName(QStringLiteral("ExportSubmenu")), exportMenu);
}

// Collects the toggle actions while walking the docks, adds those of the toolbars, and then
// expects the panels menu to hold the same action objects in the same order.
TEST_F(MainWindowTest, DocksComeInTheFactorysOrderAndFillThePanelsMenu)
{
    QStringList names;
    QList<QAction *> toggles;
    // Direct children only, so a dock nested deeper would not disturb the list.
    for (QDockWidget *dock : window->findChildren<QDockWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        names << dock->objectName();
        toggles << dock->toggleViewAction();
    }
    EXPECT_EQ(names, QStringList({"openDataObjectWidget", "findSubWindowDock", "layerDock", "notificationDock",
                                  "informationDock", "consoleDock", "tableNodeDock", "activeToolDock"}));
    QAction *panels = action(ids::panels);
    ASSERT_NE(panels, nullptr);
    ASSERT_NE(panels->menu(), nullptr);
    // Then the toolbars of the classic interface.
    for (const QString &name : gui::ClassicToolBars::toolBarNames())
        if (auto *bar = window->findChild<QToolBar *>(name))
            toggles << bar->toggleViewAction();
    // Eight docks and three toolbars. A toolbar that is not found is passed over in the loop
    // above, so without this fixed number a menu and a list that lack the same bar would still
    // agree.
    EXPECT_EQ(panels->menu()->actions().size(), 11);
    EXPECT_EQ(panels->menu()->actions(), toggles);
    auto *dataDock = window->findChild<QDockWidget *>(QStringLiteral("openDataObjectWidget"));
    EXPECT_EQ(window->dockWidgetArea(dataDock), Qt::LeftDockWidgetArea);
    EXPECT_EQ(dataDock->toggleViewAction()->objectName(), QStringLiteral("openDataObjectToggle"));

    QAction *windows = action(ids::ShowWindows);
    ASSERT_NE(windows, nullptr);
    ASSERT_NE(windows->menu(), nullptr);
    // Cascade comes before tile, and both are the manager's own action objects.
    EXPECT_EQ(windows->menu()->actions(), QList<QAction *>({action(ids::MdiCascade), action(ids::MdiTile)}));
}

TEST_F(MainWindowTest, LayerControlTogglesTheLayerDock)
{
    auto *dock = window->findChild<QDockWidget *>(QStringLiteral("layerDock"));
    ASSERT_NE(dock, nullptr);
    // Read instead of assumed, so the test holds for either start state. isHidden() is used
    // because the window is never shown here: isVisible() would be false for the dock in both
    // states.
    const bool hidden = dock->isHidden();
    action(ids::LayerControl)->trigger();
    EXPECT_EQ(dock->isHidden(), !hidden);
    action(ids::LayerControl)->trigger();
    EXPECT_EQ(dock->isHidden(), hidden);

    // A deleted child takes itself off its parent's list, so the window will not delete it again.
    delete dock;
    // Called directly, so the exception does not have to pass through Qt's signal delivery.
    EXPECT_THROW(window->openLayersControl(), std::runtime_error);
}

TEST_F(MainWindowTest, PanelsMenuTakesAndGivesBackDocks)
{
    // On the stack although the window is its parent: it is destroyed when the test body ends,
    // before TearDown deletes the window, and so is never deleted by it.
    QDockWidget extra(QStringLiteral("extra"), window.get());
    ASSERT_TRUE(window->addDockToPanelMenu(&extra));
    EXPECT_TRUE(action(ids::panels)->menu()->actions().contains(extra.toggleViewAction()));
    EXPECT_TRUE(window->removeDockFromPanelMenu(&extra));
    EXPECT_FALSE(action(ids::panels)->menu()->actions().contains(extra.toggleViewAction()));
    // A second removal finds nothing to take out and answers false.
    EXPECT_FALSE(window->removeDockFromPanelMenu(&extra));
}

TEST_F(MainWindowTest, WindowIsFourFifthsOfTheFirstScreenAndTitled)
{
    const QSize screen = QGuiApplication::screens().first()->size();
    // Each side is rounded on its own: a screen of 1366 x 768 gives 1092.8 and 614.4, so a window
    // of 1093 x 614.
    EXPECT_EQ(window->size(), QSize(qRound(screen.width() * 0.8), qRound(screen.height() * 0.8)));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("ГИС Норвия"));
    EXPECT_EQ(window->objectName(), gui::globalMainWindowObjName());
}

TEST(MainWindowInterfaceTest, TitanWithoutItsPluginGetsTheClassicInterfaceWithAWarning)
{
    AnsweredDialogs dialogs;
    Gui gui;
    // No plug-in folder: the ribbon plug-in stays out.
    gui.pluginManager()->setPluginDirectories({});
    gui.initialize();
    // Set before the window is made, since the factory chooses the interface while building it.
    gui.settings()->setValue(TypedSettings::Key::UsingTypeInterface, QStringLiteral("Titan"));
    // Starts after the Gui's initialization, so the warning expected below must come from making
    // the window.
    log::LogCapture capture;
    auto window = makeMainWindow(gui);
    EXPECT_TRUE(capture.contains(log::Level::Info, QStringLiteral("User interface type: Titan")));
    // Any warning will do; its wording is not checked.
    EXPECT_FALSE(capture.messages(log::Level::Warning).isEmpty());
    auto *file = window->findChild<QMenu *>(QStringLiteral("mnuFile"));
    ASSERT_NE(file, nullptr);
    // The File menu sitting in the menu bar is the mark of the classic interface.
    EXPECT_TRUE(window->menuBar()->actions().contains(file->menuAction()));
}

// Runs three windows in turn on one Gui. The first hides its layer dock and closes after the
// setting has been switched to Titan, the second starts as Titan, and the third starts under the
// first type again. Only the third may find the dock hidden.
TEST(MainWindowInterfaceTest, StateIsSavedUnderTheTypeReadAtStartAndRestoredByTheNextWindow)
{
    AnsweredDialogs dialogs;
    Gui gui;
    gui.initialize();
    TypedSettings &settings = *gui.settings();
    // The dock must exist, as the result of findChild is used unchecked.
    const auto layerDockHidden = [](const MainWindow &w) {
        return w.findChild<QDockWidget *>(QStringLiteral("layerDock"))->isHidden();
    };

    settings.setValue(TypedSettings::Key::UsingTypeInterface, QString());
    {
        auto first = makeMainWindow(gui);
        // Shown at the start, otherwise the final check would prove nothing.
        ASSERT_FALSE(layerDockHidden(*first));
        first->findChild<QDockWidget *>(QStringLiteral("layerDock"))->hide();
        // Changed while the window lives: the state still goes under the type read at start.
        settings.setValue(TypedSettings::Key::UsingTypeInterface, QStringLiteral("Titan"));
        // close() answers true only if the window accepted the close event.
        ASSERT_TRUE(first->close());
    }
    {
        auto titan = makeMainWindow(gui);
        // Had the first window saved under the setting as it stood at closing, the dock would come
        // up hidden here.
        EXPECT_FALSE(layerDockHidden(*titan)) << "nothing was saved for Titan";
        titan.reset();
    }
    // Back to the value the first window was started with, so the next one looks where that window
    // saved.
    settings.setValue(TypedSettings::Key::UsingTypeInterface, QString());
    auto classic = makeMainWindow(gui);
    EXPECT_TRUE(layerDockHidden(*classic));
}
