/*
 * Sends the WMS requests and sorts the answers into pictures, capabilities and errors. An image
 * request goes out through send, and its reply is tried as a picture first; whatever does not
 * decode is read as an error document. Extra parameters given with a request are taken back from
 * the reply's network manager and emitted with the picture, so the receiver can place it without
 * keeping state.
 */
#include <norvia/wms/WmsDownloader.h>

#include <norvia/utils/Text.h>
#include <norvia/yarvik/NetworkAccessManager.h>
#include <norvia/yarvik/WebUrl.h>

#include <QDomDocument>
#include <QNetworkReply>

namespace norvia {

WmsDownloader::WmsDownloader(QObject *parent) : Downloader(parent)
{
}

void WmsDownloader::setCapabilitiesData(QUrl &url)
{
    setParametersToUrl(url, {{QStringLiteral("SERVICE"), QStringLiteral("WMS")},
                             {QStringLiteral("REQUEST"), QStringLiteral("GetCapabilities")},
                             {QStringLiteral("VERSION"), QStringLiteral("1.3.0")}});
}

QUrl WmsDownloader::imageUrl(const QUrl &url)
{
    QUrl target = url;
    // With the environment switch on, plain http becomes https. An explicit port 80 is removed so
    // that the https default applies, while another port such as 8080 is kept.
    if (utils::checkEnvinronment("NORVIA_HTTP_AS_HTTPS") &&
        target.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0) {
        target.setScheme(QStringLiteral("https"));
        if (target.port() == 80)
            target.setPort(-1);
    }
    return target;
}

void WmsDownloader::getImage(const QUrl &url, const WebParameterList &params, const QAuthenticator &authenticator)
{
    send(imageUrl(url), params, authenticator, NetworkAccessManager::DataMode);
}

void WmsDownloader::readData(QNetworkReply *reply)
{
    const QByteArray body = reply->readAll();
    // The content decides, not the status: a service may send an XML exception with a success
    // code, and that simply fails to decode here.
    const QImage image = QImage::fromData(body);
    if (!image.isNull()) {
        const auto *manager = qobject_cast<NetworkAccessManager *>(reply->manager());
        emit readyImage(image, manager ? manager->extraParams() : WebParameterList());
        return;
    }
    QString detail = parseXmlError(body);
    // No recognised exception was found, so the body's own text serves as the detail.
    if (detail.isEmpty())
        detail = bodyText(body);
    emit errorServer(reply->errorString(), detail);
}

void WmsDownloader::readCapabilities(QNetworkReply *reply, const WebParameterList &params)
{
    emit readyCapabilities(reply, params);
}

// Returns a readable message for a known exception document and an empty string for anything else,
// which callers take as "no exception". An exception element without a code attribute also counts
// as not recognised.
QString WmsDownloader::parseXmlError(const QByteArray &body) const
{
    if (body.isEmpty())
        return QString();
    QDomDocument document;
    if (!document.setContent(body, false))
        return QString();
    const QDomElement root = document.documentElement();
    if (root.tagName() == QLatin1String("ExceptionReport")) {
        const QDomElement exception = root.firstChildElement(QStringLiteral("Exception"));
        if (!exception.isNull() && exception.hasAttribute(QStringLiteral("code"))) {
            // Code A with text B and description C gives "A: B (C)"; parts that are absent leave
            // out their punctuation too.
            QString result = exception.attribute(QStringLiteral("code"));
            const QDomElement text = exception.firstChildElement(QStringLiteral("ExceptionText"));
            if (!text.isNull())
                result += QStringLiteral(": %1").arg(text.text());
            const QDomElement description = exception.firstChildElement(QStringLiteral("Description"));
            if (!description.isNull() && !description.text().isEmpty())
                result += QStringLiteral(" (%1)").arg(description.text());
            return result;
        }
    }
    if (root.tagName() == QLatin1String("ServiceExceptionReport")) {
        const QDomElement exception = root.firstChildElement(QStringLiteral("ServiceException"));
        if (!exception.isNull() && exception.hasAttribute(QStringLiteral("code")))
            return QStringLiteral("%1: %2").arg(exception.attribute(QStringLiteral("code")), exception.text());
    }
    return QString();
}

} // namespace norvia
