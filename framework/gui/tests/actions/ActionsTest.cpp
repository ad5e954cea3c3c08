// Actions, tools and windows of the framework: registration by id, slots
// checked when connected, menus found by id, user shortcuts, tool
// extensions made once, window commands following the window system.

#include <norvia/Gui.h>
#include <norvia/gui/ActionController.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/Menus.h>
#include <norvia/gui/Tool.h>
#include <norvia/gui/WidgetManagerService.h>
#include <norvia/gui/WindowSystem.h>

#include <QDockWidget>
#include <QLabel>
#include <QMdiSubWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <stdexcept>

namespace norvia::gui {
namespace {

// Drives the action layer with small local classes and checks the state it leaves behind. An
// ActionManager maps ids to QAction objects, and menus, shortcut tables and tool extensions all
// meet through that map. In the tool tests a WidgetManagerService stands between view and tool:
// activating a registered view enables the tool's action, and checking the action makes a tool on
// that view. The window tests do the same for commands, which are enabled by the sub-windows of an
// MdiWindowSystem. Objects are declared so that the managers outlive the views registered with
// them.
class Receiver : public QObject
{
    Q_OBJECT
public:
    int calls = 0;
public slots:
    void openFile() { ++calls; }
};

TEST(ActionManager, ActionsByIdWithCheckedSlots)
{
    ActionManager manager;
    QObject parent;
    Receiver receiver;
    // Parent and receiver are separate objects here: the parent owns the action, the receiver only
    // has its slot called. The trailing false makes the action start disabled.
    QAction *open = manager.addAction(QIcon(), QStringLiteral("Открыть"), QStringLiteral("OpenFile"), &parent,
                                      &receiver, SLOT(openFile()), {}, QKeySequence::Open, false);
    ASSERT_TRUE(open);
    EXPECT_EQ(manager.actionByName(QStringLiteral("OpenFile")), open);
    // Ids are compared with case, so a lookup in other letters finds nothing and gives null.
    EXPECT_EQ(manager.actionByName(QStringLiteral("openfile")), nullptr);
    EXPECT_EQ(open->parent(), &parent);
    EXPECT_FALSE(open->isEnabled());
    // The standard key is resolved by the platform, so both sides are built from
    // QKeySequence::Open and no fixed key is named.
    EXPECT_EQ(open->shortcut(), QKeySequence(QKeySequence::Open));
    // QAction ignores trigger() while disabled, so without this line calls would stay 0.
    open->setEnabled(true);
    open->trigger();
    EXPECT_EQ(receiver.calls, 1);

    // A slot the receiver lacks fails now, not when the user clicks.
    EXPECT_THROW(manager.addAction(QIcon(), QStringLiteral("x"), QStringLiteral("Broken"), &parent, &receiver,
                                   SLOT(noSuchSlot())),
                 std::logic_error);
    // The failed call must leave nothing behind: the id is still free, and the list compared at
    // the end of the test has no entry for it.
    EXPECT_EQ(manager.actionByName(QStringLiteral("Broken")), nullptr);

    int called = 0;
    // From here on an action added with a null parent gets this one, as the next call does.
    manager.setActionParent(&parent);
    QAction *exit = manager.addAction(QIcon(), QStringLiteral("Выход"), QStringLiteral("Exit"), nullptr,
                                      [&] { ++called; });
    EXPECT_EQ(exit->parent(), &parent);
    exit->trigger();
    EXPECT_EQ(called, 1);

    auto *ready = new QAction(&parent);
    // An action made elsewhere is registered under its object name, so the name has to be set
    // before addAction.
    ready->setObjectName(QStringLiteral("PrintReport"));
    EXPECT_TRUE(manager.addAction(ready));
    auto *twin = new QAction(&parent);
    twin->setObjectName(QStringLiteral("PrintReport"));
    // The id is already taken by ready: the second action is refused and the first keeps its
    // place.
    EXPECT_FALSE(manager.addAction(twin));
    // Actions are listed in the order they were added. Neither the throwing call nor the refused
    // twin shows up.
    EXPECT_EQ(manager.actions(), (QList<QAction *>{open, exit, ready}));
}

TEST(ActionManager, MenusAreFoundUnderTheirId)
{
    ActionManager manager;
    QWidget window;
    auto *db = new QMenu(QStringLiteral("СУБД"), &window);
    db->setObjectName(QStringLiteral("DbSubmenu"));
    manager.addMenu(db);
    // A menu is registered through its menuAction(), with the menu's object name as the id.
    // actionByName gives that action, menuByName goes back from the id to the menu.
    EXPECT_EQ(manager.actionByName(QStringLiteral("DbSubmenu")), db->menuAction());
    EXPECT_EQ(manager.menuByName(QStringLiteral("DbSubmenu")), db);

    // The recent-files menu is made as "recentFileList"; its action is what
    // the main window finds under "RecentFilesMenu".
    auto *recent = new RecentFilesMenu(QStringLiteral("recentFileList"), &window);
    manager.addMenu(recent);
    // Registering must not rename the menu: the menu keeps the name it was made with, and only the
    // action answers to the other id.
    EXPECT_EQ(recent->objectName(), "recentFileList");
    EXPECT_EQ(manager.actionByName(QStringLiteral("RecentFilesMenu")), recent->menuAction());
    EXPECT_EQ(qobject_cast<RecentFilesMenu *>(manager.actionByName(QStringLiteral("RecentFilesMenu"))->menu()), recent);

    auto *named = new QMenu(&window);
    // A menu without an object name can be given its id in the call.
    manager.addMenu(named, QStringLiteral("ExportSubmenu"));
    EXPECT_EQ(manager.actionByName(QStringLiteral("ExportSubmenu")), named->menuAction());
}

TEST(ActionManager, UserShortcutsReplaceDefaults)
{
    ActionManager manager;
    QObject parent;
    manager.addAction(QIcon(), QStringLiteral("Новая карта"), QStringLiteral("NewMap"), &parent, [] {}, {},
                      QKeySequence(Qt::Key_F4));
    manager.addAction(QIcon(), QStringLiteral("Список"), QStringLiteral("NewBrowser"), &parent, [] {}, {},
                      QKeySequence(Qt::Key_F3));
    struct Case
    {
        const char *id;
        // Either a QKeySequence or its text, as the first two rows show; setShortcuts has to
        // accept both.
        QVariant value;
        QKeySequence expected;
    };
    const Case cases[] = {
        {"NewMap", QVariant::fromValue(QKeySequence(QStringLiteral("Ctrl+M"))), QKeySequence(QStringLiteral("Ctrl+M"))},
        {"NewBrowser", QStringLiteral("Ctrl+B"), QKeySequence(QStringLiteral("Ctrl+B"))},
        {"Unknown", QStringLiteral("Ctrl+U"), QKeySequence()},
    };
    // The table also holds an id that no action has. Such an entry must be passed over without
    // harm to the others.
    QVariantHash table;
    for (const Case &c : cases)
        table.insert(QString::fromLatin1(c.id), c.value);
    manager.setShortcuts(table);
    for (const Case &c : cases) {
        // NewMap goes from F4 to Ctrl+M and NewBrowser from F3 to Ctrl+B, the old key being
        // replaced, not kept beside the new one. Unknown finds no action and is skipped here.
        if (QAction *action = manager.actionByName(QString::fromLatin1(c.id))) {
            EXPECT_EQ(action->shortcut(), c.expected) << c.id;
        }
    }
}

// Adds nothing to Tool but a type of its own, by which a test can tell that the view's tool came
// from CountingController.
class CountingTool : public Tool
{
public:
    using Tool::Tool;
};

// Counts the tools it makes, so that a test can tell a tool made anew from one that was kept.
class CountingController : public ToolController
{
public:
    using ToolController::ToolController;
    int made = 0;

protected:
    // Called when a tool is needed for a view. The tool is built on that view and, as the
    // destruction test checks, dies with it.
    Tool *createTool(ItemView *view) override
    {
        ++made;
        return new CountingTool(view);
    }
};

// The least an ItemView needs to be created: a default name. It declares no Q_OBJECT, so its
// meta-object is that of ItemView, which the counts by class rely on.
class LabelView : public ItemView
{
public:
    QString defaultName() const override { return QStringLiteral("view"); }
};

class DecoratedToolExtension : public ToolControllerExtension
{
public:
    using ToolControllerExtension::ToolControllerExtension;

protected:
    // Sets only text and shortcut. The id is not set here: it comes from the name given to the
    // extension's constructor and ends up as the action's object name.
    void customizeAction(QAction *action) const override
    {
        action->setText(QStringLiteral("Информация"));
        action->setShortcut(QKeySequence(QStringLiteral("Ctrl+I")));
    }
};

TEST(ToolExtension, RegisteredWithBothManagersMakesOneControllerAndAction)
{
    // Declared first and so destroyed last: the controller made below is given a pointer to this
    // service.
    WidgetManagerService widgets;
    ToolControllerManager tools;
    ActionManager actions;
    auto *controller = new CountingController(&widgets);
    // Turns null if the controller is deleted, so its survival can be checked without touching a
    // dead object.
    QPointer<CountingController> guard(controller);
    {
        DecoratedToolExtension extension(controller, QStringLiteral("InfoTool"));
        tools.registerExtension(&extension);
        // The same extension is registered from both sides: first as a plain ActionExtension, then
        // together with the tool manager that already knows it. Both calls must return one action,
        // otherwise the controller would be driven by two.
        QAction *first = actions.registerExtension(static_cast<ActionExtension *>(&extension));
        QAction *second = actions.registerExtension(&extension, &tools);
        ASSERT_TRUE(first);
        EXPECT_EQ(first, second);
        EXPECT_EQ(first->objectName(), "InfoTool");
        EXPECT_EQ(first->text(), "Информация");
        EXPECT_EQ(first->shortcut(), QKeySequence(QStringLiteral("Ctrl+I")));
        EXPECT_EQ(controller->action(), first);
    }
    // The extension is gone; its controller lives on with the tools.
    ASSERT_TRUE(guard);
    // Two registrations that reached the tool manager still give a single entry.
    EXPECT_EQ(tools.controllers(), (QList<ToolController *>{controller}));
    EXPECT_EQ(actions.actions().size(), 1);

    LabelView view;
    widgets.registerWidget(&view);
    QAction *action = actions.actionByName(QStringLiteral("InfoTool"));
    // Registering the view is not enough to enable the tool; it has to be the active one.
    EXPECT_FALSE(action->isEnabled());
    widgets.activateWidget(&view);
    EXPECT_TRUE(action->isEnabled());
    // Checking the action makes the controller call createTool for the active view, so made goes
    // from 0 to 1. Unchecking it takes the tool off the view again.
    action->setChecked(true);
    EXPECT_EQ(controller->made, 1);
    EXPECT_TRUE(dynamic_cast<CountingTool *>(view.tool()));
    action->setChecked(false);
    EXPECT_EQ(view.tool(), nullptr);
}

TEST(ToolExtension, ViewDestroyedWhileItsToolIsOn)
{
    WidgetManagerService widgets;
    ToolControllerManager tools;
    auto *controller = new CountingController(&widgets);
    tools.addController(controller);
    QAction action;
    // Connects a bare action straight to the controller, without an extension or an ActionManager.
    controller->connectAction(&action);
    auto *view = new LabelView;
    widgets.registerWidget(view);
    widgets.activateWidget(view);
    action.setChecked(true);
    // Watches the tool itself, since after the view is deleted a raw pointer could not be tested.
    QPointer<Tool> tool = view->tool();
    ASSERT_TRUE(tool);
    // The action is still checked at this point. The tool must go with the view, the controller
    // must forget it, and the action must be disabled as no view is active.
    delete view;
    EXPECT_FALSE(tool);
    EXPECT_EQ(controller->currentTool(), nullptr);
    EXPECT_FALSE(action.isEnabled());
    // A later view gets the tool again.
    LabelView next;
    widgets.registerWidget(&next);
    // Nobody checks the action again: activating the new view is enough to make a second tool, so
    // made goes from 1 to 2.
    widgets.activateWidget(&next);
    EXPECT_TRUE(next.tool());
    EXPECT_EQ(controller->made, 2);
}

TEST(WindowCommands, EnabledWhileADocumentWindowExists)
{
    MdiWindowSystem windows;
    windows.widget()->resize(400, 300);
    windows.widget()->show();
    QAction tile, cascade, closeCurrent, closeAll;
    // The function to run is a template argument, so one controller class serves several commands.
    // The first two call members of the MDI area, the other two go through the IWindowSystem
    // interface.
    auto *tileController = new MdiWindowSystemActionController<&MdiAreaWrapper::tileSubWindowsDeferred>(windows.mdiArea(), &tile);
    auto *cascadeController = new MdiWindowSystemActionController<&QMdiArea::cascadeSubWindows>(windows.mdiArea(), &cascade);
    auto *currentController = new SubWindowActionController<&IWindowSystem::closeActiveWindow>(&windows, &closeCurrent);
    auto *allController = new SubWindowActionController<&IWindowSystem::closeAllWindows>(&windows, &closeAll);
    // Connected while no window is open, so all four commands have to start disabled. They are not
    // checkable because they run once per click, unlike the tool actions above.
    tileController->connectAction(&tile);
    cascadeController->connectAction(&cascade);
    currentController->connectAction(&closeCurrent);
    allController->connectAction(&closeAll);
    for (QAction *action : {&tile, &cascade, &closeCurrent, &closeAll}) {
        EXPECT_FALSE(action->isEnabled());
        EXPECT_FALSE(action->isCheckable());
    }

    // addSubWindow takes the content and returns the window around it; getContent goes the other
    // way.
    QWidget *first = windows.addSubWindow(new QLabel(QStringLiteral("one")));
    QWidget *second = windows.addSubWindow(new QLabel(QStringLiteral("two")));
    // The title is set through the content, yet the lookup by title gives the surrounding window.
    windows.setWindowTitle(windows.getContent(second), QStringLiteral("Карта 2"));
    EXPECT_EQ(windows.subWindows(), (QList<QWidget *>{first, second}));
    EXPECT_EQ(windows.findWindow(QStringLiteral("Карта 2")), second);
    EXPECT_EQ(windows.getContent(nullptr), nullptr);
    for (QAction *action : {&tile, &cascade, &closeCurrent, &closeAll})
        EXPECT_TRUE(action->isEnabled());

    // closeCurrent works on the active window, so first is activated to make sure that it is the
    // one closed.
    windows.activateSubWindow(first);
    EXPECT_EQ(windows.currentSubWindow(), first);
    closeCurrent.trigger();
    // Runs what the close left to the event loop before the list is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(windows.subWindows(), (QList<QWidget *>{second}));
    // One window is left, and one is enough to keep the command enabled.
    EXPECT_TRUE(closeAll.isEnabled());
    closeAll.trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(windows.subWindows().isEmpty());
    for (QAction *action : {&closeCurrent, &closeAll})
        EXPECT_FALSE(action->isEnabled());
}

TEST(WidgetManager, ActiveViewAndCountsByClass)
{
    WidgetManagerService widgets;
    QSignalSpy changed(&widgets, &WidgetManagerService::activeWidgetChanged);
    auto *view = new LabelView;
    QLabel other;
    widgets.registerWidget(view);
    widgets.registerWidget(&other);
    // A second registration of the same widget adds no entry, as the list and the counts show.
    widgets.registerWidget(view);
    EXPECT_EQ(widgets.allWidgets(), (QList<QWidget *>{view, &other}));
    EXPECT_EQ(widgets.count(ItemView::staticMetaObject), 1);
    EXPECT_EQ(widgets.count(&QLabel::staticMetaObject), 1);

    widgets.activateWidget(view);
    EXPECT_EQ(widgets.activeWidget(&ItemView::staticMetaObject), view);
    // The active widget can be asked for by class: when the active one is of another class the
    // answer is null, not the last label used.
    EXPECT_EQ(widgets.activeWidget(&QLabel::staticMetaObject), nullptr);
    widgets.activateWidget(nullptr);
    EXPECT_EQ(widgets.activeWidget(), nullptr);
    // Views that are not registered are not activated.
    LabelView stranger;
    widgets.activateWidget(&stranger);
    EXPECT_EQ(widgets.activeWidget(), nullptr);

    widgets.activateWidget(view);
    // Deleting the active widget without telling the service must both unregister it and clear the
    // active widget.
    delete view;
    EXPECT_EQ(widgets.activeWidget(), nullptr);
    EXPECT_EQ(widgets.allWidgets(), (QList<QWidget *>{&other}));
    // One signal each for activating view, activating null, activating view again and deleting it:
    // 4. The unregistered stranger adds none, and neither do the registrations.
    EXPECT_EQ(changed.count(), 4);
}

TEST(PanelsMenu, TogglesOfDocksOnce)
{
    QWidget window;
    PanelsMenu menu(&window);
    QDockWidget dock(QStringLiteral("Слои"));
    // The result tells whether the menu changed, so a repeated add, a repeated remove and a null
    // dock give false. The entry is the dock's own toggle action, not a copy.
    EXPECT_TRUE(menu.addDock(&dock));
    EXPECT_FALSE(menu.addDock(&dock));
    EXPECT_EQ(menu.actions(), (QList<QAction *>{dock.toggleViewAction()}));
    EXPECT_TRUE(menu.removeDock(&dock));
    EXPECT_FALSE(menu.removeDock(&dock));
    EXPECT_FALSE(menu.addDock(nullptr));
}

TEST(RecentFiles, NewestFirstKeptAcrossMenus)
{
    QWidget window;
    QStringList opened;
    {
        RecentFilesMenu menu(QStringLiteral("recentFileList"), &window);
        // Adds t0 up to t(MaxEntries+1), two more than fit, so the oldest two, t0 and t1, drop
        // out. Adding t3 again then moves it to the front and does not list it twice.
        for (int i = 0; i < RecentFilesMenu::MaxEntries + 2; ++i)
            menu.addRecentFile(QStringLiteral("/data/t%1.tab").arg(i));
        menu.addRecentFile(QStringLiteral("/data/t3.tab"));
        // A workspace goes to a list of its own, upper-case suffix included: it neither takes a
        // place among the files nor comes first there.
        menu.addRecentFile(QStringLiteral("/data/session.MWS"));
        EXPECT_EQ(menu.files().size(), RecentFilesMenu::MaxEntries);
        EXPECT_EQ(menu.files().first(), "/data/t3.tab");
        EXPECT_EQ(menu.files().count(QStringLiteral("/data/t3.tab")), 1);
        EXPECT_FALSE(menu.files().contains(QStringLiteral("/data/t0.tab")));
        EXPECT_EQ(menu.workspaces(), QStringList{QStringLiteral("/data/session.MWS")});
    }
    // The first menu is destroyed by now, so a menu made with the same name has to get the entries
    // from what was stored.
    RecentFilesMenu again(QStringLiteral("recentFileList"), &window);
    EXPECT_EQ(again.files().first(), "/data/t3.tab");
    QObject::connect(&again, &RecentFilesMenu::openRecentFileTriggered, [&](const QString &p) { opened << p; });
    QObject::connect(&again, &RecentFilesMenu::openRecentWorkspaceTriggered, [&](const QString &p) { opened << p; });
    // Files come first in the menu and workspaces last. Both signals append to one list, so its
    // order shows that each click raised the right one.
    again.actions().first()->trigger();
    again.actions().last()->trigger();
    EXPECT_EQ(opened, (QStringList{QStringLiteral("/data/t3.tab"), QStringLiteral("/data/session.MWS")}));
}

} // namespace
} // namespace norvia::gui

#include "ActionsTest.moc"
