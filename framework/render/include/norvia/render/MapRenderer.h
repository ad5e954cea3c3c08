#pragma once
// Draws a map's visible layers for a viewport, bottom layer first. The
// renderer itself has no state, so passes may run on several threads as
// long as the map's tree stays unchanged meanwhile.

#include <norvia/render/MapContext.h>

#include <QColor>
#include <QImage>
#include <QList>

#include <atomic>
#include <chrono>
#include <functional>

namespace norvia::render {

class FeatureLabelContainer;
class Layer;
class Map;

class MapRenderer
{
public:
    // Gets a copy of a pass's picture so far, on the drawing thread.
    using PartialPicture = std::function<void(const QImage &)>;
    static constexpr std::chrono::milliseconds DefaultPartialInterval{250};

    explicit MapRenderer(const QColor &background = Qt::white) : m_background(background) {}

    // A picture of the viewport's device rectangle at the resolution: sizes
    // of styles in physical units scale with it.
    QImage render(const Map &map, const MapViewport &viewport, double dpi) const;
    // Draws onto the context's painter; false when a layer failed.
    bool render(const Map &map, const MapContext &ctx) const;
    // Draws the layers (listed top first, drawn bottom first) into a new
    // picture. Once `cancel` is set the pass stops between features and
    // the picture is incomplete. Given `partial`, a pass that draws longer
    // than the partial interval hands over its picture so far at that
    // interval, between features. The custom labels of the layers are the
    // map's unless given.
    QImage render(const QList<const Layer *> &layers, const MapViewport &viewport, double dpi,
                  const std::atomic_bool *cancel = nullptr, const Map *map = nullptr,
                  const PartialPicture &partial = {}, const FeatureLabelContainer *customLabels = nullptr) const;
    bool render(const QList<const Layer *> &layers, const MapContext &ctx) const;

    void setPartialInterval(std::chrono::milliseconds interval) { m_partialInterval = interval; }

private:
    QColor m_background;
    std::chrono::milliseconds m_partialInterval = DefaultPartialInterval;
};

} // namespace norvia::render
