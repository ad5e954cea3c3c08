#pragma once
// The HTTP client of ArcGIS REST map services: the service description,
// the layer list and exported images, read into plain records and handed
// out as signals on the client's thread. Transport failures, HTTP errors
// and refused certificates come from the downloader base as errorServer or
// certificateError. REST requests carry no credentials.

#include <norvia/yarvik/Downloader.h>

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QRectF>
#include <QString>
#include <QUrl>

namespace norvia {

struct RestJsonCapabilities
{
    QString mapName;
    // "description", else "serviceDescription".
    QString description;
    // -1 unless the reply holds both.
    int maxImageWidth = -1;
    int maxImageHeight = -1;
    // 0: the reply names no system.
    int wkid = 0;
    QUrl url;
    QByteArray data;
};

struct RestJsonLayerInfo
{
    int id = 0;
    QString name;
    // -1: a top layer.
    int parentId = -1;
};

using RestJsonLayerInfoList = QList<RestJsonLayerInfo>;

// The layers of a layer-list body in reply order; `error` stays empty on
// success and holds the parser's text or, for an "error" reply, the body.
RestJsonLayerInfoList parseLayerList(const QByteArray &body, QString &error);
// The rectangle a "bbox=" of an export address names; empty when it names none.
QRectF bboxFromUrl(const QUrl &url);

class RestDownloader : public Downloader
{
    Q_OBJECT
public:
    explicit RestDownloader(QObject *parent = nullptr);

    // The reply reaches readyCapabilities or errorServer.
    void requestCapabilities(const QUrl &url);
    // The layer list (readyLayerList) or an export (readyImage), by the reply's path.
    void requestData(const QUrl &url);
    // An export whose reply is placed at `rect` whatever address it came back from.
    void requestImage(const QUrl &url, const QRectF &rect);

signals:
    // Connected directly, a receiver may change the image in place.
    void readyImage(QImage &image, QRectF r);
    void readyLayerList(norvia::RestJsonLayerInfoList list);
    void readyCapabilities(norvia::RestJsonCapabilities params);

protected:
    void readData(QNetworkReply *reply) override;
    void readCapabilities(QNetworkReply *reply, const WebParameterList &params) override;
};

// Makes the records known to queued connections and variants; safe to call again.
void registerRestMetaTypes();

} // namespace norvia

Q_DECLARE_METATYPE(norvia::RestJsonCapabilities)
Q_DECLARE_METATYPE(norvia::RestJsonLayerInfo)
Q_DECLARE_METATYPE(norvia::RestJsonLayerInfoList)
