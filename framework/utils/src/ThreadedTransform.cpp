#include "norvia/utils/ThreadedTransform.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace norvia::utils::details {

namespace {

// Worker threads of this routine running in the whole process.
std::atomic<int> runningWorkers{0};

// Threads kept between calls: starting a thread for every part cost more
// than small parts themselves. A part never waits for a free thread: when
// none is idle a new one joins, so parts that split again cannot deadlock.
// The pool lives as long as the process; its idle threads end with it.
class WorkerPool
{
public:
    void run(std::vector<std::function<void()>> &tasks)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto &task : tasks)
                m_tasks.push_back(std::move(task));
            while (m_idle < m_tasks.size()) {
                std::thread([this] { serve(); }).detach();
                ++m_idle;
            }
        }
        // One wake per task: waking every idle thread for a few tasks cost
        // the caller a wake-up across cores for each of them.
        for (std::size_t i = 0; i < tasks.size(); ++i)
            m_wake.notify_one();
    }

private:
    void serve()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return !m_tasks.empty(); });
            std::function<void()> task = std::move(m_tasks.front());
            m_tasks.pop_front();
            --m_idle;
            lock.unlock();
            task();
            lock.lock();
            ++m_idle;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    std::size_t m_idle = 0; // threads waiting for a task, less the tasks queued for them
};

WorkerPool &workerPool()
{
    // Never destroyed: at exit no thread may be joined or left waiting on a
    // destroyed lock. A forked child has none of the parent's threads, so it
    // starts a pool of its own.
    static std::mutex mutex;
    static pid_t owner = 0;
    static WorkerPool *pool = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    if (!pool || owner != getpid()) {
        pool = new WorkerPool;
        owner = getpid();
    }
    return *pool;
}

// Counts the parts handed to the pool down to zero.
class PartsLatch
{
public:
    explicit PartsLatch(std::size_t count) : m_left(count) {}

    void done()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (--m_left == 0)
            m_finished.notify_one();
    }

    void wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_finished.wait(lock, [this] { return m_left == 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_finished;
    std::size_t m_left;
};

} // namespace

int threadedWorkerCount()
{
    const unsigned hardware = std::thread::hardware_concurrency();
    if (hardware <= 1)
        return 1;
    const int limit = std::max(int(hardware), 32);
    const int running = runningWorkers.load();
    return running + 1 < limit ? limit - running : 1;
}

void runThreadedParts(std::size_t count, const std::function<void(std::size_t, std::size_t)> &part, int mostWorkers)
{
    const int available = threadedWorkerCount();
    const std::size_t workers = std::size_t(mostWorkers > 0 ? std::min(available, mostWorkers) : available);
    const std::size_t chunk = count / workers;
    if (workers == 1 || chunk == 0) {
        part(0, count);
        return;
    }
    struct Shared
    {
        const std::function<void(std::size_t, std::size_t)> &part;
        std::size_t chunk;
        PartsLatch latch;
        std::exception_ptr failure;
        std::mutex failureMutex;

        void guarded(std::size_t begin, std::size_t end)
        {
            try {
                part(begin, end);
            } catch (...) {
                std::lock_guard<std::mutex> lock(failureMutex);
                if (!failure)
                    failure = std::current_exception();
            }
        }
    } shared{part, chunk, PartsLatch(workers - 1), {}, {}};
    // Two words per task: kept inside std::function, so no task allocates.
    std::vector<std::function<void()>> tasks;
    tasks.reserve(workers - 1);
    for (std::size_t i = 0; i + 1 < workers; ++i) {
        tasks.emplace_back([s = &shared, i] {
            ++runningWorkers;
            s->guarded(i * s->chunk, (i + 1) * s->chunk);
            --runningWorkers;
            s->latch.done();
        });
    }
    workerPool().run(tasks);
    shared.guarded((workers - 1) * chunk, count);
    shared.latch.wait();
    if (shared.failure)
        std::rethrow_exception(shared.failure);
}

} // namespace norvia::utils::details
