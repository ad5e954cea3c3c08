/*
 * Serves the loopback link from a worker object that lives on the server's own thread. Arriving
 * bytes are collected until a frame is whole, the handler is run on it, and its chunks are written
 * to the same socket. The byte record and connection count are read from the test's thread and so
 * are guarded by the worker's mutex, while the pending bytes stay on the server thread. The
 * constructor blocks until the port is known.
 */
#include "LoopbackServer.h"

#include <QDataStream>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace norvia::testing {

class LoopbackServer::Worker : public QObject
{
public:
    Worker(Handler handler, int pause) : m_handler(std::move(handler)), m_pause(pause) {}

    quint16 listen()
    {
        m_server = new QTcpServer(this);
        m_server->listen(QHostAddress(QHostAddress::LocalHost), 0);
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server->nextPendingConnection()) {
                {
                    QMutexLocker lock(&mutex);
                    ++connections;
                }
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            }
        });
        return m_server->serverPort();
    }

    mutable QMutex mutex;
    QByteArray received;
    int connections = 0;

private:
    void read(QTcpSocket *socket)
    {
        const QByteArray bytes = socket->readAll();
        {
            // Held for the append alone: the handler and the pauses run unlocked, so received()
            // never waits for them.
            QMutexLocker lock(&mutex);
            received += bytes;
        }
        m_pending += bytes;
        // A frame is a four-byte length, a one-byte code and the payload, and the length counts
        // the payload only. With length 8 the loop waits for 13 bytes.
        while (m_pending.size() >= 5) {
            QDataStream in(m_pending);
            qint32 length = 0;
            qint8 code = 0;
            in >> length >> code;
            if (m_pending.size() < 5 + length)
                return;
            const QByteArray payload = m_pending.mid(5, length);
            m_pending.remove(0, 5 + length);
            const QList<QByteArray> chunks = m_handler(code, payload);
            for (int i = 0; i < chunks.size(); ++i) {
                // No pause before the first chunk: three chunks mean two pauses.
                if (i > 0)
                    QThread::msleep(m_pause);
                socket->write(chunks[i]);
                socket->flush();
                socket->waitForBytesWritten(1000);
            }
        }
    }

    Handler m_handler;
    int m_pause;
    QTcpServer *m_server = nullptr;
    QByteArray m_pending;
};

LoopbackServer::LoopbackServer(Handler handler, int pauseMs) : m_worker(new Worker(std::move(handler), pauseMs))
{
    m_worker->moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(m_worker, [this] { m_port = m_worker->listen(); }, Qt::BlockingQueuedConnection);
}

LoopbackServer::~LoopbackServer()
{
    // The worker has to go while its thread still runs an event loop. After quit() this blocking
    // call would have nobody to execute it and would hang.
    QMetaObject::invokeMethod(m_worker, [this] { delete m_worker; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QByteArray LoopbackServer::received() const
{
    QMutexLocker lock(&m_worker->mutex);
    return m_worker->received;
}

int LoopbackServer::connections() const
{
    QMutexLocker lock(&m_worker->mutex);
    return m_worker->connections;
}

QByteArray LoopbackServer::bytes(const char *hex)
{
    return QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
}

} // namespace norvia::testing
