/*
 * Turns failing GDAL and OGR codes into std::runtime_error, using GDAL's last error text or, when
 * that is empty, a fallback; the text persists between calls, so resetError belongs before the
 * call being checked.
 */
#include <norvia/ogr/OgrErrors.h>

#include <norvia/ogr/OgrFieldSupport.h>

#include <stdexcept>

namespace norvia::gdal {

void resetError()
{
    CPLErrorReset();
}

QString lastErrorMessage(const QString &fallback)
{
    const QString message = QString::fromUtf8(CPLGetLastErrorMsg());
    return message.isEmpty() ? fallback : message;
}

void throwLastError(const QString &fallback)
{
    throw std::runtime_error(lastErrorMessage(fallback).toStdString());
}

void checkOgr(OGRErr code)
{
    if (code != OGRERR_NONE)
        throwLastError(OgrFieldSupport::errorMessage(code));
}

void checkCpl(CPLErr code)
{
    // Warnings pass without an exception.
    if (code == CE_Failure || code == CE_Fatal)
        throwLastError(OgrFieldSupport::errorMessage(OGRERR_FAILURE));
}

} // namespace norvia::gdal
