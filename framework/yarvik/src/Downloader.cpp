/*
 * Sends the requests of a web service and sorts each finished reply into a refused certificate, a
 * failure, data or capabilities. The hooks for reading and parsing are empty here and do nothing
 * until a subclass overrides them. Each request gets its own manager, which carries the
 * credentials, parameters and mode, and downloadFinished reads the mode and parameters back from
 * it. Reply and manager are released together once the reply has been handled.
 */
#include <norvia/Logger.h>
#include <norvia/web/RepeatNetworkAccess.h>
#include <norvia/yarvik/Downloader.h>
#include <norvia/yarvik/NetworkAccessManager.h>
#include <norvia/yarvik/WebUrl.h>

#include <QNetworkReply>
#include <QTimer>

namespace norvia {

Downloader::Downloader(QObject *parent) : QObject(parent)
{
    // Queued connections look the type up by this name, so it is registered before a request can
    // be made.
    qRegisterMetaType<WebParameterList>("norvia::WebParameterList");
}

Downloader::~Downloader() = default;

QNetworkReply *Downloader::getCapabilities(QUrl &url, const WebParameterList &params,
                                           const QAuthenticator &authenticator)
{
    // The hook gets the caller's own url, so whatever an override adds is in the request and also
    // visible to the caller afterwards.
    setCapabilitiesData(url);
    return send(url, params, authenticator, NetworkAccessManager::CapabilitiesMode);
}

QNetworkReply *Downloader::getCapabilities(QUrl &url, const QAuthenticator &authenticator)
{
    return getCapabilities(url, WebParameterList(), authenticator);
}

void Downloader::setCapabilitiesData(QUrl &)
{
}

void Downloader::readData(QNetworkReply *)
{
}

void Downloader::readCapabilities(QNetworkReply *, const WebParameterList &)
{
}

QString Downloader::parseXmlError(const QByteArray &) const
{
    return {};
}

QString Downloader::bodyText(const QByteArray &body)
{
    // The text ends at the first NUL byte: a body of "abc", NUL, "def" gives "abc".
    const int nul = body.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? body : body.left(nul));
}

void Downloader::reportLater(const QString &message, const QString &detail)
{
    // The zero timer fires from the event loop, so the caller has its null return before
    // errorServer arrives. With this object as context, the report is dropped if the downloader is
    // destroyed first.
    QTimer::singleShot(0, this, [this, message, detail] { emit errorServer(message, detail); });
}

QNetworkReply *Downloader::send(const QUrl &url, const WebParameterList &params, const QAuthenticator &authenticator,
                                int mode)
{
    // A refused address returns null and starts no request, so callers must check the result
    // before they use the reply.
    if (!isWebUrl(url)) {
        const QString shown = url.toDisplayString(QUrl::RemoveUserInfo);
        LOG_WARNING() << "Refused to request" << shown;
        reportLater(tr("Адрес %1 не является адресом веб-сервиса (ожидается http или https)").arg(shown), {});
        return nullptr;
    }
    auto *manager = new NetworkAccessManager(this);
    QAuthenticator credentials = authenticator;
    // Credentials written into the address go through the authenticator, never on the wire as given.
    if (credentials.user().isEmpty() && !url.userName().isEmpty()) {
        // Credentials passed by the caller win; those in the address are used only when the caller
        // gave no user name.
        credentials.setUser(url.userName());
        credentials.setPassword(url.password());
    }
    manager->setAuthenticator(credentials);
    manager->setExtraParams(params);
    manager->setCurrentMode(mode);
    QNetworkRequest request(url.adjusted(QUrl::RemoveUserInfo));
    // The origin is the address without user info, against which the manager can compare the
    // server that asks for a login.
    manager->setOrigin(request.url());
    auto *access = new web::RepeatNetworkAccess(manager, request, m_maximumAttempts, manager);
    connect(access, &web::RepeatNetworkAccess::finished, this, &Downloader::downloadFinished);
    LOG_DEBUG() << "GET" << request.url().toDisplayString();
    return access->start();
}

void Downloader::downloadFinished(QNetworkReply *reply)
{
    auto *manager = qobject_cast<NetworkAccessManager *>(reply->manager());
    auto *access = qobject_cast<web::RepeatNetworkAccess *>(sender());
    try {
        // This test comes before the general error branch, so a refused certificate is reported
        // through certificateError with the certificate itself and not as an ordinary failure.
        const QString refused = web::SslNetworkAccessManager::refusedReason(reply);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (!refused.isEmpty()) {
            LOG_WARNING() << "Certificate refused for" << reply->url().host() << refused;
            m_certificatePeer = reply->url().adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery);
            emit certificateError(web::SslNetworkAccessManager::refusedCertificate(reply), refused);
        } else if (reply->error() != QNetworkReply::NoError || status >= 400) {
            // The server often explains a failure in its body. The service's own parser is tried
            // first, and the plain text is the fallback when it finds nothing.
            const QByteArray body = reply->readAll();
            QString detail = parseXmlError(body);
            if (detail.isEmpty())
                detail = bodyText(body);
            // The timeout is divided as a floating-point number, so 2500 ms is shown as 2.5 s.
            const QString message =
                access && access->timedOut()
                    ? tr("Сервер не ответил за %1 с").arg(web::RepeatNetworkAccess::transferTimeout() / 1000.0)
                    : reply->errorString();
            LOG_WARNING() << "Request failed:" << reply->url().toDisplayString(QUrl::RemoveUserInfo) << message;
            emit errorServer(message, detail);
        } else if (manager && manager->currentMode() == NetworkAccessManager::DataMode) {
            readData(reply);
        } else {
            readCapabilities(reply, manager ? manager->extraParams() : WebParameterList());
        }
    } catch (const std::exception &error) {
        // Nothing may leave a slot that Qt's network code called.
        LOG_ERROR() << "Reply handling failed:" << error.what();
        emit errorServer(QString::fromUtf8(error.what()), {});
    }
    // The reply is still inside its own signal here, so deletion waits for the event loop. The
    // read hooks must take what they need before they return.
    reply->deleteLater();
    if (manager)
        manager->deleteLater();
}

} // namespace norvia
