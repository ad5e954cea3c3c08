#pragma once
// Notices shown inside a form (a frame above its fields) in the theme's
// colours.

class QFrame;

namespace norvia::theme {

// A pale background of the theme's warning colour and a thin border.
void applyThemeStyleForInWidgetMessageBox(QFrame *frame);

} // namespace norvia::theme
