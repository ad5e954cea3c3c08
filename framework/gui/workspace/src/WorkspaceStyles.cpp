#include <norvia/gui/WorkspaceStyles.h>

#include <norvia/gui/MxpConverters.h>

#include <norvia/render/OverridenStyleTableLayer.h>

namespace norvia::gui {

QList<mxp::Style> layerStyles(const render::Layer &layer)
{
    if (const auto *overriden = qobject_cast<const render::OverridenStyleTableLayer *>(&layer))
        if (const render::StylePtr style = overriden->overridenStyle())
            return {StyleConverter::convertToMxp(*style)};
    return {};
}

void applyLayerStyles(render::Layer &layer, const QList<mxp::Style> &styles)
{
    auto *overriden = qobject_cast<render::OverridenStyleTableLayer *>(&layer);
    if (overriden && !styles.isEmpty())
        overriden->setOverridenStyle(StyleConverter::convertFromMxp(styles.first()));
}

} // namespace norvia::gui
