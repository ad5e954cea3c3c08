#pragma once
// Every message of the log and of Qt, from any thread, while it lives
// (one at a time); the former handler is put back after.

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

namespace norvia::testing {

class CapturedMessages
{
public:
    CapturedMessages()
    {
        s_current = this;
        m_former = qInstallMessageHandler(&CapturedMessages::handle);
    }
    ~CapturedMessages()
    {
        qInstallMessageHandler(m_former);
        s_current = nullptr;
    }
    CapturedMessages(const CapturedMessages &) = delete;
    CapturedMessages &operator=(const CapturedMessages &) = delete;

    QStringList all() const
    {
        QMutexLocker lock(&m_mutex);
        return m_messages;
    }
    // The messages holding the text.
    int count(const QString &text) const { return all().filter(text).size(); }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (CapturedMessages *current = s_current) {
            QMutexLocker lock(&current->m_mutex);
            current->m_messages.append(message);
        }
    }

    static inline CapturedMessages *s_current = nullptr;
    mutable QMutex m_mutex;
    QStringList m_messages;
    QtMessageHandler m_former;
};

} // namespace norvia::testing
