#pragma once
// Colours of the interface theme.

#include <QColor>

namespace norvia::theme {

// The colour of links in labels and notices.
QColor linkColor();
// The colour of warnings shown inside a form (dark amber, readable on light backgrounds).
QColor warningText();

} // namespace norvia::theme
