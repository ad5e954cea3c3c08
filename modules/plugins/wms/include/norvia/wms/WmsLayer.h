#pragma once
// The map layer of a WMS layer set. It draws by events: a pass draws the
// picture that has arrived for the layer, or asks for one for its view and
// returns; the arrival asks the map to draw again. In draw-once mode a pass
// waits (at most 30 s) for its picture instead.
//
// The request handler stands between drawing threads and the network: it
// takes each request into its own thread, lets a burst settle behind a
// growing delay, sends only the last one through a fresh downloader (so an
// older answer can never arrive) and turns answers and server errors into
// placed images.

#include <norvia/render/ImageCoordSystem.h>
#include <norvia/render/RasterLayer.h>
#include <norvia/wms/WmsDataProvider.h>

#include <QReadWriteLock>
#include <QTimer>

#include <memory>

namespace norvia {

class WmsRequestHandler : public QObject
{
    Q_OBJECT
public:
    explicit WmsRequestHandler(std::shared_ptr<WmsDataObject> object, QObject *parent = nullptr);
    ~WmsRequestHandler() override;

    // The delay before the next send: 100 ms per send left unanswered, at most 1000 ms.
    int delay() const { return m_step * 100; }

signals:
    // For the answer or the error of the request in flight; a null image
    // when the view misses the layers and nothing was sent.
    void readyImage(const norvia::render::ImageCoordSystem &im, const norvia::render::ViewportImpl &sourceVp);
    // May be emitted from any thread.
    void request(norvia::render::ViewportImpl mapViewport);

public slots:
    void takeRequestInCurrentThread(norvia::render::ViewportImpl viewport);
    void sendRequest();

private:
    void onResponse(const QImage &image, const WebParameterList &params);
    void onErrorServer(const QString &message, const QString &detail);

    std::shared_ptr<WmsDataObject> m_object;
    QTimer m_timer;
    render::ViewportImpl m_viewport;
    std::unique_ptr<WmsDownloader> m_downloader;
    quint8 m_step = 0;
};

class WmsLayer : public render::ReprojectableLayer, public render::RasterLayerWithProperties
{
    Q_OBJECT
public:
    WmsLayer(std::shared_ptr<WmsDataObject> object, QObject *parent);

    WmsDataObject *wmsObject() const { return m_object.get(); }
    WmsRequestHandler *requestHandler() const;

    // Shares this layer's handler and stored picture: the copies a map
    // view draws from hand their requests to the layer in the map.
    Layer *clone() const override;
    // An independent layer on the same object, with a handler of its own.
    WmsLayer *fullClone() const;

    cs::CoordSystemPtr coordSystem() const override;
    QRectF boundingRect() const override;
    bool canRenderInCS(const cs::CoordSystemPtr &system) const;
    // The view to request for a map view: the map's own when the server
    // serves its system for every layer, else the layer's system over the
    // transformed view; empty when the view does not transform.
    render::ViewportImpl getComfortViewport(const render::ViewportImpl &mapViewport) const;

    bool drawOnce() const { return m_drawOnce; }
    void setDrawOnce(bool drawOnce) { m_drawOnce = drawOnce; }

    // Draws the stored picture once: the next pass asks again.
    bool renderInNativeProjection(const render::MapContext &ctx) const override;

protected:
    void render_impl(const render::MapContext &ctx) const override;

private slots:
    void sl_readyObjectImage(const norvia::render::ImageCoordSystem &im);

private:
    struct Private;
    WmsLayer(const WmsLayer &other);
    bool hasImage() const;
    // Draws the stored picture, reprojected when it lies in another system than the map.
    void drawStored(const render::MapContext &ctx) const;

    std::shared_ptr<WmsDataObject> m_object;
    std::shared_ptr<Private> d;
    bool m_drawOnce = false;
};

} // namespace norvia
