// Start-up parts on a real framework object: error notifications and the
// splash screen's connections.

#include "Program.h"

#include <norvia/DefaultSettingsList.h>
#include <norvia/Gui.h>
#include <norvia/Logger.h>
#include <norvia/NotificationManager.h>
#include <norvia/TypedSettings.h>
#include <norvia/app/NorviaSplashScreen.h>
#include <norvia/plugin/PluginManager.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPixmap>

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
        m_connection = QObject::connect(norvia::NotificationManager::instance(), &norvia::NotificationManager::pushed,
                                        [this](const Notification &n) { received.append(n); });
    }
    ~Notifications() { QObject::disconnect(m_connection); }
    const QList<Notification> &delivered()
    {
        QCoreApplication::processEvents();
        return received;
    }

    QList<Notification> received;

private:
    QMetaObject::Connection m_connection;
};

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
    const PluginErrorCase notified[] = {
        {"oracleplugin", "Библиотека не найдена", "libclntsh.so", "oracleplugin: Библиотека не найдена"},
        {"TabPlugin", "", "деталь", "TabPlugin: "},
        {"Oracleplugin ", "x", "", "Oracleplugin : x"},
    };
    for (const PluginErrorCase &c : notified) {
        SCOPED_TRACE(c.plugin.toStdString());
        Notifications notifications;
        norvia::log::LogCapture log;
        emit gui.pluginManager()->errorOccurred(c.plugin, c.text, c.detail);
        ASSERT_EQ(notifications.delivered().size(), 1);
        const Notification &n = notifications.received[0];
        EXPECT_EQ(n.title(), c.title);
        EXPECT_EQ(n.text(), c.detail);
        EXPECT_EQ(n.role(), Notification::Error);
        EXPECT_EQ(n.msec(), 5000);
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
        std::unique_ptr<NorviaSplashScreen> splash(showSplashScreen(gui, picture));
        EXPECT_TRUE(splash->isVisible());
        emit gui.info("Загрузка модулей");
        const QImage informed = splash->pixmap().toImage();
        EXPECT_NE(informed, picture.toImage());
        emit gui.warning("Модуль не загружен");
        EXPECT_NE(splash->pixmap().toImage(), informed);
    }
    gui.settings()->setValue(norvia::DefaultSettingsList::ShowSplashScreen, false);
    std::unique_ptr<NorviaSplashScreen> splash(showSplashScreen(gui, picture));
    EXPECT_FALSE(splash->isVisible());
    emit gui.info("Загрузка модулей");
    emit gui.warning("Модуль не загружен");
    EXPECT_TRUE(splash->pixmap().isNull());
    gui.settings()->setValue(norvia::DefaultSettingsList::ShowSplashScreen, true);
}

} // namespace
