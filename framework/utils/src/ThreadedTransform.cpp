#include "norvia/utils/ThreadedTransform.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace norvia::utils::details {

namespace {

// Worker threads of this routine running in the whole process.
std::atomic<int> runningWorkers{0};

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

void runThreadedParts(std::size_t count, const std::function<void(std::size_t, std::size_t)> &part)
{
    const std::size_t workers = std::size_t(threadedWorkerCount());
    const std::size_t chunk = count / workers;
    if (workers == 1 || chunk == 0) {
        part(0, count);
        return;
    }
    std::exception_ptr failure;
    std::mutex failureMutex;
    const auto guarded = [&](std::size_t begin, std::size_t end) {
        try {
            part(begin, end);
        } catch (...) {
            std::lock_guard<std::mutex> lock(failureMutex);
            if (!failure)
                failure = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(workers - 1);
    for (std::size_t i = 0; i + 1 < workers; ++i) {
        threads.emplace_back([&guarded, i, chunk] {
            ++runningWorkers;
            guarded(i * chunk, (i + 1) * chunk);
            --runningWorkers;
        });
    }
    guarded((workers - 1) * chunk, count);
    for (std::thread &t : threads)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace norvia::utils::details
