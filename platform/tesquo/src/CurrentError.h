#pragma once
// The calling thread's current error and the GDAL handler pushed around
// the library's own calls: GDAL failures become parts of the current error,
// its warnings go to the message callback. Never installed process-wide,
// so other users of GDAL keep their messages.

#include <tesquo/DwgDgn.h>

#include <cpl_error.h>

#include <string>
#include <utility>
#include <vector>

namespace tesquo {

using ErrorPart = std::pair<int, std::wstring>;

std::vector<ErrorPart> &currentError();
void clearCurrentError();
void addErrorPart(int code, const std::wstring &text);
void sendMessage(const std::wstring &text, int role);
void setMessageCallback(DwgDgn::MessageCallback callback);
std::wstring widen(const char *utf8);

// Starts a library call: clears the current error and routes GDAL's
// messages of this thread until it ends.
class CallScope
{
public:
    CallScope();
    ~CallScope();
    CallScope(const CallScope &) = delete;
    CallScope &operator=(const CallScope &) = delete;

    // Whether GDAL reported a failure inside the scope.
    bool failed() const { return m_failures > 0; }

private:
    static void CPL_STDCALL handler(CPLErr level, CPLErrorNum number, const char *message);
    int m_failures = 0;
};

} // namespace tesquo
