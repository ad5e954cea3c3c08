/*
 * Gives a layer a single child object that passes its redraw requests on with only the reason;
 * of() creates it on first use, and the layer owns it.
 */
#include <norvia/python/render/LayerSignals.h>

#include <norvia/render/Layer.h>

namespace norvia::python::render {

LayerSignals::LayerSignals(norvia::render::Layer &layer) : QObject(&layer)
{
    connect(&layer, &norvia::render::MapItem::redrawNeeded, this,
            [this](norvia::render::MapItem *, int reason) { emit needRedraw(reason); });
}

LayerSignals *LayerSignals::of(norvia::render::Layer &layer)
{
    if (auto *existing = layer.findChild<LayerSignals *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new LayerSignals(layer);
}

} // namespace norvia::python::render
