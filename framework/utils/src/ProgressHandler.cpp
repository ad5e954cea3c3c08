/*
 * Keeps the state of a running task behind one mutex and announces changes by signals, so that one
 * thread can work while others watch. The task calls start(), reports message, range and progress,
 * and ends with finish(). cancel() only raises a flag, which the task has to poll with
 * isCanceled(). waitForFinished() blocks until finish() or a timeout.
 */
#include "norvia/concurrent/ProgressHandler.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>

namespace norvia::concurrent {

namespace {

class NeverCanceledHandler : public ProgressHandler
{
public:
    // One instance serves all callers of neverCanceled(), so a cancel by one must not stop the
    // others.
    void cancel() override {}
};

} // namespace

ProgressHandler::ProgressHandler() = default;

ProgressHandler::~ProgressHandler() = default;

const std::shared_ptr<ProgressHandler> &ProgressHandler::neverCanceled()
{
    static const std::shared_ptr<ProgressHandler> handler = std::make_shared<NeverCanceledHandler>();
    return handler;
}

QString ProgressHandler::message() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_message;
}

void ProgressHandler::setMessage(const QString &message)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_message = message;
    }
    // The signal goes out after the lock is released, here and in the other setters: a directly
    // connected slot that calls message() would otherwise wait on the mutex its own thread holds.
    emit messageChanged(message);
}

Range ProgressHandler::progressRange() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_range;
}

void ProgressHandler::setProgressRange(const Range &range)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_range = range;
    }
    emit rangeChanged(range.min, range.max);
}

double ProgressHandler::progress() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_progress;
}

void ProgressHandler::setProgress(double value)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_progress = value;
    }
    emit progressChanged(value);
}

void ProgressHandler::setProgress(progress::Add step)
{
    double value;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The sum is made under the lock so that parallel steps are not lost, and the copy lets
        // each signal carry its own total.
        value = m_progress += step.value;
    }
    emit progressChanged(value);
}

bool ProgressHandler::isCancelable() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cancelable;
}

void ProgressHandler::disableCancelable()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cancelable = false;
    }
    emit cancelableChanged(false);
}

void ProgressHandler::enableCancelable()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cancelable = true;
    }
    emit cancelableChanged(true);
}

bool ProgressHandler::setCanceledFlag()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the call that sets the flag returns true, so cancel() does not emit canceled() twice.
    // Disabling cancellation later leaves a set flag in place.
    if (!m_cancelable || m_canceled)
        return false;
    m_canceled = true;
    return true;
}

void ProgressHandler::cancel()
{
    if (setCanceledFlag())
        emit canceled();
}

bool ProgressHandler::isCanceled() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_canceled;
}

void ProgressHandler::start()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_started = true;
    }
    emit started();
}

bool ProgressHandler::isRunning() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_started && !m_finished;
}

void ProgressHandler::finish()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A repeated finish() stays silent, so finished() is emitted once.
        if (m_finished)
            return;
        m_finished = true;
    }
    m_finishedCondition.notify_all();
    emit finished();
}

bool ProgressHandler::isFinished() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_finished;
}

bool ProgressHandler::waitForFinished(QEventLoop::ProcessEventsFlags flags, int msec)
{
    if (isFinished())
        return true;
    // Fixed before the event loop runs, so a plain wait after it gets just the remainder: 300 of
    // 500 ms if the loop ended after 200.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(msec < 0 ? 0 : msec);
    if (QCoreApplication::instance()) {
        // A local loop ended by the queued finished() keeps this thread's
        // events flowing; the check after connecting closes the race with a
        // finish on another thread.
        QEventLoop loop;
        // Queued, because quit() has no effect before exec(): a finish in between waits as an
        // event until the loop runs.
        connect(this, &ProgressHandler::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        QTimer timer;
        if (msec >= 0) {
            timer.setSingleShot(true);
            connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
            timer.start(msec);
        }
        if (isFinished())
            return true;
        loop.exec(flags);
    }
    // Without an application, or when the loop was ended from outside (the
    // application quitting), wait plainly.
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto done = [this] { return m_finished; };
    if (msec < 0)
        m_finishedCondition.wait(lock, done);
    else
        m_finishedCondition.wait_until(lock, deadline, done);
    return m_finished;
}

} // namespace norvia::concurrent
