#include "norvia/concurrent/ProgressHandler.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QTimer>

namespace norvia::concurrent {

namespace {

class NeverCanceledHandler : public ProgressHandler
{
public:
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
    QMutexLocker lock(&m_mutex);
    return m_message;
}

void ProgressHandler::setMessage(const QString &message)
{
    {
        QMutexLocker lock(&m_mutex);
        m_message = message;
    }
    emit messageChanged(message);
}

Range ProgressHandler::progressRange() const
{
    QMutexLocker lock(&m_mutex);
    return m_range;
}

void ProgressHandler::setProgressRange(const Range &range)
{
    {
        QMutexLocker lock(&m_mutex);
        m_range = range;
    }
    emit rangeChanged(range.min, range.max);
}

double ProgressHandler::progress() const
{
    QMutexLocker lock(&m_mutex);
    return m_progress;
}

void ProgressHandler::setProgress(double value)
{
    {
        QMutexLocker lock(&m_mutex);
        m_progress = value;
    }
    emit progressChanged(value);
}

void ProgressHandler::setProgress(progress::Add step)
{
    double value;
    {
        QMutexLocker lock(&m_mutex);
        value = m_progress += step.value;
    }
    emit progressChanged(value);
}

bool ProgressHandler::isCancelable() const
{
    QMutexLocker lock(&m_mutex);
    return m_cancelable;
}

void ProgressHandler::disableCancelable()
{
    {
        QMutexLocker lock(&m_mutex);
        m_cancelable = false;
    }
    emit cancelableChanged(false);
}

void ProgressHandler::enableCancelable()
{
    {
        QMutexLocker lock(&m_mutex);
        m_cancelable = true;
    }
    emit cancelableChanged(true);
}

bool ProgressHandler::setCanceledFlag()
{
    QMutexLocker lock(&m_mutex);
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
    QMutexLocker lock(&m_mutex);
    return m_canceled;
}

void ProgressHandler::start()
{
    {
        QMutexLocker lock(&m_mutex);
        m_started = true;
    }
    emit started();
}

bool ProgressHandler::isRunning() const
{
    QMutexLocker lock(&m_mutex);
    return m_started && !m_finished;
}

void ProgressHandler::finish()
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_finished)
            return;
        m_finished = true;
        m_finishedCondition.wakeAll();
    }
    emit finished();
}

bool ProgressHandler::isFinished() const
{
    QMutexLocker lock(&m_mutex);
    return m_finished;
}

bool ProgressHandler::waitForFinished(QEventLoop::ProcessEventsFlags flags, int msec)
{
    if (isFinished())
        return true;
    QDeadlineTimer deadline(msec < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(msec));
    if (QCoreApplication::instance()) {
        // A local loop ended by the queued finished() keeps this thread's
        // events flowing; the check after connecting closes the race with a
        // finish on another thread.
        QEventLoop loop;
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
    QMutexLocker lock(&m_mutex);
    while (!m_finished)
        if (!m_finishedCondition.wait(&m_mutex, deadline))
            break;
    return m_finished;
}

} // namespace norvia::concurrent
