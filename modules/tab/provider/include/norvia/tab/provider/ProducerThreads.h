#pragma once
// Threads kept between the jobs of cursors that read ahead: a query starts
// its producer on an idle thread when there is one, instead of on a new
// thread every time.
//
// Invariants:
// - every job gets a thread at once (a new one when none is idle): a
//   producer blocks on its consumer, so no job may wait behind another;
// - a thread idle for longer than the idle time ends, and so do all idle
//   threads on endIdleThreads();
// - the set's destruction ends its idle threads and joins them; a thread
//   still running a job (a cursor never destroyed) is left to end on its
//   own, keeping the shared state alive, so destruction never blocks on a job.

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace norvia {

class ProducerThreads
{
public:
    static constexpr std::chrono::milliseconds DefaultIdleTime{30000};

    // The set the cursors of the process share.
    static ProducerThreads &instance();

    explicit ProducerThreads(std::chrono::milliseconds idleTime = DefaultIdleTime);
    ~ProducerThreads();
    ProducerThreads(const ProducerThreads &) = delete;
    ProducerThreads &operator=(const ProducerThreads &) = delete;

    // Runs the job on an idle thread or a new one. The future ends with the
    // job and carries its exception, as std::async's; std::system_error when
    // no thread can be started.
    std::future<void> run(std::function<void()> job);

    // Ends the idle threads and joins them; later jobs start new ones. The
    // shared set does so when the application object goes, before Qt's
    // per-thread storage that the threads used is destroyed.
    void endIdleThreads();

    // Threads alive, and those of them waiting for a job.
    int threadCount() const;
    int idleCount() const;

private:
    struct State;
    // Wakes the idle threads to end; the handles of the threads that ended,
    // to be joined. For good: threads that end later detach themselves.
    std::vector<std::thread> stopIdleThreads(bool forGood);
    // A thread's loop; it holds the state, so a thread outlives the set safely.
    static void work(const std::shared_ptr<State> &state);

    std::shared_ptr<State> m_state;
};

} // namespace norvia
