/*
 * Checks that notifications pushed from a worker thread and from the application thread both reach
 * the listener on the application thread, in a known order. The test pushes two from each thread,
 * then runs the event loop until four have arrived or five seconds have passed.
 */
#include <norvia/NotificationManager.h>
#include <norvia/ServiceLocator.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

using norvia::Notification;
using norvia::NotificationManager;

TEST(NotificationManager, pushesFromAnyThreadArriveOnTheApplicationThread)
{
    NotificationManager *manager = NotificationManager::instance();
    EXPECT_EQ(norvia::serviceLocator.get<NotificationManager>(), manager);
    QList<QThread *> deliveredOn;
    QList<Notification> received;
    // The lambda is connected without a context object, so it runs on the thread that emits the
    // signal. The thread it records is therefore the manager's emitting thread.
    const auto connection = QObject::connect(manager, &NotificationManager::pushed, [&](const Notification &n) {
        deliveredOn.append(QThread::currentThread());
        received.append(n);
    });

    std::unique_ptr<QThread> worker(QThread::create([] {
        NotificationManager::staticPush("Проверка", "<b>не разметка</b>", 2, 5000);
        NotificationManager::staticPush("", "warning", 1, 5000);
    }));
    worker->start();
    // Waiting blocks this thread without handling events, so the worker's two pushes are made
    // first and still arrive last.
    worker->wait();
    NotificationManager::staticPush("here", "info", 0, 1000);
    // Role 7 must arrive as Information, as received[1] shows below.
    NotificationManager::staticPush("odd", "role", 7, 1000);
    const QDeadlineTimer deadline(5000);
    // The deadline turns a lost notification into a failed size check instead of a hang.
    while (received.size() < 4 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QObject::disconnect(connection);

    ASSERT_EQ(received.size(), 4);
    for (QThread *thread : deliveredOn)
        EXPECT_EQ(thread, QThread::currentThread());
    // Those of this thread come at once; the worker's follow in its order.
    EXPECT_EQ(received[0].title(), "here");
    EXPECT_EQ(received[1].role(), Notification::Information);
    EXPECT_EQ(received[2].title(), "Проверка");
    EXPECT_EQ(received[2].text(), "<b>не разметка</b>");
    EXPECT_EQ(received[2].role(), Notification::Error);
    EXPECT_EQ(received[2].msec(), 5000);
    EXPECT_EQ(received[3].role(), Notification::Warning);
}
