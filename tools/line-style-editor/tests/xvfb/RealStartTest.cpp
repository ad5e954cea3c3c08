// Harnik started as a user starts it, on a display of its own: a file is
// opened through Qt's own file dialog with the keyboard, a row deleted, and
// the window closed with the unsaved-changes prompt answered.

#include "../support/EditorTesting.h"

#include <norvia/testing/XvfbSession.h>

#include <QProcess>

using namespace editor_testing;
using norvia::testing::XvfbSession;

namespace {

const QString Program = QStringLiteral("Редактор стилей линий");

// The named windows of the display, for failure messages.
std::string windows(const XvfbSession &x)
{
    QString text = " windows on " + x.display() + ":";
    for (const QString &id : x.xdotool({"search", "--name", "."}).split('\n', Qt::SkipEmptyParts))
        text += " [" + x.windowName(id.toULong()) + "]";
    return text.toStdString();
}

int darkPixels(const QImage &screen, const QRect &window)
{
    return countPixels(screen, window, isDark);
}

TEST(RealStart, OpenDeleteAndCloseUnderX)
{
    const QStringList missing = XvfbSession::missingTools();
    if (!missing.isEmpty())
        GTEST_SKIP() << "Not installed: " << missing.join(' ').toStdString() << " (scripts/install-deps.sh)";
    XvfbSession x;
    ASSERT_TRUE(x.isRunning()) << x.error().toStdString();

    const QString dir = norvia::testing::newScratchDir();
    const QString pen = dir + "/pen_096.trtp";
    const QByteArray original = readAll(QStringLiteral(NORVIA_SOURCE_DIR "/modules/tab/style/src/pens/pen_096.trtp"));
    ASSERT_FALSE(original.isEmpty());
    writeFile(pen, original);

    QProcess *harnik = x.start(QStringLiteral(HARNIK_PROGRAM));
    ASSERT_TRUE(harnik->waitForStarted(20000));
    const unsigned long window = x.waitForWindow(Program);
    ASSERT_NE(window, 0u) << harnik->readAllStandardError().toStdString() << windows(x);
    ASSERT_TRUE(XvfbSession::waitUntil([&] { return x.windowName(window) == Program + " - Новый"; }));
    const QRect area = x.windowGeometry(window);
    ASSERT_FALSE(area.isEmpty());
    const QImage before = x.grabScreen();
    ASSERT_FALSE(before.isNull());

    // Ctrl+O, the path typed into Qt's own dialog, Return.
    x.xdotool({"windowfocus", "--sync", QString::number(window)});
    x.xdotool({"key", "ctrl+o"});
    ASSERT_TRUE(XvfbSession::waitUntil([&] { const auto f = x.focusedWindow(); return f != 0 && f != window; }))
        << "no file dialog";
    x.xdotool({"type", "--delay", "10", pen});
    x.xdotool({"key", "Return"});
    ASSERT_TRUE(XvfbSession::waitUntil([&] { return x.windowName(window) == Program + " - " + pen; }))
        << x.windowName(window).toStdString();
    // The page and the preview paint some time after the title changes; on a
    // busy machine that can take long.
    const int darkBefore = darkPixels(before, area);
    int darkAfter = darkBefore;
    EXPECT_TRUE(XvfbSession::waitUntil([&] {
        darkAfter = darkPixels(x.grabScreen(), area);
        return darkAfter > darkBefore + 1000;
    })) << darkBefore << " -> " << darkAfter;

    // Into the table, onto a row, Delete: the document is modified.
    x.xdotool({"windowfocus", "--sync", QString::number(window)});
    x.xdotool({"key", "Tab"});
    x.xdotool({"key", "Down"});
    x.xdotool({"key", "Delete"});
    ASSERT_TRUE(XvfbSession::waitUntil([&] { return x.windowName(window) == Program + " - " + pen + "*"; }))
        << x.windowName(window).toStdString();

    // A close request brings the prompt; Discard (after Save, where the focus is) ends the program.
    ASSERT_TRUE(x.requestClose(window));
    const unsigned long prompt = x.waitForWindow(QStringLiteral("Изменения не были сохранены."), 60000);
    ASSERT_NE(prompt, 0u) << windows(x);
    x.xdotool({"windowfocus", "--sync", QString::number(prompt)});
    x.xdotool({"key", "Tab"});
    x.xdotool({"key", "space"});
    ASSERT_TRUE(harnik->waitForFinished(20000));
    EXPECT_EQ(harnik->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(harnik->exitCode(), 0);
    // Discarded: the file is as it was.
    EXPECT_EQ(readAll(pen), original);
}

} // namespace
