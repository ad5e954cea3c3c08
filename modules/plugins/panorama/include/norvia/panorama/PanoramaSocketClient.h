#pragma once
// The link to a kit server program (Drovane) over TCP on the local host:
// the frames (a big-endian 32-bit payload length, a code byte, the payload
// in QDataStream version 12), the payload structs with their stream
// operators, which client and server share, and the client, whose calls
// block until the server has answered. Nothing checks who listens on the
// port: the protocol has no handshake.

#include <norvia/panorama/PanoramaInterface.h>

#include <QAbstractSocket>
#include <QColor>
#include <QDataStream>
#include <QIODevice>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVector>
#include <QWaitCondition>

class QTcpSocket;
class QThread;

namespace norvia {

struct PanoramaEmptyDataStruct
{
};
struct PanoramaResultStruct
{
    bool result = false;
};
struct PanoramaIntStruct
{
    qint32 value = 0;
};
struct PanoramaStringDataStruct
{
    QString text;
};
struct PanoramaRectDataStruct
{
    QRectF rect;
};
struct PanoramaColorStruct
{
    QColor color;
};
struct PanoramaPointStruct
{
    QPointF point;
};
struct PanoramaZCoordinateStruct
{
    double height = 0.0;
    bool succ = false;
};
struct PanoramaIntListDataStruct
{
    QList<qint32> values;
};
struct PanoramaVariantListDataStruct
{
    QVariantList values;
};
struct PanoramaImageRequestStruct
{
    QRectF mapRect;
    QRectF deviceRect;
    double scale = 0.0;
};
struct PanoramaImageResponseStruct
{
    QRectF firstRect;
    QRectF secondRect;
    QByteArray imageData;
};
struct PanoramaSelectInObjectStruct
{
    QVector<QPointF> objQuery;
    bool clearExists = false;
};
struct PanoramaObjectsStruct
{
    PanoramaObjectParameterList objects;
};
struct PanoramaObjectsLayerRscStruct
{
    PanoramaObjectParameterList objects;
    qint32 layerNum = 0;
    qint32 codeRsc = 0;
};

// Each sets stream version 12 first. The readers of object lists and
// semantics refuse a count that cannot fit in what is left of the stream
// (status ReadCorruptData), so a faulty peer drives no unbounded loop.
#define NORVIA_PANORAMA_STREAM(S)                                 \
    QDataStream &operator<<(QDataStream &stream, const S &value); \
    QDataStream &operator>>(QDataStream &stream, S &value);
NORVIA_PANORAMA_STREAM(PanoramaEmptyDataStruct)
NORVIA_PANORAMA_STREAM(PanoramaResultStruct)
NORVIA_PANORAMA_STREAM(PanoramaIntStruct)
NORVIA_PANORAMA_STREAM(PanoramaStringDataStruct)
NORVIA_PANORAMA_STREAM(PanoramaRectDataStruct)
NORVIA_PANORAMA_STREAM(PanoramaColorStruct)
NORVIA_PANORAMA_STREAM(PanoramaPointStruct)
NORVIA_PANORAMA_STREAM(PanoramaZCoordinateStruct)
NORVIA_PANORAMA_STREAM(PanoramaIntListDataStruct)
NORVIA_PANORAMA_STREAM(PanoramaVariantListDataStruct)
NORVIA_PANORAMA_STREAM(PanoramaImageRequestStruct)
NORVIA_PANORAMA_STREAM(PanoramaImageResponseStruct)
NORVIA_PANORAMA_STREAM(PanoramaSelectInObjectStruct)
NORVIA_PANORAMA_STREAM(PanoramaObjectsStruct)
NORVIA_PANORAMA_STREAM(PanoramaObjectsLayerRscStruct)
NORVIA_PANORAMA_STREAM(PanoramaObjectParameterList)
#undef NORVIA_PANORAMA_STREAM

// Writes one frame: the payload serialised first, then its length, the code and the payload.
template <class S>
void writeFrame(const S &payload, QIODevice *device, qint8 code)
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_4_6);
        out << payload;
    }
    QDataStream header(device);
    header << qint32(bytes.size()) << code;
    device->write(bytes);
}

// The payload of a whole frame read back; false when it does not read whole
// (the response is then left at its empty value).
template <class S>
bool decodeResponse(const QByteArray &buffer, S &response)
{
    QDataStream in(buffer);
    in.setVersion(QDataStream::Qt_4_6);
    S read;
    in >> read;
    if (in.status() != QDataStream::Ok)
        return false;
    response = read;
    return true;
}

// One exchange of frames, carried out on the client's socket thread.
class PanoramaRequest : public QObject
{
    Q_OBJECT
public:
    explicit PanoramaRequest(QTcpSocket *socket);
    ~PanoramaRequest() override;

    void setWaitCondition(QWaitCondition *condition) { m_waitCondition = condition; }
    void setPort(quint16 port) { m_port = port; }
    // The thread the request goes back to when it has finished.
    void setOwnerThread(QThread *thread) { m_owner = thread; }
    // Waits until the request has finished.
    void waitForRequest();

public slots:
    void send();

protected:
    virtual void send_impl() = 0;
    // False when the payload did not read whole or the code was another.
    virtual bool readResponse(qint8 code, const QByteArray &payload) = 0;

    static void logCannotWrite();

    QTcpSocket *m_socket;
    bool m_failed = false;

private slots:
    void on_readyRead();
    void on_disconnected();
    void on_connected();
    void on_error(QAbstractSocket::SocketError error);

private:
    void finishRequest();

    QWaitCondition *m_waitCondition = nullptr;
    QMutex m_mutex;
    QByteArray m_buffer;
    bool m_headerRead = false;
    qint32 m_expectedLength = 0;
    qint8 m_responseCode = 0;
    quint16 m_port = 0;
    bool m_done = false;
    QThread *m_owner = nullptr;
};

template <class RequestType, class ResponseType, quint8 RequestCode, quint8 ResponseCode>
class PanoramaRequestTemplate : public PanoramaRequest
{
public:
    using PanoramaRequest::PanoramaRequest;
    ResponseType response;

protected:
    virtual RequestType requestData() const = 0;
    void send_impl() override;
    bool readResponse(qint8 code, const QByteArray &payload) override;
};

class PanoramaSocketClient : public QObject
{
    Q_OBJECT
public:
    PanoramaSocketClient(QObject *parent, int port);
    // Waits until the socket thread has finished.
    ~PanoramaSocketClient() override;

    int port() const { return m_port; }
    // How long image() waits for another call to end (60 000 ms).
    void setImageLockTimeout(int milliseconds) { m_imageLockTimeout = milliseconds; }

public slots:
    // Each throws std::logic_error "Ошибка сокета: …" when the server cannot be reached.
    bool openMapFile(const QString &name);
    void closeMapFile();
    void showLayerProperiesDialog();
    QString layerName();
    QString coordSystem();
    QRectF boundingRect();
    QRectF boundingPictureRect();
    // Logs failures and gives the empty picture instead.
    PanoramaImageParams image(const QRectF &mapRect, const QRectF &deviceRect, double scale);
    bool selectionInObject(const QVector<QPointF> &objQuery, bool clearExists);
    int selectionCount();
    void clearSelection();
    bool isRaster();
    bool isVector();
    double height(const QPointF &point, bool &succ);
    QString extensionByFileName(const QString &fileName);
    PanoramaObjectParameterList getSelection();
    PanoramaObjectParameterList getObjectsFromLayerRequest(int layerNum);
    QList<int> insertGeometries(const PanoramaObjectParameterList &objects, int layerNum, int codeRsc);
    QList<int> deleteSelection();
    QList<int> deleteObjects(const QList<int> &objects);
    QList<int> unDeleteObjects(const QList<int> &objects);
    QVariantList listLayers();
    void setLanguage(const QString &language);
    PanoramaViewType getViewType();
    void setViewType(PanoramaViewType type);
    bool getNodeView();
    void setNodeView(bool show);
    QColor getBackColor();
    void setBackColor(const QColor &color);

    // Answered here, without the server.
    QSet<long> getVisibleLayers() const { return {}; }
    bool isLayerVisible(long) const { return true; }
    void setLayerVisible(long, bool = true) {}
    QList<PanoramaSheetInfo> getSheetsInfo() const;
    void setSheetVisible(long, bool = true);

signals:
    // Emitted while the call still holds the client: a direct receiver must not call it.
    void needRedrawLayer();

private:
    template <class Request>
    auto call(Request &request) -> decltype(request.response);
    void executeRequest(PanoramaRequest &request);

    QTcpSocket *m_socket;
    QThread *m_thread;
    QMutex m_callMutex;
    QWaitCondition m_waitCondition;
    int m_port;
    int m_imageLockTimeout = 60000;
};

template <class RequestType, class ResponseType, quint8 RequestCode, quint8 ResponseCode>
void PanoramaRequestTemplate<RequestType, ResponseType, RequestCode, ResponseCode>::send_impl()
{
    if (m_failed) {
        logCannotWrite();
        return;
    }
    writeFrame(requestData(), m_socket, qint8(RequestCode));
}

template <class RequestType, class ResponseType, quint8 RequestCode, quint8 ResponseCode>
bool PanoramaRequestTemplate<RequestType, ResponseType, RequestCode, ResponseCode>::readResponse(qint8 code,
                                                                                                  const QByteArray &payload)
{
    return code == qint8(ResponseCode) && decodeResponse(payload, response);
}

} // namespace norvia
