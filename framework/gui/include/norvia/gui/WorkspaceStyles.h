#pragma once
// Styles as a workspace stores them: the style's registered type name and
// its text archive (which names the type again, so that reading needs
// nothing else). A layer's own styles are the one style that replaces its
// features' styles, for the layers that keep one.

#include <norvia/gui/mxp/Workspace.h>
#include <norvia/render/Style.h>

namespace norvia::render {
class Layer;
}

namespace norvia::gui {

mxp::Style styleToArchive(const render::Style &style);
// Throws mxp::WorkspaceError for text that holds no readable style of that type.
render::StylePtr styleFromArchive(const mxp::Style &archive);

// Empty for a layer without its own style.
QList<mxp::Style> layerStyles(const render::Layer &layer);
// Gives the layer the first stored style; a layer that keeps none ignores
// them. Throws as styleFromArchive.
void applyLayerStyles(render::Layer &layer, const QList<mxp::Style> &styles);

} // namespace norvia::gui
