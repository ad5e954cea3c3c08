#pragma once
// A provider's part in workspaces: which open objects it records, the
// definition that reopens one, and the JSON open definition a stored
// definition turns back into.

#include <norvia/gui/mxp/DataSourceDefinitions.h>
#include <norvia/plugin/Extension.h>

#include <QJsonObject>

#include <memory>

namespace norvia::dp {
class DataObject;
}

namespace norvia::gui::mxp {

class MxpOpenerExtension : public plugin::Extension
{
    Q_OBJECT
public:
    using plugin::Extension::Extension;
    ~MxpOpenerExtension() override;

    // Objects whose source the extension's provider opened.
    virtual bool canAcceptDataObject(const std::shared_ptr<dp::DataObject> &object) const;
    // A new definition of the object; the workspace fills the common fields.
    virtual DataSourceDefinitionPtr getDefinitionForDataObject(const std::shared_ptr<dp::DataObject> &object) const = 0;
    // Definitions stored under the extension's provider id.
    virtual bool canAcceptDefinition(const AbstractDataSourceDefinitionType *definition) const;
    virtual QJsonObject getJsonForMxp(const AbstractDataSourceDefinitionType *definition) const = 0;
    virtual QString providerIdString() const = 0;
};

} // namespace norvia::gui::mxp
