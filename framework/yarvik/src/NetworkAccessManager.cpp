/*
 * Answers a server's request for a login with the stored credentials, once per reply and only for
 * the server the request was meant for. The mark of an answered reply is a property on the reply
 * itself.
 */
#include <norvia/yarvik/NetworkAccessManager.h>

#include <QNetworkReply>

namespace norvia {

namespace {
const char *const answeredProperty = "norvia.authenticationAnswered";

bool sameServer(const QUrl &a, const QUrl &b)
{
    // A missing port counts as the scheme's default, so https without a port equals https on 443,
    // while http on the same host differs.
    const int defaultPort = a.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(defaultPort) == b.port(defaultPort);
}
} // namespace

NetworkAccessManager::NetworkAccessManager(QObject *parent) : web::SslNetworkAccessManager(parent)
{
    connect(this, &QNetworkAccessManager::authenticationRequired, this,
            &NetworkAccessManager::onAuthenticationRequired);
}

void NetworkAccessManager::onAuthenticationRequired(QNetworkReply *reply, QAuthenticator *authenticator)
{
    // Leaving the authenticator empty makes Qt end the reply with the server's 401.
    if (m_authenticator.user().isEmpty() || reply->property(answeredProperty).toBool())
        return;
    if (!sameServer(m_origin, reply->url()))
        return;
    // Qt asks again when a login was refused; the mark stops the same credentials from being sent
    // in a loop.
    reply->setProperty(answeredProperty, true);
    authenticator->setUser(m_authenticator.user());
    authenticator->setPassword(m_authenticator.password());
}

} // namespace norvia
