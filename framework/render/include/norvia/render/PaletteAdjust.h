#pragma once
// Palette adjustments shared by the styles.

#include <QPalette>

class QStyleOption;

namespace norvia::render {

// The option's palette in which the disabled colour of the role is derived
// from its normal (active) colour, greyed, so that disabled controls keep the
// hue of the theme.
QPalette disabledFromNormal(const QStyleOption *option, QPalette::ColorRole role);

} // namespace norvia::render
