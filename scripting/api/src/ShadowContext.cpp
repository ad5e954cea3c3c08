/*
 * Lets a script set up a map view and draw it with a QPainter that the caller supplies. The
 * private implementation is itself the map context and also owns a helper with a viewport of its
 * own, so a new dpi or scene rectangle has to reach both. Drawing is a scope object around this:
 * it starts the painter when made, hands it out while active and ends it when destroyed.
 */
#include <norvia/python/render/ShadowContext.h>

#include <norvia/render/MapContext.h>
#include <norvia/render/ProgressContext.h>

#include <QPaintDevice>
#include <QPainter>

#include <stdexcept>

namespace norvia::python::render {

using norvia::render::ContextHelper;
using norvia::render::MapContext;
using norvia::render::MapViewport;
using norvia::render::ViewportImpl;

class ShadowContext::Impl : public MapContext
{
public:
    // The base gets an empty viewport first, because the real one is built from the painter's
    // device size in the body.
    explicit Impl(QPainter *painter)
        : MapContext(painter, MapViewport()), helper(nullptr, ViewportImpl())
    {
        const QRectF device(0, 0, painter->device()->width(), painter->device()->height());
        MapViewport viewport(device, device);
        viewport.setPreserveRatio(true);
        setMapViewport(viewport);
        helper.setPainter(painter);
        helper.setViewportImpl(ViewportImpl(device, device, ViewportImpl::FlipY));
    }

    // Changes a copy of the viewport and hands it back; the helper then shows the same rectangle.
    void changeViewport(const std::function<void(MapViewport &)> &change, bool followScene = true)
    {
        MapViewport viewport = mapViewport();
        change(viewport);
        setMapViewport(viewport);
        if (followScene) {
            // The rectangle is read back from the map context, not taken from the change, so both
            // sides agree even if the viewport adjusted it.
            ViewportImpl shown = helper.viewportImpl();
            shown.setSceneRect(mapViewport().sceneRect());
            helper.setViewportImpl(shown);
        }
    }

    norvia::render::ProgressContextImpl progress;
    ContextHelper helper;
};

ShadowContext::ShadowContext(QPainter *painter)
{
    // Must come before Impl is built, whose constructor reads the size through both pointers.
    if (!painter || !painter->device())
        throw std::runtime_error("No painter to draw with");
    m_impl = std::make_unique<Impl>(painter);
}

ShadowContext::~ShadowContext() = default;

double ShadowContext::get_dpi() const
{
    return m_impl->dpi();
}

void ShadowContext::set_dpi(double dpi)
{
    m_impl->setDpi(dpi);
    m_impl->helper.setDpi(dpi);
}

QRectF ShadowContext::get_rect() const
{
    return m_impl->mapViewport().sceneRect();
}

// A rectangle without a positive width and height is ignored without an error, and the old one
// stays.
void ShadowContext::set_rect(const QRectF &rect)
{
    // Also refuses NaN.
    if (!(rect.width() > 0.0 && rect.height() > 0.0))
        return;
    m_impl->changeViewport([&](MapViewport &viewport) { viewport.setSceneRect(rect); });
}

cs::CoordSystemPtr ShadowContext::get_cs() const
{
    return m_impl->mapViewport().coordSystem();
}

void ShadowContext::set_cs(const cs::CoordSystemPtr &cs)
{
    // Passing false leaves the helper's scene rectangle as it was.
    m_impl->changeViewport([&](MapViewport &viewport) { viewport.setCoordSystem(cs); }, false);
}

bool ShadowContext::get_pseudo_zoom() const
{
    return m_impl->mapViewport().isUsingPseudoZoom();
}

void ShadowContext::set_pseudo_zoom(bool use)
{
    m_impl->changeViewport([&](MapViewport &viewport) { viewport.setUsingPseudoZoom(use); });
}

// Ownership stays here, so the pointer must not outlive this object.
MapContext *ShadowContext::innerMap() const
{
    return m_impl.get();
}

norvia::render::ProgressContext *ShadowContext::innerImpl() const
{
    return &m_impl->progress;
}

bool ShadowContext::isFullDataForDrawLayer() const
{
    return m_impl->mapViewport().coordSystem() != nullptr;
}

void ShadowContext::beginDraw() const
{
    QPainter *painter = m_impl->helper.painter();
    if (painter && !painter->isActive())
        painter->begin(painter->device());
}

void ShadowContext::endDraw() const
{
    QPainter *painter = m_impl->helper.painter();
    if (painter && painter->isActive())
        painter->end();
}

ShadowContext::Drawing::Drawing(const ShadowContext &context) : m_context(context)
{
    m_context.beginDraw();
}

ShadowContext::Drawing::~Drawing()
{
    m_context.endDraw();
}

// Starting a painter can fail without an exception, so its state is checked before it is handed
// out.
QPainter &ShadowContext::Drawing::painter() const
{
    QPainter *painter = m_context.innerMap()->painter();
    if (!painter || !painter->isActive())
        throw std::runtime_error("The context's painter did not start");
    return *painter;
}

} // namespace norvia::python::render
