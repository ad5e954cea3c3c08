// The WMS plug-in against a real server (MapServer behind the fixture of
// testing/wms-server.py) and OWSLib as the peer on the same bytes: what the
// capabilities say in 1.3.0 and in 1.1.1, and a JSON open of the group.

#include <norvia/testing/QtPrinters.h>
#include <norvia/testing/TestSupport.h>
#include <norvia/testing/WmsServerFixture.h>
#include <norvia/wms/WmsDataProvider.h>
#include <norvia/yarvik/WebUrl.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>

using namespace norvia;

namespace {

using Fixture = norvia::testing::WmsServerFixture;

// The same interpreter probes for the modules and runs the dump, so what the probe finds holds for
// the dump too.
const QString Python = QStringLiteral("/usr/bin/python3");

// The import ends with a non-zero exit code if either module is missing. The fixture is asked
// after that, and a false result makes SetUp skip the test.
bool peersInstalled()
{
    QProcess probe;
    probe.start(Python, {"-c", "import owslib, osgeo"});
    probe.waitForFinished(60000);
    return probe.exitCode() == 0 && Fixture::installed();
}

// Returns the bytes as the server sent them, so that both parsers read the same input. On an error
// or a timeout the body stays empty, which the caller has to check.
QByteArray capabilitiesOf(const QUrl &address)
{
    WmsDownloader downloader;
    QByteArray body;
    // Connected before the spy: slots run in the order of their connection, so the body is filled
    // by the time the spy ends the wait.
    QObject::connect(&downloader, &WmsDownloader::readyCapabilities,
                     [&](QNetworkReply *reply) { body = reply->readAll(); });
    QSignalSpy done(&downloader, &WmsDownloader::readyCapabilities);
    QUrl url = address;
    downloader.getCapabilities(url, QAuthenticator());
    done.wait(30000);
    return body;
}

// Hands the bytes to the peer script as a file and reads its JSON from standard output. A failed
// script is recorded together with its error output; if it printed no JSON object, the result is
// empty and the caller stops there.
QJsonObject owslib(const QByteArray &body, const QString &version)
{
    const QString file = QDir(norvia::testing::newScratchDir()).filePath("capabilities.xml");
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write(body);
    // Closing flushes the buffer; the script opens the same path right after.
    out.close();
    QProcess dump;
    dump.start(Python, {QStringLiteral(NORVIA_TEST_AREA_DIR "/owslib-dump.py"), file, version});
    dump.waitForFinished(60000);
    EXPECT_EQ(dump.exitCode(), 0) << dump.readAllStandardError().constData();
    return QJsonDocument::fromJson(dump.readAllStandardOutput()).object();
}

// For comparisons in which neither order nor repeats count.
QSet<QString> setOf(const QStringList &list)
{
    return QSet<QString>(list.begin(), list.end());
}

// TEST_P cases run once for each version. The class also serves a TEST_F, which has no parameter
// and so must not call GetParam().
class WmsServer : public ::testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running. The probe is repeated before each
        // test of this class.
        if (!peersInstalled())
            GTEST_SKIP() << "mapserver-bin or python3-owslib not installed (scripts/install-deps.sh)";
    }
};

TEST_P(WmsServer, CapabilitiesReadAsOwsLibReadsThem)
{
    const QString version = QString::fromLatin1(GetParam());
    // Both versions get the extended boxes; the 1.1.1 run also gets the switch that goes with that
    // version.
    Fixture server(version == "1.1.1" ? QStringList{"--only-111", "--extended-boxes"} : QStringList{"--extended-boxes"});
    ASSERT_GT(server.port(), 0);
    const QByteArray body = capabilitiesOf(server.url());
    ASSERT_FALSE(body.isEmpty());
    WmsCapabilitiesParams ours;
    ours.parse(body, server.url().toString());
    // Makes sure the server answered in the wanted version. Otherwise both runs could compare the
    // same document.
    EXPECT_EQ(ours.param("version"), version);
    const QJsonObject peer = owslib(body, version);
    ASSERT_FALSE(peer.isEmpty());

    EXPECT_EQ(ours.param("title").toString(), peer.value("title").toString());
    QStringList formats;
    for (const QJsonValue &format : peer.value("formats").toArray())
        formats << format.toString();
    // Formats are compared as lists, so here the order counts, unlike for the systems below.
    EXPECT_EQ(ours.param("Formats").toStringList(), formats);
    EXPECT_EQ(ours.param("GetMap").toString(), peer.value("getmap").toString());

    const QJsonObject layers = peer.value("layers").toObject();
    // The loop below passes without checking anything if the peer reports no layers, so the
    // expected ones are named first.
    EXPECT_TRUE(layers.contains("transport") && layers.contains("roads") && layers.contains("places"));
    for (auto it = layers.begin(); it != layers.end(); ++it) {
        const std::string name = it.key().toStdString();
        const QJsonObject layer = it.value().toObject();
        const QStandardItem *item = ours.itemLayer(it.key());
        ASSERT_TRUE(item) << name;
        const QVariantMap properties = item->data(Qt::UserRole).toMap();
        EXPECT_EQ(item->text(), layer.value("title").toString()) << name;
        EXPECT_EQ(properties.value("Abstract").toString(), layer.value("abstract").toString()) << name;
        // Its own styles: the peer also copies those of the parent layer.
        const QStandardItem *parent = item->parent();
        // parent() is null for an item at the top level of the model, hence the test before its
        // data is read.
        const QString parentName =
            parent ? parent->data(Qt::UserRole).toMap().value("Name").toString() : QString();
        const QJsonObject inherited = layers.value(parentName).toObject().value("styles").toObject();
        QVariantMap styles;
        const QJsonObject peerStyles = layer.value("styles").toObject();
        // The peer's map is turned round to match ours: its pair "a": "b" becomes "b": "a". A
        // style counts as inherited if the parent has the same key with the same value; a layer
        // that redefines a key keeps its own entry.
        for (auto style = peerStyles.begin(); style != peerStyles.end(); ++style)
            if (inherited.value(style.key()) != style.value())
                styles.insert(style.value().toString(), style.key());
        EXPECT_EQ(properties.value("style").toMap(), styles) << name;
        QStringList systems;
        for (const QJsonValue &crs : layer.value("crs").toArray())
            systems << crs.toString();
        // Compared as sets, since the two parsers need not place inherited systems in the same
        // order.
        EXPECT_EQ(setOf(ours.crsList(it.key())), setOf(systems)) << name;
        // Its own declared boxes; the peer also inherits them.
        const QHash<QString, QRectF> boxes = ours.rectsLayer(it.key());
        const QJsonObject peerBoxes = layer.value("boxes").toObject();
        for (auto box = peerBoxes.begin(); box != peerBoxes.end(); ++box) {
            // A box missing on our side may be one the peer inherited, so it is passed over here.
            // The 1.3.0 check after this loop covers the missing ones.
            if (!boxes.contains(box.key()))
                continue;
            const QJsonArray v = box.value().toArray();
            // The peer gives two corners, while QRectF holds a corner and a size: 1, 2, 4, 8
            // becomes the origin (1, 2) with width 3 and height 6.
            const QRectF expected(QPointF(v[0].toDouble(), v[1].toDouble()), QPointF(v[2].toDouble(), v[3].toDouble()));
            EXPECT_EQ(boxes.value(box.key()), expected) << name << " " << box.key().toStdString();
        }
        // For 1.3.0 both sides have to name the same systems. For 1.1.1 just the shared boxes are
        // compared.
        if (version == "1.3.0") {
            EXPECT_EQ(setOf(boxes.keys()), setOf(peerBoxes.keys())) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, WmsServer, ::testing::Values("1.3.0", "1.1.1"),
                         [](const ::testing::TestParamInfo<const char *> &caseInfo) {
                             // GoogleTest allows letters, digits and underscores in these names,
                             // so "1.3.0" becomes "v130".
                             return QString::fromLatin1(caseInfo.param).remove('.').prepend('v').toStdString();
                         });

TEST_P(WmsServer, ServiceExceptionsBecomeTheirCodeAndText)
{
    const QString version = QString::fromLatin1(GetParam());
    Fixture server(version == "1.1.1" ? QStringList{"--only-111"} : QStringList{});
    ASSERT_GT(server.port(), 0);
    QUrl url = server.url();
    // The request is complete except that no layer is called "nope", so the layer is what the
    // server objects to. The system's key depends on the version: SRS in 1.1.1, CRS in 1.3.0.
    setParametersToUrl(url, {{"SERVICE", "WMS"}, {"REQUEST", "GetMap"}, {"VERSION", version}, {"LAYERS", "nope"},
                             {"STYLES", ""}, {version == "1.1.1" ? "SRS" : "CRS", "EPSG:3857"},
                             {"BBOX", "0,0,100,100"}, {"WIDTH", "10"}, {"HEIGHT", "10"}, {"FORMAT", "image/png"}});
    WmsDownloader downloader;
    QSignalSpy errors(&downloader, &Downloader::errorServer);
    QSignalSpy images(&downloader, &WmsDownloader::readyImage);
    downloader.getImage(url, WebParameterList(), QAuthenticator());
    ASSERT_TRUE(errors.wait(30000));
    // The exception document must not reach the image receivers as well.
    EXPECT_TRUE(images.isEmpty());
    // The second argument of errorServer is the detail; the first is the general message.
    const QString detail = errors[0][1].toString();
    EXPECT_TRUE(detail.startsWith("LayerNotDefined: ")) << detail.toStdString();
    // This function name is part of MapServer's own text, which shows that the server's wording is
    // passed on after the code.
    EXPECT_TRUE(detail.contains("msWMSLoadGetMapParams")) << detail.toStdString();
}

TEST_F(WmsServer, AJsonOpenOfTheGroupTakesItsParentsFirstSystem)
{
    Fixture server;
    ASSERT_GT(server.port(), 0);
    WmsDataProvider provider;
    const dp::JsonDefinition json(QJsonObject{
        {"source", server.url().toString()}, {"openWith", "WmsDataProvider"}, {"layers", QJsonArray{"transport"}}});
    const auto source = std::dynamic_pointer_cast<WmsDataSource>(provider.openJson(json));
    ASSERT_TRUE(source);
    const auto object = std::dynamic_pointer_cast<WmsDataObject>(source->openJson(json));
    ASSERT_TRUE(object);
    // Checks the premise first: if the server's order of systems changes, this line fails along
    // with the next and points at the cause.
    EXPECT_TRUE(source->capabilitiesParams().crsList("transport").first() == "EPSG:4326");
    EXPECT_EQ(object->wmsDefinition().crs(), "EPSG:4326");
    EXPECT_EQ(object->wmsDefinition().imageFormat(), "image/png");
}

} // namespace
