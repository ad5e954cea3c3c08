// The built program with the WMTS plug-in of the build, started on a display
// of its own, with MapProxy's fixture (testing/wmts-server.py) on the
// loopback: a user who opens "Открыть WMTS..." in the file menu registers
// the server, checks it, chooses its red roads in the layer list and sees
// them on a new map; the TAB file the dialog wrote on the way shows the same
// roads in the next start, and a workspace saved then keeps that file.

#include <norvia/testing/TestSupport.h>
#include <norvia/testing/WmtsServerFixture.h>
#include <norvia/testing/XvfbSession.h>
#include <norvia/testing/XvfbTest.h>

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QThread>

using norvia::testing::XvfbSession;

namespace {

const QString MainTitle = QStringLiteral("ГИС Норвия");

// Pixels of the fixture's pure red tiles below the menus and tool bars.
int redPixels(const QImage &screen)
{
    int count = 0;
    for (int y = 100; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            count += screen.pixel(x, y) == qRgb(255, 0, 0);
    return count;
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

class WmtsStart : public norvia::testing::XvfbTest
{
protected:
    void SetUp() override
    {
        XvfbTest::SetUp();
        if (IsSkipped())
            return;
        if (!norvia::testing::WmtsServerFixture::installed())
            GTEST_SKIP() << "python3-mapproxy not installed (scripts/install-deps.sh)";
        ASSERT_TRUE(x.isRunning()) << x.error().toStdString();
    }
    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(10000);
        }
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
    // Whether MapProxy answered tiles of the roads since the last call.
    bool roadTilesServed(norvia::testing::WmtsServerFixture &server, QString &log)
    {
        for (const QJsonObject &request : server.takeRequests())
            log += request.value("path").toString() + QLatin1Char(' ') + QString::number(request.value("status").toInt())
                   + QLatin1Char('\n');
        return log.contains(QStringLiteral("/roads-main/webmercator/"));
    }

    XvfbSession x;
    QProcess program;
};

TEST_F(WmtsStart, OpenWmtsChoosesTheRoadsOfAServerAndWritesATabFileThatReopens)
{
    norvia::testing::WmtsServerFixture server;
    ASSERT_TRUE(server.started());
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

    // "Файл" is the menu bar's first menu; "Открыть WMTS..." its fifth command.
    const QRect frame = x.windowGeometry(window);
    x.xdotool({QStringLiteral("mousemove"), QString::number(frame.x() + 20), QString::number(frame.y() + 10),
               QStringLiteral("click"), QStringLiteral("1")});
    QThread::msleep(700);
    press(x, {QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
              QStringLiteral("Down"), QStringLiteral("Return")});
    const unsigned long dialog = x.waitForWindow(QStringLiteral("^Открытие WMTS$"), 20000);
    ASSERT_NE(dialog, 0u) << visible().join(", ").toStdString();

    // The server list is empty: Tab to "Добавить...", then the address, the check and its details.
    x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(dialog)});
    press(x, {QStringLiteral("Tab"), QStringLiteral("space")});
    const unsigned long properties = x.waitForWindow(QStringLiteral("^Свойства сервера$"), 20000);
    ASSERT_NE(properties, 0u) << visible().join(", ").toStdString();
    typeInto(x, properties, server.restUrl());
    press(x, {QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"),
              QStringLiteral("space")});
    const unsigned long details = x.waitForWindow(QStringLiteral("^Сведения о сервере$"), 30000);
    ASSERT_NE(details, 0u) << visible().join(", ").toStdString();
    x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(details)});
    press(x, {QStringLiteral("Return")});
    ASSERT_TRUE(XvfbSession::waitUntil([&] { return !visible().contains(QStringLiteral("Сведения о сервере")); }));
    x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(properties)});
    press(x, {QStringLiteral("Return")});
    ASSERT_TRUE(XvfbSession::waitUntil([&] { return !visible().contains(QStringLiteral("Свойства сервера")); }))
        << visible().join(", ").toStdString();

    // The server is chosen; its layers load on the dialog's worker and the list takes the focus
    // at the first, the roads in the web Mercator set: space chooses it, Return is OK; then the TAB file's name.
    int capabilities = 0;
    ASSERT_TRUE(XvfbSession::waitUntil(
        [&] {
            for (const QJsonObject &request : server.takeRequests())
                capabilities += request.value("path").toString().contains("WMTSCapabilities.xml");
            // The check's read and the dialog's, each by GDAL and by our reader.
            return capabilities >= 4;
        },
        30000))
        << capabilities;
    QThread::msleep(1000);
    x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(dialog)});
    press(x, {QStringLiteral("space"), QStringLiteral("Return")});
    const unsigned long save = x.waitForWindow(QStringLiteral("^Сохранить TAB-файл$"), 30000);
    ASSERT_NE(save, 0u) << visible().join(", ").toStdString();
    const QString tab = dir.filePath(QStringLiteral("roads.tab"));
    x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(save)});
    press(x, {QStringLiteral("ctrl+a")});
    typeInto(x, save, tab);
    press(x, {QStringLiteral("Return")});

    QString log;
    const bool shown = XvfbSession::waitUntil(
        [&] {
            return roadTilesServed(server, log) && visible() == QStringList{MainTitle}
                   && redPixels(x.grabScreen()) >= 10000;
        },
        90000);
    EXPECT_TRUE(shown) << log.toStdString() << visible().join(", ").toStdString() << redPixels(x.grabScreen());
    ASSERT_TRUE(QFileInfo::exists(tab));
    ASSERT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("roads.xml"))));
    EXPECT_EQ(close(window), 0);
    {
        QFile file(ini);
        file.open(QIODevice::ReadOnly);
        const QString all = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(all.contains(QStringLiteral("roads.tab"))) << all.toStdString();
    }

    // The file the dialog wrote shows the same roads.
    program.start(QStringLiteral(NORVIA_PROGRAM), {tab});
    const unsigned long again = x.waitForWindow(QLatin1Char('^') + MainTitle + QLatin1Char('$'), 120000);
    ASSERT_NE(again, 0u);
    log.clear();
    const bool reopened = XvfbSession::waitUntil(
        [&] {
            return roadTilesServed(server, log) && visible() == QStringList{MainTitle}
                   && redPixels(x.grabScreen()) >= 10000;
        },
        90000);
    EXPECT_TRUE(reopened) << log.toStdString() << visible().join(", ").toStdString();
    EXPECT_EQ(close(again), 0);
}

} // namespace
