#pragma once
// The drawing context of one drawing pass: the painter, the viewport and
// how sizes of styles turn into device pixels. A context belongs to the
// thread that draws with it.

#include <norvia/render/Units.h>
#include <norvia/render/Viewport.h>

#include <atomic>

class QPaintDevice;
class QPainter;

namespace norvia::render {

class SpriteCache;

// Told of every feature a pass has drawn, so a long pass can show its
// picture so far.
class PassProgress
{
public:
    virtual ~PassProgress();
    virtual void featureDrawn() = 0;
};

class Context
{
public:
    // Which resolution sized symbols use: 1 the context's, 2 the context's
    // scaled by the device's logical resolution, 3 a 96 dpi reference scaled
    // by dpiScale(), anything else the logical resolution.
    enum ResolutionMode : quint8 { LogicalResolution = 0, ContextResolution = 1, DeviceResolution = 2, ScaledReference = 3 };
    // How font symbols scale: 1 context dpi over the screen's logical dpi,
    // 2 context dpi over 96, 3 dpiScale() × 96 over the screen's logical
    // dpi, anything else dpiScale().
    enum SymbolScaling : quint8 { ScaleByDpiScale = 0, ScaleToScreen = 1, ScaleTo96 = 2, ScaleReferenceToScreen = 3 };
    // Where fill patterns are anchored: 1 at each polygon's corner, 2 at
    // the painter's origin, anything else at a point fixed to the map.
    enum PatternAnchoring : quint8 { AnchorToMap = 0, AnchorToPolygon = 1, AnchorToOrigin = 2 };

    // A NaN dpi stands for the painter's device resolution.
    Context(QPainter *painter, const Viewport *viewport, double dpi = DefaultDpi);

    QPainter *painter() const { return m_painter; }
    const Viewport *viewport() const { return m_viewport; }
    double dpi() const { return m_dpi; }
    double dpiScale() const { return m_dpiScale; }
    double logicalDpi() const { return m_logicalDpi; }
    bool isCosmetic() const { return m_cosmetic; }
    quint8 resolutionMode() const { return m_resolutionMode; }
    quint8 symbolScaling() const { return m_symbolScaling; }
    quint8 patternAnchoring() const { return m_patternAnchoring; }

    void setPainter(QPainter *painter) { m_painter = painter; }
    void setViewport(const Viewport *viewport) { m_viewport = viewport; }
    void setDpi(double dpi) { m_dpi = dpi; }
    void setDpiScale(double scale) { m_dpiScale = scale; }
    void setLogicalDpi(double dpi) { m_logicalDpi = dpi; }
    void setCosmetic(bool cosmetic) { m_cosmetic = cosmetic; }
    void setResolutionMode(quint8 mode) { m_resolutionMode = mode; }
    void setSymbolScaling(quint8 mode) { m_symbolScaling = mode; }
    void setPatternAnchoring(quint8 mode) { m_patternAnchoring = mode; }

    // A pass that another thread may call off: layers stop drawing once the
    // flag is set. Null (the default): never cancelled.
    void setCancelFlag(const std::atomic_bool *flag) { m_cancel = flag; }
    bool isCanceled() const { return m_cancel && m_cancel->load(std::memory_order_relaxed); }

    // The point symbols of a pass on a raster device, drawn once and copied
    // to each point. Null (the default): every point draws its symbol.
    void setSpriteCache(SpriteCache *cache) { m_sprites = cache; }
    SpriteCache *spriteCache() const { return m_sprites; }

    // Layers call featureDrawn() after each feature. Null (the default): nobody listens.
    void setProgress(PassProgress *progress) { m_progress = progress; }
    void featureDrawn() const
    {
        if (m_progress)
            m_progress->featureDrawn();
    }

    // A band of a picture drawn on several threads: the painter keeps only
    // rows [top, bottom), so a plain line may leave out its runs far from
    // them. Every row (the default) when top is not below bottom.
    void setKeptRows(int top, int bottom)
    {
        m_keptTop = top;
        m_keptBottom = bottom;
    }
    bool keepsEveryRow() const { return m_keptTop >= m_keptBottom; }
    int keptTop() const { return m_keptTop; }
    int keptBottom() const { return m_keptBottom; }

    // The logical horizontal resolution of a paint device (the screen's
    // logical resolution without a device).
    static double deviceDpi(const QPaintDevice *device);

private:
    QPainter *m_painter;
    const Viewport *m_viewport;
    double m_dpi;
    double m_dpiScale = 1.0;
    double m_logicalDpi;
    bool m_cosmetic = false;
    quint8 m_resolutionMode = LogicalResolution;
    quint8 m_symbolScaling = ScaleByDpiScale;
    quint8 m_patternAnchoring = AnchorToMap;
    const std::atomic_bool *m_cancel = nullptr;
    SpriteCache *m_sprites = nullptr;
    PassProgress *m_progress = nullptr;
    int m_keptTop = 0;
    int m_keptBottom = 0;
};

namespace detail {
// Holds a context's own viewport; a base, so it exists before the context.
template <class V>
struct OwnViewport
{
    V ownViewport;
};
} // namespace detail

// A context that keeps its own copy of the viewport, for previews and
// other short drawings.
class ContextHelper : private detail::OwnViewport<ViewportImpl>, public Context
{
public:
    ContextHelper(QPainter *painter, const ViewportImpl &viewport, double dpi = DefaultDpi);
    ContextHelper(const ContextHelper &) = delete;
    ContextHelper &operator=(const ContextHelper &) = delete;

    const ViewportImpl &viewportImpl() const { return ownViewport; }
    void setViewportImpl(const ViewportImpl &viewport) { ownViewport = viewport; }
};

} // namespace norvia::render
