/*
 * Runs one piece of work and hands its end to a future through a shared TaskOutcome. run() calls
 * onStart(), stores an exception as the error, then marks the outcome done and finishes the
 * progress handler, in that order. The waiting side uses waitDone() to sleep until then and
 * claim() to take the result or the error once. A task destroyed before it finished reports an
 * abort in the same way.
 */
#include "norvia/concurrent/Task.h"

#include "norvia/utils/ErrorTracer.h"
#include "norvia/utils/Exceptions.h"

#include <norvia/Logger.h>

#include <QCoreApplication>
#include <QThread>

namespace norvia::concurrent {

namespace details {

void throwNoTask()
{
    throw std::logic_error("The future belongs to no task");
}

void TaskOutcome::setError(std::exception_ptr error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_error = std::move(error);
}

void TaskOutcome::markDone()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex, so a waiter cannot check the flag, miss the notification and then
        // sleep on.
        m_done = true;
    }
    m_doneCondition.notify_all();
}

void TaskOutcome::waitDone()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_doneCondition.wait(lock, [this] { return m_done; });
}

void TaskOutcome::claim()
{
    std::exception_ptr error;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The claim is spent even when the task failed: the first call rethrows its error, a
        // second one gets the logic_error. claim() does not wait, so an error stored later would
        // go unseen.
        if (m_claimed)
            throw std::logic_error(QCoreApplication::translate("concurrent", "Попытка второй раз получить результат асинхронной операции").toStdString());
        m_claimed = true;
        error = m_error;
    }
    if (error)
        std::rethrow_exception(error);
}

} // namespace details

namespace {

// The current exception as the failure of a task, with it nested.
std::exception_ptr wrapCurrentException()
{
    // Must be called inside a catch block, or there is no exception to nest. Throwing and catching
    // here turns the pair into an exception_ptr.
    try {
        std::throw_with_nested(err::ConcurrentNestedException(
            QCoreApplication::translate("concurrent", "Ошибка при выполнении асинхронной операции")));
    } catch (...) {
        return std::current_exception();
    }
}

} // namespace

Task::Task(QObject *parent) : Task(parent, std::make_shared<details::TaskOutcome>())
{
}

Task::Task(QObject *parent, std::shared_ptr<details::TaskOutcome> outcome)
    : QObject(parent), m_handler(std::make_shared<ProgressHandler>()), m_outcome(std::move(outcome))
{
    // Direct, so the slot runs at once in the thread that cancels; a queued call would wait for
    // the event loop of the task's thread, which run() may be keeping busy.
    connect(m_handler.get(), &ProgressHandler::canceled, this, &Task::onCancelRequested, Qt::DirectConnection);
}

Task::~Task()
{
    // A task that never ran must not leave its future waiting for ever.
    if (!m_handler->isFinished()) {
        // Thrown only to become the current exception, which wrapCurrentException() needs.
        try {
            throw err::OperationAborted(QCoreApplication::translate("concurrent", "Задача не была выполнена"));
        } catch (...) {
            m_outcome->setError(wrapCurrentException());
        }
        // The error is stored before this, so a woken waiter finds it.
        m_outcome->markDone();
        m_handler->finish();
    }
    // ~QObject runs after m_handler is released and would reach the handler
    // through this connection while its last owner may be destroying it.
    disconnect(m_handler.get(), nullptr, this, nullptr);
}

void Task::enterErrorState(std::exception_ptr error)
{
    // Records the failure but wakes nobody; run() marks the outcome done afterwards.
    m_failed = true;
    m_outcome->setError(std::move(error));
}

bool Task::canCancel() const
{
    return true;
}

void Task::moveTaskToThread(QThread *thread)
{
    moveToThread(thread);
}

void Task::onCancelRequested()
{
}

void Task::run()
{
    if (!canCancel())
        m_handler->disableCancelable();
    m_handler->start();
    try {
        onStart();
    } catch (...) {
        LOG_WARNING() << "Task failed:" << ErrorTracer::traceFatalError().join(QStringLiteral("; "));
        enterErrorState(wrapCurrentException());
    }
    // Reached on success and failure alike, since the catch above lets no exception out.
    m_outcome->markDone();
    m_handler->finish();
}

} // namespace norvia::concurrent
