#pragma once
// Splits the work on a range of items over plain threads.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <utility>

namespace norvia::utils {

namespace details {
void runThreadedParts(std::size_t count, const std::function<void(std::size_t begin, std::size_t end)> &part,
                      int mostWorkers = 0);
int threadedWorkerCount();
} // namespace details

// Runs part(begin, end) over [0, count) split into chunks: with w workers
// (1 on a single core, otherwise max(cores, 32) less the workers of this
// routine already running anywhere, or 1 when that leaves none) and
// chunk = count / w, threads 0 .. w-2 take [i*chunk, (i+1)*chunk) and the
// calling thread takes the rest, then joins them. With w == 1 or chunk == 0
// the calling thread does everything. Parts must touch only their own items.
// The first exception of a part is rethrown once every part has ended.
template <class Part>
void threadedTransformImpl(std::size_t count, Part &&part)
{
    details::runThreadedParts(count, std::forward<Part>(part));
}

// The same with at most `mostWorkers` workers, the calling thread among them
// (none less than 1): work whose threads wait on one another, or on the
// allocator, past a few cores costs more CPU than it saves time.
template <class Part>
void threadedTransformImpl(std::size_t count, int mostWorkers, Part &&part)
{
    details::runThreadedParts(count, std::forward<Part>(part), std::max(mostWorkers, 1));
}

// The same over an input range with one output slot per input item:
// *(out + i) = convert(*(first + i)), in order (random-access iterators).
template <class InIt, class OutIt, class Convert>
void threadedTransformImpl(InIt first, InIt last, OutIt out, Convert convert)
{
    details::runThreadedParts(std::size_t(last - first), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            *(out + i) = convert(*(first + i));
    });
}

} // namespace norvia::utils
