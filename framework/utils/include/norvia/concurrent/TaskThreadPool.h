#pragma once

#include <norvia/concurrent/ProgressHandler.h>

#include <QObject>
#include <QThreadPool>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace norvia::concurrent {

class Task;

// The pool that runs tasks on threads of its own (not Qt's global pool).
class TaskThreadPool : public QObject
{
    Q_OBJECT
public:
    static TaskThreadPool *globalInstance();

    explicit TaskThreadPool(QObject *parent = nullptr);
    // Waits for the tasks still running.
    ~TaskThreadPool() override;

    // Runs the task on a pool thread. A task without parent belongs to the
    // pool from now on and is deleted once it has run.
    void start(Task *task, int priority = 0);

    // True when every task started on the pool finished within msec
    // (msec < 0: no limit).
    bool waitForAllTasks(int msec);
    int activeTaskCount() const;
    // Asks every task still running to stop, through its progress handler.
    void cancelAllTasks();

private:
    void taskDone(const ProgressHandler *handler);

    QThreadPool m_pool;
    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_active = 0;
    std::vector<ProgressHandlerPtr> m_running;
};

} // namespace norvia::concurrent
