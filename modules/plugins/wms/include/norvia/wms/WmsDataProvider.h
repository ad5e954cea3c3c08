#pragma once
// The WMS provider ("WmsDataProvider") and its data source: one server,
// its downloader and its parsed capabilities, fetched in the background or
// waited for, and the layer sets opened from it.

#include <norvia/dp/DataSource.h>
#include <norvia/dp/RasterDataObject.h>
#include <norvia/render/ImageCoordSystem.h>
#include <norvia/dp/WebDataProvider.h>
#include <norvia/wms/WmsCapabilitiesParams.h>
#include <norvia/wms/WmsDownloader.h>
#include <norvia/wms/WmsObjectDefinition.h>

#include <mutex>

namespace norvia {

class WmsDataProvider : public dp::WebDataProvider
{
    Q_OBJECT
public:
    explicit WmsDataProvider(QObject *parent = nullptr);

    QString id() const override { return QStringLiteral("WmsDataProvider"); }
    QString displayDescription() const override { return QStringLiteral("Web Map Service"); }

protected:
    dp::DataSourcePtr openDataSource_impl(const dp::DataSourceDefinitionPtr &definition) override;
    // A source on the definition's address; null when it names none.
    dp::DataSourcePtr openJson_impl(const dp::JsonDefinition &json) override;
};

class WmsDataSource : public dp::DataSource
{
    Q_OBJECT
public:
    WmsDataSource(std::shared_ptr<dp::WebDefinition> definition, dp::DataProvider *provider);
    ~WmsDataSource() override;

    dp::DataSourceDefinitionPtr dataSourceDefinition() const override { return m_definition; }
    QList<dp::DataObjectDefinitionPtr> contents() const override { return {}; }
    bool canOpenJson() const override { return true; }
    // The provider takes the JSON and it names at least one layer.
    bool canOpenJson(const dp::JsonDefinition &json) const;
    bool canRemoveEmpty() const override { return false; }

    WmsDownloader *downloader() const { return m_downloader; }
    const dp::WebDefinition &webDefinition() const { return *m_definition; }
    // The stored server's credentials the requests answer a challenge with.
    QAuthenticator authenticator() const;
    const WmsCapabilitiesParams &capabilitiesParams() const { return *m_capabilities; }

    // The definition of a JSON open with the gaps filled from the
    // capabilities (the first layer's nearest system, the best format);
    // waits for the capabilities, throws WebError when they fail.
    std::shared_ptr<const WmsObjectDefinition> resolveJson(const dp::JsonDefinition &json);

signals:
    void readyCapabilities(const norvia::WebParameterList &params);
    void errorCapabilities(const QString &message);

public slots:
    // The pending reply, null when the address was refused (the error comes as errorCapabilities).
    QNetworkReply *retrieveCapabilites(const norvia::WebParameterList &params);
    // Returns at once when the capabilities were parsed before; else runs a
    // nested event loop (user input included) until they arrive or fail.
    void waitForCapabilities();
    void retrieveCapabilitiesSynchronously();

private slots:
    void sl_readyCapabilities(QNetworkReply *reply, const norvia::WebParameterList &params);
    void sl_errorServer(const QString &message, const QString &detail);
    void sl_certificateError(const QSslCertificate &certificate, const QString &reason);

protected:
    dp::DataObjectPtr openDataObject_impl(const dp::DataObjectDefinitionPtr &definition) override;
    dp::DataObjectPtr openJson_impl(const dp::JsonDefinition &json) override;

private:
    std::shared_ptr<dp::WebDefinition> m_definition;
    WmsDownloader *m_downloader;
    std::unique_ptr<WmsCapabilitiesParams> m_capabilities;
};

// One chosen layer set of a server, as a raster of the catalog. It holds
// no pixels: every picture is a GetMap request for one view.
class WmsDataObject : public dp::RasterDataObject
{
    Q_OBJECT
public:
    // Throws std::logic_error when the parsed capabilities do not offer the
    // definition's system for every chosen layer.
    WmsDataObject(std::shared_ptr<const WmsObjectDefinition> definition, std::shared_ptr<WmsDataSource> source);

    dp::DataObjectDefinitionPtr definition() const override { return m_definition; }
    const WmsObjectDefinition &wmsDefinition() const { return *m_definition; }
    std::shared_ptr<dp::DataSource> originalSource() const override { return m_source; }
    dp::AccessMode accessMode() const override { return dp::Access_ReadOnly; }

    // Whether every chosen layer offers the text (exact match).
    bool containsCRS(const QString &crs) const { return m_supported.contains(crs); }
    QHash<QString, QRectF> rectsLayers() const;

    // The definition's system over the layers' bounds; computed once.
    dp::GeoRect geoRect() const override;
    cs::CoordSystemPtr coordSystem() const override { return geoRect().coordSystem(); }
    bool hasTransform() const override { return true; }
    // The primary screen's size (1024 x 768 without a screen).
    QSize size() const override;

    // Sends the GetMap request of the view with that downloader, which must
    // belong to the calling thread; the answer comes as its readyImage or
    // errorServer. False when the view misses the layers: nothing was sent.
    // A failure while building comes as errorServer and is thrown on.
    bool requestImage2(const render::ViewportImpl &viewport, WmsDownloader *downloader) const;
    // An answer placed by the parameters that travelled with its request;
    // the image with its viewport, and the requested view's viewport.
    static std::pair<render::ImageCoordSystem, render::ViewportImpl> placeAnswer(const QImage &image,
                                                                                 const WebParameterList &params);

protected:
    QString defaultName_impl() const override;

private:
    std::shared_ptr<const WmsObjectDefinition> m_definition;
    std::shared_ptr<WmsDataSource> m_source;
    QStringList m_supported;
    mutable std::once_flag m_geoRectOnce;
    mutable dp::GeoRect m_geoRect;
};

} // namespace norvia
