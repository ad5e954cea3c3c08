#pragma once
// The one place where GDAL's return codes become exceptions. GDAL reports a
// failure by a code (OGRErr, CPLErr) or a null result and keeps the reason
// in its last error message; the exceptions carry that message, so the user
// sees what GDAL said. Call resetError() before the checked call, so an old
// message never explains a new failure.

#include <norvia/ogr/OgrExport.h>

#include <cpl_error.h>
#include <ogr_core.h>

#include <QString>

namespace norvia::gdal {

// Forgets the last error so the next failure reports its own message.
NORVIA_OGR_EXPORT void resetError();

// GDAL's last error message; `fallback` when GDAL left none.
NORVIA_OGR_EXPORT QString lastErrorMessage(const QString &fallback);

// std::runtime_error with GDAL's message (or the text of the code) for a non-zero OGRErr.
NORVIA_OGR_EXPORT void checkOgr(OGRErr code);
// std::runtime_error with GDAL's message for CE_Failure and CE_Fatal.
NORVIA_OGR_EXPORT void checkCpl(CPLErr code);

// The pointer itself; std::runtime_error with GDAL's message (or `what`) when it is null.
template <class T>
T *checkNotNull(T *pointer, const char *what);

[[noreturn]] NORVIA_OGR_EXPORT void throwLastError(const QString &fallback);

template <class T>
T *checkNotNull(T *pointer, const char *what)
{
    if (!pointer)
        throwLastError(QString::fromUtf8(what));
    return pointer;
}

} // namespace norvia::gdal
