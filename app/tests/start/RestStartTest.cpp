// The built program with the rest plug-in of the build, started on a
// display of its own beside the ArcGIS REST stub: a user opens
// "Открыть ArcGIS REST..." in the file menu, adds the stub's service, checks
// it (its name and description show), chooses it and presses OK; a new map
// shows the service's striped picture, drawn from the export requests the
// program sent.

#include <norvia/testing/RestServerFixture.h>
#include <norvia/testing/TestSupport.h>
#include <norvia/testing/XvfbSession.h>
#include <norvia/testing/XvfbTest.h>

#include <gtest/gtest.h>

#include <QColor>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QThread>

using norvia::testing::XvfbSession;

namespace {

const QString MainTitle = QStringLiteral("ГИС Норвия");

// Pixels of the stub's picture below the menus and tool bars: its blue is
// 60 or 200 in stripes; count each kind.
std::pair<int, int> stripePixels(const QImage &screen)
{
    std::pair<int, int> count{0, 0};
    for (int y = 100; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x) {
            const QColor c = screen.pixelColor(x, y);
            if (c.red() == 255 && c.green() == 255)
                continue;
            count.first += c.blue() == 60;
            count.second += c.blue() == 200;
        }
    return count;
}

class RestStart : public norvia::testing::XvfbTest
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
    // Keys to the focused widget, a pause after each for the program to follow.
    void press(const QStringList &keys)
    {
        for (const QString &key : keys) {
            x.xdotool({QStringLiteral("key"), key});
            QThread::msleep(300);
        }
    }
    void focus(unsigned long window)
    {
        x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)});
    }

    XvfbSession x;
    QProcess program;
};

TEST_F(RestStart, OpenRestAddsTheServiceAndShowsItsPictureOnANewMap)
{
    norvia::testing::RestServerFixture server;
    ASSERT_GT(server.port(), 0);
    const QString ini = x.environment().value(QStringLiteral("XDG_CONFIG_HOME")) + QStringLiteral("/KOLVAT/Norvia.GIS.ini");
    {
        QSettings settings(ini, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Language"), QStringLiteral("ru"));
        // A key of the user's own: the command's place in "Файл" moves as entries join it.
        settings.setValue(QStringLiteral("Shortcuts"), QVariantHash{{QStringLiteral("OpenRest"), QStringLiteral("ctrl+alt+shift+r")}});
    }
    program.setProcessEnvironment(x.environment());
    program.start(QStringLiteral(NORVIA_PROGRAM), QStringList());
    const unsigned long window = x.waitForWindow(QLatin1Char('^') + MainTitle + QLatin1Char('$'), 120000);
    ASSERT_NE(window, 0u) << program.readAllStandardError().toStdString();
    XvfbSession::waitUntil([&] { return visible() == QStringList{MainTitle}; }, 60000);

    // "Файл" > "Открыть ArcGIS REST..." by its key.
    focus(window);
    QThread::msleep(300);
    press({"ctrl+alt+shift+r"});
    const unsigned long dialog = x.waitForWindow(QStringLiteral("^Открытие источника ArcGIS REST$"), 20000);
    ASSERT_NE(dialog, 0u) << visible().join(", ").toStdString();

    // No server yet: Tab to "Добавить...", the address, Tab past the title to the check.
    focus(dialog);
    press({"Tab", "space"});
    const unsigned long properties = x.waitForWindow(QStringLiteral("^Свойства сервера$"), 20000);
    ASSERT_NE(properties, 0u) << visible().join(", ").toStdString();
    focus(properties);
    x.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), server.service()});
    QThread::msleep(300);
    press({"Tab", "Tab", "space"});
    const unsigned long details = x.waitForWindow(QStringLiteral("^Сведения о сервере$"), 30000);
    ASSERT_NE(details, 0u) << visible().join(", ").toStdString();
    focus(details);
    press({"Return"});
    ASSERT_TRUE(XvfbSession::waitUntil([&] { return !visible().contains(QStringLiteral("Сведения о сервере")); }));
    focus(properties);
    press({"Return"});
    ASSERT_TRUE(XvfbSession::waitUntil([&] { return !visible().contains(QStringLiteral("Свойства сервера")); }))
        << visible().join(", ").toStdString();

    // The server is chosen and its description asked; from "Добавить..." back to the
    // server list, where Return is OK's.
    QStringList paths;
    ASSERT_TRUE(XvfbSession::waitUntil(
        [&] {
            for (const QJsonObject &request : server.takeRequests())
                paths << request.value(QStringLiteral("path")).toString();
            return paths.filter(QStringLiteral("MapServer?f=pjson")).size() >= 2;
        },
        30000))
        << paths.join('\n').toStdString();
    focus(dialog);
    press({"shift+Tab", "Return"});

    std::pair<int, int> stripes;
    const bool shown = XvfbSession::waitUntil(
        [&] {
            for (const QJsonObject &request : server.takeRequests())
                paths << request.value(QStringLiteral("path")).toString();
            stripes = stripePixels(x.grabScreen());
            return visible() == QStringList{MainTitle} && stripes.first >= 2000 && stripes.second >= 2000;
        },
        90000);
    EXPECT_TRUE(shown) << visible().join(", ").toStdString() << " " << stripes.first << "/" << stripes.second << "\n"
                       << paths.join('\n').toStdString();
    const QStringList exports = paths.filter(QStringLiteral("/MapServer/export?bbox="));
    ASSERT_FALSE(exports.isEmpty()) << paths.join('\n').toStdString();
    EXPECT_TRUE(exports.first().contains(QStringLiteral("&imageSR=102100&size=1024%2C1024&transparent=true&f=image")))
        << exports.first().toStdString();
    EXPECT_EQ(close(window), 0);
}

} // namespace
