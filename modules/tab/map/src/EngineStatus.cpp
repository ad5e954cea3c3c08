/*
 * Lets a zero status pass untouched and otherwise throws, taking CPL's last error text at once,
 * before another CPL call can replace it.
 */
#include "EngineStatus.h"

#include <norvia/utils/Exceptions.h>

#include <cpl_error.h>

#include <string>

namespace norvia::map {

void checkEngine(int status, const char *what)
{
    if (status == 0)
        return;
    std::string text = std::string(what) + " returned " + std::to_string(status);
    const char *engine = CPLGetLastErrorMsg();
    if (engine && *engine)
        text += std::string(": ") + engine;
    throw err::FunctionReturnsErrorCode(text);
}

} // namespace norvia::map
