// One picture over the kit server link at 1920 x 1080: the server encodes
// it as PNG and frames it, the client unframes and decodes it; beside it the
// same number of bytes sent raw over a loopback QTcpSocket and read back,
// so the link's share (encoding, frames, decoding) shows.

#include <norvia/panorama/PanoramaSocketClient.h>

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDataStream>
#include <QGuiApplication>
#include <QHostAddress>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <functional>

using namespace norvia;

namespace {

// A map-like picture: gradients and lines, so PNG has work to do.
QImage picture()
{
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int i = 0; i < 400; ++i) {
        painter.setPen(QColor::fromHsv(i % 360, 200, 200));
        // The remainder is taken after the multiplication, which keeps both ends within the width:
        // for i = 300 the line runs from x = 1500 to 1920 - 2100 % 1920 = 1740.
        painter.drawLine(i * 5 % 1920, 0, 1920 - i * 7 % 1920, 1080);
    }
    return image;
}

// On a thread of its own: answers every frame with what `answer` makes of it.
class Server
{
public:
    // Blocks until the server is listening, so port() is valid once the constructor returns. The
    // answer function runs on the server's thread, so whatever it captures by reference must
    // outlive this object.
    explicit Server(std::function<QByteArray(qint8 code)> answer) : m_answer(std::move(answer))
    {
        // Calls queued to m_context run in the thread it lives in. Moving it first makes the
        // lambda below create the server, and with it the sockets, on that thread.
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                m_server = new QTcpServer;
                // Port 0 lets the system choose a free port, which is read back on the next line.
                m_server->listen(QHostAddress(QHostAddress::LocalHost), 0);
                m_port = m_server->serverPort();
                QObject::connect(m_server, &QTcpServer::newConnection, [this] {
                    QTcpSocket *socket = m_server->nextPendingConnection();
                    QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] { read(socket); });
                });
            },
            Qt::BlockingQueuedConnection);
    }
    // The server is deleted on its own thread, taking its sockets with it as children. Only then
    // is the event loop stopped and waited for, since a QThread must not be destroyed while
    // running.
    ~Server()
    {
        QMetaObject::invokeMethod(&m_context, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    quint16 port() const { return m_port; }

private:
    // TCP may split or join frames, so bytes are gathered until a whole one is there: a 4-byte
    // big-endian length, a 1-byte code, then the body. An incomplete frame stays for the next
    // call. The buffer is shared by all sockets, so the server expects one client at a time.
    void read(QTcpSocket *socket)
    {
        m_pending += socket->readAll();
        while (m_pending.size() >= 5) {
            QDataStream in(m_pending);
            qint32 length = 0;
            qint8 code = 0;
            in >> length >> code;
            if (m_pending.size() < 5 + length)
                return;
            m_pending.remove(0, 5 + length);
            socket->write(m_answer(code));
        }
    }

    std::function<QByteArray(qint8)> m_answer;
    QThread m_thread;
    QObject m_context{};
    QTcpServer *m_server = nullptr;
    QByteArray m_pending;
    quint16 m_port = 0;
};

void BM_ImageOverTheLink(benchmark::State &state)
{
    const QImage image = picture();
    // The picture is encoded anew for each request, so PNG compression is part of the measured
    // round trip.
    Server server([&image](qint8) {
        PanoramaImageResponseStruct response{QRectF(0, 0, 1000, 560), QRectF(0, 0, 1920, 1080), {}};
        QBuffer png(&response.imageData);
        png.open(QIODevice::WriteOnly);
        image.save(&png, "PNG");
        QByteArray frame;
        QBuffer out(&frame);
        out.open(QIODevice::WriteOnly);
        writeFrame(response, &out, 14);
        return frame;
    });
    PanoramaSocketClient client(nullptr, server.port());
    qint64 bytes = 0;
    for (auto _ : state) {
        const PanoramaImageParams painted = client.image(QRectF(0, 0, 1000, 560), QRectF(0, 0, 1920, 1080), 10000);
        if (painted.image.size() != image.size())
            state.SkipWithError("no picture");
        // Counts decoded pixels, not bytes on the wire: with 4 bytes per pixel, 1920 x 1080 gives
        // 8,294,400 per picture. The raw benchmark counts the encoded size, so compare the two by
        // time rather than by byte rate.
        bytes += painted.image.sizeInBytes();
    }
    state.SetBytesProcessed(bytes);
}

void BM_RawLoopbackTransfer(benchmark::State &state)
{
    // As many bytes as the link carries for the picture.
    QByteArray encoded;
    QBuffer png(&encoded);
    png.open(QIODevice::WriteOnly);
    picture().save(&png, "PNG");
    // Only the length matters for the transfer, so the content is filler.
    const QByteArray payload(encoded.size(), 'x');
    Server server([&payload](qint8) { return payload; });
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), server.port());
    if (!socket.waitForConnected(5000)) {
        state.SkipWithError("no connection");
        return;
    }
    for (auto _ : state) {
        // The smallest frame that read() accepts: a length of zero and one code byte, five bytes
        // in all, which brings back one payload.
        socket.write(QByteArray::fromHex("0000000019"));
        qint64 got = 0;
        // The payload arrives in pieces. The wait fails after 5 seconds without data or on a
        // disconnect, and the size check below then reports it.
        while (got < payload.size() && socket.waitForReadyRead(5000))
            got += socket.readAll().size();
        if (got != payload.size())
            state.SkipWithError("short read");
    }
    state.SetBytesProcessed(state.iterations() * payload.size());
}

} // namespace

// Wall time is used because part of the work runs on the server's thread, which the CPU time of
// the benchmark's own thread leaves out.
BENCHMARK(BM_ImageOverTheLink)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawLoopbackTransfer)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    // Set before the application object is built, because Qt picks its platform plugin there;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
