#pragma once
// Oracle tables in workspaces: the entry names the connection (host, port,
// database and user, never the password) and the table as the catalogue
// opened it, and turns back into the provider's JSON open definition.

#include <norvia/gui/mxp/MxpOpenerExtension.h>

namespace norvia {

class OracleMxpOpenerExtension : public gui::mxp::MxpOpenerExtension
{
    Q_OBJECT
public:
    using gui::mxp::MxpOpenerExtension::MxpOpenerExtension;

    gui::mxp::DataSourceDefinitionPtr getDefinitionForDataObject(const std::shared_ptr<dp::DataObject> &object) const override;
    // Empty for an entry that names no connection. Asks for the password
    // (OraclePasswordCancelled on cancel), which the JSON carries in memory.
    QJsonObject getJsonForMxp(const gui::mxp::AbstractDataSourceDefinitionType *definition) const override;
    // "OracleDataProvider".
    QString providerIdString() const override;
};

} // namespace norvia
