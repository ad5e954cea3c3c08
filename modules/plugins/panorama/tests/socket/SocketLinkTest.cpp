// The link to a kit server: frames byte by byte, the payloads both ways, the
// client against servers of the tests on the loopback, and without one.

#include "DrovaneFake.h"
#include "LoopbackServer.h"

#include <norvia/panorama/PanoramaSocketClient.h>

#include <norvia/testing/CapturedMessages.h>
#include <norvia/testing/KitFixtures.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>

#include <QBuffer>
#include <QDir>
#include <QSignalSpy>
#include <QTcpServer>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using namespace norvia;
using norvia::testing::CapturedMessages;
using norvia::testing::LoopbackServer;

namespace {

QByteArray hex(const char *text)
{
    return LoopbackServer::bytes(text);
}

template <class S>
QByteArray serialised(const S &value)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_15); // the operators set their own version
    out << value;
    return bytes;
}

// Reports a failed read with EXPECT, since ASSERT needs a function that returns void. After a
// failure the caller still gets the value, as far as it was filled.
template <class S>
S readBack(const QByteArray &bytes)
{
    S value;
    EXPECT_TRUE(decodeResponse(bytes, value));
    return value;
}

// A port on which nothing listens.
quint16 closedPort()
{
    // Port 0 lets the system pick a free one. The probe stops listening when it is destroyed on
    // return, so the number was valid a moment ago and connecting to it is refused.
    QTcpServer probe;
    probe.listen(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.serverPort();
}

// Two parts of different length, non-ASCII text, and one number and one string among the
// semantics: the variable-length fields differ in size, so a misread length shifts what follows
// it.
PanoramaObjectParameter sampleObject()
{
    PanoramaObjectParameter object;
    object.parts = {QPolygonF(QVector<QPointF>{{1, 2}, {3, 4}, {5, 6}}), QPolygonF(QVector<QPointF>{{7, 8}})};
    object.color = QColor(10, 20, 30);
    object.local = 1;
    object.text = QStringLiteral("Озеро");
    object.semantics = {{QStringLiteral("Глубина"), QVariant(12)}, {QStringLiteral("DATA"), QVariant(QStringLiteral("x"))}};
    return object;
}

} // namespace

TEST(KitLink, FramesAreByteExact)
{
    const auto frame = [](auto payload, qint8 code) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        writeFrame(payload, &buffer, code);
        return bytes;
    };
    // The length 8 is four bytes for the string's own byte count plus two UTF-16 units of two
    // bytes each. The code byte 01 is not counted.
    EXPECT_EQ(frame(PanoramaStringDataStruct{QStringLiteral("ab")}, 1), hex("00 00 00 08 01 00 00 00 04 00 61 00 62"));
    EXPECT_EQ(frame(PanoramaEmptyDataStruct{}, 3), hex("00 00 00 00 03"));
    EXPECT_EQ(frame(PanoramaEmptyDataStruct{}, 4), hex("00 00 00 00 04"));
    EXPECT_EQ(frame(PanoramaIntStruct{1}, 55), hex("00 00 00 04 37 00 00 00 01"));
    // Qt writes a colour as a kind byte and five 16-bit words: alpha, red, green, blue and
    // padding. An 8-bit channel is doubled into both bytes, so 2 becomes 02 02 and the full alpha
    // ff ff.
    EXPECT_EQ(serialised(PanoramaColorStruct{QColor(1, 2, 3)}), hex("01 ff ff 01 01 02 02 03 03 00 00"));
    // A null string is written as the length ff ff ff ff, which keeps it apart from an empty one
    // of length 0.
    EXPECT_EQ(serialised(PanoramaStringDataStruct{}), hex("ff ff ff ff"));
    // An object without parts and semantics: no parts, the colour, the kind, the text, no pairs.
    PanoramaObjectParameter bare;
    bare.local = 2;
    // The colour was never set, so its kind byte is 00 while the alpha is still ff ff. The text is
    // null, hence the second run of ff.
    EXPECT_EQ(serialised(PanoramaObjectsStruct{{bare}}),
              hex("00 00 00 01  00 00 00 00  00 ff ff 00 00 00 00 00 00 00 00  00 00 00 02  ff ff ff ff  00 00 00 00"));
}

TEST(KitLink, EveryPayloadReadsBackAsWritten)
{
    const PanoramaObjectParameter object = sampleObject();
    // The list stands before the two numbers, so these come out right only when both objects were
    // read to their exact ends.
    const auto objects = readBack<PanoramaObjectsLayerRscStruct>(serialised(PanoramaObjectsLayerRscStruct{{object, object}, 3, 7}));
    ASSERT_EQ(objects.objects.size(), 2);
    EXPECT_EQ(objects.layerNum, 3);
    EXPECT_EQ(objects.codeRsc, 7);
    // The second object is the one compared: any byte too many or too few in reading the first
    // would spoil it.
    const PanoramaObjectParameter &read = objects.objects[1];
    EXPECT_EQ(read.parts, object.parts);
    EXPECT_EQ(read.color, object.color);
    EXPECT_EQ(read.local, 1);
    EXPECT_EQ(read.text, object.text);
    EXPECT_EQ(read.semantics, object.semantics);
    // Not on the wire: left empty.
    EXPECT_EQ(read.key, 0);
    EXPECT_TRUE(read.name.isEmpty());

    EXPECT_EQ(readBack<PanoramaResultStruct>(serialised(PanoramaResultStruct{true})).result, true);
    EXPECT_EQ(readBack<PanoramaIntStruct>(serialised(PanoramaIntStruct{-5})).value, -5);
    EXPECT_EQ(readBack<PanoramaStringDataStruct>(serialised(PanoramaStringDataStruct{QStringLiteral("Лист")})).text,
              QStringLiteral("Лист"));
    // Null has to stay null and not turn into an empty string.
    EXPECT_TRUE(readBack<PanoramaStringDataStruct>(serialised(PanoramaStringDataStruct{})).text.isNull());
    EXPECT_EQ(readBack<PanoramaRectDataStruct>(serialised(PanoramaRectDataStruct{QRectF(1, 2, 3, 4)})).rect,
              QRectF(1, 2, 3, 4));
    // An alpha other than the default 255 shows that the channel really travels.
    EXPECT_EQ(readBack<PanoramaColorStruct>(serialised(PanoramaColorStruct{QColor(1, 2, 3, 4)})).color, QColor(1, 2, 3, 4));
    EXPECT_EQ(readBack<PanoramaPointStruct>(serialised(PanoramaPointStruct{QPointF(1.5, -2)})).point, QPointF(1.5, -2));
    const auto z = readBack<PanoramaZCoordinateStruct>(serialised(PanoramaZCoordinateStruct{12.5, true}));
    EXPECT_EQ(z.height, 12.5);
    EXPECT_TRUE(z.succ);
    EXPECT_EQ(readBack<PanoramaIntListDataStruct>(serialised(PanoramaIntListDataStruct{{1, 2, 3}})).values,
              (QList<qint32>{1, 2, 3}));
    const auto image = readBack<PanoramaImageResponseStruct>(
        serialised(PanoramaImageResponseStruct{QRectF(1, 1, 2, 2), QRectF(0, 0, 5, 5), "png"}));
    EXPECT_EQ(image.firstRect, QRectF(1, 1, 2, 2));
    EXPECT_EQ(image.secondRect, QRectF(0, 0, 5, 5));
    EXPECT_EQ(image.imageData, QByteArray("png"));
    const auto asked = readBack<PanoramaImageRequestStruct>(
        serialised(PanoramaImageRequestStruct{QRectF(1, 2, 3, 4), QRectF(0, 0, 10, 10), 2500}));
    EXPECT_EQ(asked.mapRect, QRectF(1, 2, 3, 4));
    EXPECT_EQ(asked.scale, 2500);
    const auto polygon = readBack<PanoramaSelectInObjectStruct>(
        serialised(PanoramaSelectInObjectStruct{{{0, 0}, {1, 0}, {1, 1}}, true}));
    EXPECT_EQ(polygon.objQuery.size(), 3);
    EXPECT_TRUE(polygon.clearExists);

    // A QVariant that holds a type of our own can be streamed only once that type is registered,
    // so this has to precede the serialising below.
    registerPanoramaMetaTypes();
    PanoramaLayerMetadataParam layer;
    layer.name = QStringLiteral("Гидрография");
    layer.index = 4;
    const auto layers = readBack<PanoramaVariantListDataStruct>(serialised(PanoramaVariantListDataStruct{{QVariant::fromValue(layer)}}));
    ASSERT_EQ(layers.values.size(), 1);
    EXPECT_EQ(layers.values[0].value<PanoramaLayerMetadataParam>().name, layer.name);
    EXPECT_EQ(layers.values[0].value<PanoramaLayerMetadataParam>().index, 4);
}

// Every case announces more elements than its bytes can hold, or a negative number of them, at one
// nesting level of the object list. The point count 0x10000000 is a special one: times 16 bytes a
// point it is 2^32, which wraps to 0 in 32-bit arithmetic and would pass a careless size check.
// The last case is -2 when read as a signed number.
TEST(KitLink, CountsBeyondThePayloadFailTheRead)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"objects", hex("7f ff ff ff 00 00 00 00")},
        {"parts", hex("00 00 00 01 7f ff ff ff")},
        {"points", hex("00 00 00 01 00 00 00 01 10 00 00 00")},
        {"semantics", hex("00 00 00 01 00 00 00 00 01 ff ff 00 00 00 00 00 00 00 00 00 00 00 01 ff ff ff ff 00 10 00 00")},
        {"negative", hex("ff ff ff fe")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with one object so that a refused read can be told from one that cleared or
        // partly filled the list.
        PanoramaObjectsStruct read{{sampleObject()}};
        EXPECT_FALSE(decodeResponse(c.bytes, read));
        EXPECT_EQ(read.objects.size(), 1); // left as it was
    }
}

// Runs one client call per row against a server that gives a fixed answer, then compares the
// result and the exact request bytes. Calls that return nothing yield an invalid QVariant, which
// equals the one in their row.
TEST(KitLink, AnswersOfTheTableReachTheCaller)
{
    struct Case
    {
        const char *name;
        std::function<QVariant(PanoramaSocketClient &)> call;
        QByteArray sent;
        QByteArray answer;
        QVariant result;
    };
    // Both questions send the same request, code 19 (hex 13), and differ only in how they read the
    // number. In the rows below 5 means vector and 2 means raster; 3 is not vector, and 4 and 0
    // are not raster.
    const auto isVector = [](PanoramaSocketClient &c) { return QVariant(c.isVector()); };
    const auto isRaster = [](PanoramaSocketClient &c) { return QVariant(c.isRaster()); };
    const Case cases[] = {
        {"open", [](PanoramaSocketClient &c) { return QVariant(c.openMapFile(QStringLiteral("ab"))); },
         hex("00 00 00 08 01 00 00 00 04 00 61 00 62"), hex("00 00 00 01 02 01"), true},
        {"close", [](PanoramaSocketClient &c) { c.closeMapFile(); return QVariant(); }, hex("00 00 00 00 03"),
         hex("00 00 00 00 04"), QVariant()},
        {"nodes", [](PanoramaSocketClient &c) { c.setNodeView(true); return QVariant(); }, hex("00 00 00 04 37 00 00 00 01"),
         hex("00 00 00 00 38"), QVariant()},
        {"vector 5", isVector, hex("00 00 00 00 13"), hex("00 00 00 04 14 00 00 00 05"), true},
        {"raster 5", isRaster, hex("00 00 00 00 13"), hex("00 00 00 04 14 00 00 00 05"), false},
        {"raster 2", isRaster, hex("00 00 00 00 13"), hex("00 00 00 04 14 00 00 00 02"), true},
        {"vector 2", isVector, hex("00 00 00 00 13"), hex("00 00 00 04 14 00 00 00 02"), false},
        {"vector 3", isVector, hex("00 00 00 00 13"), hex("00 00 00 04 14 00 00 00 03"), false},
        {"raster 4", isRaster, hex("00 00 00 00 13"), hex("00 00 00 04 14 00 00 00 04"), false},
        {"raster 0", isRaster, hex("00 00 00 00 13"), hex("00 00 00 04 14 00 00 00 00"), false},
        // Another code than the one expected: the empty value, no exception.
        {"rect of code 8", [](PanoramaSocketClient &c) { return QVariant(c.boundingRect()); }, hex("00 00 00 00 09"),
         hex("00 00 00 20 08") + QByteArray(32, char(1)), QRectF()},
        {"height of code 8",
         [](PanoramaSocketClient &c) {
             // Starts true so that the call has to reset it. The answer holds a well-formed height
             // of 2.0 and a success byte of 1, but under code 8 instead of 22, so neither may
             // reach the caller. Number and flag are joined into one string to fit the result
             // column.
             bool succ = true;
             const double height = c.height(QPointF(1, 2), succ);
             return QVariant(QString::number(height) + (succ ? " ok" : " failed"));
         },
         hex("00 00 00 10 15 3f f0 00 00 00 00 00 00 40 00 00 00 00 00 00 00"), hex("00 00 00 09 08 40 00 00 00 00 00 00 00 01"),
         QStringLiteral("0 failed")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The server stands before the client, so the client is destroyed first and never outlives
        // the port it talks to.
        LoopbackServer server([&](qint8, const QByteArray &) { return QList<QByteArray>{c.answer}; });
        PanoramaSocketClient client(nullptr, server.port());
        EXPECT_EQ(c.call(client), c.result);
        // The server records bytes before it runs the handler, so the request is on record by the
        // time its answer arrives.
        EXPECT_EQ(server.received(), c.sent);
    }
}

TEST(KitLink, TheLayerDialogAsksForARedrawOnlyWhenTheServerSaysSo)
{
    for (const bool redraw : {true, false}) {
        SCOPED_TRACE(redraw);
        LoopbackServer server([&](qint8, const QByteArray &) {
            return QList<QByteArray>{hex(redraw ? "00 00 00 01 06 01" : "00 00 00 01 06 00")};
        });
        PanoramaSocketClient client(nullptr, server.port());
        // The spy has to be connected before the call. No event loop runs between the call and the
        // count, so the signal must have been emitted by the time the call returns.
        QSignalSpy redraws(&client, &PanoramaSocketClient::needRedrawLayer);
        client.showLayerProperiesDialog();
        EXPECT_EQ(redraws.size(), redraw ? 1 : 0);
        EXPECT_EQ(server.received(), hex("00 00 00 00 05"));
    }
}

// The client has to gather chunks until the announced length is there, wherever the cuts fall. In
// the first case the pieces join to length 4, code 26 and the number 7, with the cut inside the
// length itself. When six payload bytes follow an announced length of 4, the answer counts as bad
// and gives 0, not the 7 in its first four bytes.
TEST(KitLink, AnswersInPiecesCompleteWhenWhole)
{
    struct Case
    {
        const char *name;
        QList<QByteArray> chunks;
        int count;
    };
    const Case cases[] = {
        {"header split", {hex("00 00"), hex("00 04 1a 00"), hex("00 00 07")}, 7},
        {"payload split", {hex("00 00 00 04 1a 00 00"), hex("00"), hex("09")}, 9},
        {"longer than announced", {hex("00 00 00 04 1a 00 00 00 07 ff ff")}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Counts requests over both client calls of a case. It is touched only by the handler, on
        // the server's thread.
        int calls = 0;
        LoopbackServer server([&](qint8 code, const QByteArray &) {
            // The second call of each case reads a plain answer: nothing is left over from the first.
            if (++calls == 2)
                return QList<QByteArray>{hex("00 00 00 04 1a 00 00 00 02")};
            EXPECT_EQ(code, 25);
            return c.chunks;
        });
        PanoramaSocketClient client(nullptr, server.port());
        EXPECT_EQ(client.selectionCount(), c.count);
        EXPECT_EQ(client.selectionCount(), 2);
        // Both calls went over one connection, so even the overlong answer does not make the
        // client reconnect.
        EXPECT_EQ(server.connections(), 1);
    }
    // An empty payload completes on the header alone.
    LoopbackServer server([](qint8, const QByteArray &) { return QList<QByteArray>{hex("00 00 00 00 12")}; });
    PanoramaSocketClient client(nullptr, server.port());
    client.clearSelection();
    EXPECT_EQ(server.received(), hex("00 00 00 00 11"));
}

TEST(KitLink, TheFirstCallConnectsOnceAndTheNextWriteAtOnce)
{
    // Set up before the client, so that the message about connecting is caught whenever it is
    // logged.
    CapturedMessages messages;
    LoopbackServer server([](qint8, const QByteArray &) { return QList<QByteArray>{hex("00 00 00 00 12")}; });
    PanoramaSocketClient client(nullptr, server.port());
    EXPECT_EQ(client.port(), server.port());
    client.clearSelection();
    client.clearSelection();
    EXPECT_EQ(messages.count(QStringLiteral("Подсоединяемся к порту %1").arg(server.port())), 1);
    EXPECT_EQ(server.connections(), 1);
    // Two header-only frames of code 17 back to back: the first call does not send its request
    // again after connecting, and the second needs no new connection.
    EXPECT_EQ(server.received(), hex("00 00 00 00 11 00 00 00 00 11"));
}

// Calls with and without a return value have to throw when the connection is refused, since an
// empty result could be taken for a real answer. The image is the exception: it swallows the
// error, logs it and returns null members.
TEST(KitLink, WithoutAServerCallsThrowButTheImageIsEmpty)
{
    CapturedMessages messages;
    PanoramaSocketClient client(nullptr, closedPort());
    const std::function<void()> calls[] = {
        [&] { client.openMapFile(QStringLiteral("a.map")); }, [&] { client.closeMapFile(); },
        [&] { client.layerName(); },                           [&] { client.boundingRect(); },
        [&] { client.selectionCount(); },                      [&] { client.listLayers(); },
        [&] { client.getSelection(); },                        [&] { client.setBackColor(Qt::red); },
    };
    for (const auto &call : calls) {
        // Only std::logic_error is caught. Any other type leaves the loop and fails the whole
        // test, and the prefix of the text shows that the error is the socket's.
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const std::logic_error &error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(QStringLiteral("Ошибка сокета: "))) << error.what();
        }
    }
    const PanoramaImageParams image = client.image(QRectF(0, 0, 10, 10), QRectF(0, 0, 10, 10), 1000);
    EXPECT_TRUE(image.image.isNull());
    EXPECT_TRUE(image.firstRect.isNull());
    EXPECT_GE(messages.all().filter(QStringLiteral("Ошибка сокета: ")).size(), 1);
    // Answered here.
    EXPECT_TRUE(client.isLayerVisible(42));
    EXPECT_TRUE(client.getVisibleLayers().isEmpty());
    EXPECT_TRUE(client.getSheetsInfo().isEmpty());
    // Counted over the whole test: of the calls that need no server, the notice is logged just
    // once.
    EXPECT_EQ(messages.count(QStringLiteral("Unimplemented code.")), 1);
}

// One call is kept waiting for its answer on a second thread while this one asks for an image. The
// image may wait for the client only as long as its lock timeout, then returns empty, and the
// waiting call must still get its number.
TEST(KitLink, TheImageGivesUpWhileAnotherCallHoldsTheClient)
{
    CapturedMessages messages;
    // The empty first chunk is there for its position: the server pauses only before later chunks,
    // so the real answer leaves about 600 ms after the request.
    LoopbackServer server(
        [](qint8, const QByteArray &) { return QList<QByteArray>{QByteArray(), hex("00 00 00 04 1a 00 00 00 03")}; }, 600);
    PanoramaSocketClient client(nullptr, server.port());
    client.setImageLockTimeout(50);
    int count = 0;
    std::thread slow([&] { count = client.selectionCount(); });
    // Gives the other thread time to take the client. The image then tries from about 200 to 250
    // ms, well inside the 600 ms that the answer takes.
    QThread::msleep(200);
    const PanoramaImageParams image = client.image(QRectF(0, 0, 1, 1), QRectF(0, 0, 1, 1), 1);
    // Joined before count is read, because the other thread writes it.
    slow.join();
    EXPECT_TRUE(image.image.isNull());
    EXPECT_EQ(messages.count(QStringLiteral("Request timeout")), 1);
    EXPECT_EQ(count, 3);
}

TEST(KitLink, DestroyingTheClientEndsItsThread)
{
    auto client = std::make_unique<PanoramaSocketClient>(nullptr, closedPort());
    // The thread is a child of the client and is destroyed with it. After the reset the pointer is
    // dangling, so only the spy is used.
    QThread *thread = client->findChild<QThread *>();
    ASSERT_TRUE(thread && thread->isRunning());
    QSignalSpy finished(thread, &QThread::finished);
    client.reset();
    // No event loop runs after the reset, so the signal is counted only if the destructor waited
    // for the thread to end.
    EXPECT_EQ(finished.size(), 1);
}

// Opens one map file twice, behind the server and directly, and expects the client's answers to
// match the direct ones. This exercises both ends of the link together, where the other tests use
// fixed bytes.
TEST(KitLink, TheServerOfTheTestsAnswersFromAKitMap)
{
    norvia::testing::shippedFactory();
    namespace kit = norvia::testing::kit;
    kit::VectorMap map;
    map.sheets = {{QStringLiteral("N-37"), QStringLiteral("Лист")}};
    map.layers = QStringList{QStringLiteral("Гидрография"), QStringLiteral("Дороги")};
    map.classifier = {{0, 100, 1, QStringLiteral("Озеро"), 0x00FF0000}};
    map.objects = {{QStringLiteral("POLYGON((7300100 6200100,7300900 6200100,7300900 6200900,7300100 6200900,7300100 6200100))"),
                    7, 1, 0, 100, 1, QString(), {QStringLiteral("Название=Светлое")}}};
    const QString path = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("озеро.map"));
    ASSERT_TRUE(kit::writeVectorMap(path, map));
    // Layers travel as QVariants of our own type, so the registration comes before the server
    // starts and listLayers() is called.
    registerPanoramaMetaTypes();

    // Declared before the server because the handler keeps a reference to it; it has to outlive
    // the server's thread.
    PanoramaInterface served;
    LoopbackServer server(norvia::testing::drovaneHandler(served));
    PanoramaSocketClient client(nullptr, server.port());
    ASSERT_TRUE(client.openMapFile(path));
    PanoramaInterface direct;
    ASSERT_TRUE(direct.openMapFile(path));
    // The handler does the same after opening, so both maps are in the same state when they are
    // compared.
    direct.coordSystemFromMap();

    EXPECT_TRUE(client.isVector());
    EXPECT_FALSE(client.isRaster());
    EXPECT_EQ(client.layerName(), direct.name());
    EXPECT_EQ(client.boundingRect(), direct.boundingRect());
    EXPECT_EQ(client.boundingPictureRect(), direct.boundingPictureRect());
    EXPECT_EQ(client.coordSystem(), direct.coordSystemFromMap()->prjStr());
    EXPECT_EQ(client.extensionByFileName(QStringLiteral("/data/a.sit")), QStringLiteral("sit"));
    const QVariantList layers = client.listLayers();
    ASSERT_EQ(layers.size(), 2);
    EXPECT_EQ(layers[1].value<PanoramaLayerMetadataParam>().name, QStringLiteral("Дороги"));

    // A square of 20 units around the middle of the lake, which spans 800 units each way. It
    // touches no edge of the outline, so the lake is found only if its area counts.
    const QVector<QPointF> centre{{7300490, 6200490}, {7300510, 6200490}, {7300510, 6200510}, {7300490, 6200510}};
    EXPECT_TRUE(client.selectionInObject(centre, true));
    EXPECT_EQ(client.selectionCount(), 1);
    const PanoramaObjectParameterList selected = client.getSelection();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0].local, 1);
    EXPECT_EQ(selected[0].semantics.value(0).second.toString(), QStringLiteral("Светлое"));
    // The lake lies in layer 0. Layer 1 exists but has no objects, so an answer that ignored the
    // layer number would show there.
    EXPECT_EQ(client.getObjectsFromLayerRequest(0).size(), 1);
    EXPECT_TRUE(client.getObjectsFromLayerRequest(1).isEmpty());
    EXPECT_EQ(client.deleteObjects({3, 4}), (QList<int>{3, 4}));
    client.clearSelection();
    EXPECT_EQ(client.selectionCount(), 0);

    client.setViewType(PanoramaSchematicView);
    EXPECT_EQ(client.getViewType(), PanoramaSchematicView);
    client.setNodeView(true);
    EXPECT_TRUE(client.getNodeView());
    client.setBackColor(QColor(1, 2, 3));
    EXPECT_EQ(client.getBackColor(), QColor(1, 2, 3));
    // Starts true to show that the call resets it: this map gives no height at the point.
    bool succ = true;
    client.height(QPointF(7300500, 6200500), succ);
    EXPECT_FALSE(succ);

    // The schematic view set above is still in force on the served map, so it is put back before
    // painting.
    client.setViewType(PanoramaNormalView);
    const QRectF frame = direct.boundingRect();
    const PanoramaImageParams picture = client.image(frame, QRectF(0, 0, 100, 100), 10000);
    // A picture that is not null has passed through PNG on the server and been decoded again by
    // the client.
    ASSERT_FALSE(picture.image.isNull());
    EXPECT_FALSE(picture.firstRect.isNull());
    client.closeMapFile();
    direct.closeMap();
}
