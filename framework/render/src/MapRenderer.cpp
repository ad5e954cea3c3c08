#include <norvia/render/MapRenderer.h>

#include <norvia/render/Layer.h>
#include <norvia/render/LayerGroup.h>
#include <norvia/render/Map.h>
#include <norvia/render/SpriteCache.h>

#include <QPainter>

#include <cmath>

namespace norvia::render {

namespace {
constexpr double ReferenceDpi = 96.0;
constexpr double InchesPerMeter = 1.0 / 0.0254;
} // namespace

namespace {

QList<const Layer *> drawnLayers(const Map &map)
{
    QList<const Layer *> result;
    for (const Layer *layer : map.rootGroup()->visibleLayers())
        result.append(layer);
    return result;
}

} // namespace

QImage MapRenderer::render(const Map &map, const MapViewport &viewport, double dpi) const
{
    return render(drawnLayers(map), viewport, dpi, nullptr, &map);
}

QImage MapRenderer::render(const QList<const Layer *> &layers, const MapViewport &viewport, double dpi,
                           const std::atomic_bool *cancel, const Map *map) const
{
    const QRectF device = viewport.deviceRect();
    QImage image(int(std::ceil(device.right())), int(std::ceil(device.bottom())), QImage::Format_ARGB32_Premultiplied);
    const int dotsPerMeter = int(std::lround(dpi * InchesPerMeter));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(m_background);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    MapContext ctx(&painter, viewport, dpi, map);
    ctx.setCancelFlag(cancel);
    ctx.setDpiScale(dpi / ReferenceDpi);
    ctx.setResolutionMode(Context::ContextResolution);
    ctx.setSymbolScaling(Context::ScaleTo96);
    SpriteCache sprites;
    ctx.setSpriteCache(&sprites);
    render(layers, ctx);
    return image;
}

bool MapRenderer::render(const Map &map, const MapContext &ctx) const
{
    return render(drawnLayers(map), ctx);
}

bool MapRenderer::render(const QList<const Layer *> &layers, const MapContext &ctx) const
{
    bool ok = true;
    for (auto it = layers.crbegin(); it != layers.crend() && !ctx.isCanceled(); ++it) {
        QPainter *painter = ctx.painter();
        painter->save();
        ok = (*it)->render(ctx) && ok;
        painter->restore();
    }
    return ok;
}

} // namespace norvia::render
