#include "norvia/concurrent/TaskThreadPool.h"

#include "norvia/concurrent/Task.h"
#include "norvia/utils/Exceptions.h"

#include <QRunnable>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace norvia::concurrent {

namespace {

class TaskRunnable : public QRunnable
{
public:
    TaskRunnable(Task *task, std::function<void()> done) : m_task(task), m_done(std::move(done))
    {
        // An own task is detached from its thread here so that the pool
        // thread can take it over; then it may be deleted there.
        m_owned = task->parent() == nullptr;
        m_detached = m_owned && task->thread() == QThread::currentThread();
        if (m_detached)
            task->moveTaskToThread(nullptr);
        // Publishes the task as it was set up to the pool thread (an edge
        // that thread checkers see, unlike the pool's own locking).
        m_handedOver.store(true, std::memory_order_release);
    }

    void run() override
    {
        [[maybe_unused]] const bool ready = m_handedOver.load(std::memory_order_acquire);
        if (m_detached)
            m_task->moveTaskToThread(QThread::currentThread());
        m_task->run();
        if (m_detached)
            delete m_task;
        else if (m_owned)
            m_task->deleteLater();
        m_done();
    }

private:
    Task *m_task;
    std::function<void()> m_done;
    bool m_owned = false;
    bool m_detached = false;
    std::atomic<bool> m_handedOver{false};
};

} // namespace

Q_GLOBAL_STATIC(TaskThreadPool, globalPool)

TaskThreadPool *TaskThreadPool::globalInstance()
{
    return globalPool();
}

TaskThreadPool::TaskThreadPool(QObject *parent) : QObject(parent)
{
    // Tasks may wait for other tasks; a few threads more than cores keeps
    // such chains from starving on small machines.
    m_pool.setMaxThreadCount(std::max(QThread::idealThreadCount(), 4));
}

TaskThreadPool::~TaskThreadPool()
{
    waitForAllTasks(-1);
}

void TaskThreadPool::start(Task *task, int priority)
{
    if (!task)
        throw err::NullArgument("TaskThreadPool::start: no task");
    const ProgressHandlerPtr handler = task->progressHandler();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_active;
        m_running.push_back(handler);
    }
    m_pool.start(new TaskRunnable(task, [this, raw = handler.get()] { taskDone(raw); }), priority);
}

void TaskThreadPool::taskDone(const ProgressHandler *handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = std::find_if(m_running.begin(), m_running.end(),
                                    [handler](const ProgressHandlerPtr &h) { return h.get() == handler; });
    if (found != m_running.end())
        m_running.erase(found);
    if (--m_active == 0)
        m_idle.notify_all();
}

void TaskThreadPool::cancelAllTasks()
{
    std::vector<ProgressHandlerPtr> running;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        running = m_running;
    }
    // Outside the lock: a task may finish, and so call taskDone(), while it is cancelled.
    for (const ProgressHandlerPtr &handler : running)
        handler->cancel();
}

bool TaskThreadPool::waitForAllTasks(int msec)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto idle = [this] { return m_active == 0; };
    if (msec < 0)
        m_idle.wait(lock, idle);
    else
        m_idle.wait_for(lock, std::chrono::milliseconds(msec), idle);
    return m_active == 0;
}

int TaskThreadPool::activeTaskCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_active;
}

} // namespace norvia::concurrent
