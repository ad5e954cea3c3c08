#pragma once
// Where newly opened data is shown. The values are fixed: scripts pass them.
// A value with none of the bits 1, 2, 4, 8, 16, 64 is a position in the
// window system's list of sub-windows.

#include <QFlags>

namespace norvia::gui {

enum OpenModeType : quint32 {
    NewWindow = 1,
    ActiveWindow = 2,
    NoMapWindows = 4,
    TableOnly = 8,
    CatalogOnly = 16,
    ApplyForAll = 32,
    Ask = 64,
    EditableLayer = 128,
};

// How a results table is shown.
enum SelectionFlag { ShowTableWindow = 1, ZoomToSelection = 2, AddLayer = 4 };
Q_DECLARE_FLAGS(SelectionFlags, SelectionFlag)

} // namespace norvia::gui

Q_DECLARE_OPERATORS_FOR_FLAGS(norvia::gui::SelectionFlags)
