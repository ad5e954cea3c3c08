#pragma once

namespace norvia::utils {

class Tracer
{
public:
    // On a crash signal (segmentation fault, bus error, illegal instruction,
    // arithmetic error, abort) writes the signal and a back-trace to stderr,
    // then lets the signal end the process as it would have.
    static void registerSignalHandler();
};

} // namespace norvia::utils
