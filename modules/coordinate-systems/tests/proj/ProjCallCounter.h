#pragma once
// Counts the PROJ calls our library makes: the test program defines the PROJ
// entry points below itself, so the library's calls land here first and are
// forwarded to PROJ. Only calls made from inside liborvex are counted.

namespace norvia::cs::testing {

struct ProjCalls
{
    long contextsCreated = 0;
    long clones = 0;
    long destroys = 0;
};

ProjCalls projCalls();

} // namespace norvia::cs::testing
