/*
 * Fetches addresses through GDAL's HTTP client and gathers the messages GDAL reports while an
 * ErrorScope is alive. The scope empties the list and installs a handler that appends to it. The
 * error queries read that list together with GDAL's last error. A failed fetch throws, but first
 * raises the same text as a GDAL error, so the caller can still ask whether a login was refused.
 */
#include <norvia/yarvik/GdalDownloader.h>

#include <cpl_error.h>
#include <cpl_http.h>
#include <cpl_string.h>

#include <QRegularExpression>

#include <memory>
#include <stdexcept>

namespace norvia {

GdalDownloader::GdalDownloader(const QString &url, const QAuthenticator &authenticator, QObject *parent)
    : QObject(parent), m_url(url), m_authenticator(authenticator)
{
}

GdalDownloader::~GdalDownloader() = default;

namespace {

void CPL_STDCALL collect(CPLErr, CPLErrorNum, const char *message)
{
    // The user data is the list that ErrorScope pushed along with this handler.
    if (auto *errors = static_cast<QStringList *>(CPLGetErrorHandlerUserData()))
        errors->append(QString::fromUtf8(message));
}

} // namespace

GdalDownloader::ErrorScope::ErrorScope(GdalDownloader &downloader)
{
    // Messages of an earlier scope on the same downloader are gone from here on. GDAL keeps
    // handlers as a stack, so scopes must end in the reverse order of their start.
    downloader.m_errors.clear();
    CPLPushErrorHandlerEx(collect, &downloader.m_errors);
}

GdalDownloader::ErrorScope::~ErrorScope() { CPLPopErrorHandler(); }

QString GdalDownloader::errorText() const
{
    return m_errors.isEmpty() ? QString::fromUtf8(CPLGetLastErrorMsg()) : m_errors.join(QLatin1Char('\n'));
}

bool GdalDownloader::checkAuthenticationLastError() const
{
    // GDAL's HTTP reports a refused request as "HTTP error code : 401".
    static const QRegularExpression refused(QStringLiteral("\\b40[17]\\b"));
    // The pattern takes 401 and 407 as whole words, so "4010" does not match.
    if (refused.match(QString::fromUtf8(CPLGetLastErrorMsg())).hasMatch())
        return true;
    for (const QString &error : m_errors)
        if (refused.match(error).hasMatch())
            return true;
    return false;
}

QByteArray GdalDownloader::fetch(const QString &url, int timeoutSeconds) const
{
    CPLStringList options;
    options.SetNameValue("TIMEOUT", QByteArray::number(timeoutSeconds).constData());
    if (!m_authenticator.isNull()) {
        options.SetNameValue("HTTPAUTH", "BASIC");
        options.SetNameValue("USERPWD", (m_authenticator.user() + QLatin1Char(':') + m_authenticator.password()).toUtf8().constData());
    }
    const std::unique_ptr<CPLHTTPResult, void (*)(CPLHTTPResult *)> result(
        CPLHTTPFetch(url.toUtf8().constData(), options.List()), CPLHTTPDestroyResult);
    // A null result and a result that carries an error are separate failures, and both end in an
    // exception.
    if (!result)
        throw std::runtime_error(CPLGetLastErrorMsg());
    if (result->nStatus != 0 || result->pszErrBuf) {
        const QByteArray text = result->pszErrBuf ? QByteArray(result->pszErrBuf) : QByteArray(CPLGetLastErrorMsg());
        // The text is GDAL's error state as well, so that checkAuthenticationLastError reads it.
        CPLError(CE_Failure, CPLE_HttpResponse, "%s", text.constData());
        throw std::runtime_error(text.toStdString());
    }
    // The bytes are copied, because the result and its buffer are destroyed on return.
    return QByteArray(reinterpret_cast<const char *>(result->pabyData), result->nDataLen);
}

} // namespace norvia
