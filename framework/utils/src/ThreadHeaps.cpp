#include "norvia/utils/ThreadHeaps.h"

#include <cstdlib> // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace norvia::utils {

void growThreadHeapsInLargeSteps()
{
#if defined(__GLIBC__)
    // glibc sizes a new thread heap, and each growth of the main heap, by the
    // request plus this pad; 64 MB is a thread heap's whole extent.
    mallopt(M_TOP_PAD, 64 << 20);
#endif
}

void returnFreeHeapMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace norvia::utils
