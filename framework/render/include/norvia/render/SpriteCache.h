#pragma once
// Point symbols of one drawing pass on a raster device, each drawn once
// into a small image per style, resolution and quarter-pixel phase of the
// position, then copied to every point that uses it. Styles keep no cache
// of their own; this one lives only as long as the pass and belongs to the
// thread that draws it. Vector devices (print, PDF, SVG) draw without one.

#include <QImage>
#include <QPoint>
#include <QPointF>

#include <array>
#include <memory>
#include <vector>

namespace norvia::render {

class Context;
class PointStyle;

class SpriteCache
{
public:
    SpriteCache();
    ~SpriteCache();
    SpriteCache(const SpriteCache &) = delete;
    SpriteCache &operator=(const SpriteCache &) = delete;

    // Draws the style's symbol at a point in the painter's coordinates from
    // its image; false when the painter's state needs the symbol drawn anew
    // (a scaling or rotating transform, opacity, another composition mode)
    // or the style's symbol does not fit a sprite.
    bool draw(const PointStyle &style, QPointF point, const Context &ctx);

private:
    static constexpr int Phases = 4; // per pixel and axis
    static constexpr int MaxStyles = 256;

    struct Sprite
    {
        bool made = false;
        bool usable = false;
        QImage image;
        QPoint offset; // of the image's corner from the point's pixel
    };
    struct Entry
    {
        std::unique_ptr<PointStyle> style;
        double dpi;
        double dpiScale;
        std::array<Sprite, Phases * Phases> sprites;
    };

    Entry *entryFor(const PointStyle &style, const Context &ctx);
    static Sprite makeSprite(const PointStyle &style, QPointF phase, const Context &ctx);

    std::vector<std::unique_ptr<Entry>> m_entries;
    std::size_t m_last = 0;
};

} // namespace norvia::render
