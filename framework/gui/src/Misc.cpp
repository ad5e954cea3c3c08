/*
 * Supplies the destructor of HotLinkInterface and two fixed theme colours, blue for links and
 * brown for warnings.
 */
#include <norvia/gui/HotLinkInterface.h>
#include <norvia/gui/Theme.h>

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
