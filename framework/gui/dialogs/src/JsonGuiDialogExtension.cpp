/*
 * Defines the destructor of the settings dialog interface out of line.
 */
#include <norvia/gui/JsonGuiDialogExtension.h>

namespace norvia::gui {

JsonGuiDialogExtension::~JsonGuiDialogExtension() = default;

} // namespace norvia::gui
