/*
 * Fetches the description, layer list and map pictures of a REST map service and turns the replies
 * into signals. The request methods hand an address to the base class's send, with a mode that
 * tells the description apart from other data; the readers then decode what comes back. readData
 * chooses between layer list and picture by the path the reply came from. JSON that does not parse
 * leaves through errorServer, while an undecodable picture is still delivered, as a null image.
 */
#include <norvia/rest/RestDownloader.h>

#include <norvia/Logger.h>
#include <norvia/yarvik/NetworkAccessManager.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QRegularExpression>

namespace norvia {

namespace {

const QString rectParameter = QStringLiteral("rect");

// The pattern is compiled at first use and kept in a function-local static, whose initialisation
// runs once even under concurrent calls. The same number form fills the four named groups, since
// arg replaces every %1.
const QRegularExpression &bboxPattern()
{
    static const QRegularExpression pattern = [] {
        const QString number = QStringLiteral("-{0,1}\\d+.\\d+");
        return QRegularExpression(
            QStringLiteral("bbox=(?<xmin>%1),(?<ymin>%1),(?<xmax>%1),(?<ymax>%1)").arg(number));
    }();
    return pattern;
}

const QRegularExpression &layersPattern()
{
    static const QRegularExpression pattern(QStringLiteral("/layers$"));
    return pattern;
}

} // namespace

// Queued connections copy signal arguments through the meta-type system, so the records must be
// registered before they cross threads. Registering again is harmless, which lets the constructor
// call this for each client.
void registerRestMetaTypes()
{
    qRegisterMetaType<RestJsonCapabilities>("norvia::RestJsonCapabilities");
    qRegisterMetaType<RestJsonLayerInfo>("norvia::RestJsonLayerInfo");
    qRegisterMetaType<RestJsonLayerInfoList>("norvia::RestJsonLayerInfoList");
}

// Returns the list and reports failure through error, which is cleared first so that an empty
// string means success. A root that is an array becomes an empty object, giving an empty list and
// no error.
RestJsonLayerInfoList parseLayerList(const QByteArray &body, QString &error)
{
    error.clear();
    QJsonParseError parsing;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parsing);
    if (parsing.error != QJsonParseError::NoError) {
        error = parsing.errorString();
        return {};
    }
    const QJsonObject root = document.object();
    RestJsonLayerInfoList layers;
    if (root.contains(QLatin1String("layers"))) {
        for (const QJsonValue &element : root.value(QLatin1String("layers")).toArray()) {
            const QJsonObject layer = element.toObject();
            if (layer.isEmpty())
                continue;
            RestJsonLayerInfo info;
            // An absent or null parent leaves the record's default parentId in place, so a
            // top-level layer stays distinct from a child of layer 0.
            const QJsonValue parent = layer.value(QLatin1String("parentLayer"));
            if (!parent.isUndefined() && !parent.isNull())
                info.parentId = parent.toObject().value(QLatin1String("id")).toInt();
            info.id = layer.value(QLatin1String("id")).toInt();
            info.name = layer.value(QLatin1String("name")).toString();
            layers << info;
        }
    } else if (root.contains(QLatin1String("error"))) {
        // The service's error object is passed on as its raw JSON text, cut at the first NUL byte
        // if there is one.
        const int nul = body.indexOf('\0');
        error = QString::fromUtf8(nul < 0 ? body : body.left(nul));
    }
    return layers;
}

QRectF bboxFromUrl(const QUrl &url)
{
    const QRegularExpressionMatch match = bboxPattern().match(url.toString());
    if (!match.hasMatch())
        return {};
    const double xmin = match.captured(QStringLiteral("xmin")).toDouble();
    const double ymin = match.captured(QStringLiteral("ymin")).toDouble();
    const double xmax = match.captured(QStringLiteral("xmax")).toDouble();
    const double ymax = match.captured(QStringLiteral("ymax")).toDouble();
    // The address holds two corners while QRectF wants a size: -1.5,2.25,10.5,20.75 becomes x
    // -1.5, y 2.25, width 12, height 18.5.
    return QRectF(xmin, ymin, xmax - xmin, ymax - ymin);
}

RestDownloader::RestDownloader(QObject *parent) : Downloader(parent)
{
    registerRestMetaTypes();
}

void RestDownloader::requestCapabilities(const QUrl &url)
{
    send(url, WebParameterList(), QAuthenticator(), NetworkAccessManager::CapabilitiesMode);
}

void RestDownloader::requestData(const QUrl &url)
{
    send(url, WebParameterList(), QAuthenticator(), NetworkAccessManager::DataMode);
}

void RestDownloader::requestImage(const QUrl &url, const QRectF &rect)
{
    WebParameterList params;
    // The rectangle travels beside the request as well as inside the address, and readData looks
    // it up under the same key.
    params.setValue(rectParameter, rect);
    send(url, params, QAuthenticator(), NetworkAccessManager::DataMode);
}

void RestDownloader::readCapabilities(QNetworkReply *reply, const WebParameterList &)
{
    const QByteArray body = reply->readAll();
    QJsonParseError parsing;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parsing);
    if (parsing.error != QJsonParseError::NoError) {
        emit errorServer(parsing.errorString(), QString());
        return;
    }
    const QJsonObject root = document.object();
    RestJsonCapabilities capabilities;
    if (root.contains(QLatin1String("mapName")))
        capabilities.mapName = root.value(QLatin1String("mapName")).toString();
    if (root.contains(QLatin1String("description")))
        capabilities.description = root.value(QLatin1String("description")).toString();
    // An empty description counts as missing, so serviceDescription fills in.
    if (capabilities.description.isEmpty() && root.contains(QLatin1String("serviceDescription")))
        capabilities.description = root.value(QLatin1String("serviceDescription")).toString();
    if (root.contains(QLatin1String("maxImageWidth")) && root.contains(QLatin1String("maxImageHeight"))) {
        capabilities.maxImageWidth = root.value(QLatin1String("maxImageWidth")).toInt();
        capabilities.maxImageHeight = root.value(QLatin1String("maxImageHeight")).toInt();
    }
    // The match is case-sensitive, and a reply without the capabilities text, such as an error
    // object, is turned away here as well.
    if (!root.value(QLatin1String("capabilities")).toString().contains(QLatin1String("Map"))) {
        emit errorServer(QCoreApplication::translate("QObject", "Поддержка карты отсутствует"), QString());
        return;
    }
    const QJsonObject system = root.value(QLatin1String("spatialReference")).toObject();
    if (system.contains(QLatin1String("wkid")))
        capabilities.wkid = system.value(QLatin1String("wkid")).toInt();
    capabilities.data = body;
    capabilities.url = reply->url();
    emit readyCapabilities(capabilities);
}

void RestDownloader::readData(QNetworkReply *reply)
{
    const QByteArray body = reply->readAll();
    // The query is left out of the match, so the end of the path alone decides.
    if (layersPattern().match(reply->url().path(QUrl::FullyDecoded)).hasMatch()) {
        QString error;
        const RestJsonLayerInfoList layers = parseLayerList(body, error);
        if (error.isEmpty())
            emit readyLayerList(layers);
        else
            emit errorServer(error, QString());
        return;
    }
    // The rectangle sent with the request holds even when the server moved or rewrote the address.
    const auto *manager = qobject_cast<NetworkAccessManager *>(reply->manager());
    const QVariant sent = manager ? manager->extraParams().value(rectParameter) : QVariant();
    QRectF rect = sent.isValid() ? sent.toRectF() : bboxFromUrl(reply->url());
    QImage image = QImage::fromData(body);
    if (image.isNull())
        LOG_DEBUG() << "Export reply is no picture:" << reply->url().toDisplayString(QUrl::RemoveUserInfo);
    // Emitted even for a null image, because RestLayer counts a square as answered when this
    // signal arrives.
    emit readyImage(image, rect);
}

} // namespace norvia
