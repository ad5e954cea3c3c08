/*
 * Turns notifications pushed from any thread into the pushed signal, emitted in the manager's own
 * thread. The first call of instance() makes the manager and publishes it in the service locator.
 */
#include <norvia/NotificationManager.h>
#include <norvia/ServiceLocator.h>

#include <QCoreApplication>
#include <QThread>

namespace norvia {

NotificationManager::NotificationManager()
{
    qRegisterMetaType<Notification>();
    // Without this the manager would belong to whichever thread asked for it first.
    if (QCoreApplication *app = QCoreApplication::instance())
        moveToThread(app->thread());
}

NotificationManager *NotificationManager::instance()
{
    // Made once and kept to the end of the process: pushes may come late from any thread.
    static NotificationManager *manager = [] {
        auto *created = new NotificationManager;
        serviceLocator.add<NotificationManager>(created);
        return created;
    }();
    return manager;
}

void NotificationManager::push(const Notification &notification)
{
    if (QThread::currentThread() == thread()) {
        emit pushed(notification);
        return;
    }
    // The lambda holds its own copy, since the caller's notification may be gone when the event
    // loop runs it.
    QMetaObject::invokeMethod(this, [this, notification] { emit pushed(notification); }, Qt::QueuedConnection);
}

void NotificationManager::staticPush(const QString &title, const QString &text, int role, int msec)
{
    // A role other than Warning or Error becomes Information.
    const auto r = role == Notification::Warning || role == Notification::Error ? Notification::Role(role)
                                                                                  : Notification::Information;
    instance()->push(Notification(title, text, r, msec));
}

} // namespace norvia
