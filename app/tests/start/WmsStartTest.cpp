// The built program with the WMS plug-in of the build, started on a display
// of its own with a workspace whose JSON source names a WMS server (Python's
// own HTTP server on the loopback, serving a capabilities document): the
// program asks that server for its capabilities and loads the workspace
// without an error; with the server stopped, the load reports the failure.
// A map of that workspace with a layer of MapServer's fixture shows the
// picture the server draws for the request the program sent; a WMS TAB
// file of that server given on the command line shows its roads. A user
// who opens "Открыть WMS..." in the file menu registers MapServer's fixture,
// checks it, chooses its roads and sees them on a new map; the TAB file the
// dialog wrote on the way shows the same roads in the next start.

#include <norvia/testing/TestSupport.h>
#include <norvia/testing/WmsServerFixture.h>
#include <norvia/testing/XvfbSession.h>
#include <norvia/testing/XvfbTest.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QColor>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QSettings>
#include <QTcpSocket>
#include <QThread>

#include <cstdlib>
#include <memory>

using norvia::testing::XvfbSession;

namespace {

const QString MainTitle = QStringLiteral("ГИС Норвия");
const QString LoadErrors = QStringLiteral("Ошибки при загрузке рабочего набора");

const QByteArray capabilities = R"(<?xml version="1.0"?>
<WMS_Capabilities version="1.3.0">
 <Service><Name>WMS</Name><Title>Roads</Title></Service>
 <Capability>
  <Request><GetMap><Format>image/png</Format></GetMap></Request>
  <Layer><Title>Top</Title><CRS>EPSG:3857</CRS><Layer><Name>roads</Name><Title>Roads</Title></Layer></Layer>
 </Capability>
</WMS_Capabilities>)";

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The map window's map: 0.01 degree a pixel about 12.5 east, 48.5 north,
// inside the roads' bounds, so the picture covers the whole view.
const QString RoadsMap = QStringLiteral(
    "<Maps><Map id=\"m\" editableLayer=\"-1\"><Viewport centerX=\"12.5\" centerY=\"48.5\" scale=\"0.01\"/>"
    "<Layer source=\"1\" name=\"roads\"/></Map></Maps><Windows><Window id=\"w\" kind=\"Map\" map=\"m\" "
    "active=\"true\" x=\"0\" y=\"0\" width=\"420\" height=\"360\" state=\"0\"/></Windows>");

QString writeWorkspace(const QDir &dir, quint16 port, const QString &mapsAndWindows = QStringLiteral("<Maps/><Windows/>"))
{
    const QJsonObject json{{"source", QStringLiteral("http://127.0.0.1:%1/wms").arg(port)},
                           {"openWith", "WmsDataProvider"},
                           {"object", "roads"},
                           {"layers", QJsonArray{"roads"}}};
    const QString path = dir.filePath(QStringLiteral("wms.mws"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("<?xml version=\"1.0\"?>\n<Workspace version=\"1\"><Sources><Source id=\"1\" kind=\"Json\" name=\"roads\">" +
               QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)).toHtmlEscaped().toUtf8() +
               "</Source></Sources>" + mapsAndWindows.toUtf8() + "</Workspace>\n");
    return path;
}

QImage fetch(const QUrl &url)
{
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(url)));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    return QImage::fromData(reply->readAll()).convertToFormat(QImage::Format_RGB32);
}

// Whether the screen shows the picture 1:1 somewhere (a cursor or a
// border may cover a few of its pixels).
bool showsPicture(const QImage &screen, const QImage &picture)
{
    const QImage shot = screen.convertToFormat(QImage::Format_RGB32);
    QPoint key(-1, -1);
    for (int y = 0; y < picture.height() && key.x() < 0; ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) != qRgb(255, 255, 255)) {
                key = QPoint(x, y);
                break;
            }
    if (key.x() < 0)
        return false;
    for (int y = key.y(); y <= shot.height() - picture.height() + key.y(); ++y)
        for (int x = key.x(); x <= shot.width() - picture.width() + key.x(); ++x) {
            if (shot.pixel(x, y) != picture.pixel(key))
                continue;
            const QPoint origin = QPoint(x, y) - key;
            qint64 same = 0;
            for (int py = 0; py < picture.height(); ++py)
                for (int px = 0; px < picture.width(); ++px)
                    same += shot.pixel(origin + QPoint(px, py)) == picture.pixel(px, py);
            if (same >= qint64(picture.width()) * picture.height() * 98 / 100)
                return true;
        }
    return false;
}

// Pixels of the fixture's red roads below the menus and tool bars.
int roadPixels(const QImage &screen)
{
    int count = 0;
    for (int y = 100; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x) {
            const QColor c = screen.pixelColor(x, y);
            count += c.red() > 120 && c.green() < 90 && c.blue() < 90 && std::abs(c.green() - c.blue()) < 20;
        }
    return count;
}

class WmsStart : public norvia::testing::XvfbTest
{
protected:
    void SetUp() override
    {
        XvfbTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(x.isRunning()) << x.error().toStdString();
    }
    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(10000);
        }
    }

    void start(const QString &workspace)
    {
        program.setProcessEnvironment(x.environment());
        program.start(QStringLiteral(NORVIA_PROGRAM), {workspace});
    }
    QStringList visible() const
    {
        QStringList names;
        for (const QString &id : x.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                            QStringLiteral("--name"), QStringLiteral(".")})
                                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            names << x.windowName(id.toULong());
        return names;
    }
    int close(unsigned long window)
    {
        for (int i = 0; i < 45 && program.state() != QProcess::NotRunning; ++i) {
            x.requestClose(window);
            program.waitForFinished(2000);
        }
        return program.state() == QProcess::NotRunning && program.exitStatus() == QProcess::NormalExit
                   ? program.exitCode()
                   : -1;
    }

    XvfbSession x;
    QProcess program;
};

TEST_F(WmsStart, AWorkspaceJsonSourceOpensTheServerAsAWmsSource)
{
    const QDir dir(norvia::testing::newScratchDir());
    QFile document(dir.filePath(QStringLiteral("wms")));
    ASSERT_TRUE(document.open(QIODevice::WriteOnly));
    document.write(capabilities);
    document.close();
    const quint16 port = freePort();
    QProcess server;
    server.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"),
                                                      QString::number(port), QStringLiteral("--bind"),
                                                      QStringLiteral("127.0.0.1"), QStringLiteral("--directory"),
                                                      dir.path()});
    ASSERT_TRUE(XvfbSession::waitUntil(
        [&] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            return probe.waitForConnected(200);
        },
        30000));

    start(writeWorkspace(dir, port));
    const unsigned long window = x.waitForWindow(QLatin1Char('^') + MainTitle + QLatin1Char('$'), 120000);
    ASSERT_NE(window, 0u) << program.readAllStandardError().toStdString();

    QString requests;
    const QString asked = QStringLiteral("\"GET /wms?SERVICE=WMS&REQUEST=GetCapabilities&VERSION=1.3.0 HTTP/1.1\" 200");
    XvfbSession::waitUntil(
        [&] {
            server.waitForReadyRead(100);
            requests += QString::fromUtf8(server.readAllStandardError());
            return requests.contains(asked);
        },
        60000);
    EXPECT_TRUE(requests.contains(asked)) << requests.toStdString();
    // Loaded without an error box; the splash screen may still be going.
    XvfbSession::waitUntil([&] { return visible() == QStringList{MainTitle}; }, 60000);
    EXPECT_EQ(visible(), QStringList{MainTitle});
    EXPECT_EQ(close(window), 0);
    server.kill();
    server.waitForFinished(10000);
}

TEST_F(WmsStart, AStoppedServerIsReportedByTheWorkspaceLoad)
{
    const QDir dir(norvia::testing::newScratchDir());
    start(writeWorkspace(dir, freePort()));
    const unsigned long errors = x.waitForWindow(QLatin1Char('^') + LoadErrors + QLatin1Char('$'), 120000);
    ASSERT_NE(errors, 0u) << visible().join(", ").toStdString() << program.readAllStandardError().toStdString();
    x.requestClose(errors);
    const unsigned long window = x.waitForWindow(QLatin1Char('^') + MainTitle + QLatin1Char('$'), 60000);
    ASSERT_NE(window, 0u);
    EXPECT_EQ(close(window), 0);
}

TEST_F(WmsStart, AWorkspaceMapWithAWmsLayerShowsTheServersPicture)
{
    if (!norvia::testing::WmsServerFixture::installed())
        GTEST_SKIP() << "mapserver-bin not installed (scripts/install-deps.sh)";
    norvia::testing::WmsServerFixture server;
    ASSERT_GT(server.port(), 0);
    const QDir dir(norvia::testing::newScratchDir());
    start(writeWorkspace(dir, quint16(server.port()), RoadsMap));
    const unsigned long window = x.waitForWindow(QLatin1Char('^') + MainTitle + QLatin1Char('$'), 120000);
    ASSERT_NE(window, 0u) << program.readAllStandardError().toStdString();

    // The picture of the last GetMap the program sent, as the server draws it.
    QString log;
    QString sent;
    QImage picture;
    const bool shown = XvfbSession::waitUntil(
        [&] {
            log += server.takeLog();
            const QRegularExpression line(QStringLiteral("GET (/wms\\?\\S*REQUEST=GetMap\\S*) HTTP"));
            QString last;
            for (auto it = line.globalMatch(log); it.hasNext();)
                last = it.next().captured(1);
            if (last.isEmpty())
                return false;
            if (last != sent) {
                sent = last;
                picture = fetch(server.url().resolved(QUrl(sent)));
            }
            return !picture.isNull() && showsPicture(x.grabScreen(), picture);
        },
        90000);
    EXPECT_TRUE(shown) << log.toStdString();
    EXPECT_TRUE(sent.contains(QStringLiteral("LAYERS=roads&CRS=EPSG:4326"))) << sent.toStdString();
    EXPECT_EQ(close(window), 0);
}

TEST_F(WmsStart, AWmsTabFileOnTheCommandLineShowsTheServersRoads)
{
    if (!norvia::testing::WmsServerFixture::installed())
        GTEST_SKIP() << "mapserver-bin not installed (scripts/install-deps.sh)";
    norvia::testing::WmsServerFixture server;
    ASSERT_GT(server.port(), 0);
    const QDir dir(norvia::testing::newScratchDir());
    QFile tab(dir.filePath(QStringLiteral("roads.tab")));
    ASSERT_TRUE(tab.open(QIODevice::WriteOnly));
    tab.write("!table\n!version 300\n!charset WindowsCyrillic\n\nDefinition Table\n File \"roads.xml\"\n  Type \"WMS\"\n"
              " CoordSys Earth Projection 1, 104\n");
    tab.close();
    QFile xml(dir.filePath(QStringLiteral("roads.xml")));
    ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
    xml.write(QStringLiteral("<MI_WMS_MapDefinition version=\"1.0\" wms_version=\"1.3.0\">\n"
                             "<HTTP GetCapabilities=\"%1?\" GetMap=\"%1?\"/>\n"
                             "<Exception format=\"XML\"/><Image format=\"image/png\"/>\n<SRS>EPSG:4326</SRS>\n"
                             "<Layer><Name>roads</Name><Style></Style><LatLonBoundingBox  minx=\"0.000000\" "
                             "miny=\"42.000000\" maxx=\"25.000000\" maxy=\"55.000000\"/></Layer>\n"
                             "</MI_WMS_MapDefinition>\n")
                  .arg(server.url().toString())
                  .toUtf8());
    xml.close();

    start(tab.fileName());
    const unsigned long window = x.waitForWindow(QLatin1Char('^') + MainTitle + QLatin1Char('$'), 120000);
    ASSERT_NE(window, 0u) << program.readAllStandardError().toStdString();
    QString log;
    const bool shown = XvfbSession::waitUntil(
        [&] {
            log += server.takeLog();
            // No message box either: its red icon is no road.
            return log.contains(QStringLiteral("REQUEST=GetMap")) && visible() == QStringList{MainTitle}
                   && roadPixels(x.grabScreen()) >= 100;
        },
        90000);
    EXPECT_TRUE(shown) << log.toStdString() << roadPixels(x.grabScreen());
    EXPECT_EQ(close(window), 0);
}

// Keys to the focused widget, a pause after each for the program to follow.
void press(XvfbSession &x, const QStringList &keys)
{
    for (const QString &key : keys) {
        x.xdotool({QStringLiteral("key"), key});
        QThread::msleep(300);
    }
}

void typeInto(XvfbSession &x, unsigned long window, const QString &text)
{
    x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)});
    x.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
    QThread::msleep(300);
}

TEST_F(WmsStart, OpenWmsRegistersTheServerChoosesItsRoadsAndWritesATabFileThatReopens)
{
    if (!norvia::testing::WmsServerFixture::installed())
        GTEST_SKIP() << "mapserver-bin not installed (scripts/install-deps.sh)";
    norvia::testing::WmsServerFixture server;
    ASSERT_GT(server.port(), 0);
    const QDir dir(norvia::testing::newScratchDir());
    const QString ini = x.environment().value(QStringLiteral("XDG_CONFIG_HOME")) + QStringLiteral("/KOLVAT/Norvia.GIS.ini");
    {
        QSettings settings(ini, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Language"), QStringLiteral("ru"));
        settings.setValue(QStringLiteral("CreateTabAfterOpen"), true);
    }
    program.setProcessEnvironment(x.environment());
    program.start(QStringLiteral(NORVIA_PROGRAM), QStringList());
    const unsigned long window = x.waitForWindow(QLatin1Char('^') + MainTitle + QLatin1Char('$'), 120000);
    ASSERT_NE(window, 0u) << program.readAllStandardError().toStdString();
    XvfbSession::waitUntil([&] { return visible() == QStringList{MainTitle}; }, 60000);

    // "Файл" is the menu bar's first menu; "Открыть WMS..." its fourth command.
    const QRect frame = x.windowGeometry(window);
    x.xdotool({QStringLiteral("mousemove"), QString::number(frame.x() + 20), QString::number(frame.y() + 10),
               QStringLiteral("click"), QStringLiteral("1")});
    QThread::msleep(700);
    press(x, {QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
              QStringLiteral("Return")});
    const unsigned long dialog = x.waitForWindow(QStringLiteral("^Открытие WMS$"), 20000);
    ASSERT_NE(dialog, 0u) << visible().join(", ").toStdString();

    // The server list is empty: Tab to "Добавить...", then the address, the check and its details.
    x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(dialog)});
    press(x, {QStringLiteral("Tab"), QStringLiteral("space")});
    const unsigned long properties = x.waitForWindow(QStringLiteral("^Свойства сервера$"), 20000);
    ASSERT_NE(properties, 0u) << visible().join(", ").toStdString();
    typeInto(x, properties, server.url().toString());
    press(x, {QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"),
              QStringLiteral("space")});
    const unsigned long details = x.waitForWindow(QStringLiteral("^Сведения о сервере$"), 30000);
    ASSERT_NE(details, 0u) << visible().join(", ").toStdString() << server.takeLog().toStdString();
    x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(details)});
    press(x, {QStringLiteral("Return")});
    ASSERT_TRUE(XvfbSession::waitUntil([&] { return !visible().contains(QStringLiteral("Сведения о сервере")); }));
    // Back in the address: Return presses the OK the check enabled; the server is chosen and loads.
    x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(properties)});
    press(x, {QStringLiteral("Return")});
    ASSERT_TRUE(XvfbSession::waitUntil([&] { return !visible().contains(QStringLiteral("Свойства сервера")); }))
        << visible().join(", ").toStdString();
    QString log;
    ASSERT_TRUE(XvfbSession::waitUntil(
        [&] {
            log += server.takeLog();
            return log.count(QStringLiteral("REQUEST=GetCapabilities")) >= 2
                   && !visible().contains(QStringLiteral("Получение данных с сервера"));
        },
        30000))
        << log.toStdString();
    QThread::msleep(500);

    // The loaded tree has the focus: its first node, open all below it ("*"),
    // the group, the roads; add them with the arrow button after the tree.
    x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(dialog)});
    press(x, {QStringLiteral("Home"), QStringLiteral("asterisk"), QStringLiteral("Down"), QStringLiteral("Down"),
              QStringLiteral("Tab"), QStringLiteral("space")});
    // Into the chosen list; Return there is OK's. The TAB file's name goes in its dialog.
    press(x, {QStringLiteral("Tab"), QStringLiteral("Return")});
    const unsigned long save = x.waitForWindow(QStringLiteral("^Сохранить TAB-файл$"), 30000);
    ASSERT_NE(save, 0u) << visible().join(", ").toStdString();
    const QString tab = dir.filePath(QStringLiteral("chosen.tab"));
    x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(save)});
    press(x, {QStringLiteral("ctrl+a")});
    typeInto(x, save, tab);
    press(x, {QStringLiteral("Return")});

    const bool shown = XvfbSession::waitUntil(
        [&] {
            log += server.takeLog();
            // No second question about a TAB file either: the main window shows the object as it came.
            return log.contains(QStringLiteral("REQUEST=GetMap")) && visible() == QStringList{MainTitle}
                   && roadPixels(x.grabScreen()) >= 100;
        },
        90000);
    EXPECT_TRUE(shown) << log.toStdString() << visible().join(", ").toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("LAYERS=roads"))) << log.toStdString();
    ASSERT_TRUE(QFileInfo::exists(tab));
    ASSERT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("chosen.xml"))));
    EXPECT_EQ(close(window), 0);
    {
        // The server is stored; the recent files name the TAB file.
        QSettings settings(ini, QSettings::IniFormat);
        const QString all = QString::fromUtf8([&] {
            QFile file(ini);
            file.open(QIODevice::ReadOnly);
            return file.readAll();
        }());
        EXPECT_TRUE(all.contains(QStringLiteral("127.0.0.1:%1").arg(server.port()))) << all.toStdString();
        EXPECT_TRUE(all.contains(QStringLiteral("chosen.tab"))) << all.toStdString();
    }

    // The file the dialog wrote shows the same roads.
    server.takeLog();
    program.start(QStringLiteral(NORVIA_PROGRAM), {tab});
    const unsigned long again = x.waitForWindow(QLatin1Char('^') + MainTitle + QLatin1Char('$'), 120000);
    ASSERT_NE(again, 0u);
    log.clear();
    const bool reopened = XvfbSession::waitUntil(
        [&] {
            log += server.takeLog();
            return log.contains(QStringLiteral("LAYERS=roads")) && visible() == QStringList{MainTitle}
                   && roadPixels(x.grabScreen()) >= 100;
        },
        90000);
    EXPECT_TRUE(reopened) << log.toStdString() << visible().join(", ").toStdString();
    EXPECT_EQ(close(again), 0);
}

} // namespace
