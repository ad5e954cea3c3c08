#pragma once
// Colours of the interface theme.

#include <QColor>

namespace norvia::theme {

// The colour of links in labels and notices.
QColor linkColor();

} // namespace norvia::theme
