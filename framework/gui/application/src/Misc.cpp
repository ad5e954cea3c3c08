/*
 * Supplies fixed link and warning colours and reads the theme from the application palette.
 */
#include <norvia/gui/HotLinkInterface.h>
#include <norvia/gui/Theme.h>

#include <QGuiApplication>
#include <QPalette>

namespace norvia::gui {

HotLinkInterface::~HotLinkInterface() = default;

} // namespace norvia::gui

namespace norvia::theme {

QColor linkColor()
{
    return QColor(0x1a, 0x5f, 0xb4);
}

QColor warningText()
{
    return QColor(0x9f, 0x60, 0x00);
}

} // namespace norvia::theme

namespace norvia::theme {

int currentTheme()
{
    // Lightness runs from 0 to 255: a window colour of 48 gives 0, dark, and 240 gives 1, light.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128 ? 0 : 1;
}

} // namespace norvia::theme
