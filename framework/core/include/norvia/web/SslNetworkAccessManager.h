#pragma once
// The network manager every web client of the program sends through: peers
// are verified as Qt does by default, and a certificate that fails is taken
// only when the user accepted exactly that one for that host and port
// (SslSettings). Any other is refused; the reply then carries the
// certificate and the reason (refusedCertificate) for the client to ask.

#include <QNetworkAccessManager>
#include <QSslCertificate>

namespace norvia::web {

class SslNetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    explicit SslNetworkAccessManager(QObject *parent = nullptr);

    // The certificate a reply was refused for; null when it was not.
    static QSslCertificate refusedCertificate(const QNetworkReply *reply);
    static QString refusedReason(const QNetworkReply *reply);

private:
    void onSslErrors(QNetworkReply *reply, const QList<QSslError> &errors);
};

} // namespace norvia::web
