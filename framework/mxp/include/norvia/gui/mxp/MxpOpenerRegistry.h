#pragma once
// The workspace openers the extension manager holds, asked in the manager's
// order: the first that accepts an object or a stored definition serves it.
// Openers unloaded meanwhile are skipped.

#include <norvia/gui/mxp/MxpOpenerExtension.h>

#include <QList>
#include <QPointer>

namespace norvia::plugin {
class ExtensionManager;
}

namespace norvia::gui::mxp {

class MxpOpenerRegistry
{
public:
    MxpOpenerRegistry() = default;
    explicit MxpOpenerRegistry(const plugin::ExtensionManager &manager);

    void registerExtension(MxpOpenerExtension *extension);

    MxpOpenerExtension *forDataObject(const std::shared_ptr<dp::DataObject> &object) const;
    MxpOpenerExtension *forDefinition(const AbstractDataSourceDefinitionType *definition) const;

private:
    QList<QPointer<MxpOpenerExtension>> m_extensions;
};

} // namespace norvia::gui::mxp
