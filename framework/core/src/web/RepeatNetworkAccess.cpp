/*
 * Runs a GET request and repeats it after transport failures until the attempts are used up. send
 * issues the request and starts a timer, and onFinished either sends again or emits finished with
 * the last reply. A timeout aborts the reply and so arrives in onFinished like other failures. The
 * time limit is shared by all instances.
 */
#include <norvia/web/RepeatNetworkAccess.h>
#include <norvia/web/SslNetworkAccessManager.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <atomic>

namespace norvia::web {

namespace {
std::atomic<int> g_transferTimeout{RepeatNetworkAccess::defaultTransferTimeout};
} // namespace

RepeatNetworkAccess::RepeatNetworkAccess(QNetworkAccessManager *manager, const QNetworkRequest &request, int attempts,
                                         QObject *parent)
    : QObject(parent), m_manager(manager), m_request(request), m_attemptsLeft(attempts < 1 ? defaultAttempts : attempts)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_reply) {
            // Set before abort, which can emit finished before it returns; isTransportFailure must
            // already see that the timer caused the cancellation.
            m_timedOut = true;
            m_reply->abort();
        }
    });
}

QNetworkReply *RepeatNetworkAccess::start()
{
    send();
    // A retry schedules this reply for deletion and makes a new one, so the final reply is the one
    // passed to finished.
    return m_reply;
}

void RepeatNetworkAccess::setTransferTimeout(int milliseconds)
{
    g_transferTimeout = milliseconds;
}

int RepeatNetworkAccess::transferTimeout()
{
    return g_transferTimeout;
}

void RepeatNetworkAccess::send()
{
    // The attempt is counted as it starts: with 3 attempts, failures at 2 and 1 left are repeated,
    // and the one at 0 is reported.
    --m_attemptsLeft;
    m_timedOut = false;
    m_reply = m_manager->get(m_request);
    connect(m_reply, &QNetworkReply::finished, this, &RepeatNetworkAccess::onFinished);
    // Any data that arrives restarts the clock: only silence times out.
    connect(m_reply, &QNetworkReply::downloadProgress, &m_timer, qOverload<>(&QTimer::start));
    // This also sets the interval that the restarts on downloadProgress reuse, so a new limit
    // takes effect with the next send.
    m_timer.start(transferTimeout());
}

bool RepeatNetworkAccess::isTransportFailure() const
{
    if (m_reply->error() == QNetworkReply::NoError)
        return false;
    if (m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false; // the server answered
    if (!SslNetworkAccessManager::refusedReason(m_reply).isEmpty())
        return false;
    // A cancellation by the timer may be repeated; one made by somebody else is final.
    if (m_reply->error() == QNetworkReply::OperationCanceledError)
        return m_timedOut;
    return m_reply->error() != QNetworkReply::ProtocolUnknownError &&
           m_reply->error() != QNetworkReply::ProtocolInvalidOperationError;
}

void RepeatNetworkAccess::onFinished()
{
    m_timer.stop();
    if (m_attemptsLeft > 0 && isTransportFailure()) {
        // The reply is still emitting its finished signal here, so it must not be deleted at once.
        m_reply->deleteLater();
        send();
        return;
    }
    emit finished(m_reply);
}

} // namespace norvia::web
