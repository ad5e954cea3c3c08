/*
 * Collects the handlers of extensions in one dispatcher and lets it show the dialog that fits a
 * spec.
 */
#include <norvia/gui/DataObjectSpecDialogExtension.h>

namespace norvia::gui {

DataObjectSpecDialogExtension::~DataObjectSpecDialogExtension() = default;

DataObjectSpecDialogRegistry::DataObjectSpecDialogRegistry(QObject *parent)
    : QObject(parent)
{
}

DataObjectSpecDialogRegistry::~DataObjectSpecDialogRegistry() = default;

void DataObjectSpecDialogRegistry::registerExtension(DataObjectSpecDialogExtension *extension)
{
    if (extension)
        extension->registerHandlers(m_dispatcher);
}

bool DataObjectSpecDialogRegistry::showModal(utils::HandlerAcceptor &spec, const SpecDialogArguments &arguments) const
{
    // True means go on: a spec that nobody handles needs no dialog.
    if (!m_dispatcher.canHandle(spec))
        return true;
    const std::any answer = m_dispatcher.dispatch(spec, arguments);
    // An answer that holds no bool counts as a refusal.
    const bool *goOn = std::any_cast<bool>(&answer);
    return goOn && *goOn;
}

} // namespace norvia::gui
