/*
 * Hands a task to the presenter set for the process, or to the global thread pool when none is
 * set.
 */
#include <norvia/concurrent/TaskPresenter.h>

#include <norvia/concurrent/TaskThreadPool.h>

#include <QMutex>

namespace norvia::concurrent {

namespace {

QMutex presenterMutex;
TaskPresenter presenter;

} // namespace

void setTaskPresenter(TaskPresenter given)
{
    QMutexLocker locker(&presenterMutex);
    presenter = std::move(given);
}

void presentTask(Task *task, const TaskView &view)
{
    // Copied under the lock and called outside it, so a presenter may itself call
    // setTaskPresenter() without a deadlock.
    TaskPresenter current;
    {
        QMutexLocker locker(&presenterMutex);
        current = presenter;
    }
    if (current)
        current(task, view);
    else
        TaskThreadPool::globalInstance()->start(task);
}

} // namespace norvia::concurrent
