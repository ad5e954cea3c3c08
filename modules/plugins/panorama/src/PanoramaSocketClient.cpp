/*
 * Turns map calls into binary requests to a server on a local TCP port and blocks the caller until
 * the answer is in. The client keeps one socket in a worker thread; a call builds a request object
 * on the caller's stack, moves it to that thread and sleeps on a wait condition. There the request
 * connects if need be, sends, gathers the answer, moves itself back and wakes the caller. One
 * mutex lets a single request use the socket at a time. The stream operators set the byte layout
 * of both directions.
 */
#include <norvia/panorama/PanoramaSocketClient.h>

#include <norvia/Logger.h>

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>

#include <stdexcept>

namespace norvia {

namespace {

// Each operator below sets this version on the stream itself, so the layout does not hang on the
// Qt version built against. Changing it changes the bytes, and the other end has to follow.
constexpr QDataStream::Version Version = QDataStream::Qt_4_6;

// The least a record takes on the wire, so a count can be checked against what is left.
constexpr qint64 ObjectBytes = 4 + 11 + 4 + 4 + 4; // parts, colour, kind, null text, semantics
// Even an empty part carries its point count.
constexpr qint64 PartBytes = 4;
// Two doubles of eight bytes, x and y.
constexpr qint64 PointBytes = 16;
constexpr qint64 SemanticBytes = 4 + 5; // null name, null value

// A count read that what is left of the stream can hold; false (and the stream corrupt) otherwise.
bool readCount(QDataStream &stream, qint32 &count, qint64 each)
{
    // The check comes before any loop or reserve relies on the count. With 100 bytes left and 16
    // bytes a point, 6 points pass (96) and 7 fail (112). The product is taken in 64 bits, so a
    // large count cannot wrap round and slip through. Zero passes even at the end of the stream.
    stream >> count;
    if (stream.status() != QDataStream::Ok)
        return false;
    const qint64 left = stream.device() ? stream.device()->bytesAvailable() : 0;
    if (count < 0 || qint64(count) * each > left) {
        stream.setStatus(QDataStream::ReadCorruptData);
        count = 0;
        return false;
    }
    return true;
}

// Requests log under the client's translation context, so their strings sit beside those the
// client passes to tr(). The literals are marked with QT_TRANSLATE_NOOP because lupdate cannot see
// them through this helper.
QString text(const char *source)
{
    return QCoreApplication::translate("norvia::PanoramaSocketClient", source);
}

} // namespace

// The variable arguments are pasted right after the stream, so they must begin with an operator,
// as in "<< value.height << value.succ". Their order is the order of the bytes on the wire.
#define NORVIA_PANORAMA_FIELDS(S, ...)                                 \
    QDataStream &operator<<(QDataStream &stream, const S &value)     \
    {                                                                \
        stream.setVersion(Version);                                  \
        return stream __VA_ARGS__;                                   \
    }
// The fields must come in the same order as in the writing twin. A swapped pair would still
// compile and read wrong values. Too short an input shows only in the stream's status.
#define NORVIA_PANORAMA_READ(S, ...)                                  \
    QDataStream &operator>>(QDataStream &stream, S &value)           \
    {                                                                \
        stream.setVersion(Version);                                  \
        return stream __VA_ARGS__;                                   \
    }

// Puts no bytes on the wire. It lets calls without arguments or without an answer go through the
// same request templates as the others.
QDataStream &operator<<(QDataStream &stream, const PanoramaEmptyDataStruct &)
{
    stream.setVersion(Version);
    return stream;
}
QDataStream &operator>>(QDataStream &stream, PanoramaEmptyDataStruct &)
{
    stream.setVersion(Version);
    return stream;
}
NORVIA_PANORAMA_FIELDS(PanoramaResultStruct, << value.result)
NORVIA_PANORAMA_READ(PanoramaResultStruct, >> value.result)
NORVIA_PANORAMA_FIELDS(PanoramaIntStruct, << value.value)
NORVIA_PANORAMA_READ(PanoramaIntStruct, >> value.value)
NORVIA_PANORAMA_FIELDS(PanoramaStringDataStruct, << value.text)
NORVIA_PANORAMA_READ(PanoramaStringDataStruct, >> value.text)
NORVIA_PANORAMA_FIELDS(PanoramaRectDataStruct, << value.rect)
NORVIA_PANORAMA_READ(PanoramaRectDataStruct, >> value.rect)
NORVIA_PANORAMA_FIELDS(PanoramaColorStruct, << value.color)
NORVIA_PANORAMA_READ(PanoramaColorStruct, >> value.color)
NORVIA_PANORAMA_FIELDS(PanoramaPointStruct, << value.point)
NORVIA_PANORAMA_READ(PanoramaPointStruct, >> value.point)
NORVIA_PANORAMA_FIELDS(PanoramaZCoordinateStruct, << value.height << value.succ)
NORVIA_PANORAMA_READ(PanoramaZCoordinateStruct, >> value.height >> value.succ)
NORVIA_PANORAMA_FIELDS(PanoramaIntListDataStruct, << value.values)
NORVIA_PANORAMA_READ(PanoramaIntListDataStruct, >> value.values)
NORVIA_PANORAMA_FIELDS(PanoramaVariantListDataStruct, << value.values)
NORVIA_PANORAMA_READ(PanoramaVariantListDataStruct, >> value.values)
NORVIA_PANORAMA_FIELDS(PanoramaImageRequestStruct, << value.mapRect << value.deviceRect << value.scale)
NORVIA_PANORAMA_READ(PanoramaImageRequestStruct, >> value.mapRect >> value.deviceRect >> value.scale)
NORVIA_PANORAMA_FIELDS(PanoramaImageResponseStruct, << value.firstRect << value.secondRect << value.imageData)
NORVIA_PANORAMA_READ(PanoramaImageResponseStruct, >> value.firstRect >> value.secondRect >> value.imageData)
NORVIA_PANORAMA_FIELDS(PanoramaSelectInObjectStruct, << value.objQuery << value.clearExists)
NORVIA_PANORAMA_READ(PanoramaSelectInObjectStruct, >> value.objQuery >> value.clearExists)
NORVIA_PANORAMA_FIELDS(PanoramaObjectsStruct, << value.objects)
NORVIA_PANORAMA_READ(PanoramaObjectsStruct, >> value.objects)
NORVIA_PANORAMA_FIELDS(PanoramaObjectsLayerRscStruct, << value.objects << value.layerNum << value.codeRsc)
NORVIA_PANORAMA_READ(PanoramaObjectsLayerRscStruct, >> value.objects >> value.layerNum >> value.codeRsc)
#undef NORVIA_PANORAMA_FIELDS
#undef NORVIA_PANORAMA_READ

QDataStream &operator<<(QDataStream &stream, const PanoramaObjectParameterList &objects)
{
    stream.setVersion(Version);
    // Counts are written as qint32 whatever the container's size type is, since the reader takes
    // exactly four bytes for each.
    stream << qint32(objects.size());
    for (const PanoramaObjectParameter &object : objects) {
        stream << qint32(object.parts.size());
        for (const QPolygonF &part : object.parts) {
            stream << qint32(part.size());
            for (const QPointF &point : part)
                stream << point;
        }
        // The semantics count comes after the text, not beside the part count; the reader below
        // follows the same sequence.
        stream << object.color << object.local << object.text << qint32(object.semantics.size());
        for (const auto &[name, value] : object.semantics)
            stream << name << value;
    }
    return stream;
}

// Mirrors the writer and checks each count against the bytes left before using it. On a bad count
// the objects read so far stay in the list, so the stream's status has to be looked at before the
// list is used.
QDataStream &operator>>(QDataStream &stream, PanoramaObjectParameterList &objects)
{
    stream.setVersion(Version);
    objects.clear();
    qint32 count = 0;
    if (!readCount(stream, count, ObjectBytes))
        return stream;
    for (qint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        PanoramaObjectParameter object;
        qint32 parts = 0;
        if (!readCount(stream, parts, PartBytes))
            return stream;
        for (qint32 p = 0; p < parts; ++p) {
            qint32 points = 0;
            if (!readCount(stream, points, PointBytes))
                return stream;
            QPolygonF part;
            // The reserve is bounded by the input, because readCount has made sure that 16 bytes
            // for each point are there.
            part.reserve(points);
            for (qint32 k = 0; k < points; ++k) {
                QPointF point;
                stream >> point;
                part << point;
            }
            object.parts.append(part);
        }
        stream >> object.color >> object.local >> object.text;
        qint32 semantics = 0;
        if (!readCount(stream, semantics, SemanticBytes))
            return stream;
        // Names and values vary in length, so a count that passed can still run out of data
        // midway. The loop then ends after its bounded number of turns, and the outer loop stops
        // on the status.
        for (qint32 k = 0; k < semantics; ++k) {
            QString name;
            QVariant value;
            stream >> name >> value;
            object.semantics.append({name, value});
        }
        objects.append(object);
    }
    return stream;
}

// The socket is borrowed: it belongs to the client, and its connection is reused by later
// requests.
PanoramaRequest::PanoramaRequest(QTcpSocket *socket) : m_socket(socket) {}

PanoramaRequest::~PanoramaRequest() = default;

void PanoramaRequest::logCannotWrite()
{
    LOG_DEBUG("Can't to write data to socket");
}

void PanoramaRequest::waitForRequest()
{
    // m_done is tested under the mutex that finishRequest takes to set it, so a request that ends
    // before the caller gets here is not missed. The loop also covers wake-ups that come without a
    // finished request.
    QMutexLocker lock(&m_mutex);
    while (!m_done)
        m_waitCondition->wait(&m_mutex);
}

// Runs in the socket's thread. On a live connection it sends at once; otherwise it only starts
// connecting, and on_connected calls it a second time to do the sending.
void PanoramaRequest::send()
{
    if (m_socket->state() == QAbstractSocket::ConnectedState) {
        // What a former answer left over belongs to no request.
        m_socket->readAll();
        connect(m_socket, &QTcpSocket::readyRead, this, &PanoramaRequest::on_readyRead, Qt::UniqueConnection);
        send_impl();
    } else {
        LOG_INFO("%s", qPrintable(text(QT_TRANSLATE_NOOP("norvia::PanoramaSocketClient", "Подсоединяемся к порту %1")).arg(m_port)));
        connect(m_socket, &QAbstractSocket::errorOccurred, this, &PanoramaRequest::on_error, Qt::UniqueConnection);
        connect(m_socket, &QAbstractSocket::connected, this, &PanoramaRequest::on_connected, Qt::UniqueConnection);
        // This returns before the connection stands. The outcome arrives later through
        // on_connected or on_error, which is why both are hooked up first.
        m_socket->connectToHost(QHostAddress(QHostAddress::LocalHost), m_port, QIODevice::ReadWrite);
    }
    // On a fresh connection send() runs twice for the same request, and the unique connection
    // keeps this slot from being attached twice.
    connect(m_socket, &QAbstractSocket::disconnected, this, &PanoramaRequest::on_disconnected, Qt::UniqueConnection);
}

void PanoramaRequest::on_connected()
{
    LOG_TRACE("on_connected");
    m_failed = false;
    // Text mode could translate line ends and so alter binary data.
    m_socket->setTextModeEnabled(false);
    send();
}

// TCP may deliver an answer in any number of pieces, so this slot can run several times for one
// answer. Say 20 bytes are announced and 12 arrive first: 5 go to the header and 7 to the buffer,
// and the slot returns. The next 13 complete the 20, and the answer is parsed.
void PanoramaRequest::on_readyRead()
{
    LOG_TRACE("on_readyRead");
    // The header is read only once all five bytes are there.
    if (!m_headerRead) {
        // Nothing has been taken out yet, so the bytes wait in the socket for the next signal.
        if (m_socket->bytesAvailable() < 5)
            return;
        QDataStream in(m_socket);
        in.setVersion(Version);
        in >> m_expectedLength >> m_responseCode;
        LOG_TRACE("Length %d TypeOper %d", m_expectedLength, int(m_responseCode));
        m_headerRead = true;
        m_buffer.clear();
    }
    LOG_TRACE("avialable %lld", m_socket->bytesAvailable());
    m_buffer += m_socket->readAll();
    LOG_TRACE("length array %d", m_buffer.size());
    // The announced length leaves out the header. An answer of length zero therefore passes here
    // at once, with an empty buffer.
    if (m_expectedLength >= 0 && m_buffer.size() < m_expectedLength)
        return;
    LOG_TRACE("done %d", m_buffer.size());
    // An answer longer than announced (or of a negative length) fails: it cannot be read.
    if (m_buffer.size() != m_expectedLength || !readResponse(m_responseCode, m_buffer))
        m_failed = true;
    m_buffer.clear();
    finishRequest();
}

// A connection lost while waiting has to end the request too, or the caller would sleep on for an
// answer that cannot come.
void PanoramaRequest::on_disconnected()
{
    LOG_TRACE("on_disconnected %s", qPrintable(m_socket->errorString()));
    m_failed = true;
    finishRequest();
}

void PanoramaRequest::on_error(QAbstractSocket::SocketError error)
{
    LOG_ERROR("%s", qPrintable(text(QT_TRANSLATE_NOOP("norvia::PanoramaSocketClient", "Код ошибки %1. %2")).arg(int(error)).arg(m_socket->errorString())));
    // finishRequest cuts the socket's signals, so a disconnected signal that follows the error
    // does not end the request a second time.
    m_failed = true;
    finishRequest();
}

// The common end of success and failure, run in the socket's thread. The order matters: signals
// off, object back to its owner, and only then the caller woken.
void PanoramaRequest::finishRequest()
{
    // The caller destroys the request once woken: no socket signal may reach it after.
    disconnect(m_socket, nullptr, this, nullptr);
    // Qt lets an object be pushed to another thread only from the one it lives in, so the caller
    // could not fetch it back by itself.
    if (m_owner)
        moveToThread(m_owner);
    QMutexLocker lock(&m_mutex);
    m_done = true;
    if (m_waitCondition)
        m_waitCondition->wakeAll();
}

namespace {

// A request that carries arguments. It keeps its own copy of them, which the worker thread can
// read while the caller is blocked.
template <class RequestType, class ResponseType, quint8 RequestCode, quint8 ResponseCode>
class PayloadRequest : public PanoramaRequestTemplate<RequestType, ResponseType, RequestCode, ResponseCode>
{
public:
    PayloadRequest(QTcpSocket *socket, RequestType data)
        : PanoramaRequestTemplate<RequestType, ResponseType, RequestCode, ResponseCode>(socket), m_data(std::move(data))
    {
    }

protected:
    RequestType requestData() const override { return m_data; }

private:
    RequestType m_data;
};

// A request without arguments, whose answer may still carry data. The inherited constructor takes
// just the socket.
template <class ResponseType, quint8 RequestCode, quint8 ResponseCode>
class NoParamRequest : public PanoramaRequestTemplate<PanoramaEmptyDataStruct, ResponseType, RequestCode, ResponseCode>
{
public:
    using PanoramaRequestTemplate<PanoramaEmptyDataStruct, ResponseType, RequestCode, ResponseCode>::PanoramaRequestTemplate;

protected:
    PanoramaEmptyDataStruct requestData() const override { return {}; }
};

// Neither side carries data here; the answer only tells that the call is done. In the aliases
// below, the answer's code is the request's plus one, as in 13 and 14 for the image. These numbers
// and the payload types form the protocol, so they can change only together with the other end.
template <quint8 RequestCode, quint8 ResponseCode>
using CallRequestTemplate = NoParamRequest<PanoramaEmptyDataStruct, RequestCode, ResponseCode>;

using OpenMapRequest = PayloadRequest<PanoramaStringDataStruct, PanoramaResultStruct, 1, 2>;
using CloseMapFileRequest = CallRequestTemplate<3, 4>;
using ShowLayerPropertiesDialogRequest = NoParamRequest<PanoramaResultStruct, 5, 6>;
using LayerNameRequest = NoParamRequest<PanoramaStringDataStruct, 7, 8>;
using BoundingRectRequest = NoParamRequest<PanoramaRectDataStruct, 9, 10>;
using CoordSystemRequest = NoParamRequest<PanoramaStringDataStruct, 11, 12>;
using ImageRequest = PayloadRequest<PanoramaImageRequestStruct, PanoramaImageResponseStruct, 13, 14>;
using SelectInObjectRequest = PayloadRequest<PanoramaSelectInObjectStruct, PanoramaResultStruct, 15, 16>;
using ClearSelectionRequest = CallRequestTemplate<17, 18>;
using TypeMapRequest = NoParamRequest<PanoramaIntStruct, 19, 20>;
using HeightPointRequest = PayloadRequest<PanoramaPointStruct, PanoramaZCoordinateStruct, 21, 22>;
using SelectionCountRequest = NoParamRequest<PanoramaIntStruct, 25, 26>;
using ExtensionByNameRequest = PayloadRequest<PanoramaStringDataStruct, PanoramaStringDataStruct, 27, 28>;
using SelectionObjectsRequest = NoParamRequest<PanoramaObjectsStruct, 29, 30>;
using InsertGeometryRequest = PayloadRequest<PanoramaObjectsLayerRscStruct, PanoramaIntListDataStruct, 31, 32>;
using DeleteSelectionRequest = NoParamRequest<PanoramaIntListDataStruct, 33, 34>;
using ListLayersRequest = NoParamRequest<PanoramaVariantListDataStruct, 35, 36>;
using DeleteObjectsRequest = PayloadRequest<PanoramaIntListDataStruct, PanoramaIntListDataStruct, 37, 38>;
using UndeleteObjectsRequest = PayloadRequest<PanoramaIntListDataStruct, PanoramaIntListDataStruct, 39, 40>;
using GetObjectsFromLayerRequest = PayloadRequest<PanoramaIntStruct, PanoramaObjectsStruct, 41, 42>;
using SetLanguageReguest = PayloadRequest<PanoramaStringDataStruct, PanoramaEmptyDataStruct, 43, 44>;
using BoundingRectPictureRequest = NoParamRequest<PanoramaRectDataStruct, 45, 46>;
using GetBackColorRequest = NoParamRequest<PanoramaColorStruct, 47, 48>;
using GetViewTypeRequest = NoParamRequest<PanoramaIntStruct, 49, 50>;
using SetViewTypeRequest = PayloadRequest<PanoramaIntStruct, PanoramaEmptyDataStruct, 51, 52>;
using GetNodeViewRequest = NoParamRequest<PanoramaIntStruct, 53, 54>;
using SetNodeViewRequest = PayloadRequest<PanoramaIntStruct, PanoramaEmptyDataStruct, 55, 56>;
using SetBackColorRequest = PayloadRequest<PanoramaColorStruct, PanoramaEmptyDataStruct, 57, 58>;

QList<int> toList(const QList<qint32> &values)
{
    return QList<int>(values.begin(), values.end());
}

} // namespace

// The socket gets no parent, because Qt refuses to move an object with a parent to another thread.
// Nothing is connected yet; the first request does that.
PanoramaSocketClient::PanoramaSocketClient(QObject *parent, int port)
    : QObject(parent), m_socket(new QTcpSocket), m_thread(new QThread(this)), m_port(port)
{
    m_socket->moveToThread(m_thread);
    m_thread->start(QThread::InheritPriority);
}

PanoramaSocketClient::~PanoramaSocketClient()
{
    // The deletion is queued to the socket's own thread, which carries it out at the latest when
    // it finishes. It must be posted before the wait below.
    m_socket->deleteLater();
    m_thread->exit(0);
    // A thread destroyed while it runs aborts the program.
    m_thread->wait();
}

// The caller must hold m_callMutex, since the socket and the wait condition are shared by all
// requests. It must not run in the worker thread: the wait would block the very event loop that
// has to send the request.
void PanoramaSocketClient::executeRequest(PanoramaRequest &request)
{
    request.setOwnerThread(QThread::currentThread());
    request.moveToThread(m_thread);
    request.setWaitCondition(&m_waitCondition);
    request.setPort(quint16(m_port));
    // The call is queued to the thread the request now lives in, so the owner, wait condition and
    // port have to be set before it.
    QMetaObject::invokeMethod(&request, "send", Qt::QueuedConnection);
    request.waitForRequest();
    // A socket left unconnected with an error text becomes an exception in the caller's thread. It
    // passes through call() to the public methods, apart from image(), which catches it.
    if (m_socket->state() == QAbstractSocket::UnconnectedState && !m_socket->errorString().isEmpty())
        throw std::logic_error(tr("Ошибка сокета: %1").arg(m_socket->errorString()).toStdString());
}

// The mutex is held until the response has been copied out, and the locker frees it when
// executeRequest throws. Methods that already hold the mutex use executeRequest directly instead.
template <class Request>
auto PanoramaSocketClient::call(Request &request) -> decltype(request.response)
{
    QMutexLocker lock(&m_callMutex);
    executeRequest(request);
    return request.response;
}

bool PanoramaSocketClient::openMapFile(const QString &name)
{
    OpenMapRequest request(m_socket, {name});
    return call(request).result;
}

void PanoramaSocketClient::closeMapFile()
{
    CloseMapFileRequest request(m_socket);
    call(request);
}

void PanoramaSocketClient::showLayerProperiesDialog()
{
    QMutexLocker lock(&m_callMutex);
    ShowLayerPropertiesDialogRequest request(m_socket);
    executeRequest(request);
    // The redraw signal goes out only on a true result, and from the calling thread.
    if (request.response.result)
        emit needRedrawLayer();
}

QString PanoramaSocketClient::layerName()
{
    LayerNameRequest request(m_socket);
    return call(request).text;
}

QString PanoramaSocketClient::coordSystem()
{
    CoordSystemRequest request(m_socket);
    return call(request).text;
}

QRectF PanoramaSocketClient::boundingRect()
{
    BoundingRectRequest request(m_socket);
    return call(request).rect;
}

QRectF PanoramaSocketClient::boundingPictureRect()
{
    BoundingRectPictureRequest request(m_socket);
    return call(request).rect;
}

// Unlike the other calls, this one reports trouble as an empty result and a log entry, not as an
// exception. An empty result can thus mean a busy client as well as a socket error.
PanoramaImageParams PanoramaSocketClient::image(const QRectF &mapRect, const QRectF &deviceRect, double scale)
{
    PanoramaImageParams result;
    // Waits a limited time for a running request to end, so that drawing is not held up for as
    // long as that request takes.
    if (!m_callMutex.tryLock(m_imageLockTimeout)) {
        LOG_WARNING("Request timeout");
        return result;
    }
    try {
        ImageRequest request(m_socket, {mapRect, deviceRect, scale});
        executeRequest(request);
        // The picture format is detected from the data itself. Data that cannot be decoded gives a
        // null image, while both rectangles are still filled in.
        result.image.loadFromData(request.response.imageData);
        result.secondRect = request.response.secondRect;
        result.firstRect = request.response.firstRect;
    } catch (const std::exception &error) {
        LOG_ERROR("%s", error.what());
        // Drops whatever was filled in before the exception.
        result = PanoramaImageParams();
    }
    // Reached after success and after a caught exception alike, which the unlocking by hand
    // depends on.
    m_callMutex.unlock();
    return result;
}

bool PanoramaSocketClient::selectionInObject(const QVector<QPointF> &objQuery, bool clearExists)
{
    SelectInObjectRequest request(m_socket, {objQuery, clearExists});
    return call(request).result;
}

int PanoramaSocketClient::selectionCount()
{
    SelectionCountRequest request(m_socket);
    return call(request).value;
}

void PanoramaSocketClient::clearSelection()
{
    ClearSelectionRequest request(m_socket);
    call(request);
}

// The type is asked from the server on every call and not cached. Type 2 counts as raster, 1 and 5
// as vector; for another number both this and isVector() are false.
bool PanoramaSocketClient::isRaster()
{
    TypeMapRequest request(m_socket);
    return call(request).value == 2;
}

bool PanoramaSocketClient::isVector()
{
    TypeMapRequest request(m_socket);
    // Kept in a variable so that the two comparisons cost one round trip.
    const int type = call(request).value;
    return type == 1 || type == 5;
}

// succ is overwritten by each answer, but stays as it was when the call throws. Check it before
// using the height.
double PanoramaSocketClient::height(const QPointF &point, bool &succ)
{
    HeightPointRequest request(m_socket, {point});
    const PanoramaZCoordinateStruct answer = call(request);
    succ = answer.succ;
    return answer.height;
}

QString PanoramaSocketClient::extensionByFileName(const QString &fileName)
{
    ExtensionByNameRequest request(m_socket, {fileName});
    return call(request).text;
}

PanoramaObjectParameterList PanoramaSocketClient::getSelection()
{
    SelectionObjectsRequest request(m_socket);
    return call(request).objects;
}

PanoramaObjectParameterList PanoramaSocketClient::getObjectsFromLayerRequest(int layerNum)
{
    GetObjectsFromLayerRequest request(m_socket, {layerNum});
    return call(request).objects;
}

QList<int> PanoramaSocketClient::insertGeometries(const PanoramaObjectParameterList &objects, int layerNum, int codeRsc)
{
    InsertGeometryRequest request(m_socket, {objects, layerNum, codeRsc});
    return toList(call(request).values);
}

QList<int> PanoramaSocketClient::deleteSelection()
{
    DeleteSelectionRequest request(m_socket);
    return toList(call(request).values);
}

QList<int> PanoramaSocketClient::deleteObjects(const QList<int> &objects)
{
    // The whole list travels in one request, as qint32 like the other integers on the wire. An
    // empty list still makes a round trip.
    DeleteObjectsRequest request(m_socket, {QList<qint32>(objects.begin(), objects.end())});
    return toList(call(request).values);
}

QList<int> PanoramaSocketClient::unDeleteObjects(const QList<int> &objects)
{
    UndeleteObjectsRequest request(m_socket, {QList<qint32>(objects.begin(), objects.end())});
    return toList(call(request).values);
}

QVariantList PanoramaSocketClient::listLayers()
{
    ListLayersRequest request(m_socket);
    return call(request).values;
}

void PanoramaSocketClient::setLanguage(const QString &language)
{
    SetLanguageReguest request(m_socket, {language});
    call(request);
}

PanoramaViewType PanoramaSocketClient::getViewType()
{
    GetViewTypeRequest request(m_socket);
    // The number is cast as it comes, and setViewType sends the enumerator's number back. The
    // numeric values of PanoramaViewType are therefore part of the protocol.
    return PanoramaViewType(call(request).value);
}

void PanoramaSocketClient::setViewType(PanoramaViewType type)
{
    SetViewTypeRequest request(m_socket, {qint32(type)});
    call(request);
}

bool PanoramaSocketClient::getNodeView()
{
    GetNodeViewRequest request(m_socket);
    return call(request).value != 0;
}

void PanoramaSocketClient::setNodeView(bool show)
{
    // The flag travels as an integer, 1 or 0; getNodeView takes any value but zero as true.
    SetNodeViewRequest request(m_socket, {show ? 1 : 0});
    call(request);
}

QColor PanoramaSocketClient::getBackColor()
{
    GetBackColorRequest request(m_socket);
    return call(request).color;
}

void PanoramaSocketClient::setBackColor(const QColor &color)
{
    SetBackColorRequest request(m_socket, {color});
    call(request);
}

QList<PanoramaSheetInfo> PanoramaSocketClient::getSheetsInfo() const
{
    qWarning("Unimplemented code.");
    return {};
}

void PanoramaSocketClient::setSheetVisible(long, bool)
{
    qWarning("Unimplemented code.");
}

} // namespace norvia
