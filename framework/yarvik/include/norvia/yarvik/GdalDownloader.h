#pragma once
// The base of the service clients that read through GDAL (its drivers and
// its HTTP): the capabilities address and the credentials of one server,
// and whether GDAL's last failure on this thread was a refusal of them.

#include <QAuthenticator>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

namespace norvia {

class GdalDownloader : public QObject
{
    Q_OBJECT
public:
    GdalDownloader(const QString &url, const QAuthenticator &authenticator, QObject *parent = nullptr);
    ~GdalDownloader() override;

    const QString &urlCapabilities() const { return m_url; }
    const QAuthenticator &authenticator() const { return m_authenticator; }

    // Whether GDAL's last error on the calling thread, or one of the errors
    // of the last ErrorScope, is an HTTP 401 or 407.
    bool checkAuthenticationLastError() const;

protected:
    // Gathers GDAL's errors of the calling thread while it lives (a refusal
    // is often followed by a parse error, which GDAL keeps as the last one).
    class ErrorScope
    {
    public:
        explicit ErrorScope(GdalDownloader &downloader);
        ~ErrorScope();
        ErrorScope(const ErrorScope &) = delete;
        ErrorScope &operator=(const ErrorScope &) = delete;
    };
    // The errors of the last ErrorScope, one a line; GDAL's last error when it saw none.
    QString errorText() const;

    // The body of a GET through GDAL's HTTP with the credentials (Basic)
    // and the time-out; throws std::runtime_error with GDAL's text, also
    // for an HTTP error status.
    QByteArray fetch(const QString &url, int timeoutSeconds) const;

private:
    QString m_url;
    QAuthenticator m_authenticator;
    QStringList m_errors;
};

} // namespace norvia
