#pragma once
// The base of the service clients. Every request goes through a manager of
// its own (a child of the downloader, freed with its reply) and ends in
// exactly one of:
// - certificateError(peer certificate, reason): the server's certificate was refused;
// - errorServer(message, detail): a transport failure after the attempts, an
//   HTTP error status or a refused address; the detail is the service's own
//   error text (parseXmlError), else the body up to its first NUL;
// - readCapabilities or readData, by the request's mode.
// A failure known before sending still arrives through the event loop, so
// a caller that connects after the call hears of it.

#include <norvia/yarvik/WebParameterList.h>

#include <QAuthenticator>
#include <QObject>
#include <QSslCertificate>
#include <QUrl>

class QNetworkReply;

namespace norvia {

class Downloader : public QObject
{
    Q_OBJECT
public:
    explicit Downloader(QObject *parent = nullptr);
    ~Downloader() override;

    // setCapabilitiesData(url) runs, then the GET is sent; the pending reply
    // (for progress and cancelling), null when the address was refused.
    QNetworkReply *getCapabilities(QUrl &url, const WebParameterList &params, const QAuthenticator &authenticator);
    QNetworkReply *getCapabilities(QUrl &url, const QAuthenticator &authenticator);

    // How often a request is sent before a transport failure is reported; 0: five times.
    int maximumAttempts() const { return m_maximumAttempts; }
    void setMaximumAttempts(int attempts) { m_maximumAttempts = attempts; }
    // The address of the last refused certificate (its host and port are what the user may trust).
    QUrl certificatePeer() const { return m_certificatePeer; }

signals:
    void errorServer(const QString &message, const QString &detail);
    void certificateError(const QSslCertificate &certificate, const QString &message);

public slots:
    // Routes a finished reply (see above) and frees it with its manager.
    void downloadFinished(QNetworkReply *reply);

protected:
    virtual void setCapabilitiesData(QUrl &url);
    virtual void readData(QNetworkReply *reply);
    virtual void readCapabilities(QNetworkReply *reply, const WebParameterList &params);
    // The service's error text in a reply body; empty when it holds none.
    virtual QString parseXmlError(const QByteArray &body) const;

    // Sends a GET of `url` in `mode` (NetworkAccessManager::Mode) with those
    // parameters and credentials; null when the address was refused.
    QNetworkReply *send(const QUrl &url, const WebParameterList &params, const QAuthenticator &authenticator, int mode);
    // The text of a body up to its first NUL.
    static QString bodyText(const QByteArray &body);

private:
    void reportLater(const QString &message, const QString &detail);

    int m_maximumAttempts = 0;
    QUrl m_certificatePeer;
};

} // namespace norvia
