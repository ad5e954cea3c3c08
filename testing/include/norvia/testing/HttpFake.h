#pragma once
// An HTTP server inside the test process (127.0.0.1, a free port) that
// answers what the test asks for, also what a real server will not do on
// demand: silence, a held-back answer, any status and body. It notes every
// request it receives.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QUrl>

#include <functional>

namespace norvia::testing {

class HttpFake : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray method;
        QByteArray target; // path and query as sent
        QMap<QByteArray, QByteArray> headers; // names in lower case
    };
    struct Response
    {
        int status = 200;
        QByteArray contentType = "text/xml";
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        // Never answer (the connection stays open).
        bool silent = false;
        // Answer after that many ms.
        int delay = 0;
    };
    using Handler = std::function<Response(const Request &)>;

    explicit HttpFake(QObject *parent = nullptr);
    // Over TLS with that certificate: https addresses.
    HttpFake(const QSslCertificate &certificate, const QSslKey &key, QObject *parent = nullptr);
    ~HttpFake() override;

    quint16 port() const;
    // http(s)://127.0.0.1:port + path.
    QUrl url(const QString &path = QStringLiteral("/")) const;
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Every request the same answer.
    void answer(const Response &response);
    const QList<Request> &requests() const { return m_requests; }

private:
    void onConnection();

    class Server;
    Server *m_server;
    Handler m_handler;
    QList<Request> m_requests;
};

} // namespace norvia::testing
