#pragma once
// A kit server of the tests on 127.0.0.1 (a port the system gives), on a
// thread of its own: it reads whole request frames and answers each with the
// chunks its handler gives, written one by one with a pause between them.
// It records every byte it received and the connections it took.

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QThread>

#include <functional>

class QTcpServer;
class QTcpSocket;

namespace norvia::testing {

class LoopbackServer
{
public:
    using Handler = std::function<QList<QByteArray>(qint8 code, const QByteArray &payload)>;

    explicit LoopbackServer(Handler handler, int pauseMs = 30);
    ~LoopbackServer();

    quint16 port() const { return m_port; }
    QByteArray received() const;
    int connections() const;

    // Bytes written as hex digits with spaces ("00 00 00 04 14").
    static QByteArray bytes(const char *hex);

private:
    class Worker;
    QThread m_thread;
    Worker *m_worker;
    quint16 m_port = 0;
};

} // namespace norvia::testing
