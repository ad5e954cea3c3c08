#pragma once
// A layer's own styles in a workspace: the one style that replaces its
// features' styles, for the layers that keep one.

#include <norvia/gui/mxp/Workspace.h>

namespace norvia::render {
class Layer;
}

namespace norvia::gui {

// Empty for a layer without its own style.
QList<mxp::Style> layerStyles(const render::Layer &layer);
// Gives the layer the first stored style; a layer that keeps none ignores
// them. Throws mxp::WorkspaceError for a style that does not read.
void applyLayerStyles(render::Layer &layer, const QList<mxp::Style> &styles);

} // namespace norvia::gui
