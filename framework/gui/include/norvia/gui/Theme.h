#pragma once
// Colours of the interface theme.

#include <QColor>

namespace norvia::theme {

// The colour of links in labels and notices.
QColor linkColor();
// The colour of warnings shown inside a form (dark amber, readable on light backgrounds).
QColor warningText();

} // namespace norvia::theme

namespace norvia::theme {

// The interface theme: 0 dark, any other value light. Read from the
// application palette: a dark window background makes the theme dark.
int currentTheme();

} // namespace norvia::theme
