#pragma once
// The workspace part of a database provider, which names only its id. A
// table of the database is stored as its connection (the keys of the JSON
// open definitions, never the password) and its name, and reopens as the
// provider's JSON open definition; a TAB file linked to a database table is
// stored as the TAB file, which the workspace reopens as a file: link and
// local copy alike.

#include <norvia/gui/mxp/MxpOpenerExtension.h>

namespace norvia::dp {
class DatabaseDefinition;
class JsonDefinition;
} // namespace norvia::dp

namespace norvia::gui::mxp {

class DbMxpOpenerExtension : public MxpOpenerExtension
{
    Q_OBJECT
public:
    using MxpOpenerExtension::MxpOpenerExtension;
    ~DbMxpOpenerExtension() override;

    // A TAB-file definition for a linked table, else a database definition.
    DataSourceDefinitionPtr getDefinitionForDataObject(const std::shared_ptr<dp::DataObject> &object) const override;
    // Database definitions stored under the provider's id.
    bool canAcceptDefinition(const AbstractDataSourceDefinitionType *definition) const override;
    // Empty for a definition that names no connection.
    QJsonObject getJsonForMxp(const AbstractDataSourceDefinitionType *definition) const override;

protected:
    // Puts the stored connection into the open definition; a provider that
    // must ask for what the workspace does not keep (the password) does it here.
    virtual void addConnection(dp::JsonDefinition &json, dp::DatabaseDefinition &connection) const;
};

} // namespace norvia::gui::mxp
