/*
 * Collects GDAL's failures in an error list of the calling thread and passes its warnings to a
 * message callback shared by all threads. A CallScope empties the list, receives GDAL's reports
 * through handler while it lives, and removes that handler at its end. The collected parts outlast
 * the scope, ready to be read afterwards.
 */
#include "CurrentError.h"

#include <QString>

#include <atomic>

namespace tesquo {

namespace {
std::atomic<DwgDgn::MessageCallback> g_callback{nullptr};
}

std::vector<ErrorPart> &currentError()
{
    thread_local std::vector<ErrorPart> parts;
    return parts;
}

void clearCurrentError()
{
    currentError().clear();
}

void addErrorPart(int code, const std::wstring &text)
{
    currentError().emplace_back(code, text);
}

void sendMessage(const std::wstring &text, int role)
{
    if (DwgDgn::MessageCallback callback = g_callback.load())
        callback(text.c_str(), role);
}

void setMessageCallback(DwgDgn::MessageCallback callback)
{
    g_callback.store(callback);
}

std::wstring widen(const char *utf8)
{
    return QString::fromUtf8(utf8 ? utf8 : "").toStdWString();
}

CallScope::CallScope()
{
    clearCurrentError();
    CPLPushErrorHandlerEx(&CallScope::handler, this);
}

CallScope::~CallScope()
{
    CPLPopErrorHandler();
}

void CPL_STDCALL CallScope::handler(CPLErr level, CPLErrorNum number, const char *message)
{
    auto *scope = static_cast<CallScope *>(CPLGetErrorHandlerUserData());
    switch (level) {
    // A fatal report is recorded like a failure; levels other than these and warnings are dropped.
    case CE_Failure:
    case CE_Fatal:
        ++scope->m_failures;
        addErrorPart(number, widen(message));
        break;
    case CE_Warning:
        sendMessage(widen(message), 1);
        break;
    default:
        break;
    }
}

} // namespace tesquo
