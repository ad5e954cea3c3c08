#pragma once
// Palette adjustments shared by the styles.

#include <QPalette>

namespace norvia::render {

// The palette in which the disabled colour of the role is derived from its
// normal (active) colour, greyed, so that disabled controls keep the hue of
// the theme.
QPalette disabledFromNormal(QPalette palette, QPalette::ColorRole role);

} // namespace norvia::render
