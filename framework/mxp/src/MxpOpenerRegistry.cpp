/*
 * Collects the openers among the manager's extensions once, at construction, and answers lookups
 * by asking them in registration order. The first opener that accepts wins, and nullptr means that
 * none did.
 */
#include <norvia/gui/mxp/MxpOpenerRegistry.h>

#include <norvia/plugin/ExtensionManager.h>

namespace norvia::gui::mxp {

MxpOpenerRegistry::MxpOpenerRegistry(const plugin::ExtensionManager &manager)
{
    for (plugin::Extension *extension : manager.extensions())
        if (auto *opener = qobject_cast<MxpOpenerExtension *>(extension))
            registerExtension(opener);
}

void MxpOpenerRegistry::registerExtension(MxpOpenerExtension *extension)
{
    if (extension && !m_extensions.contains(extension))
        m_extensions.append(extension);
}

MxpOpenerExtension *MxpOpenerRegistry::forDataObject(const std::shared_ptr<dp::DataObject> &object) const
{
    // The list holds QPointers, so an extension destroyed after registration reads as null here
    // and is skipped instead of being called.
    for (const QPointer<MxpOpenerExtension> &extension : m_extensions)
        if (extension && extension->canAcceptDataObject(object))
            return extension;
    return nullptr;
}

MxpOpenerExtension *MxpOpenerRegistry::forDefinition(const AbstractDataSourceDefinitionType *definition) const
{
    for (const QPointer<MxpOpenerExtension> &extension : m_extensions)
        if (extension && extension->canAcceptDefinition(definition))
            return extension;
    return nullptr;
}

} // namespace norvia::gui::mxp
