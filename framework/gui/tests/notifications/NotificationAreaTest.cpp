// Notifications pushed from any thread reach the area on the GUI thread for
// their time; the unread count drives the button, which toggles the
// notification dock.

#include <norvia/gui/Notifications.h>
#include <norvia/gui/Panels.h>

#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>

#include <gtest/gtest.h>

#include <thread>

namespace norvia::gui {
namespace {

void processUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

TEST(NotificationArea, NoticesFromAWorkerThreadShowForTheirTime)
{
    QWidget parent;
    NotificationArea area(&parent);
    NotificationButton button(&parent);
    QObject::connect(&area, &NotificationArea::unreadMessagesChanged, &button, &NotificationButton::setCount);

    std::thread worker([] {
        NotificationManager::staticPush(QStringLiteral("Сохранение"), QStringLiteral("Файл '<b>x</b>' недоступен"), 1,
                                        5000);
        NotificationManager::staticPush(QString(), QStringLiteral("Готово"), 0, 5000);
    });
    worker.join();
    processUntil([&] { return area.shown().size() == 2; });

    const QList<Notification> shown = area.shown();
    EXPECT_EQ(shown[0].title(), "Сохранение");
    EXPECT_EQ(shown[0].role(), Notification::Warning);
    EXPECT_EQ(shown[0].msec(), 5000);
    EXPECT_EQ(shown[1].text(), "Готово");
    EXPECT_EQ(area.unreadCount(), 2);
    EXPECT_EQ(button.count(), 2);
    EXPECT_EQ(button.text(), "2");
    // The text is shown as it is, never read as markup.
    const QList<QLabel *> labels = area.findChildren<QLabel *>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0]->textFormat(), Qt::PlainText);
    EXPECT_TRUE(labels[0]->text().contains("<b>x</b>"));
}

TEST(NotificationArea, NoticeGoesWhenItsTimeIsOver)
{
    QWidget parent;
    NotificationArea area(&parent);
    NotificationManager::staticPush(QString(), QStringLiteral("kurz"), 0, 1);
    processUntil([&] { return area.shown().size() == 1; });
    processUntil([&] { return area.shown().isEmpty(); });
    // Read or not, the count stays until the user looks.
    EXPECT_EQ(area.unreadCount(), 1);
}

TEST(NotificationArea, ButtonTogglesTheNotificationDock)
{
    QMainWindow window;
    NotificationPanelExtension panel;
    QDockWidget *dock = panel.create(&window);
    ASSERT_EQ(dock->objectName(), "notificationDock");
    window.addDockWidget(panel.parameters().area, dock);
    dock->hide();
    auto *area = new NotificationArea(&window);
    auto *button = new NotificationButton(&window);
    QObject::connect(area, &NotificationArea::unreadMessagesChanged, button, &NotificationButton::setCount);
    bindNotificationDock(area, button, dock);
    window.show();

    NotificationManager::staticPush(QString(), QStringLiteral("one"), 2, 5000);
    processUntil([&] { return button->count() == 1; });

    button->click();
    EXPECT_TRUE(dock->toggleViewAction()->isChecked());
    EXPECT_TRUE(dock->isVisible());
    // The open dock shows them: the area is off and nothing is unread.
    EXPECT_FALSE(area->isEnabled());
    EXPECT_EQ(button->count(), 0);
    NotificationManager::staticPush(QString(), QStringLiteral("two"), 0, 5000);
    QCoreApplication::processEvents();
    EXPECT_EQ(button->count(), 0);
    auto *log = qobject_cast<NotificationLogWidget *>(dock->widget());
    ASSERT_TRUE(log);
    EXPECT_EQ(log->count(), 2);

    // A click on the area is a click on the button: the dock closes again.
    button->click();
    EXPECT_FALSE(dock->toggleViewAction()->isChecked());
    EXPECT_FALSE(dock->isVisible());
    EXPECT_TRUE(area->isEnabled());
    NotificationManager::staticPush(QString(), QStringLiteral("three"), 0, 5000);
    processUntil([&] { return button->count() == 1; });
    emit area->clicked();
    EXPECT_TRUE(dock->isVisible());
}

} // namespace
} // namespace norvia::gui
