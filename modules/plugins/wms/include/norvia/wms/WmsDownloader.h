#pragma once
// The WMS client: the GetCapabilities parameters, one GetMap image per
// call, and the two WMS exception documents read into one line of text.

#include <norvia/yarvik/Downloader.h>

#include <QImage>

namespace norvia {

class WmsDownloader : public Downloader
{
    Q_OBJECT
public:
    explicit WmsDownloader(QObject *parent = nullptr);

    // The answer comes as readyImage or errorServer.
    void getImage(const QUrl &url, const WebParameterList &params, const QAuthenticator &authenticator);

    QString parseXmlError(const QByteArray &body) const override;
    // The address an image is asked at: with NORVIA_HTTP_AS_HTTPS set, a
    // plain-http address goes over https (its own scheme only, never
    // addresses inside its query).
    static QUrl imageUrl(const QUrl &url);

signals:
    void readyImage(const QImage &image, const norvia::WebParameterList &params);
    void readyCapabilities(QNetworkReply *reply, const norvia::WebParameterList &params);

protected:
    void setCapabilitiesData(QUrl &url) override;
    void readData(QNetworkReply *reply) override;
    void readCapabilities(QNetworkReply *reply, const WebParameterList &params) override;
};

} // namespace norvia
