/*
 * Passes its parent on to plugin::Extension and defines the destructor out of line.
 */
#include <norvia/gui/InterfaceConfiguratorExtension.h>

namespace norvia::gui {

InterfaceConfiguratorExtension::InterfaceConfiguratorExtension(QObject *parent) : plugin::Extension(parent) {}

InterfaceConfiguratorExtension::~InterfaceConfiguratorExtension() = default;

} // namespace norvia::gui
