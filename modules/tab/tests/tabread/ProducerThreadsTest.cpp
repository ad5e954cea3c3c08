// The threads cursors read ahead on: kept and reused between jobs, never a
// job waiting behind another, exceptions carried to the future, idle threads
// ending, destruction that waits for no running job, and a forked child that
// gets threads of its own.

#include <norvia/tab/provider/ProducerThreads.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace norvia;
using namespace std::chrono_literals;

namespace {

// Waits up to 10 s for the condition; no test may hang on a fault.
template <class Condition>
bool eventually(Condition condition)
{
    for (int i = 0; i < 1000 && !condition(); ++i)
        std::this_thread::sleep_for(10ms);
    return condition();
}

class Gate
{
public:
    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    bool waitOpen()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, 10s, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

} // namespace

TEST(ProducerThreads, AFinishedJobsThreadRunsTheNextJob)
{
    ProducerThreads threads;
    std::thread::id first;
    std::thread::id second;
    threads.run([&first] { first = std::this_thread::get_id(); }).get();
    ASSERT_TRUE(eventually([&threads] { return threads.idleCount() == 1; }));
    threads.run([&second] { second = std::this_thread::get_id(); }).get();
    EXPECT_EQ(first, second);
    EXPECT_NE(first, std::this_thread::get_id());
    EXPECT_EQ(threads.threadCount(), 1);
}

// Each job waits for the last one started: they only end if all run at once.
TEST(ProducerThreads, JobsThatWaitForEachOtherEachGetAThread)
{
    ProducerThreads threads;
    constexpr int Jobs = 6;
    Gate last;
    std::atomic<int> passed{0};
    std::vector<std::future<void>> done;
    for (int i = 0; i < Jobs - 1; ++i)
        done.push_back(threads.run([&] { passed += last.waitOpen() ? 1 : 0; }));
    done.push_back(threads.run([&last] { last.open(); }));
    for (auto &job : done)
        job.get();
    EXPECT_EQ(passed.load(), Jobs - 1);
    EXPECT_EQ(threads.threadCount(), Jobs);
}

TEST(ProducerThreads, AJobsExceptionReachesItsFutureAndTheThreadServesOn)
{
    ProducerThreads threads;
    auto failed = threads.run([] { throw std::runtime_error("walk failed"); });
    EXPECT_THROW(
        {
            try {
                failed.get();
            } catch (const std::runtime_error &error) {
                EXPECT_STREQ(error.what(), "walk failed");
                throw;
            }
        },
        std::runtime_error);
    bool ran = false;
    threads.run([&ran] { ran = true; }).get();
    EXPECT_TRUE(ran);
    EXPECT_EQ(threads.threadCount(), 1);
}

TEST(ProducerThreads, IdleThreadsEndAfterTheIdleTimeOrWhenAsked)
{
    ProducerThreads threads(20ms);
    threads.run([] {}).get();
    EXPECT_TRUE(eventually([&threads] { return threads.threadCount() == 0; }));
    // A thread that ended is joined and replaced when work comes again.
    bool ran = false;
    threads.run([&ran] { ran = true; }).get();
    EXPECT_TRUE(ran);

    // Asked, the idle ones end at once and a busy one serves on.
    ProducerThreads kept;
    Gate release;
    kept.run([] {}).get();
    auto busy = kept.run([] {});
    busy.get();
    auto running = kept.run([&release] { release.waitOpen(); });
    kept.run([] {}).get();
    ASSERT_TRUE(eventually([&kept] { return kept.idleCount() >= 1; }));
    kept.endIdleThreads();
    EXPECT_EQ(kept.idleCount(), 0);
    EXPECT_EQ(kept.threadCount(), 1);
    release.open();
    EXPECT_EQ(running.wait_for(10s), std::future_status::ready);
    ran = false;
    kept.run([&ran] { ran = true; }).get();
    EXPECT_TRUE(ran);
}

TEST(ProducerThreads, DestructionJoinsIdleThreadsAndLeavesARunningJobToEnd)
{
    Gate release;
    std::future<void> running;
    {
        ProducerThreads threads;
        threads.run([] {}).get();
        running = threads.run([&release] { release.waitOpen(); });
    }
    EXPECT_EQ(running.wait_for(0s), std::future_status::timeout);
    release.open();
    EXPECT_EQ(running.wait_for(10s), std::future_status::ready);
}

TEST(ProducerThreads, AForkedChildRunsJobsOnThreadsOfItsOwn)
{
    auto &shared = ProducerThreads::instance();
    shared.run([] {}).get();
    ASSERT_TRUE(eventually([&shared] { return shared.idleCount() >= 1; }));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The parent's idle thread does not exist here: the job needs a new one.
        auto job = ProducerThreads::instance().run([] {});
        _exit(job.wait_for(10s) == std::future_status::ready ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
