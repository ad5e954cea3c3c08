#pragma once
// The progress handler of a task: message, range, progress, cancel requests
// and the end of the task. Shared between the task (which reports and polls)
// and whoever shows or waits for it; every operation may be called from any
// thread.

#include <QEventLoop>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace norvia::concurrent {

struct Range
{
    double min = 0;
    double max = 0;
};

namespace progress {
// A step added to the current progress.
struct Add
{
    double value = 1;
};
} // namespace progress

class ProgressHandler : public QObject
{
    Q_OBJECT
public:
    ProgressHandler();
    ~ProgressHandler() override;

    // One process-wide handler that is never cancelled, for callers that
    // pass none.
    static const std::shared_ptr<ProgressHandler> &neverCanceled();

    QString message() const;
    void setMessage(const QString &message);

    Range progressRange() const;
    void setProgressRange(const Range &range);
    double progress() const;
    void setProgress(double value);
    void setProgress(progress::Add step);

    // Cancel requests are ignored while cancelling is disabled (a task that
    // has begun to replace files must not stop half way).
    bool isCancelable() const;
    void disableCancelable();
    void enableCancelable();

    // Asks the task to stop; the task polls isCanceled().
    virtual void cancel();
    bool isCanceled() const;

    void start();
    // Started and not finished yet.
    bool isRunning() const;
    virtual void finish();
    bool isFinished() const;

    // Waits until finish(), processing the events the flags allow meanwhile;
    // msec < 0 waits without limit. True when finished.
    bool waitForFinished(QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents, int msec = -1);

signals:
    void started();
    void messageChanged(const QString &message);
    void rangeChanged(double min, double max);
    void progressChanged(double value);
    void cancelableChanged(bool cancelable);
    void canceled();
    void finished();

private:
    bool setCanceledFlag();

    mutable std::mutex m_mutex;
    std::condition_variable m_finishedCondition;
    QString m_message;
    Range m_range;
    double m_progress = 0;
    bool m_cancelable = true;
    bool m_canceled = false;
    bool m_started = false;
    bool m_finished = false;
};

using ProgressHandlerPtr = std::shared_ptr<ProgressHandler>;

} // namespace norvia::concurrent
