/*
 * Passes the parent on to plugin::Extension; construction and destruction add nothing of their
 * own.
 */
#include <norvia/gui/DecorationStyleModelExtension.h>

namespace norvia::gui {

DecorationStyleModelExtension::DecorationStyleModelExtension(QObject *parent)
    : plugin::Extension(parent)
{
}

DecorationStyleModelExtension::~DecorationStyleModelExtension() = default;

} // namespace norvia::gui
