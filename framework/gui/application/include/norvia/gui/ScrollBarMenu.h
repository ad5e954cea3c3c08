#pragma once
// The program's own context menu of scroll bars, in place of Qt's: the
// same moves with texts of our own. The menu pops up without a modal loop
// and deletes itself when it closes.

class QContextMenuEvent;
class QMenu;
class QScrollBar;

namespace norvia::gui {

// Object name of the menu, for those who look for it.
extern const char *const ScrollBarMenuName;

// Pops the menu up at the event's position and accepts the event; answers the menu.
QMenu *ownScrollBar(QScrollBar &bar, QContextMenuEvent &event);

} // namespace norvia::gui
