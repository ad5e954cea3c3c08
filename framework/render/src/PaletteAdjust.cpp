#include <norvia/render/PaletteAdjust.h>

namespace norvia::render {

QPalette disabledFromNormal(QPalette palette, QPalette::ColorRole role)
{
    const QColor normal = palette.color(QPalette::Active, role);
    const int grey = qGray(normal.rgb());
    // Halfway to its own grey: recognisable, but plainly not active.
    QColor disabled((normal.red() + grey) / 2, (normal.green() + grey) / 2, (normal.blue() + grey) / 2, normal.alpha());
    palette.setColor(QPalette::Disabled, role, disabled);
    return palette;
}

} // namespace norvia::render
