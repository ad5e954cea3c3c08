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

// Gives the pages of freed blocks in every heap back to the system. The
// heaps keep what their threads freed for those threads, and new work on
// another thread takes fresh pages on top: after a burst of work (a first
// map drawn) and before other work, this keeps the peak to that of the
// burst. It walks every heap: for moments of no hurry.
void returnFreeHeapMemory();

} // namespace norvia::utils
