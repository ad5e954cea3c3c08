#pragma once
// A layer's own styles in a workspace: the one style that replaces its
// features' styles, for the layers that keep one; its display settings;
// the kind, attribute and classes of a thematic map.

#include <norvia/gui/mxp/Workspace.h>

#include <memory>

namespace norvia::dp {
class Table;
}
namespace norvia::render {
class Layer;
}

namespace norvia::gui {

// Empty for a layer without its own style.
QList<mxp::Style> layerStyles(const render::Layer &layer);
// Gives the layer the first stored style; a layer that keeps none ignores
// them. Throws mxp::WorkspaceError for a style that does not read.
void applyLayerStyles(render::Layer &layer, const QList<mxp::Style> &styles);

void saveDisplay(const render::Layer &layer, mxp::Layer &saved);
void applyDisplay(render::Layer &layer, const mxp::Layer &saved);

// Stores the thematic map's kind, attribute and classes; false for a map
// the workspace cannot rebuild (one of an expression).
bool saveThematic(const render::Layer &layer, mxp::Layer &saved);
// The thematic map of the table the saved layer describes; the caller owns
// it. Throws mxp::WorkspaceError for a kind or a style that does not read.
std::unique_ptr<render::Layer> createThematic(const std::shared_ptr<dp::Table> &table, const mxp::Layer &saved);

} // namespace norvia::gui
