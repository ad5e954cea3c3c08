// Start-up parts on a real framework object: error notifications, the
// splash screen's connections and work held back while maps draw.

#include "Program.h"

#include <norvia/DefaultSettingsList.h>
#include <norvia/Gui.h>
#include <norvia/Logger.h>
#include <norvia/NotificationManager.h>
#include <norvia/TypedSettings.h>
#include <norvia/app/NorviaSplashScreen.h>
#include <norvia/gui/MapView.h>
#include <norvia/plugin/PluginManager.h>
#include <norvia/render/Map.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPixmap>
#include <QPointer>

#include <memory>

namespace {

using norvia::Notification;
using norvia::log::Level;

// The notifications pushed while it lives, once delivered.
class Notifications
{
public:
    Notifications()
    {
        // The connection has no receiver object and its lambda holds this, so Qt would go on
        // calling it after this object is gone; the destructor has to disconnect it.
        m_connection = QObject::connect(norvia::NotificationManager::instance(), &norvia::NotificationManager::pushed,
                                        [this](const Notification &n) { received.append(n); });
    }
    ~Notifications() { QObject::disconnect(m_connection); }
    const QList<Notification> &delivered()
    {
        // Runs the pending events first, so a push that is still queued is counted as well;
        // received read directly may lag behind.
        QCoreApplication::processEvents();
        return received;
    }

    QList<Notification> received;

private:
    QMetaObject::Connection m_connection;
};

// The three arguments of errorOccurred and the title expected from them: plugin, then ": ", then
// text.
struct PluginErrorCase
{
    QString plugin;
    QString text;
    QString detail;
    QString title;
};

TEST(NotifyOnErrors, PluginErrorsBecomeErrorNotificationsExceptOraclesWhichAreOnlyLogged)
{
    norvia::Gui gui;
    notifyOnErrors(gui);
    // The name is compared exactly, so another case or a trailing space still notifies. An empty
    // text leaves the separator at the title's end: "TabPlugin: ".
    const PluginErrorCase notified[] = {
        {"oracleplugin", "Библиотека не найдена", "libclntsh.so", "oracleplugin: Библиотека не найдена"},
        {"TabPlugin", "", "деталь", "TabPlugin: "},
        {"Oracleplugin ", "x", "", "Oracleplugin : x"},
    };
    for (const PluginErrorCase &c : notified) {
        SCOPED_TRACE(c.plugin.toStdString());
        // Made anew for each case, so the size of 1 below counts this case's push alone.
        Notifications notifications;
        norvia::log::LogCapture log;
        emit gui.pluginManager()->errorOccurred(c.plugin, c.text, c.detail);
        ASSERT_EQ(notifications.delivered().size(), 1);
        const Notification &n = notifications.received[0];
        EXPECT_EQ(n.title(), c.title);
        EXPECT_EQ(n.text(), c.detail);
        EXPECT_EQ(n.role(), Notification::Error);
        EXPECT_EQ(n.msec(), 5000);
        // A notified error leaves no error record, just as the logged one below leaves no
        // notification.
        EXPECT_TRUE(log.messages(Level::Error).isEmpty());
    }

    Notifications notifications;
    norvia::log::LogCapture log;
    emit gui.pluginManager()->errorOccurred("OraclePlugin", "Нет клиента", "libclntsh.so");
    EXPECT_TRUE(notifications.delivered().isEmpty());
    EXPECT_EQ(log.messages(Level::Error), QStringList{"OraclePlugin: Нет клиента. libclntsh.so"});
}

TEST(NotifyOnErrors, AFrameworkWarningBecomesAWarningNotificationWithoutTitle)
{
    norvia::Gui gui;
    notifyOnErrors(gui);
    Notifications notifications;
    emit gui.warning("Каталог стилей не найден");
    ASSERT_EQ(notifications.delivered().size(), 1);
    const Notification &n = notifications.received[0];
    // QString's == treats null and empty alike, so either passes as no title.
    EXPECT_EQ(n.title(), QString());
    EXPECT_EQ(n.text(), "Каталог стилей не найден");
    EXPECT_EQ(n.role(), Notification::Warning);
    EXPECT_EQ(n.msec(), 5000);
}

TEST(SplashAtStart, ShownItCarriesTheCoresMessagesSwitchedOffItIsNeitherShownNorConnected)
{
    norvia::Gui gui;
    const QPixmap picture = NorviaSplashScreen::pixmap(gui.translationLanguage());
    ASSERT_FALSE(picture.isNull());
    {
        // The inner block destroys this splash, and its connections with it, before the second one
        // is made from the same gui.
        std::unique_ptr<NorviaSplashScreen> splash(showSplashScreen(gui, picture));
        EXPECT_TRUE(splash->isVisible());
        emit gui.info("Загрузка модулей");
        // Kept to compare with the next state: each message must change the picture again, not
        // only the first.
        const QImage informed = splash->pixmap().toImage();
        EXPECT_NE(informed, picture.toImage());
        emit gui.warning("Модуль не загружен");
        EXPECT_NE(splash->pixmap().toImage(), informed);
    }
    // Set before the call, since showSplashScreen decides on showing and connecting while it runs.
    gui.settings()->setValue(norvia::DefaultSettingsList::ShowSplashScreen, false);
    std::unique_ptr<NorviaSplashScreen> splash(showSplashScreen(gui, picture));
    EXPECT_FALSE(splash->isVisible());
    emit gui.info("Загрузка модулей");
    emit gui.warning("Модуль не загружен");
    // Still null after both messages, although a picture that is not null was passed in.
    EXPECT_TRUE(splash->pixmap().isNull());
    // Put back, so that whatever reads these settings next finds the splash switched on.
    gui.settings()->setValue(norvia::DefaultSettingsList::ShowSplashScreen, true);
}

TEST(AfterMapsDrawn, TheTaskWaitsForEveryViewDrawingThenRunsOnce)
{
    norvia::Gui gui;
    struct Case
    {
        const char *what;
        int drawing;   // views asked to draw once the task is handed over
        bool closeOne; // one of them goes while it draws
    };
    const Case cases[] = {{"no view draws", 0, false}, {"one draws", 1, false}, {"two draw", 2, false},
                          {"a drawing view closes", 2, true}};
    for (const Case &c : cases) {
        // A QPointer turns null when its view is deleted, which the loops below rely on.
        QList<QPointer<norvia::gui::MapView>> views;
        for (int i = 0; i < 2; ++i) {
            views.append(gui.createMapView(new norvia::render::Map()));
            views.back()->resize(40, 30);
        }
        // Lets passes begun by creating and resizing the views end, so that the case's own redraws
        // decide what draws.
        for (const auto &view : views)
            view->waitForRender();
        int runs = 0;
        bool drawingWhenRun = false;
        // The task holds this round's locals by reference, so it has to run before the round ends.
        whenMapsAreDrawn(gui, [&] {
            ++runs;
            for (const auto &view : views)
                drawingWhenRun = drawingWhenRun || (view && view->isRendering());
        });
        EXPECT_EQ(runs, 0) << c.what; // never within the call
        // The first check waits for the event loop, so a redraw asked for here can still hold the
        // task back.
        for (int i = 0; i < c.drawing; ++i)
            views[i]->redraw();
        if (c.closeOne)
            delete views[0].data();
        for (const auto &view : views)
            if (view)
                view->waitForRender();
        // One round may not be enough: check runs from one zero timer and sets another for run.
        // Further rounds would also show a task that runs twice.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(runs, 1) << c.what;
        EXPECT_FALSE(drawingWhenRun) << c.what;
        // Deleting the null pointer of a closed view does nothing. The others must go, as the next
        // case's check looks at every view of the same gui.
        for (const auto &view : views)
            delete view.data();
    }
}

} // namespace
