#include <norvia/render/MapRenderer.h>

#include <norvia/render/Labels.h>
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
// Hands the picture so far to a listener once the interval has passed
// since the last time, the first one after a part of it: a pass that begins
// with many small features shows them while the large ones still draw. The
// clock is read every few features while they draw fast, after each one once
// they take a good part of the interval: a few large regions showed nothing
// until most of the pass was done.
class PartialPictures : public PassProgress
{
public:
    PartialPictures(const QImage &image, SpriteCache &sprites, const MapRenderer::PartialPicture &partial,
                    std::chrono::milliseconds interval)
        : m_image(image), m_sprites(sprites), m_partial(partial), m_interval(interval),
          m_last(std::chrono::steady_clock::now()), m_lastClock(m_last)
    {
    }

    void featureDrawn() override
    {
        if (++m_features < m_stride && m_interval.count() > 0)
            return;
        m_features = 0;
        const auto now = std::chrono::steady_clock::now();
        m_stride = now - m_lastClock > m_interval / ClockShare ? 1 : std::min(m_stride * 2, MaxStride);
        m_lastClock = now;
        if (now - m_last < (m_shown ? m_interval : m_interval / FirstShare))
            return;
        m_sprites.flush();
        m_partial(m_image.copy());
        m_shown = true;
        m_last = std::chrono::steady_clock::now();
    }

private:
    static constexpr unsigned MaxStride = 64;
    static constexpr int ClockShare = 16;
    static constexpr int FirstShare = 4;
    const QImage &m_image;
    SpriteCache &m_sprites;
    const MapRenderer::PartialPicture &m_partial;
    std::chrono::milliseconds m_interval;
    std::chrono::steady_clock::time_point m_last;
    std::chrono::steady_clock::time_point m_lastClock;
    unsigned m_features = 0;
    unsigned m_stride = 1;
    bool m_shown = false;
};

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
                           const std::atomic_bool *cancel, const Map *map, const PartialPicture &partial,
                           const FeatureLabelContainer *customLabels) const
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
    ctx.setCustomLabels(customLabels);
    ctx.setDpiScale(dpi / ReferenceDpi);
    ctx.setResolutionMode(Context::ContextResolution);
    ctx.setSymbolScaling(Context::ScaleTo96);
    SpriteCache sprites;
    ctx.setSpriteCache(&sprites);
    PartialPictures pictures(image, sprites, partial, m_partialInterval);
    if (partial)
        ctx.setProgress(&pictures);
    render(layers, ctx);
    return image;
}

bool MapRenderer::render(const Map &map, const MapContext &ctx) const
{
    return render(drawnLayers(map), ctx);
}

bool MapRenderer::render(const QList<const Layer *> &layers, const MapContext &ctx) const
{
    // Labels go over every layer, so one layer's features never cover another's labels.
    LabelPlacement labels;
    LabelPlacement *previous = ctx.labelPlacement();
    ctx.setLabelPlacement(&labels);
    bool ok = true;
    for (auto it = layers.crbegin(); it != layers.crend() && !ctx.isCanceled(); ++it) {
        QPainter *painter = ctx.painter();
        painter->save();
        labels.beginLayer();
        ok = (*it)->render(ctx) && ok;
        painter->restore();
    }
    if (!ctx.isCanceled())
        labels.place(ctx);
    ctx.setLabelPlacement(previous);
    return ok;
}

} // namespace norvia::render
