#include <norvia/tab/provider/ProducerThreads.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <QCoreApplication>

#include <pthread.h>

namespace norvia {

struct ProducerThreads::State
{
    explicit State(std::chrono::milliseconds idleFor) : idleTime(idleFor) {}

    const std::chrono::milliseconds idleTime;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable ended; // a thread ended, or woke while the set stops
    struct Job
    {
        std::function<void()> work;
        std::promise<void> done;
    };
    std::deque<Job> jobs;
    // Handles of the threads alive; a thread that ends moves its own to `joinable`.
    std::map<std::thread::id, std::thread> threads;
    std::vector<std::thread> joinable;
    int idle = 0;
    bool stopping = false;
    // Set once the set is gone: threads that end from then on detach themselves.
    bool orphaned = false;
};

ProducerThreads &ProducerThreads::instance()
{
    static ProducerThreads threads;
    static const bool forkHandled = [] {
        // A child of fork() has none of the parent's threads: it starts with a
        // set of its own. The parent's state may be locked and its handles
        // are of threads the child has not: it is left, never destroyed.
        pthread_atfork(nullptr, nullptr, [] {
            (void)new std::shared_ptr<State>(std::move(threads.m_state));
            threads.m_state = std::make_shared<State>(DefaultIdleTime);
        });
        qAddPostRoutine([] { threads.endIdleThreads(); });
        return true;
    }();
    (void)forkHandled;
    return threads;
}

ProducerThreads::ProducerThreads(std::chrono::milliseconds idleTime) : m_state(std::make_shared<State>(idleTime)) {}

ProducerThreads::~ProducerThreads()
{
    // Busy threads detach themselves once their job is done.
    for (std::thread &thread : stopIdleThreads(true))
        thread.join();
}

void ProducerThreads::endIdleThreads()
{
    for (std::thread &thread : stopIdleThreads(false))
        thread.join();
}

std::vector<std::thread> ProducerThreads::stopIdleThreads(bool forGood)
{
    std::unique_lock<std::mutex> lock(m_state->mutex);
    m_state->stopping = true;
    m_state->wake.notify_all();
    m_state->ended.wait(lock, [this] { return m_state->idle == 0; });
    m_state->stopping = forGood;
    m_state->orphaned = forGood;
    std::vector<std::thread> done;
    done.swap(m_state->joinable);
    return done;
}

std::future<void> ProducerThreads::run(std::function<void()> job)
{
    State::Job task{std::move(job), {}};
    std::future<void> result = task.done.get_future();
    std::vector<std::thread> done;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->jobs.push_back(std::move(task));
        if (int(m_state->jobs.size()) <= m_state->idle) {
            m_state->wake.notify_one();
        } else {
            try {
                std::thread thread(&ProducerThreads::work, m_state);
                const std::thread::id id = thread.get_id();
                m_state->threads.emplace(id, std::move(thread));
            } catch (...) {
                m_state->jobs.pop_back();
                throw;
            }
        }
        done.swap(m_state->joinable);
    }
    // Threads that ended on their idle time have left the lock for good: joining them is short.
    for (std::thread &thread : done)
        thread.join();
    return result;
}

int ProducerThreads::threadCount() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return int(m_state->threads.size());
}

int ProducerThreads::idleCount() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->idle;
}

void ProducerThreads::work(const std::shared_ptr<State> &state)
{
    std::unique_lock<std::mutex> lock(state->mutex);
    for (;;) {
        if (state->jobs.empty()) {
            if (state->stopping)
                break;
            ++state->idle;
            const bool woken = state->wake.wait_for(lock, state->idleTime,
                                                    [&state] { return !state->jobs.empty() || state->stopping; });
            --state->idle;
            // The set's destruction waits for the idle ones to wake.
            if (state->stopping)
                state->ended.notify_all();
            if (!woken)
                break;
            continue;
        }
        State::Job job = std::move(state->jobs.front());
        state->jobs.pop_front();
        lock.unlock();
        std::exception_ptr failure;
        try {
            job.work();
        } catch (...) {
            failure = std::current_exception();
        }
        job.work = nullptr;
        lock.lock();
        // Told under the lock, so that a job started once this one is seen done finds this thread idle.
        if (failure)
            job.done.set_exception(failure);
        else
            job.done.set_value();
    }
    const auto own = state->threads.find(std::this_thread::get_id());
    if (own != state->threads.end()) {
        if (state->orphaned)
            own->second.detach();
        else
            state->joinable.push_back(std::move(own->second));
        state->threads.erase(own);
    }
    state->ended.notify_all();
}

} // namespace norvia
