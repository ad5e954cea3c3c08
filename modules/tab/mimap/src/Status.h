#pragma once
// Status bookkeeping shared by the block and record writers and readers.

#include <cpl_error.h>

namespace norvia::mimap::detail {

// First nonzero status of a sequence of calls that are all made in order.
struct FirstFailure
{
    int status = 0;
    FirstFailure &operator<<(int s)
    {
        if (status == 0)
            status = s;
        return *this;
    }
};

// Tells whether a failure was reported while it was alive. With `reset` the
// error state is cleared first, as the stricter record readers do.
class FailureWatch
{
public:
    explicit FailureWatch(bool reset)
    {
        if (reset)
            CPLErrorReset();
        start = CPLGetErrorCounter();
    }
    bool failed() const { return CPLGetErrorCounter() != start && CPLGetLastErrorType() == CE_Failure; }

private:
    GUInt32 start = 0;
};

} // namespace norvia::mimap::detail
