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

class QPainter;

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
    // The same, but a sprite bound straight for the image's pixels waits
    // with others and all are blended together (on several threads, each
    // over its own rows) by flush() or once enough wait. Whoever draws this
    // way flushes before the painter draws anything else or the picture is read.
    bool drawDeferred(const PointStyle &style, QPointF point, const Context &ctx);
    void flush();

    // Blends an image of premultiplied pixels over the target's premultiplied
    // pixels with its corner at a pixel, as QPainter::drawImage does with
    // SourceOver: the same pixels, without the painter's per-call cost.
    // Rows outside [firstRow, endRow) and pixels outside the target stay.
    // Spans name, per row of the image, the columns [first, end) that hold ink.
    struct Span
    {
        int first;
        int end;
    };
    static std::vector<Span> inkSpans(const QImage &image);
    static void blendOver(QImage &target, const QImage &image, const std::vector<Span> &spans, QPoint corner,
                          int firstRow, int endRow);

private:
    static constexpr int Phases = 4; // per pixel and axis
    static constexpr int MaxStyles = 256;
    static constexpr std::size_t BatchSize = 1 << 15;
    static constexpr std::size_t ThreadedFrom = 1024;
    static constexpr int Bands = 64; // of rows, blended on threads of their own
    static constexpr int BlendThreads = 4;

    struct Sprite
    {
        bool made = false;
        bool usable = false;
        QImage image;
        std::vector<Span> spans; // one a row
        // The image's pixels, read once.
        const quint32 *bits = nullptr;
        qsizetype stride = 0; // in pixels
        int width = 0;
        QPoint offset; // of the image's corner from the point's pixel
    };
    struct Entry
    {
        std::unique_ptr<PointStyle> style;
        double dpi;
        double dpiScale;
        std::array<Sprite, Phases * Phases> sprites;
    };

    struct Pending
    {
        const Sprite *sprite;
        QPoint corner;
    };

    class Blender;

    // Hands the waiting sprites to the blending threads once the previous batch is done.
    void submit();
    bool place(const PointStyle &style, QPointF point, const Context &ctx, bool deferred);
    // The image a painter draws into when sprites may be blended into its pixels by hand.
    static QImage *directTarget(QPainter &painter);
    Entry *entryFor(const PointStyle &style, const Context &ctx);
    static Sprite makeSprite(const PointStyle &style, QPointF phase, const Context &ctx);

    std::vector<std::unique_ptr<Entry>> m_entries;
    std::size_t m_last = 0;
    std::vector<Pending> m_pending;
    std::vector<Pending> m_blending;
    std::array<std::vector<quint32>, Bands> m_bands;
    std::unique_ptr<Blender> m_blender;
    QImage *m_target = nullptr;
};

} // namespace norvia::render
