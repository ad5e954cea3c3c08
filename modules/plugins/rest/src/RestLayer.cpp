/*
 * Draws a map layer by covering the viewport with squares and asking the service for one picture
 * per square. renderInNativeProjection blocks in a local event loop while RestDownloader answers:
 * a picture is painted as it arrives and its square is struck from the pending list. The wait ends
 * when the list is empty, at a reported error or when the timer runs out, so the result may be
 * partial.
 */
#include <norvia/rest/RestLayer.h>

#include <norvia/Logger.h>
#include <norvia/NotificationManager.h>
#include <norvia/render/MapContext.h>
#include <norvia/rest/RestDownloader.h>
#include <norvia/utils/Numbers.h>

#include <QEventLoop>
#include <QPainter>
#include <QReadWriteLock>
#include <QTimer>

#include <utility>

namespace norvia {

RestLayer::RestLayer(const std::shared_ptr<RestDataObject> &object, QObject *parent)
    : ReprojectableLayer(object, parent)
{
}

RestLayer::RestLayer(const RestLayer &other) : ReprojectableLayer(other), RasterLayerWithProperties(other)
{
}

RestDataObject *RestLayer::restObject() const
{
    return static_cast<RestDataObject *>(rasterObject().get());
}

render::Layer *RestLayer::clone() const
{
    return new RestLayer(*this);
}

RestLayer *RestLayer::fullClone() const
{
    // Shares the data object but goes through the plain constructor, so unlike clone it hands over
    // nothing else of this layer.
    return new RestLayer(std::dynamic_pointer_cast<RestDataObject>(rasterObject()), nullptr);
}

// Steps over the device area tile by tile and maps each tile to the scene, where it is widened to
// a square about its centre: a 512x256 tile at ten units per pixel spans 5120x2560 and is returned
// as 5120x5120. Both bounds are inclusive, so width 1024 with 512-wide tiles gives columns at 0,
// 512 and 1024. A tile side below 1 is refused, as a zero step would never end.
QVector<QRectF> RestLayer::tileRects(double width, double height, const QSize &tile, const QTransform &deviceToScene)
{
    QVector<QRectF> rects;
    if (width < 0 || tile.width() < 1 || tile.height() < 1)
        return rects;
    for (double x = 0; x <= width; x += tile.width()) {
        for (double y = 0; y <= height; y += tile.height()) {
            const QRectF scene = deviceToScene.mapRect(QRectF(x, y, tile.width(), tile.height()));
            const double side = std::max(scene.width(), scene.height());
            const QPointF centre = scene.center();
            rects << QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side);
        }
    }
    return rects;
}

bool RestLayer::renderInNativeProjection(const render::MapContext &ctx) const
{
    const auto source = std::dynamic_pointer_cast<RestDataSource>(rasterObject()->originalSource());
    if (!source)
        return false;
    const RestDefinition &definition = *source->restDefinition();
    const QSize tile = definition.size();
    if (tile.width() < 1 || tile.height() < 1) {
        LOG_WARNING() << "ArcGIS REST layer" << name() << "not drawn: image size" << tile.width() << "x"
                      << tile.height();
        return true;
    }
    const render::MapViewport &viewport = ctx.mapViewport();
    const render::RasterLayerPropertiesPtr properties = rasterLayerProperties();

    QVector<QRectF> pending;
    QReadWriteLock lock;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit, Qt::DirectConnection);
    RestDownloader client;
    client.setMaximumAttempts(definition.maxAttempts());

    const QString layerName = name();
    // Squares fail together: the loop may take several replies before it ends, the user hears once.
    bool reported = false;
    QObject::connect(
        &client, &Downloader::errorServer, &loop,
        [&](const QString &message, const QString &) {
            if (!std::exchange(reported, true))
                NotificationManager::staticPush(tr("Загрузка '%1'").arg(layerName), message, 1, 5000);
            loop.quit();
        },
        Qt::DirectConnection);
    QObject::connect(
        &client, &RestDownloader::readyImage, &loop,
        [&](QImage &image, QRectF r) {
            QWriteLocker locker(&lock);
            applyRasterLayerProperties(image, properties);
            ctx.painter()->drawImage(viewport.sceneToDevice().mapRect(r), image,
                                     QRectF(0, 0, image.width(), image.height()));
            const QSizeF precision(1e12, 1e12);
            pending.erase(std::remove_if(pending.begin(), pending.end(),
                                         [&](const QRectF &rect) { return utils::fuzzyCompareRects(rect, r, precision); }),
                          pending.end());
            if (pending.isEmpty())
                loop.quit();
        },
        Qt::DirectConnection);

    const QRectF device = viewport.deviceRect();
    pending = tileRects(device.width(), device.height(), tile, viewport.deviceToScene());
    // Iterates over a copy because the picture handler erases from pending, which would invalidate
    // the loop if a reply came in during it.
    for (const QRectF &rect : QVector<QRectF>(pending))
        client.requestImage(definition.urlForRect(rect), rect);
    timer.start(RestDataObject::waitMs());
    // A quit has no effect on a loop that has not started, so entering with nothing pending would
    // just wait for the timer.
    if (!pending.isEmpty())
        loop.exec();
    // The handlers capture locals by reference, some of which are destroyed before client; cutting
    // the connections keeps a late signal from reaching them.
    QObject::disconnect(&client, nullptr, &loop, nullptr);
    return true;
}

} // namespace norvia
