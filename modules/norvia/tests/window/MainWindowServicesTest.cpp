// What the window publishes (dependency container, service locator) and
// how its actions reach their slots.

#include "../support/WindowTestSupport.h"

#include <norvia/app/MainWindowHotLinkInterface.h>

#include <norvia/gui/ActionIds.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/web/AuthenticationService.h>
#include <norvia/gui/HotLinkInterface.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/Menus.h>
#include <norvia/gui/WindowSystem.h>
#include <norvia/core/sql/DataCatalogTableContext.h>

#include <norvia/Logger.h>
#include <norvia/NotificationManager.h>
#include <norvia/ServiceLocator.h>
#include <norvia/di/DependencyContainer.h>
#include <norvia/render/Map.h>
#include <norvia/utils/Exceptions.h>

#include <QCoreApplication>
#include <QPointer>
#include <QReadLocker>
#include <QSignalSpy>

using namespace norvia;
using namespace norvia::testing;
namespace ids = norvia::gui::ActionIds;

namespace {

// Checks what a window publishes in the Gui's dependency container and in the process-wide service
// locator, and that actions and signals arrive at their operations. The fixture tests look at one
// living window. The lifetime tests make and destroy windows in sequence, to see that services,
// document windows and shared objects follow the right owner.
web::AuthenticationService *registeredAuthentication()
{
    // Held only until the return, so the pointer handed out is good just as long as the window
    // that owns the service.
    QReadLocker lock(&serviceLocator.lock());
    return serviceLocator.get<web::AuthenticationService>();
}

} // namespace

TEST_F(MainWindowTest, WindowImplAndHotLinkAreInTheDependencyContainer)
{
    di::DependencyContainer *container = gui->dependencyContainer();
    QObject *published = container->service(QStringLiteral("MainWindow"));
    // Stops the test on a mismatch, as the object is used next.
    ASSERT_EQ(published, window.get());
    // Plug-ins call it by name only.
    EXPECT_GE(published->metaObject()->indexOfMethod("openFile(QString)"), 0);
    EXPECT_EQ(container->service(QStringLiteral("MainWindowImpl")), window->impl());
    // className() includes any namespace, so this also pins the class to the global one.
    EXPECT_STREQ(window->impl()->metaObject()->className(), "MainWindowImpl");

    auto *hotLink = qobject_cast<gui::HotLinkInterface *>(
        container->service(QString::fromLatin1(gui::HotLinkInterface::staticMetaObject.className())));
    ASSERT_NE(hotLink, nullptr);
    EXPECT_NE(qobject_cast<MainWindowHotLinkInterface *>(hotLink), nullptr);
    // The parent is the owner in Qt, so the hot link object goes with the implementation object.
    EXPECT_EQ(hotLink->parent(), window->impl());
    EXPECT_EQ(hotLink->layerForDataObject(QStringLiteral("no_such_object")), nullptr);
}

// Runs the table in order on a single window, so the rows build on each other and cannot be
// shuffled freely.
TEST_F(MainWindowTest, EverySlotActionReachesItsOperation)
{
    // The document operations, over no data: each shows what it asks, or
    // finds nothing to do; the windows left afterwards.
    struct Built
    {
        const char *id;
        // Title of the one box expected; empty means that no box may appear.
        QString asked;
        // Document windows open after this row, counted over all rows so far: NewReport opens one,
        // CloseTable leaves it, CloseAll brings the number to 0.
        int windows;
    };
    const Built built[] = {
        {"NewReport", "", 1},   {"CloseTable", "", 1}, {"CloseAll", "", 0}, {"CreateFile", "Новая таблица", 0},
        {"NewMap", "", 0},      {"OpenFile", "Открыть", 0}, {"OpenMezzan", "Подключение к базе данных", 0},
        {"OpenDB", "", 0},      {"CloseMezzan", "", 0}, {"NewLegend", "", 0},
        {"NewBrowser", "", 0},  {"OpenWorkspace", "Открытие рабочего набора", 0},
        {"SaveWorkspace", "Сохранение рабочего набора", 0}, {"RegisterRaster", "", 0},
        {"OpenReportTemplateAction", "Открытие шаблона отчета", 0}, {"NewThematic", "", 0},
        {"SearchInTable", "", 0},       {"SqlQuery", "SQL-запрос", 0},
    };
    for (const Built &c : built) {
        SCOPED_TRACE(c.id);
        QAction *a = action(QLatin1String(c.id));
        ASSERT_NE(a, nullptr);
        // Many of these start disabled, and trigger() does nothing on a disabled action.
        a->setEnabled(true);
        // Leaves only this row's requests to be counted.
        dialogs.requests.clear();
        EXPECT_NO_THROW(a->trigger());
        // No event loop runs here, so objects given to deleteLater() would stay alive; this
        // deletes them before the windows are counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (c.asked.isEmpty()) {
            EXPECT_TRUE(dialogs.requests.isEmpty());
        } else {
            ASSERT_EQ(dialogs.requests.size(), 1);
            EXPECT_EQ(dialogs.requests.first().title, c.asked);
        }
        EXPECT_EQ(window->windowSystem()->subWindows().size(), c.windows);
    }


    QSignalSpy closed(window.get(), &MainWindow::signalClosed);
    // Shown first, so that being invisible after Exit means something. Exit stands outside the
    // table because it closes the window the rows need.
    window->show();
    action(ids::Exit)->trigger();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(MainWindowTest, RecentFilesReachTheRecentFilesMenu)
{
    QAction *menuAction = action(QStringLiteral("RecentFilesMenu"));
    ASSERT_NE(menuAction, nullptr);
    auto *menu = qobject_cast<gui::RecentFilesMenu *>(menuAction->menu());
    ASSERT_NE(menu, nullptr);
    const QString path = QStringLiteral("/data/roads.tab");
    window->addRecentFile(path);
    EXPECT_TRUE(menu->files().contains(path));
}

TEST_F(MainWindowTest, DeletedRecentFileIsReportedAndNotOpened)
{
    auto *menu = qobject_cast<gui::RecentFilesMenu *>(action(QStringLiteral("RecentFilesMenu"))->menu());
    ASSERT_NE(menu, nullptr);
    QSignalSpy pushed(NotificationManager::instance(), &NotificationManager::pushed);
    const QString path = QStringLiteral("/no/longer/there.tab");
    // Both signals have the same signature, so one loop can emit either through a member pointer.
    for (auto signal : {&gui::RecentFilesMenu::openRecentFileTriggered,
                        &gui::RecentFilesMenu::openRecentWorkspaceTriggered}) {
        // Otherwise the second round would read the notification of the first.
        pushed.clear();
        // Opening is later work: reaching it would throw.
        emit(menu->*signal)(path);
        // The notification may come during the emit or later. wait() only notices new ones, so it
        // is skipped if one has already arrived.
        ASSERT_TRUE(!pushed.isEmpty() || pushed.wait(2000));
        // The first emission, then its first argument.
        const auto notification = pushed.first().first().value<Notification>();
        EXPECT_EQ(notification.text(), QStringLiteral("Файл '%1' недоступен или не существует").arg(path));
        EXPECT_EQ(notification.role(), Notification::Warning);
        EXPECT_EQ(notification.msec(), 5000);
        EXPECT_TRUE(notification.title().isEmpty());
    }
}

TEST_F(MainWindowTest, FindActionLogsAndAnswersNullForAnUnknownId)
{
    log::LogCapture capture;
    EXPECT_EQ(window->findAction(QStringLiteral("NoSuchAction")), nullptr);
    EXPECT_TRUE(capture.contains(log::Level::Info, QStringLiteral("Действие NoSuchAction не найдено")));
    // Nothing to compare: the call only has to return for an id that does not exist.
    window->setEnabledAction(QStringLiteral("NoSuchAction"), true);
}

TEST(MainWindowLifetimeTest, WindowDiesSoundlyWithDocumentWindowsOpen)
{
    // The area's last activation signals arrive while the window is half destroyed.
    AnsweredDialogs dialogs;
    Gui gui;
    gui.initialize();
    // Three rounds on the same Gui, so each also shows that the previous teardown left the Gui
    // usable.
    for (int round = 0; round < 3; ++round) {
        auto window = makeMainWindow(gui);
        window->show();
        // QPointer becomes null when the view is deleted, which is how its end is seen below.
        QPointer<gui::MapView> map = gui.createMapView(new render::Map());
        window->windowSystem()->addSubWindow(map);
        window->windowSystem()->addSubWindow(gui.createMapView(new render::Map()));
        // Delivers the events from showing the window and adding the views before the teardown
        // begins.
        QCoreApplication::processEvents();
        map->waitForRender();
        // Destroys the window with both map windows still open.
        window.reset();
        EXPECT_TRUE(map.isNull());
        // Whatever the teardown posted is delivered while the Gui still exists.
        QCoreApplication::processEvents();
    }
}

TEST(MainWindowLifetimeTest, AuthenticationServiceGoesWithItsWindow)
{
    AnsweredDialogs dialogs;
    Gui gui;
    gui.initialize();
    auto first = makeMainWindow(gui);
    web::AuthenticationService *firstService = registeredAuthentication();
    ASSERT_NE(firstService, nullptr);
    EXPECT_EQ(dynamic_cast<QObject *>(firstService)->parent(), first.get());
    first.reset();
    // The entry must be gone from the locator, not left pointing at a deleted service.
    EXPECT_EQ(registeredAuthentication(), nullptr);

    auto second = makeMainWindow(gui);
    web::AuthenticationService *secondService = registeredAuthentication();
    ASSERT_NE(secondService, nullptr);
    // Compared by parent and not by address, since the new service may be given the memory of the
    // old one.
    EXPECT_EQ(dynamic_cast<QObject *>(secondService)->parent(), second.get());
}

TEST(MainWindowLifetimeTest, SharedObjectsServeTheGuiOfTheirWindow)
{
    AnsweredDialogs dialogs;
    const QString contextName = QString::fromLatin1(sql::DataCatalogTableContext::staticMetaObject.className());
    // Null if nothing is registered under the name or if the object is of another type.
    const auto tableContextOf = [&](Gui &gui) {
        return qobject_cast<sql::DataCatalogTableContext *>(gui.dependencyContainer()->service(contextName));
    };
    sql::DataCatalogTableContext *firstContext = nullptr;
    {
        // The block ends the first Gui and its windows before the later one is made.
        Gui gui;
        gui.initialize();
        auto window = makeMainWindow(gui);
        auto again = makeMainWindow(gui);
        firstContext = tableContextOf(gui);
        ASSERT_NE(firstContext, nullptr);
        // Two windows of one Gui share one table context.
        EXPECT_EQ(firstContext->catalog(), gui.dataCatalog());
    }
    Gui later;
    later.initialize();
    auto window = makeMainWindow(later);
    sql::DataCatalogTableContext *context = tableContextOf(later);
    ASSERT_NE(context, nullptr);
    // A context kept from the first Gui would still refer to the catalog of a Gui that is gone.
    EXPECT_EQ(context->catalog(), later.dataCatalog());
}
