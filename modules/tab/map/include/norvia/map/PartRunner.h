#pragma once
// Runs the parts of one object's reading on the threads of whoever reads
// it: a reader of many objects at once lends its other threads to the
// largest ones instead of leaving one thread with most of the work.

#include <cstddef>
#include <functional>

namespace norvia::map {

class PartRunner
{
public:
    virtual ~PartRunner();
    // part(0) .. part(count - 1), each once, in any order and on any of the
    // runner's threads, this one among them; returns once all have ended,
    // rethrowing the first exception of a part.
    virtual void run(std::size_t count, const std::function<void(std::size_t)> &part) = 0;
};

} // namespace norvia::map
