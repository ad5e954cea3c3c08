#pragma once
// How the process's allocator grows the heaps of its threads.

namespace norvia::utils {

// Lets every thread's heap grow in steps of a whole heap (64 MB of address
// space, committed page by page as it is touched) instead of a page at a
// time. Reading large regions on worker threads otherwise grew each worker's
// heap by thousands of one-page protection changes, each of which stops the
// page faults of every other thread. For programs, first thing in main:
// libraries leave the process's allocator as the program set it.
void growThreadHeapsInLargeSteps();

} // namespace norvia::utils
