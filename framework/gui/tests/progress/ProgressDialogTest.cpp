// A function task behind the framework's progress dialog: the dialog shows
// the task's message, range and progress, Cancel reaches the task, a task
// done before the dialog would run leaves no dialog, and the future
// rethrows the task's failure.

#include <norvia/concurrent/Task.h>
#include <norvia/concurrent/TaskThreadPool.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/Progress.h>
#include <norvia/utils/Exceptions.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QSemaphore>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace norvia::gui {
namespace {

using concurrent::FunctionTask;
using concurrent::ProgressHandlerPtr;

// What the dialog showed when the answerer was asked.
struct Seen
{
    DialogRequest request;
    QString text;
    // The tests expect 10 and 4, so -1 left in place shows that the answerer was never asked.
    int maximum = -1;
    int value = -1;
};

// Holds the task between its last report and its end, so the dialog can be examined while work is
// still going on. One semaphore says that the reports were made, the other lets the task return
// once the answerer has copied what the dialog shows.
TEST(ProgressDialog, ShowsTheTasksMessageRangeAndProgress)
{
    QSemaphore reported;
    QSemaphore release;
    auto *task = new FunctionTask<int>([&](const ProgressHandlerPtr &handler) {
        handler->setMessage(QStringLiteral("Чтение шрифтов"));
        handler->setProgressRange({0, 10});
        handler->setProgress(4);
        reported.release();
        release.acquire();
        return 42;
    });
    auto future = task->future();
    // A guarded pointer, because the dialog deletes itself and the end of the test waits for that.
    QPointer<ProgressElement> element =
        ProgressElementFactory::makeDialog(ProgressSpec(QStringLiteral("Строка"), nullptr, ProgressSpec::Cancelable,
                                                        QStringLiteral("Заголовок")));
    EXPECT_EQ(element->windowTitle(), "Заголовок");
    EXPECT_EQ(element->text(), "Строка");

    Seen seen;
    ScopedDialogAnswerer answerer([&](const DialogRequest &request) {
        // The reports are queued to the dialog: let them arrive first.
        while (element->value() != 4)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Copied before the task is released, since a finished task may close the dialog and take
        // these values with it.
        seen = {request, element->text(), element->maximum(), element->value()};
        // Without this the task would wait for ever, and so would the later call for its result.
        release.release();
        return DialogAnswer{};
    });
    // Joined before the start, so that the first message cannot be sent before the dialog listens.
    element->setProgressHandler(task->progressHandler());
    concurrent::TaskThreadPool::globalInstance()->start(task);
    // Blocks without running events. When exec() begins, the reports are made but the task cannot
    // have finished, so the dialog really has something to show.
    reported.acquire();
    element->exec();

    EXPECT_EQ(seen.request.kind, DialogRequest::Progress);
    EXPECT_EQ(seen.request.title, "Заголовок");
    EXPECT_EQ(seen.text, "Чтение шрифтов");
    EXPECT_EQ(seen.maximum, 10);
    EXPECT_EQ(seen.value, 4);
    EXPECT_EQ(future.get(), 42);
    // The dialog goes by way of the event loop, so events are run until the guarded pointer turns
    // null.
    while (element)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The task spins until its handler says it was cancelled, so the cancel answer is the one way out
// of it. If that answer did not get through, the wait for the future would hang instead of failing
// a check.
TEST(ProgressDialog, CancelReachesTheTaskAndItsCallback)
{
    // Written by the task and read by the test, possibly in different threads, hence atomic.
    std::atomic_bool sawCancel{false};
    auto *task = new FunctionTask<void>([&](const ProgressHandlerPtr &handler) {
        while (!handler->isCanceled())
            QThread::yieldCurrentThread();
        sawCancel = true;
    });
    auto future = task->future();
    bool callback = false;
    ProgressSpec spec(QStringLiteral("Загрузка данных"), nullptr, ProgressSpec::Cancelable, QStringLiteral("Экспорт"));
    spec.onCancel = [&] { callback = true; };
    ProgressElement *element = ProgressElementFactory::makeDialog(spec);
    ScopedDialogAnswerer answerer([](const DialogRequest &) {
        DialogAnswer answer;
        answer.cancel = true;
        return answer;
    });
    startWithProgress(task, element);
    future.get();
    EXPECT_TRUE(sawCancel);
    EXPECT_TRUE(callback);
}

TEST(ProgressDialog, TaskDoneBeforeTheLoopLeavesNoDialog)
{
    auto *task = new FunctionTask<int>([] { return 7; });
    auto future = task->future();
    // Kept apart from the task, which is not touched again after the start; the handler can still
    // be asked whether the work is finished.
    const ProgressHandlerPtr handler = task->progressHandler();
    // Flag 8: the caller does not run the dialog; it has to go once the task is done.
    QPointer<ProgressElement> element =
        ProgressElementFactory::makeDialog(ProgressSpec(QString(), nullptr, ProgressSpec::NoModalLoop));
    int asked = 0;
    ScopedDialogAnswerer answerer([&](const DialogRequest &) {
        ++asked;
        return DialogAnswer{};
    });
    startWithProgress(task, element);
    // Waits without running events, so the task is over before the dialog has had a chance to
    // react to it through the loop.
    EXPECT_EQ(future.get(), 7);
    ASSERT_TRUE(handler->isFinished());
    // Run now, it neither shows nor asks.
    if (element) {
        // The dialog may be gone already. If it is still there, running it must return at once as
        // accepted, with the answerer's counter left at 0.
        EXPECT_EQ(element->exec(), QDialog::Accepted);
    }
    EXPECT_EQ(asked, 0);
    while (element)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    for (QWidget *widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<ProgressElement *>(widget));
}

TEST(ProgressDialog, FutureRethrowsTheTasksFailure)
{
    // The return type is spelled out because a body that only throws would be deduced as void,
    // which does not suit a task of int.
    auto *task = new FunctionTask<int>([]() -> int { throw std::runtime_error("Нет доступа"); });
    auto future = task->future();
    ScopedDialogAnswerer answerer([](const DialogRequest &) { return DialogAnswer{}; });
    startWithProgress(task, ProgressElementFactory::makeDialog(ProgressSpec()));
    try {
        future.get();
        FAIL() << "no exception";
    } catch (const err::ConcurrentNestedException &e) {
        try {
            // The task's own exception travels inside the framework's, so it has to be unpacked
            // before its type and text can be compared.
            std::rethrow_if_nested(e);
            FAIL() << "nothing nested";
        } catch (const std::runtime_error &inner) {
            EXPECT_STREQ(inner.what(), "Нет доступа");
        }
    }
    // A future hands over its outcome once, even when that outcome is an exception; asking again
    // is an error of its own kind.
    EXPECT_THROW(future.get(), std::logic_error);
}

TEST(ProgressDialog, WithoutCancelFlagThereIsNoCancelButton)
{
    // These dialogs are never run, so the test owns and deletes them itself. The second shows that
    // a spec made without arguments allows cancelling.
    std::unique_ptr<ProgressElement> element(
        ProgressElementFactory::makeDialog(ProgressSpec(QString(), nullptr, ProgressSpec::NotCancelable)));
    EXPECT_TRUE(element->findChildren<QPushButton *>().isEmpty());
    std::unique_ptr<ProgressElement> cancelable(ProgressElementFactory::makeDialog(ProgressSpec()));
    EXPECT_EQ(cancelable->findChildren<QPushButton *>().size(), 1);
}

} // namespace
} // namespace norvia::gui
