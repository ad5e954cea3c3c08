// The command line, the offer to reopen the last session, drops and the
// close rules of the main window.

#include "../support/WindowTestSupport.h"

#include <norvia/gui/MessageBox.h>

#include <norvia/Logger.h>
#include <norvia/TypedSettings.h>
#include <norvia/concurrent/Task.h>
#include <norvia/concurrent/TaskThreadPool.h>
#include <norvia/testing/TestSupport.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QSemaphore>
#include <QTest>

using namespace norvia;
using namespace norvia::testing;

namespace {

// Drives the main window through command line arguments, the last session question, drops and
// closing, and judges it by the dialogs the fixture recorded and by the session file on disk. The
// files it opens or offers are empty ones made by touch(), since their existence is what counts
// here. openLastWorkspace() asks with a delay, so the tests keep the event loop running before
// they count questions. It also depends on processArguments() having run first, because an
// existing argument suppresses the offer.
const QString lastSessionQuestion = QStringLiteral("Открыть рабочее пространство последнего сеанса?");

void touch(const QString &path)
{
    // QFile does not create folders, so the path is made first. Opening for writing empties a file
    // that already exists.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

int questionsAsked(const AnsweredDialogs &dialogs)
{
    // Compares the whole text, so boxes about other things, such as a failed opening, are not
    // counted.
    return dialogs.texts().count(lastSessionQuestion);
}

// A pool task that runs until released.
class BlockingTask : public concurrent::Task
{
public:
    // Keeps a reference, so the semaphore must outlive the task.
    explicit BlockingTask(QSemaphore &release) : m_release(release) {}

protected:
    // Blocks the pool thread that runs the task until the test releases the semaphore once.
    void onStart() override { m_release.acquire(); }

private:
    QSemaphore &m_release;
};

} // namespace

TEST_F(MainWindowTest, SessionFileLiesBesideTheSettingsFile)
{
    const QFileInfo session(window->impl()->defaultWorkspaceFileName());
    EXPECT_EQ(session.fileName(), QStringLiteral("NorviaWorkspace.mws"));
    EXPECT_EQ(session.absoluteDir(), QFileInfo(gui->settings()->fileName()).absoluteDir());
}

TEST_F(MainWindowTest, MissingArgumentStopsTheCommandLineAndLeavesTheOffer)
{
    const QString missing = QDir(newScratchDir()).filePath(QStringLiteral("missing.tab"));
    const QString existing = QDir(newScratchDir()).filePath(QStringLiteral("present.tab"));
    touch(existing);
    // Set to something other than Ask, so the check below can show that the call puts it back.
    window->impl()->setTypeShowOpen(gui::NewWindow);

    log::LogCapture capture;
    // The spaces around the first argument must be trimmed, since the expected message holds the
    // bare path. Processing stops at that argument, so the existing file after it causes no second
    // box.
    window->processArguments(QStringList{QStringLiteral("  ") + missing + QStringLiteral(" "), existing});
    const QString expected = QStringLiteral("Файл %1 не существует").arg(missing);
    EXPECT_TRUE(capture.contains(log::Level::Info, expected));
    ASSERT_EQ(dialogs.requests.size(), 1) << "the second argument was not processed";
    EXPECT_TRUE(dialogs.requests.first().text.contains(expected));
    EXPECT_EQ(dialogs.requests.first().title, gui::BaseMsg::DefaultTitle);
    EXPECT_EQ(window->impl()->getTypeShowOpen(), int(gui::Ask));

    // No argument existed: the last session is still offered.
    touch(window->impl()->defaultWorkspaceFileName());
    gui->settings()->setValue(TypedSettings::Key::LoadLastWorkspace, true);
    window->openLastWorkspace();
    // Polls with the event loop running, because the question comes some time after the call.
    QTRY_COMPARE(questionsAsked(dialogs), 1);
}

TEST_F(MainWindowTest, AnExistingArgumentSuppressesTheLastSessionOffer)
{
    const QString existing = QDir(newScratchDir()).filePath(QStringLiteral("present.tab"));
    touch(existing);
    touch(window->impl()->defaultWorkspaceFileName());
    gui->settings()->setValue(TypedSettings::Key::LoadLastWorkspace, true);
    // Opening itself is later work and reports its failure in a box.
    window->processArguments(QStringList{existing});
    window->openLastWorkspace();
    // Absence cannot be polled for, so the test waits a fixed time in which a question would have
    // appeared.
    QTest::qWait(400);
    EXPECT_EQ(questionsAsked(dialogs), 0);
}

// The offer needs both the setting and the file. A stored value that is not a bool counts as off.
TEST_F(MainWindowTest, LastSessionIsOfferedOnlyWithTheSettingAndTheFile)
{
    struct Case
    {
        const char *name;
        QVariant setting;
        bool sessionFile;
        bool asked;
    };
    const Case cases[] = {
        {"setting on, file present", true, true, true},
        {"setting off", false, true, false},
        {"no session file", true, false, false},
        {"setting not a bool", QStringLiteral("sometimes"), true, false},
    };
    const QString session = window->impl()->defaultWorkspaceFileName();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The window, the settings and the session path are shared by the cases, so the record and
        // the file are reset before each one.
        dialogs.requests.clear();
        QFile::remove(session);
        if (c.sessionFile)
            touch(session);
        gui->settings()->setValue(TypedSettings::Key::LoadLastWorkspace, c.setting);
        window->openLastWorkspace();
        // Asked only once the window had time to show: not at once.
        EXPECT_EQ(questionsAsked(dialogs), 0);
        QTest::qWait(400);
        EXPECT_EQ(questionsAsked(dialogs), c.asked ? 1 : 0);
        // Answered No: nothing opens (opening would report through a box).
        EXPECT_EQ(dialogs.requests.size(), c.asked ? 1 : 0);
    }
}

TEST_F(MainWindowTest, DropWithoutUrlsIsLeftAlone)
{
    QMimeData data;
    data.setText(QStringLiteral("just text"));
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Cleared first, so that an accepted state could only come from the window.
    drop.setAccepted(false);
    QCoreApplication::sendEvent(window.get(), &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_TRUE(dialogs.requests.isEmpty());

    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    QCoreApplication::sendEvent(window.get(), &enter);
    // Entering is accepted even without URLs; it is the drop itself that gets ignored.
    EXPECT_TRUE(enter.isAccepted());
}

TEST_F(MainWindowTest, EmptyCloseDeletesTheSessionFile)
{
    const QString session = window->impl()->defaultWorkspaceFileName();
    touch(session);
    window->show();
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(QFile::exists(session));
}

// The close handles the session file first and waits for the pool afterwards, so a refused close
// has already deleted it. The window must stay open for as long as the task runs.
TEST_F(MainWindowTest, LongTaskRefusesTheCloseAfterTheSessionWasHandled)
{
    const QString session = window->impl()->defaultWorkspaceFileName();
    touch(session);
    window->show();
    QSemaphore release;
    concurrent::TaskThreadPool::globalInstance()->start(new BlockingTask(release));
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(QFile::exists(session)) << "the session was dealt with before the wait";
    release.release();
    // Waits without a time limit. The task has to be finished before the second close, and before
    // the semaphore it refers to is destroyed.
    ASSERT_TRUE(concurrent::TaskThreadPool::globalInstance()->waitForAllTasks(-1));
    EXPECT_TRUE(window->close());
}

TEST_F(MainWindowTest, MouseGrabRefusesTheClose)
{
    window->show();
    QWidget grabber;
    grabber.show();
    // While a widget holds the mouse the close is refused, and releasing it is enough for the next
    // close to succeed.
    grabber.grabMouse();
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    grabber.releaseMouse();
    EXPECT_TRUE(window->close());
}
