/*
 * Renders a map on a worker thread while the caller waits for the result. The worker draws a clone
 * of the map with a context made for the pass, which takes over the caller's drawing settings.
 * Images, printers and pictures are painted directly; for other devices the worker fills an image,
 * which the calling thread then draws with its own painter.
 */
#include <norvia/render/ConcurrentMapRenderer.h>

#include <norvia/render/Layer.h>
#include <norvia/render/Map.h>
#include <norvia/render/MapRenderer.h>

#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <exception>
#include <memory>
#include <thread>

namespace norvia::render {

namespace {

// Devices Qt lets another thread paint on.
bool threadSafe(const QPaintDevice *device)
{
    switch (device ? device->devType() : 0) {
    case QInternal::Image:
    case QInternal::Printer:
    case QInternal::Picture:
        return true;
    default:
        return false;
    }
}

void copySettings(const Context &from, Context &to)
{
    to.setDpiScale(from.dpiScale());
    to.setLogicalDpi(from.logicalDpi());
    to.setCosmetic(from.isCosmetic());
    to.setResolutionMode(from.resolutionMode());
    to.setSymbolScaling(from.symbolScaling());
    to.setPatternAnchoring(from.patternAnchoring());
    to.setSpriteCache(from.spriteCache());
}

// Runs the job on a thread of its own and waits for it by joining: the
// calling thread handles no events meanwhile.
template <class Job>
void runAndWait(Job &&job)
{
    // An exception that leaves a thread's function ends the program, so it is carried over here
    // and thrown again in the caller. It is read only after join(), when the worker has finished
    // writing it.
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            job();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

bool ConcurrentMapRenderer::blockingRender(const Map &map, const MapContext &ctx) const
{
    return blockingRender(map, ctx, ctx.mapViewport());
}

bool ConcurrentMapRenderer::blockingRender(const Map &map, const MapContext &ctx, const MapViewport &viewport) const
{
    QPainter *painter = ctx.painter();
    if (!painter || !painter->isActive())
        return false;
    const std::unique_ptr<Map> copy(map.cloneForRendering());
    // The copy's objects are read on the worker and deleted here.
    copy->moveToThread(nullptr);
    bool ok = true;
    const auto drawOn = [&](QPainter *target) {
        MapContext pass(target, viewport, ctx.dpi(), copy.get());
        copySettings(ctx, pass);
        ok = MapRenderer().render(*copy, pass);
    };
    if (threadSafe(painter->device())) {
        runAndWait([&] { drawOn(painter); });
        return ok;
    }
    const QRect device = viewport.deviceRect().toAlignedRect();
    if (device.isEmpty())
        return ok;
    // The image starts at the device origin, not at the viewport's corner, so the viewport's
    // coordinates fit unchanged: a rectangle at x 10 with width 100 has right() 109 and needs 110
    // columns.
    QImage picture(device.right() + 1, device.bottom() + 1, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    runAndWait([&] {
        // This painter must end before the image is drawn below, which leaving the lambda ensures.
        QPainter onPicture(&picture);
        onPicture.setRenderHints(painter->renderHints());
        drawOn(&onPicture);
    });
    painter->drawImage(QPointF(0, 0), picture);
    return ok;
}

} // namespace norvia::render
