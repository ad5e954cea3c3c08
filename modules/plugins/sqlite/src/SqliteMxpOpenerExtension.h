#pragma once
// Tables of SQLite and GeoPackage files in workspaces: the entry of a table
// names the table as the database knows it (not the catalogue's name, which
// is made valid and unique), and an entry turns back into the JSON open
// definition of the provider; a TAB-file entry reopens through the TAB files.

#include <norvia/gui/mxp/MxpOpenerExtension.h>

namespace norvia {

class SqliteMxpOpenerExtension : public gui::mxp::MxpOpenerExtension
{
    Q_OBJECT
public:
    using gui::mxp::MxpOpenerExtension::MxpOpenerExtension;

    // A database entry with only the table's name; the workspace fills the rest.
    gui::mxp::DataSourceDefinitionPtr getDefinitionForDataObject(const std::shared_ptr<dp::DataObject> &object) const override;
    QJsonObject getJsonForMxp(const gui::mxp::AbstractDataSourceDefinitionType *definition) const override;
    QString providerIdString() const override;
};

} // namespace norvia
