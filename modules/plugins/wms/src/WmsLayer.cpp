/*
 * Draws WMS pictures on a map, asking for them as the view changes. A render without a stored
 * picture emits a request to the handler, whose timer gathers quick requests into one; the answer
 * is stored under a lock and triggers a redraw, and that redraw draws the picture and uses it up.
 * In draw-once mode the render instead waits in a local event loop for the answer. Shallow copies
 * share the handler and the stored picture, while a full clone gets its own.
 */
#include <norvia/wms/WmsLayer.h>

#include <norvia/Logger.h>
#include <norvia/NotificationManager.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/CoordTransform.h>
#include <norvia/render/MapContext.h>
#include <norvia/wms/WmsGetMap.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QPainter>
#include <QThread>

#include <cmath>

namespace norvia {

namespace {

void registerPlacedImageTypes()
{
    // Signals carrying these types may be queued between threads, and Qt can only copy registered
    // types into a queued call.
    qRegisterMetaType<render::ImageCoordSystem>("norvia::render::ImageCoordSystem");
    qRegisterMetaType<render::ViewportImpl>("norvia::render::ViewportImpl");
    qRegisterMetaType<WebParameterList>("norvia::WebParameterList");
}

constexpr int DetailLimit = 1024;
constexpr int DrawOnceWaitMs = 30000;

} // namespace

WmsRequestHandler::WmsRequestHandler(std::shared_ptr<WmsDataObject> object, QObject *parent)
    : QObject(parent), m_object(std::move(object)), m_timer(this)
{
    registerPlacedImageTypes();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &WmsRequestHandler::sendRequest);
    // The handler listens to its own signal, so a request emitted on a render thread is queued to
    // the handler's thread, the only one allowed to start its timer.
    connect(this, &WmsRequestHandler::request, this, &WmsRequestHandler::takeRequestInCurrentThread);
}

WmsRequestHandler::~WmsRequestHandler() = default;

void WmsRequestHandler::takeRequestInCurrentThread(render::ViewportImpl viewport)
{
    m_viewport = viewport;
    // Restarting the single-shot timer drops the pending shot: of several quick requests only the
    // last viewport is sent.
    m_timer.start(delay());
}

void WmsRequestHandler::sendRequest()
{
    // Counts sends since the last outcome, up to 10; an answer, an error or an empty request sets
    // it back to zero.
    if (m_step < 10)
        ++m_step;
    // Dropping the downloader abandons its reply: an older answer never comes.
    m_downloader = std::make_unique<WmsDownloader>();
    connect(m_downloader.get(), &WmsDownloader::readyImage, this, &WmsRequestHandler::onResponse);
    connect(m_downloader.get(), &Downloader::errorServer, this, &WmsRequestHandler::onErrorServer);
    try {
        // Both signals must be connected before this call, because it can emit errorServer before
        // it returns.
        if (!m_object->requestImage2(m_viewport, m_downloader.get())) {
            // Nothing to ask for: the waiting draw-once pass ends at once.
            m_step = 0;
            emit readyImage(render::ImageCoordSystem{}, m_viewport);
        }
    } catch (const std::exception &error) {
        // Already reported through errorServer; nothing may leave a slot.
        LOG_ERROR() << "GetMap request not sent:" << error.what();
    }
}

void WmsRequestHandler::onResponse(const QImage &image, const WebParameterList &params)
{
    m_step = 0;
    try {
        const auto placed = WmsDataObject::placeAnswer(image, params);
        emit readyImage(placed.first, placed.second);
    } catch (const std::exception &error) {
        LOG_ERROR() << "GetMap answer not placed:" << error.what();
        // A picture that cannot be placed takes the error path, so listeners still receive a
        // readyImage and do not wait on.
        onErrorServer(QString::fromUtf8(error.what()), QString());
    }
}

// Turns a failure into a picture with the message on it and emits it as an ordinary readyImage.
// The layer then has something to show, and a draw-once render stops waiting.
void WmsRequestHandler::onErrorServer(const QString &message, const QString &detail)
{
    const QString text = QStringLiteral("%1. %2").arg(message, detail);
    m_step = 0;
    const QRectF device = m_viewport.deviceRect();
    // Rounds to the nearest pixel with a minimum of one, since a QImage of zero size is null and
    // could not be painted on.
    QImage image(std::max(1, int(std::floor(device.width() + 0.5))), std::max(1, int(std::floor(device.height() + 0.5))),
                 QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the image is handed on.
        QPainter painter(&image);
        painter.setPen(Qt::gray);
        painter.drawText(QPointF(10, 20), text);
    }
    emit readyImage(render::ImageCoordSystem{image, m_viewport}, m_viewport);
    // Only the notification shortens the detail; the drawn text keeps it whole.
    NotificationManager::staticPush(message, detail.left(DetailLimit), 2, 5000);
}

// Shared by a layer and its shallow copies; the handler stays on the thread
// that made it, whichever copy goes last.
struct WmsLayer::Private
{
    // The handler gets no parent, so this struct is its sole owner.
    explicit Private(const std::shared_ptr<WmsDataObject> &object) : handler(new WmsRequestHandler(object)) {}
    ~Private()
    {
        // A QObject must not be deleted from a foreign thread while its own may be delivering
        // events to it; deleteLater passes the deletion to that thread.
        if (QThread::currentThread() == handler->thread())
            delete handler;
        else
            handler->deleteLater();
    }
    Private(const Private &) = delete;
    Private &operator=(const Private &) = delete;

    WmsRequestHandler *handler;
    // Guards image, viewport and hasImage as one unit: they are written together and must be read
    // as a matching set.
    mutable QReadWriteLock lock;
    QImage image;
    render::ViewportImpl viewport;
    bool hasImage = false;
};

WmsLayer::WmsLayer(std::shared_ptr<WmsDataObject> object, QObject *parent)
    : ReprojectableLayer(object, parent), m_object(object), d(std::make_shared<Private>(object))
{
    connect(d->handler, &WmsRequestHandler::readyImage, this, &WmsLayer::sl_readyObjectImage, Qt::UniqueConnection);
}

// Shares the handler and the stored picture and makes no new connection; the layer that created
// them goes on storing the answers.
WmsLayer::WmsLayer(const WmsLayer &other)
    : ReprojectableLayer(other), RasterLayerWithProperties(other), m_object(other.m_object), d(other.d),
      m_drawOnce(other.m_drawOnce)
{
}

WmsRequestHandler *WmsLayer::requestHandler() const
{
    return d->handler;
}

render::Layer *WmsLayer::clone() const
{
    return new WmsLayer(*this);
}

// Builds a separate handler and picture store, so requests of the clone and of this layer do not
// replace one another. Only the drawing properties and the draw-once flag are carried over.
WmsLayer *WmsLayer::fullClone() const
{
    auto *layer = new WmsLayer(m_object, nullptr);
    layer->setRasterLayerProperties(rasterLayerProperties());
    layer->m_drawOnce = m_drawOnce;
    return layer;
}

cs::CoordSystemPtr WmsLayer::coordSystem() const
{
    return m_object->geoRect().coordSystem();
}

QRectF WmsLayer::boundingRect() const
{
    return m_object->geoRect().rect();
}

bool WmsLayer::canRenderInCS(const cs::CoordSystemPtr &system) const
{
    if (!system)
        return false;
    const cs::CoordSystemPtr own = coordSystem();
    return (own && own->isEqual(system)) || m_object->containsCRS(crsForCoordSystem(system));
}

// Chooses the viewport to request. If the server serves the map's system, or it equals the layer's
// own, the map viewport is used unchanged; otherwise the view is transformed into the layer's
// system. A failed transform returns a default viewport, which render_impl tests for emptiness.
render::ViewportImpl WmsLayer::getComfortViewport(const render::ViewportImpl &mapViewport) const
{
    const cs::CoordSystemPtr map = mapViewport.coordSystem();
    const cs::CoordSystemPtr own = coordSystem();
    if (!map || !own || map->isEqual(own, cs::CoordSystem::CheckInternalRect)
        || m_object->containsCRS(crsForCoordSystem(map)))
        return mapViewport;
    const cs::CoordTransform transform(map, own);
    QRectF scene;
    if (!transform.forwardMesh(mapViewport.sceneRect(), scene, 100))
        return {};
    QRectF device = mapViewport.deviceRect();
    QRectF back;
    // A latitude/longitude request covers what the view really shows, which may reach beyond the window.
    if (own->isLatLong() && transform.inverseMesh(scene, back, 100))
        device = mapViewport.sceneToDevice().mapRect(back);
    return render::ViewportImpl(device, scene, render::ViewportImpl::FlipY, own);
}

bool WmsLayer::hasImage() const
{
    QReadLocker locker(&d->lock);
    return d->hasImage;
}

void WmsLayer::drawStored(const render::MapContext &ctx) const
{
    cs::CoordSystemPtr stored;
    {
        // The lock is released before drawing, because renderInNativeProjection takes the same
        // lock for writing and would block on a read lock still held here.
        QReadLocker locker(&d->lock);
        stored = d->viewport.coordSystem();
    }
    const cs::CoordSystemPtr map = ctx.mapViewport().coordSystem();
    // A picture in the map's own system is placed as it is; one in the
    // layer's system is warped onto the map by the base.
    if (!stored || !map || stored->isEqual(map))
        renderInNativeProjection(ctx);
    else
        ReprojectableLayer::render_impl(ctx);
}

void WmsLayer::render_impl(const render::MapContext &ctx) const
{
    const render::ViewportImpl comfort = getComfortViewport(ctx.mapViewport());
    if (comfort.deviceRect().isEmpty() || comfort.sceneRect().isEmpty())
        return;
    if (hasImage()) {
        drawStored(ctx);
        return;
    }
    if (m_drawOnce) {
        QEventLoop loop;
        // The creating layer connected its storing slot earlier, and Qt runs slots in connection
        // order, so on one thread the picture is already stored when this lambda looks for it.
        const auto waiting = connect(d->handler, &WmsRequestHandler::readyImage, &loop, [&] {
            if (hasImage())
                drawStored(ctx);
            loop.quit();
        });
        emit d->handler->request(comfort);
        // Ends the wait after 30 seconds if no answer comes; the render then returns without a
        // picture.
        QTimer::singleShot(DrawOnceWaitMs, &loop, &QEventLoop::quit);
        loop.exec();
        // The lambda refers to ctx and the loop, which are valid only during this call.
        disconnect(waiting);
        return;
    }
    if (!m_object->containsCRS(crsForCoordSystem(comfort.coordSystem())))
        return;
    // The text holds the place until the answer arrives and causes a redraw.
    ctx.painter()->drawText(QPointF(10, 20), tr("Запрос данных WMS..."));
    emit d->handler->request(comfort);
}

// Takes the stored picture out and draws it, so each one is drawn once and the next render asks
// anew. Returns true even when there was nothing to draw.
bool WmsLayer::renderInNativeProjection(const render::MapContext &ctx) const
{
    QImage image;
    render::ViewportImpl viewport;
    {
        // The picture is moved out under the lock but drawn after its release, so a new answer can
        // be stored meanwhile.
        QWriteLocker locker(&d->lock);
        d->hasImage = false;
        image = std::move(d->image);
        d->image = QImage();
        viewport = d->viewport;
    }
    if (image.isNull())
        return true;
    applyRasterLayerProperties(image, rasterLayerProperties());
    const render::MapViewport &map = ctx.mapViewport();
    QRectF scene = viewport.sceneRect();
    // Only the rectangle is transformed here; the picture is stretched into it, not warped.
    if (viewport.coordSystem() && map.coordSystem() && !viewport.coordSystem()->isEqual(map.coordSystem())) {
        QRectF transformed;
        if (!cs::CoordTransform(viewport.coordSystem(), map.coordSystem()).forward(scene, transformed))
            return true;
        scene = transformed;
    }
    ctx.painter()->drawImage(map.sceneToDevice().mapRect(scene), image, QRectF(0, 0, image.width(), image.height()));
    return true;
}

void WmsLayer::sl_readyObjectImage(const render::ImageCoordSystem &im)
{
    // An empty clip brings no picture: storing nothing keeps request and redraw from chasing each other.
    if (im.isNull())
        return;
    {
        // All three fields change under one lock, so a reader cannot pair the new picture with the
        // old viewport.
        QWriteLocker locker(&d->lock);
        d->image = im.image;
        d->viewport = im.viewport;
        d->hasImage = true;
    }
    needRedraw(16);
}

} // namespace norvia
