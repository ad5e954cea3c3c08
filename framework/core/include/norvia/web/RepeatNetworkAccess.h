#pragma once
// One GET that is sent again after a transport failure (no answer, refused
// or broken connection, time-out) until its attempts are used up. An
// answer of the server, a refused certificate or a cancel end it at once.
// Every attempt has a transfer time-out: a reply that receives nothing for
// that long is aborted, so no request waits forever.

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QNetworkAccessManager;

namespace norvia::web {

class RepeatNetworkAccess : public QObject
{
    Q_OBJECT
public:
    static constexpr int defaultAttempts = 5;
    static constexpr int defaultTransferTimeout = 15000;

    // attempts below 1 count as defaultAttempts.
    RepeatNetworkAccess(QNetworkAccessManager *manager, const QNetworkRequest &request, int attempts,
                        QObject *parent = nullptr);

    // Sends the first attempt and answers its reply.
    QNetworkReply *start();
    QNetworkReply *reply() const { return m_reply; }
    // Whether the last attempt ended by the time-out.
    bool timedOut() const { return m_timedOut; }

    // The time-out of the requests made from now on, in ms (tests shorten it).
    static void setTransferTimeout(int milliseconds);
    static int transferTimeout();

signals:
    // The last attempt's reply; the receiver disposes of it.
    void finished(QNetworkReply *reply);

private:
    void send();
    void onFinished();
    bool isTransportFailure() const;

    QNetworkAccessManager *m_manager;
    QNetworkRequest m_request;
    int m_attemptsLeft;
    QPointer<QNetworkReply> m_reply;
    QTimer m_timer;
    bool m_timedOut = false;
};

} // namespace norvia::web
