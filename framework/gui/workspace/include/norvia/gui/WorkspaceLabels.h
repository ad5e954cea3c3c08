#pragma once
// A table layer's labels in a workspace: its label settings and the custom
// labels its features have in the map.

#include <norvia/gui/mxp/Workspace.h>

namespace norvia::render {
class Layer;
class Map;
} // namespace norvia::render

namespace norvia::gui {

void saveLabels(const render::Layer &layer, const render::Map &map, mxp::Layer &saved);
// The layer must be in the map already. Throws mxp::WorkspaceError for a
// renderer that does not read; the custom labels come back all the same.
void applyLabels(render::Layer &layer, render::Map &map, const mxp::Layer &saved);

} // namespace norvia::gui
