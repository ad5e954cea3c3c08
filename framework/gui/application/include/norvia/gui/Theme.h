#pragma once
// Colours of the interface theme.

#include <QBrush>
#include <QColor>

namespace norvia::theme {

// The colour of links in labels and notices.
QColor linkColor();
// The colour of warnings shown inside a form (dark amber, readable on light backgrounds).
QColor warningText();

// The interface theme: 1 light (the default), 0 dark. The colours below follow it.
void setInterfaceTheme(int theme);
int interfaceTheme();
// Background and text of read-only edits.
QColor readOnlyBackground();
QColor readOnlyText();
// The brush moved by the factor (0..1) towards the theme's background side:
// lighter in the light theme, darker in the dark one.
QBrush correctBackgroundBrush(const QBrush &brush, double factor);

} // namespace norvia::theme

namespace norvia::theme {

// The interface theme: 0 dark, any other value light. Read from the
// application palette: a dark window background makes the theme dark.
int currentTheme();

} // namespace norvia::theme
