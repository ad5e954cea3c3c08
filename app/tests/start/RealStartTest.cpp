// The built program started as a user starts it, each start on a display of
// its own, windows closed as a close button does.

#include <norvia/testing/TestSupport.h>
#include <norvia/testing/XvfbSession.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QThread>

#include <cstdlib>

using norvia::testing::XvfbSession;

namespace {

const QString MainTitle = QStringLiteral("ГИС Норвия");
constexpr int StartMs = 120000;

// The program's copy in a bin/ of its own, whose plugins/ links the real
// plug-ins and one of the tests' (the plug-in folder follows the program).
QString programWithPlugin(const QString &testPlugin)
{
    const QDir root(norvia::testing::newScratchDir());
    root.mkpath(QStringLiteral("bin/plugins"));
    const QString program = root.filePath(QStringLiteral("bin/Norvia.GIS"));
    EXPECT_TRUE(QFile::copy(QStringLiteral(NORVIA_PROGRAM), program));
    QFile::setPermissions(program, QFile::permissions(QStringLiteral(NORVIA_PROGRAM)));
    const QDir plugins(QStringLiteral(NORVIA_PLUGIN_DIR));
    for (const QFileInfo &file : plugins.entryInfoList(QDir::Files))
        QFile::link(file.absoluteFilePath(), root.filePath(QStringLiteral("bin/plugins/") + file.fileName()));
    QFile::link(testPlugin, root.filePath(QStringLiteral("bin/plugins/") + QFileInfo(testPlugin).fileName()));
    QFile::link(QStringLiteral(NORVIA_DATA_DIR), root.filePath(QStringLiteral("data")));
    return program;
}

// A writable copy of a sample TAB set; its .tab path.
QString sampleCopy(const QString &base)
{
    const QString dir = norvia::testing::newScratchDir();
    const QStringList copied = norvia::testing::copyTestDataSet(QStringLiteral("tab"), base, dir);
    EXPECT_FALSE(copied.isEmpty());
    for (const QString &file : copied)
        QFile::setPermissions(file, QFile::permissions(file) | QFile::WriteOwner);
    return QDir(dir).filePath(base + QStringLiteral(".tab"));
}

class Started
{
public:
    Started() = default;
    Started(const QStringList &arguments, const QString &program = QStringLiteral(NORVIA_PROGRAM),
            const QList<QPair<QString, QString>> &environment = {})
    {
        run(arguments, program, environment);
    }
    ~Started()
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished(10000);
        }
    }

    void run(const QStringList &arguments, const QString &program = QStringLiteral(NORVIA_PROGRAM),
             const QList<QPair<QString, QString>> &environment = {})
    {
        if (!m_x.isRunning())
            return;
        QProcessEnvironment env = m_x.environment();
        for (const auto &entry : environment)
            env.insert(entry.first, entry.second);
        m_program.setProcessEnvironment(env);
        m_program.start(program, arguments);
    }

    XvfbSession &x() { return m_x; }
    QProcess &program() { return m_program; }

    // The first visible window titled so; 0 when none came.
    unsigned long window(const QString &title) { return m_x.waitForWindow(QLatin1Char('^') + title + QLatin1Char('$'), StartMs); }

    // The screen once two grabs in a row agree.
    QImage settledScreen()
    {
        QImage last = m_x.grabScreen();
        for (int i = 0; i < 60; ++i) {
            QThread::msleep(500);
            QImage next = m_x.grabScreen();
            if (!next.isNull() && next == last)
                return next;
            last = next;
        }
        return last;
    }

    // Close requests to the window until the program ends (a window refuses
    // to close while a background task runs); its exit code, -1 when it did not end.
    int closeAndWait(unsigned long window)
    {
        for (int i = 0; i < 45 && m_program.state() != QProcess::NotRunning; ++i) {
            m_x.requestClose(window);
            m_program.waitForFinished(2000);
        }
        if (m_program.state() != QProcess::NotRunning || m_program.exitStatus() != QProcess::NormalExit) {
            m_failure = "still open: " + visibleWindows().join(QStringLiteral(", ")).toStdString();
            return -1;
        }
        // A call or connection by name that found nothing is a fault of the start.
        m_program.setReadChannel(QProcess::StandardError);
        const QString errors = QString::fromLocal8Bit(m_program.peek(m_program.bytesAvailable()));
        EXPECT_TRUE(norvia::testing::missedNameLookups(errors).isEmpty()) << errors.toStdString();
        return m_program.exitCode();
    }

    // Close requests until the window is gone (a request that comes while
    // the window is still being set up may go unanswered); false when it stays.
    bool closeUntilGone(unsigned long window)
    {
        return XvfbSession::waitUntil(
            [&] {
                m_x.requestClose(window);
                QThread::msleep(500);
                const QString ids = m_x.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral(".")});
                return !ids.split(QLatin1Char('\n')).contains(QString::number(window));
            },
            StartMs);
    }

    std::string log() { return m_failure + "\n" + m_program.readAllStandardError().toStdString(); }

    // The names of the visible windows.
    QStringList visibleWindows() const
    {
        QStringList names;
        const QString ids = m_x.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral(".")});
        for (const QString &id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            names << m_x.windowName(id.toULong());
        return names;
    }

private:
    XvfbSession m_x;
    QProcess m_program;
    std::string m_failure;
};

// Pixels of about the colour: antialiased lines seldom cover a pixel fully.
int pixelsOf(const QImage &screen, const QRect &area, QRgb colour)
{
    int count = 0;
    const QRect inside = area.intersected(screen.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb p = screen.pixel(x, y);
            if (std::abs(qRed(p) - qRed(colour)) + std::abs(qGreen(p) - qGreen(colour)) + std::abs(qBlue(p) - qBlue(colour)) <= 24)
                ++count;
        }
    return count;
}

class RealStart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QStringList missing = XvfbSession::missingTools();
        if (!missing.isEmpty())
            GTEST_SKIP() << "Not installed: " << missing.join(' ').toStdString() << " (scripts/install-deps.sh)";
    }
};

// The map of the table's features in their pen colour, against the empty program.
TEST_F(RealStart, ATableOnTheCommandLineIsShownOnAMapAndQtsOwnOptionsStayQts)
{
    int emptyGrey = 0;
    {
        Started empty(QStringList{});
        ASSERT_TRUE(empty.x().isRunning()) << empty.x().error().toStdString();
        const unsigned long window = empty.window(MainTitle);
        ASSERT_NE(window, 0u) << empty.log();
        emptyGrey = pixelsOf(empty.settledScreen(), empty.x().windowGeometry(window), 0xc0c0c0);
        EXPECT_EQ(empty.closeAndWait(window), 0) << empty.log();
    }

    Started opened({QStringLiteral("-style"), QStringLiteral("fusion"), sampleCopy(QStringLiteral("polygon_without_index"))});
    ASSERT_TRUE(opened.x().isRunning()) << opened.x().error().toStdString();
    const unsigned long window = opened.window(MainTitle);
    ASSERT_NE(window, 0u) << opened.log();
    const QImage screen = opened.settledScreen();
    EXPECT_EQ(opened.visibleWindows(), QStringList{MainTitle}) << opened.log();
    const int grey = pixelsOf(screen, opened.x().windowGeometry(window), 0xc0c0c0);
    EXPECT_GT(grey, emptyGrey + 300) << emptyGrey << " -> " << grey;
    EXPECT_EQ(opened.closeAndWait(window), 0) << opened.log();
}

TEST_F(RealStart, ASerializationFailureWhileLoadingPlugInsEndsWithTheAdviceAndCodeOne)
{
    Started started({}, programWithPlugin(QStringLiteral(UNREGISTERED_PLUGIN)));
    ASSERT_TRUE(started.x().isRunning()) << started.x().error().toStdString();
    const unsigned long box = started.window(QStringLiteral("Ошибка сериализации"));
    ASSERT_NE(box, 0u) << started.log();
    EXPECT_EQ(started.closeAndWait(box), 1) << started.log();
}

TEST_F(RealStart, APlugInThatFailsToStartLeavesTheRestRunning)
{
    Started started({}, programWithPlugin(QStringLiteral(THROWING_INITIALIZE_PLUGIN)));
    ASSERT_TRUE(started.x().isRunning()) << started.x().error().toStdString();
    const unsigned long window = started.window(MainTitle);
    ASSERT_NE(window, 0u) << started.log();
    EXPECT_EQ(started.closeAndWait(window), 0) << started.log();
}

TEST_F(RealStart, AnExceptionLeavingTheEventLoopIsLoggedWithoutBoxAndEndsWithCodeOne)
{
    // Without GLib only Qt's own code lies between the filter and exec().
    Started started({}, programWithPlugin(QStringLiteral(THROWING_FILTER_PLUGIN)),
                    {{QStringLiteral("QT_NO_GLIB"), QStringLiteral("1")}});
    ASSERT_TRUE(started.x().isRunning()) << started.x().error().toStdString();
    ASSERT_TRUE(started.program().waitForStarted(StartMs));
    // Native events: the window's own, and the pointer crossing the screen, until the program ends.
    for (int i = 0; i < 400 && started.program().state() != QProcess::NotRunning; ++i) {
        started.x().xdotool({QStringLiteral("mousemove"), QString::number(300 + (i % 2) * 40), QStringLiteral("300")});
        started.program().waitForFinished(300);
    }
    ASSERT_EQ(started.program().state(), QProcess::NotRunning) << started.visibleWindows().join(", ").toStdString();
    EXPECT_EQ(started.program().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(started.program().exitCode(), 1);
    const QString log = QString::fromLocal8Bit(started.program().readAllStandardError());
    EXPECT_TRUE(log.contains(QStringLiteral("Сбой фильтра системных событий"))) << log.toStdString();
}

TEST_F(RealStart, SettingsOfAnEarlierVersionAreOfferedAndRefusingCopiesNothing)
{
    Started started;
    ASSERT_TRUE(started.x().isRunning()) << started.x().error().toStdString();
    const QString base = started.x().environment().value(QStringLiteral("XDG_DATA_HOME")) + QStringLiteral("/KOLVAT/Norvia.GIS");
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/5.0/Styles")));
    QFile earlier(base + QStringLiteral("/5.0/Styles/earlier.txt"));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.close();
    started.run({});

    const unsigned long question = started.window(QStringLiteral("Настройки"));
    ASSERT_NE(question, 0u) << started.log();
    ASSERT_TRUE(started.closeUntilGone(question)) << started.log();
    const unsigned long window = started.window(MainTitle);
    ASSERT_NE(window, 0u) << started.log();
    EXPECT_FALSE(started.visibleWindows().contains(QStringLiteral("Копирование настроек")));
    EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("/5.1/Styles/earlier.txt")));
    EXPECT_EQ(started.closeAndWait(window), 0) << started.log();
}

TEST_F(RealStart, AFailedSettingsCopyIsShownAndStartUpGoesOnWithoutAHalfFilledFolder)
{
    Started started;
    ASSERT_TRUE(started.x().isRunning()) << started.x().error().toStdString();
    const QString base = started.x().environment().value(QStringLiteral("XDG_DATA_HOME")) + QStringLiteral("/KOLVAT/Norvia.GIS");
    // A folder as deep as paths go: below the longer name of the copy's
    // staging folder its path is too long, so the copy fails half way.
    QString deep = base + QStringLiteral("/5.0/z");
    while (deep.size() < 4088 - 201)
        deep += QLatin1Char('/') + QString(200, QLatin1Char('d'));
    deep += QLatin1Char('/') + QString(4088 - deep.size() - 1, QLatin1Char('e'));
    ASSERT_TRUE(QDir().mkpath(deep));
    started.run({});

    const unsigned long question = started.window(QStringLiteral("Настройки"));
    ASSERT_NE(question, 0u) << started.log();
    // Yes is the box's default button.
    started.x().xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(question)});
    started.x().xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    const unsigned long error = started.window(QStringLiteral("Norvia.GIS"));
    ASSERT_NE(error, 0u) << started.log();
    ASSERT_TRUE(started.closeUntilGone(error)) << started.log();
    const unsigned long window = started.window(MainTitle);
    ASSERT_NE(window, 0u) << started.log();
    EXPECT_EQ(QDir(base).entryList(QDir::AllDirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList({"5.0", "5.1"}))
        << "only the coordinate systems' folder of this version, no staging folder left";
    EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("/5.1/z")));
    EXPECT_EQ(started.closeAndWait(window), 0) << started.log();
}

} // namespace
