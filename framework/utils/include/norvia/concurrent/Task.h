#pragma once
// Tasks run by the task pool, function tasks and their futures.

#include "norvia/concurrent/ProgressHandler.h"

#include <QObject>

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QThread;

namespace norvia::concurrent {

namespace details {

[[noreturn]] void throwNoTask();

// What a task leaves for its future: its failure, its end, and (in
// TaskResult) its value. Outlives the task.
class TaskOutcome
{
public:
    virtual ~TaskOutcome() = default;

    void setError(std::exception_ptr error);
    void markDone();
    void waitDone();
    // Throws on a second call; rethrows the task's failure.
    void claim();

protected:
    std::mutex m_mutex;

private:
    std::condition_variable m_doneCondition;
    std::exception_ptr m_error;
    bool m_done = false;
    bool m_claimed = false;
};

template <class R>
class TaskResult : public TaskOutcome
{
public:
    void set(R value)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_value.emplace(std::move(value));
    }
    R take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::move(*m_value);
    }

private:
    std::optional<R> m_value;
};

template <>
class TaskResult<void> : public TaskOutcome
{
};

} // namespace details

// A unit of work for the task pool. run() frames onStart() with the
// handler's start and finish; an exception escaping onStart() puts the task
// into its error state as err::ConcurrentNestedException with the exception
// nested, which the future rethrows on the waiting thread.
class Task : public QObject
{
    Q_OBJECT
public:
    explicit Task(QObject *parent = nullptr);
    ~Task() override;

    const ProgressHandlerPtr &progressHandler() const { return m_handler; }

    void enterErrorState(std::exception_ptr error);
    bool isInErrorState() const { return m_failed; }

    // A task that cannot be cancelled has cancelling disabled on its handler.
    virtual bool canCancel() const;
    // The pool moves a task to the thread that runs it (nullptr: no thread).
    virtual void moveTaskToThread(QThread *thread);

    // Runs the task on the calling thread.
    void run();

protected:
    Task(QObject *parent, std::shared_ptr<details::TaskOutcome> outcome);

    // The work.
    virtual void onStart() = 0;
    // Called on the cancelling thread when the handler is cancelled.
    virtual void onCancelRequested();

private:
    ProgressHandlerPtr m_handler;
    std::shared_ptr<details::TaskOutcome> m_outcome;
    bool m_failed = false;
};

// The result of a function task. get() waits until the task's handler has
// finished (processing events meanwhile, user input excluded by default),
// then answers the value or rethrows the task's failure; a second get()
// throws std::logic_error.
template <class R>
class Future
{
public:
    Future() = default;
    Future(std::shared_ptr<details::TaskResult<R>> result, ProgressHandlerPtr handler)
        : m_result(std::move(result)), m_handler(std::move(handler))
    {
    }

    bool isValid() const { return m_result != nullptr; }
    bool isFinished() const { return m_handler && m_handler->isFinished(); }

    R get(QEventLoop::ProcessEventsFlags flags = QEventLoop::ExcludeUserInputEvents)
    {
        if (!m_result)
            details::throwNoTask();
        m_handler->waitForFinished(flags);
        m_result->waitDone();
        m_result->claim();
        if constexpr (std::is_void_v<R>)
            return;
        else
            return m_result->take();
    }

private:
    std::shared_ptr<details::TaskResult<R>> m_result;
    ProgressHandlerPtr m_handler;
};

template <class R>
class FunctionTask : public Task
{
public:
    explicit FunctionTask(std::function<R()> function, QObject *parent = nullptr)
        : FunctionTask(parent, std::make_shared<details::TaskResult<R>>())
    {
        m_function = std::move(function);
    }
    // The function receives the task's own progress handler.
    explicit FunctionTask(std::function<R(const ProgressHandlerPtr &)> function, QObject *parent = nullptr)
        : FunctionTask(parent, std::make_shared<details::TaskResult<R>>())
    {
        m_function = [function = std::move(function), handler = progressHandler()] { return function(handler); };
    }

    Future<R> future() const { return Future<R>(m_result, progressHandler()); }

protected:
    void onStart() override
    {
        if constexpr (std::is_void_v<R>)
            m_function();
        else
            m_result->set(m_function());
    }

private:
    FunctionTask(QObject *parent, std::shared_ptr<details::TaskResult<R>> result)
        : Task(parent, result), m_result(std::move(result))
    {
    }

    std::function<R()> m_function;
    std::shared_ptr<details::TaskResult<R>> m_result;
};

} // namespace norvia::concurrent
