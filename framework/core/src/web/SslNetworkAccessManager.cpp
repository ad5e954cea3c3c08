/*
 * Decides whether a request continues despite TLS errors, by asking SslSettings about the host,
 * port and certificate. For a refusal it stores the certificate and the reasons as properties on
 * the reply, where refusedCertificate and refusedReason read them back once the request has ended.
 */
#include <norvia/web/SslNetworkAccessManager.h>
#include <norvia/web/SslSettings.h>

#include <QNetworkReply>
#include <QSslError>
#include <QStringList>

namespace norvia::web {

namespace {
const char *const refusedCertificateProperty = "norvia.refusedCertificate";
const char *const refusedReasonProperty = "norvia.refusedReason";
} // namespace

SslNetworkAccessManager::SslNetworkAccessManager(QObject *parent) : QNetworkAccessManager(parent)
{
    // Redirects are followed, but never from https down to http.
    setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    connect(this, &QNetworkAccessManager::sslErrors, this, &SslNetworkAccessManager::onSslErrors);
}

QSslCertificate SslNetworkAccessManager::refusedCertificate(const QNetworkReply *reply)
{
    const QByteArray pem = reply->property(refusedCertificateProperty).toByteArray();
    // A reply without the property yields an empty array and so a null certificate.
    return pem.isEmpty() ? QSslCertificate() : QSslCertificate(pem, QSsl::Pem);
}

QString SslNetworkAccessManager::refusedReason(const QNetworkReply *reply)
{
    return reply->property(refusedReasonProperty).toString();
}

void SslNetworkAccessManager::onSslErrors(QNetworkReply *reply, const QList<QSslError> &errors)
{
    const QSslCertificate peer = reply->sslConfiguration().peerCertificate();
    const QUrl url = reply->url();
    // 443 is used when the URL names no port, so both spellings lead to the same decision.
    if (SslSettings::isAccepted(url.host(), url.port(443), peer)) {
        // Only these errors, for the certificate the user accepted.
        reply->ignoreSslErrors(errors);
        return;
    }
    QStringList reasons;
    for (const QSslError &error : errors)
        reasons << error.errorString();
    // Without ignoreSslErrors the request fails after this slot returns, so the notes are left now
    // for whoever handles finished. RepeatNetworkAccess does not retry a reply that has a reason.
    reply->setProperty(refusedCertificateProperty, peer.toPem());
    reply->setProperty(refusedReasonProperty, reasons.join(QLatin1Char('\n')));
}

} // namespace norvia::web
