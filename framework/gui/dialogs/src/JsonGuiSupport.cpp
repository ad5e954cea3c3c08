/*
 * Opens a definition through its driver, first letting a registered dialog fill in settings if the
 * provider asks for them.
 */
#include <norvia/gui/JsonGuiSupport.h>

#include <norvia/gui/JsonGuiDialogExtension.h>

#include <norvia/dp/DataProvider.h>

#include <QWidget>

namespace norvia::gui {

JsonGuiSupport::JsonGuiSupport(Gui *gui, QWidget *parent) : m_gui(gui), m_parent(parent) {}

JsonGuiSupport::~JsonGuiSupport() = default;

void JsonGuiSupport::registerExtension(JsonGuiDialogExtension *extension)
{
    if (extension && !m_extensions.contains(extension))
        m_extensions.append(extension);
}

// True means go on. That also covers a provider that needs no settings and the case of no dialog
// accepting the definition; only a dialog that ends with other than 1 stops the opening.
bool JsonGuiSupport::askForSettings(const dp::JsonDriver &driver, dp::JsonDefinition &definition) const
{
    if (!driver.provider() || driver.provider()->identify(definition) != dp::Opening_NeedsSettings)
        return true;
    // The dialogs serve definitions named for their provider.
    if (dp::JsonController::openWith(definition).isEmpty())
        dp::JsonController::setOpenWith(definition, driver.providerId());
    for (const auto &dialog : m_extensions)
        if (dialog && dialog->canAccept(definition))
            return dialog->showModal(definition, m_gui, m_parent) == 1;
    return true;
}

int JsonGuiSupport::openWithGuiSupport(const dp::JsonDriverPtr &driver, dp::JsonDefinition &definition,
                                       const dp::JsonDriver::OpeningContext &context)
{
    // -2 is returned both for a null driver and for a refused dialog, before open() is called.
    if (!driver)
        return -2;
    if (!askForSettings(*driver, definition))
        return -2;
    return driver->open(definition, context);
}

} // namespace norvia::gui
