#pragma once
// The barrier through which scripts run framework work: whatever escapes
// the work reaches the script as one error carrying the traced chain.

#include <norvia/utils/ErrorTracer.h>

#include <stdexcept>
#include <utility>

namespace norvia::python {

template <class Work>
auto callWithTrace(Work &&work) -> decltype(work())
{
    try {
        return std::forward<Work>(work)();
    } catch (...) {
        throw std::runtime_error(ErrorTracer::traceFatalError().join(QLatin1Char('\n')).toStdString());
    }
}

} // namespace norvia::python
