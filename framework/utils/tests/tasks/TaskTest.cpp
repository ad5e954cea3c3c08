/*
 * Tests tasks that run on the global pool and report back through a Future and a ProgressHandler.
 * A test takes both from the task before start(), because the pool deletes the task after running
 * it. Failures travel to the waiting thread as nested exceptions, cancellation travels the other
 * way through the handler, and semaphores hold tasks at known points so that the checks do not
 * depend on timing. All tests share one pool, so each has to leave it without running tasks.
 */
#include "norvia/concurrent/Task.h"
#include "norvia/concurrent/TaskThreadPool.h"
#include "norvia/utils/ErrorTracer.h"
#include "norvia/utils/Exceptions.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>

#include <atomic>

using namespace norvia::concurrent;
namespace err = norvia::err;

namespace {

TaskThreadPool &pool()
{
    return *TaskThreadPool::globalInstance();
}

} // namespace

TEST(FunctionTask, ValueAndProgressCrossThreads)
{
    auto *task = new FunctionTask<QString>([](const ProgressHandlerPtr &progress) {
        progress->setProgressRange({0, 3});
        for (int i = 0; i < 3; ++i)
            progress->setProgress(progress::Add{1});
        progress->setMessage(QStringLiteral("Готово"));
        // The thread id is returned as text so that the test can compare it with its own and see
        // that the task ran elsewhere.
        return QStringLiteral("%1").arg(quintptr(QThread::currentThreadId()));
    });
    ProgressHandlerPtr handler = task->progressHandler();
    QSignalSpy finished(handler.get(), &ProgressHandler::finished);
    Future<QString> future = task->future();
    pool().start(task);
    const QString runner = future.get();
    EXPECT_NE(runner, QStringLiteral("%1").arg(quintptr(QThread::currentThreadId())));
    EXPECT_TRUE(handler->isFinished());
    EXPECT_FALSE(handler->isRunning());
    // Three steps of 1 from 0 reach 3, the upper end of the range.
    EXPECT_EQ(handler->progress(), 3);
    EXPECT_EQ(handler->progressRange().max, 3);
    EXPECT_EQ(handler->message(), QStringLiteral("Готово"));
    EXPECT_EQ(finished.count(), 1);
}

TEST(FunctionTask, FailureIsNestedAndTheResultIsTakenOnce)
{
    auto *task = new FunctionTask<int>([]() -> int { throw err::FileError(QStringLiteral("Файл 'roads.map' не найден")); });
    Future<int> future = task->future();
    pool().start(task);

    QStringList chain;
    try {
        future.get();
        ADD_FAILURE() << "no exception";
    } catch (const err::ConcurrentNestedException &e) {
        // Called inside the catch block because it takes no argument and has to find the exception
        // being handled.
        chain = norvia::ErrorTracer::traceFatalError();
        try {
            std::rethrow_if_nested(e);
            ADD_FAILURE() << "nothing nested";
        } catch (const err::FileError &inner) {
            EXPECT_STREQ(inner.what(), "Файл 'roads.map' не найден");
        }
    }
    // The chain runs from the outside in: first the wrapper added for the thread change, then the
    // original error.
    ASSERT_EQ(chain.size(), 2);
    EXPECT_EQ(chain[1], QStringLiteral("Файл 'roads.map' не найден"));

    // A failure uses up the result just as a value does, so the second call reports the misuse
    // instead of the file error again.
    try {
        future.get();
        ADD_FAILURE() << "second get answered";
    } catch (const std::logic_error &e) {
        EXPECT_STREQ(e.what(), "Попытка второй раз получить результат асинхронной операции");
    }
}

TEST(FunctionTask, SecondGetAfterSuccessFailsToo)
{
    auto *task = new FunctionTask<void>([] {});
    Future<void> future = task->future();
    pool().start(task);
    EXPECT_NO_THROW(future.get());
    EXPECT_THROW(future.get(), std::logic_error);
}

TEST(FunctionTask, WaitingKeepsTheWaitingThreadsEventsFlowing)
{
    // The task can only finish once the waiting (main) thread has run a
    // queued call; get() must process events while it waits.
    QSemaphore gate;
    // The time limit turns a failure into an answer: if get() blocked without processing events,
    // tryAcquire would return false after 5 seconds instead of hanging the test.
    auto *task = new FunctionTask<bool>([&gate] { return gate.tryAcquire(1, 5000); });
    Future<bool> future = task->future();
    // Queued for the main thread, so it cannot run before get() lets events through.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&gate] { gate.release(); }, Qt::QueuedConnection);
    pool().start(task);
    EXPECT_TRUE(future.get());
}

namespace {

// Reports when it has started and then waits, which gives the test a window to send cancel
// requests while the task is certainly running. Its result is the cancel state seen after the
// window closes. The lambda captures this during construction, which works because it is only
// called once the object is complete.
class CancelAwareTask : public FunctionTask<bool>
{
public:
    explicit CancelAwareTask(QSemaphore &started, QSemaphore &resume)
        : FunctionTask<bool>([this, &started, &resume]() {
              started.release();
              resume.acquire();
              return progressHandler()->isCanceled();
          })
    {
    }
    // Atomic, because the hook may run in a different thread from the one that reads the count.
    std::atomic<int> cancelRequests{0};

protected:
    void onCancelRequested() override { ++cancelRequests; }
};

} // namespace

TEST(FunctionTask, CancelRequestsReachTheTaskUnlessDisabled)
{
    QSemaphore started, resume;
    auto *task = new CancelAwareTask(started, resume);
    ProgressHandlerPtr handler = task->progressHandler();
    // Points into the task, so it may be used only until resume is released; after that the task
    // can finish and be deleted.
    std::atomic<int> *requests = &task->cancelRequests;
    Future<bool> future = task->future();
    pool().start(task);
    started.acquire();
    handler->disableCancelable();
    // With cancelling disabled the request neither sets the flag nor reaches the hook.
    handler->cancel();
    EXPECT_FALSE(handler->isCanceled());
    EXPECT_EQ(requests->load(), 0);
    handler->enableCancelable();
    handler->cancel();
    // A repeated request on a handler that is already cancelled does not call the hook again, so
    // the count stays at 1.
    handler->cancel();
    EXPECT_EQ(requests->load(), 1);
    resume.release();
    EXPECT_TRUE(future.get());

    ProgressHandler::neverCanceled()->cancel();
    EXPECT_FALSE(ProgressHandler::neverCanceled()->isCanceled());
}

TEST(FunctionTask, ATaskDestroyedUnrunDoesNotLeaveItsFutureWaiting)
{
    Future<int> future;
    {
        FunctionTask<int> task([] { return 1; });
        // The task goes out of scope without having been started. Its destruction has to complete
        // the future with OperationAborted, or get() would wait forever.
        future = task.future();
    }
    try {
        future.get();
        ADD_FAILURE() << "no exception";
    } catch (const err::ConcurrentNestedException &e) {
        EXPECT_THROW(std::rethrow_if_nested(e), err::OperationAborted);
    }
}

TEST(TaskThreadPool, WaitForAllTasksTimesOutWhileATaskRuns)
{
    QSemaphore started, release;
    auto *task = new FunctionTask<void>([&] {
        started.release();
        release.acquire();
    });
    pool().start(task);
    // Without this the pool might not have begun the task yet, and the count of 1 below would
    // depend on timing.
    started.acquire();
    EXPECT_FALSE(pool().waitForAllTasks(50));
    // A limit of 0 only asks for the present state and does not wait.
    EXPECT_FALSE(pool().waitForAllTasks(0));
    EXPECT_EQ(pool().activeTaskCount(), 1);
    release.release();
    EXPECT_TRUE(pool().waitForAllTasks(10000));
    EXPECT_EQ(pool().activeTaskCount(), 0);
    EXPECT_TRUE(pool().waitForAllTasks(0));
}

TEST(TaskThreadPool, RunsManyTasksAndDeletesThem)
{
    std::atomic<int> sum{0};
    QList<Future<int>> futures;
    QList<QPointer<Task>> tasks;
    for (int i = 1; i <= 20; ++i) {
        auto *task = new FunctionTask<int>([i, &sum] {
            sum += i;
            return i * i;
        });
        futures << task->future();
        tasks << QPointer<Task>(task);
        // The second argument cycles through 0, 1 and 2, and the results must not depend on it.
        pool().start(task, i % 3);
    }
    ASSERT_TRUE(pool().waitForAllTasks(10000));
    int squares = 0;
    for (auto &f : futures)
        squares += f.get();
    // 1 + ... + 20 = 210, and the squares add up to 2870, so each task ran exactly once and its
    // future holds its own result.
    EXPECT_EQ(sum.load(), 210);
    EXPECT_EQ(squares, 2870);
    // A QPointer becomes null when its object is destroyed, which shows that the tasks were
    // already deleted when the wait returned.
    for (const auto &t : tasks)
        EXPECT_TRUE(t.isNull());
}

TEST(TaskThreadPool, CancelAllTasksStopsEveryRunningTaskThroughItsHandler)
{
    QSemaphore started;
    std::atomic<int> stopped{0};
    for (int i = 0; i < 3; ++i) {
        pool().start(new FunctionTask<void>([&](const ProgressHandlerPtr &handler) {
            started.release();
            // Runs until asked to stop, or gives up after a while (the wait below fails then).
            QElapsedTimer clock;
            clock.start();
            while (!handler->isCanceled() && clock.elapsed() < 30000)
                QThread::msleep(5);
            if (handler->isCanceled())
                ++stopped;
        }));
    }
    // Waits until all three tasks run at the same time, so the pool needs at least three threads.
    started.acquire(3);
    EXPECT_FALSE(pool().waitForAllTasks(20));
    pool().cancelAllTasks();
    ASSERT_TRUE(pool().waitForAllTasks(10000));
    EXPECT_EQ(stopped.load(), 3);
    // Nothing left to cancel, and finished tasks are not touched.
    EXPECT_NO_THROW(pool().cancelAllTasks());
}
