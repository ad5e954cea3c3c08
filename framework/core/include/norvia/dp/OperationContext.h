#pragma once
// What an edit of many features carries: its name (in the messages about
// it), the progress it reports to and may be cancelled through (none: not
// reported), and the update context its listeners are told.

#include <norvia/concurrent/ProgressHandler.h>

#include <QString>

namespace norvia::dp {

class OperationContext
{
public:
    explicit OperationContext(QString name, concurrent::ProgressHandlerPtr progress = nullptr, int updateContext = 0)
        : m_name(std::move(name)), m_progress(std::move(progress)), m_updateContext(updateContext)
    {
    }

    const QString &name() const { return m_name; }
    const concurrent::ProgressHandlerPtr &progress() const { return m_progress; }
    int updateContext() const { return m_updateContext; }

private:
    QString m_name;
    concurrent::ProgressHandlerPtr m_progress;
    int m_updateContext;
};

} // namespace norvia::dp
