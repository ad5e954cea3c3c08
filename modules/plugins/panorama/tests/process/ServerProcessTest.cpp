// The starter of the kit server program, with scripts of the tests in its
// place: the port it hands over, a missing program, stopping it and a
// program that ends by itself.

#include "PanoramaSocketProcess.h"

#include <norvia/testing/CapturedMessages.h>
#include <norvia/testing/TestSupport.h>

#include <norvia/NotificationManager.h>

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace norvia;
using norvia::testing::CapturedMessages;

namespace {

// A "Drovane" in a new folder running the shell commands given.
QDir fakeServer(const QByteArray &commands)
{
    QDir folder(norvia::testing::newScratchDir());
    QFile script(folder.filePath(QStringLiteral("Drovane")));
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    // The first line names the shell, so the system can run the file as a program; the commands
    // given follow from the second line on.
    script.write("#!/bin/sh\n" + commands + "\n");
    // Closing writes the buffered text to disk and must come before the start: Linux refuses to
    // run a file that is still open for writing.
    script.close();
    // A file made by QFile has no execute permission, so the owner's is added to those it already
    // has.
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    return folder;
}

} // namespace

TEST(KitServerProcess, TheServerGetsTheFirstFreePort)
{
    // The listening servers stay here until the test ends. One that was destroyed earlier would
    // give its port back, and the expected 5558 would no longer be the first free one.
    std::vector<std::unique_ptr<QTcpServer>> held;
    for (quint16 port = 5555; port <= 5557; ++port) {
        held.push_back(std::make_unique<QTcpServer>());
        ASSERT_TRUE(held.back()->listen(QHostAddress(QHostAddress::LocalHost), port)) << port;
    }
    // The script writes its arguments to args.txt beside itself, then exec puts sleep in the
    // shell's place. The started process is thus the sleep itself, and stopping it leaves no child
    // behind.
    QDir folder = fakeServer("echo \"$@\" > \"$(dirname \"$0\")/args.txt\"\nexec sleep 30");
    PanoramaSocketProcess process(nullptr, &folder);
    EXPECT_EQ(process.port(), 5558);
    EXPECT_TRUE(QTest::qWaitFor([&] { return process.isRunning(); }, 10000));
    QFile args(folder.filePath(QStringLiteral("args.txt")));
    // The shell creates args.txt empty before echo fills it, so waiting for the file alone could
    // read nothing; a size above zero is needed too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return args.exists() && args.size() > 0; }, 10000));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // trimmed() drops the line end that echo adds. Comparing the whole text also shows that the
    // port is the only argument.
    EXPECT_EQ(args.readAll().trimmed(), QByteArray("port=5558"));
}

TEST(KitServerProcess, AMissingProgramIsNamedAndNotStarted)
{
    CapturedMessages messages;
    QDir empty(norvia::testing::newScratchDir());
    PanoramaSocketProcess process(nullptr, &empty);
    EXPECT_FALSE(process.isRunning());
    // Counted before startApp() is called below, so this one message comes from the constructor's
    // own attempt to start.
    EXPECT_EQ(messages.count(QStringLiteral("Отсутствует файл '%1'").arg(empty.filePath(QStringLiteral("Drovane")))), 1);
    EXPECT_FALSE(process.startApp(&empty));
    EXPECT_FALSE(process.findChild<QProcess *>());
}

TEST(KitServerProcess, StoppingTheServerPushesNothing)
{
    QSignalSpy pushed(NotificationManager::instance(), &NotificationManager::pushed);
    CapturedMessages messages;
    QDir folder = fakeServer("exec sleep 30");
    {
        // The inner block ends the life of the process object while the server still runs, so its
        // destructor has to do the stopping.
        PanoramaSocketProcess process(nullptr, &folder);
        ASSERT_TRUE(QTest::qWaitFor([&] { return process.isRunning(); }, 10000));
    }
    // Lets the event loop run for a moment, so that a notification sent late would still reach the
    // spy before it is checked.
    QTest::qWait(50);
    EXPECT_EQ(messages.count(QStringLiteral("Статус процесса сервера Панорама: остановлен")), 1);
    EXPECT_TRUE(pushed.isEmpty());
}

TEST(KitServerProcess, AServerThatEndsByItselfIsReported)
{
    QSignalSpy pushed(NotificationManager::instance(), &NotificationManager::pushed);
    QDir folder = fakeServer("exit 3");
    PanoramaSocketProcess process(nullptr, &folder);
    // wait() returns true only for a signal that arrives while it runs the event loop, so the end
    // of the script has to be noticed after the constructor has returned.
    ASSERT_TRUE(pushed.wait(10000));
    const auto notification = pushed.first().first().value<Notification>();
    EXPECT_EQ(notification.title(), QStringLiteral("Панорама"));
    EXPECT_EQ(notification.role(), Notification::Error);
    EXPECT_EQ(notification.msec(), 5000);
    EXPECT_FALSE(process.isRunning());
}
