/*
 * Answers HTTP requests on a loopback port with canned responses, plain or over TLS, and records
 * what was asked. A non-null certificate selects TLS, both for accepted sockets and for the scheme
 * of url(). Incoming data gathers in a buffer per socket until the request head is complete; the
 * parsed request is stored and passed to the current handler, and the response is written after
 * its delay, followed by a disconnect. All of this is driven by Qt signals, so the thread needs a
 * running event loop.
 */
#include <norvia/testing/HttpFake.h>

#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

namespace norvia::testing {

namespace {

QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

} // namespace

class HttpFake::Server : public QTcpServer
{
public:
    Server(const QSslCertificate &certificate, const QSslKey &key, QObject *parent)
        : QTcpServer(parent), m_certificate(certificate), m_key(key)
    {
    }
    bool isSecure() const { return !m_certificate.isNull(); }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        if (!isSecure()) {
            QTcpServer::incomingConnection(descriptor);
            return;
        }
        auto *socket = new QSslSocket(this);
        // The socket needs its descriptor before startServerEncryption(), which works on a
        // connected socket, and the certificate and key must be in place before the handshake uses
        // them.
        socket->setSocketDescriptor(descriptor);
        socket->setLocalCertificate(m_certificate);
        socket->setPrivateKey(m_key);
        addPendingConnection(socket);
        socket->startServerEncryption();
    }

private:
    QSslCertificate m_certificate;
    QSslKey m_key;
};

HttpFake::HttpFake(QObject *parent) : HttpFake(QSslCertificate(), QSslKey(), parent)
{
}

HttpFake::HttpFake(const QSslCertificate &certificate, const QSslKey &key, QObject *parent)
    : QObject(parent), m_server(new Server(certificate, key, this))
{
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server, &QTcpServer::newConnection, this, &HttpFake::onConnection);
}

HttpFake::~HttpFake() = default;

quint16 HttpFake::port() const
{
    return m_server->serverPort();
}

QUrl HttpFake::url(const QString &path) const
{
    // The path follows the port directly, so it should begin with a slash. It is filled in last,
    // so an escape such as %20 in it is not taken for a placeholder.
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(m_server->isSecure() ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(port())
                    .arg(path));
}

void HttpFake::answer(const Response &response)
{
    m_handler = [response](const Request &) { return response; };
}

void HttpFake::onConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        auto *buffer = new QByteArray;
        connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // A head may arrive in pieces, so parsing waits for the blank line; end + 4 then drops
            // the head together with its four-byte terminator.
            const int end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // Splitting at LF leaves a CR on the lines, which trimmed() removes.
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            buffer->remove(0, end + 4);
            Request request;
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.target = first.value(1);
            for (int i = 1; i < lines.size(); ++i) {
                const int colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            m_requests << request;
            const Response response = m_handler ? m_handler(request) : Response();
            // The request is already recorded here; the client gets no answer and the connection
            // stays open.
            if (response.silent)
                return;
            QByteArray text = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) +
                              "\r\nContent-Type: " + response.contentType +
                              "\r\nContent-Length: " + QByteArray::number(response.body.size()) +
                              "\r\nConnection: close\r\n";
            for (const auto &header : response.headers)
                text += header.first + ": " + header.second + "\r\n";
            text += "\r\n" + response.body;
            // With the socket as context, the timer does nothing if the socket is deleted during
            // the delay. disconnectFromHost() lets pending data go out before it closes.
            QTimer::singleShot(response.delay, socket, [socket, text] {
                socket->write(text);
                socket->disconnectFromHost();
            });
        });
    }
}

} // namespace norvia::testing
