/*
 * Checks how threadedTransformImpl cuts a range into half-open parts, runs them on several threads
 * and returns once they are done. The callback overload is probed by recording the parts it hands
 * out, the iterator overload by its output. Further tests cover exceptions, nested and concurrent
 * calls, and a cap on the workers. Expected part counts derive from threadedWorkerCount(), so they
 * hold on any machine.
 */
#include "norvia/utils/ThreadedTransform.h"

#include <gtest/gtest.h>

#include <QVector>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using norvia::utils::threadedTransformImpl;

namespace {

struct Part
{
    std::size_t begin, end;
    std::thread::id thread;
};

// Collects the parts of one split in range order. The callback runs on several threads at once,
// hence the lock, and parts arrive in no fixed order, hence the sort.
std::vector<Part> partsOf(std::size_t count)
{
    std::vector<Part> parts;
    std::mutex mutex;
    threadedTransformImpl(count, [&](std::size_t b, std::size_t e) {
        std::lock_guard<std::mutex> lock(mutex);
        parts.push_back({b, e, std::this_thread::get_id()});
    });
    std::sort(parts.begin(), parts.end(), [](const Part &a, const Part &b) { return a.begin < b.begin; });
    return parts;
}

} // namespace

TEST(ThreadedTransform, PartsCoverTheRangeOnceAndTheCallerTakesTheRest)
{
    const std::size_t workers = std::size_t(norvia::utils::details::threadedWorkerCount());
    // The counts cover an empty range, a small one, one with a remainder and a large one. With 8
    // workers the third is 31: seven parts of 31 / 8 = 3 and a last one of 31 - 21 = 10.
    for (std::size_t count : {std::size_t(0), std::size_t(5), workers * 3 + 7, std::size_t(100000)}) {
        SCOPED_TRACE(count);
        const std::vector<Part> parts = partsOf(count);
        ASSERT_FALSE(parts.empty());
        std::size_t next = 0;
        for (const Part &p : parts) {
            EXPECT_EQ(p.begin, next);
            next = p.end;
        }
        EXPECT_EQ(next, count);
        // The last part, with the remainder, runs on the calling thread.
        EXPECT_EQ(parts.back().thread, std::this_thread::get_id());
        // With fewer items than workers nothing is split: the caller gets the whole range as one
        // part, even when it is empty.
        if (count / workers == 0 || workers == 1) {
            EXPECT_EQ(parts.size(), 1u);
        } else {
            EXPECT_EQ(parts.size(), workers);
            EXPECT_EQ(parts.front().end - parts.front().begin, count / workers);
            EXPECT_EQ(parts.back().end - parts.back().begin, count - (workers - 1) * (count / workers));
        }
    }
}

TEST(ThreadedTransform, OutputsKeepOrderAndFailuresReachTheCaller)
{
    std::vector<int> in(10000);
    for (int i = 0; i < int(in.size()); ++i)
        in[std::size_t(i)] = i;
    QVector<long> out(int(in.size()));
    threadedTransformImpl(in.begin(), in.end(), out.begin(), [](int v) { return long(v) * v; });
    for (int i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], long(i) * i);

    // Only the part that starts at 0 throws. With more than one worker that is not the caller's
    // part, so the exception has to cross threads.
    EXPECT_THROW(threadedTransformImpl(std::size_t(100000), [](std::size_t begin, std::size_t) {
                     if (begin == 0)
                         throw std::runtime_error("bad section");
                 }),
                 std::runtime_error);
}

// Threads are kept between calls: callers on many threads at once, and parts
// that split their own range again, all get every item done once.
TEST(ThreadedTransform, NestedAndConcurrentSplitsAllFinish)
{
    constexpr std::size_t Outer = 64;
    constexpr std::size_t Inner = 5000;
    const auto run = [] {
        // A counter per item tells a skipped item (0) from a repeated one (2). No lock is needed
        // while the parts are disjoint, since each counter then has one writer.
        std::vector<std::vector<int>> seen(Outer, std::vector<int>(Inner, 0));
        threadedTransformImpl(Outer, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                threadedTransformImpl(Inner, [&, i](std::size_t b, std::size_t e) {
                    for (std::size_t k = b; k < e; ++k)
                        ++seen[i][k];
                });
        });
        for (const auto &row : seen)
            if (std::count(row.begin(), row.end(), 1) != int(row.size()))
                return false;
        return true;
    };
    std::vector<std::thread> callers;
    // Elements are char because vector<bool> packs its flags into shared words, and callers
    // writing neighbouring flags at once would race.
    std::vector<char> ok(6, 0);
    for (std::size_t t = 0; t < ok.size(); ++t)
        callers.emplace_back([&, t] { ok[t] = run() ? 1 : 0; });
    // The results may be read only after every caller has been joined.
    for (auto &c : callers)
        c.join();
    EXPECT_EQ(std::count(ok.begin(), ok.end(), 1), int(ok.size()));
}

// A cap on the workers gives that many parts at most, the last on the calling thread.
TEST(ThreadedTransform, CappedWorkersSplitIntoThatManyParts)
{
    const std::size_t workers = std::size_t(norvia::utils::details::threadedWorkerCount());
    for (int cap : {0, 1, 3}) {
        SCOPED_TRACE(cap);
        std::vector<Part> parts;
        std::mutex mutex;
        threadedTransformImpl(std::size_t(1000), cap, [&](std::size_t b, std::size_t e) {
            std::lock_guard<std::mutex> lock(mutex);
            parts.push_back({b, e, std::this_thread::get_id()});
        });
        std::sort(parts.begin(), parts.end(), [](const Part &a, const Part &b) { return a.begin < b.begin; });
        // A cap of 0 acts as 1, and a cap above the worker count adds nothing: with 2 workers a
        // cap of 3 still gives 2 parts.
        const std::size_t expected = std::min(workers, std::size_t(std::max(cap, 1)));
        ASSERT_EQ(parts.size(), expected);
        EXPECT_EQ(parts.front().begin, 0u);
        EXPECT_EQ(parts.back().end, 1000u);
        EXPECT_EQ(parts.back().thread, std::this_thread::get_id());
    }
}
