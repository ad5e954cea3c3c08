/*
 * Each wrapper finds the next definition of its function once, adds to an atomic counter if the
 * caller lies in the library, and forwards the call unchanged.
 */
#include "ProjCallCounter.h"

#include <proj.h>

#include <dlfcn.h>

#include <atomic>
#include <cstring>

namespace {

std::atomic<long> g_contexts{0};
std::atomic<long> g_clones{0};
std::atomic<long> g_destroys{0};

bool calledFromLibrary(void *returnAddress)
{
    Dl_info info{};
    // The return address is mapped to the path of the binary that holds it.
    return dladdr(returnAddress, &info) && info.dli_fname && std::strstr(info.dli_fname, "liborvex");
}

template <class Fn>
Fn real(const char *name)
{
    // RTLD_NEXT skips the definition in this program; otherwise a wrapper would call itself
    // without end.
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

PJ_CONTEXT *proj_context_create(void)
{
    static const auto next = real<PJ_CONTEXT *(*)()>("proj_context_create");
    if (calledFromLibrary(__builtin_return_address(0)))
        ++g_contexts;
    return next();
}

PJ *proj_clone(PJ_CONTEXT *ctx, const PJ *obj)
{
    static const auto next = real<PJ *(*)(PJ_CONTEXT *, const PJ *)>("proj_clone");
    if (calledFromLibrary(__builtin_return_address(0)))
        ++g_clones;
    return next(ctx, obj);
}

PJ *proj_destroy(PJ *obj)
{
    static const auto next = real<PJ *(*)(PJ *)>("proj_destroy");
    // Destroying null frees nothing, so it is not counted.
    if (obj && calledFromLibrary(__builtin_return_address(0)))
        ++g_destroys;
    return next(obj);
}
}

namespace norvia::cs::testing {

ProjCalls projCalls() { return {g_contexts.load(), g_clones.load(), g_destroys.load()}; }

} // namespace norvia::cs::testing
