#pragma once
// Where newly opened data is shown. The values are fixed: scripts pass them.
// A value with none of the bits 1, 2, 4, 8, 16, 64 is a position in the
// window system's list of sub-windows.

namespace norvia::gui {

enum OpenModeType : int {
    NewWindow = 1,
    ActiveWindow = 2,
    NoMapWindows = 4,
    TableOnly = 8,
    CatalogOnly = 16,
    ApplyForAll = 32,
    Ask = 64,
    EditableLayer = 128,
};

} // namespace norvia::gui
