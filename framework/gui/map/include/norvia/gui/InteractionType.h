#pragma once
// What the user did that would end a tool's work: a tool asked whether it
// may stop (Tool::canDeactivate) learns why.

namespace norvia::gui {

enum class InteractionType {
    Unknown = 0,
    ObjectClose = 1,
    WindowClose = 2,
    ActionClick = 3,
    ActionShortcut = 4,
    LayerClick = 5,
};

} // namespace norvia::gui
