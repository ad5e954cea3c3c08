#pragma once
// Oracle tables in workspaces: the framework's database entries under the
// id "OracleDataProvider" (the connection without the password, the table as
// the catalogue opened it; a linked TAB file as the file). Reopening a
// connection asks for the password (OraclePasswordCancelled on cancel),
// which the JSON carries to the provider in memory only.

#include <norvia/gui/mxp/DbMxpOpenerExtension.h>

namespace norvia {

class OracleMxpOpenerExtension : public gui::mxp::DbMxpOpenerExtension
{
    Q_OBJECT
public:
    using gui::mxp::DbMxpOpenerExtension::DbMxpOpenerExtension;

    // "OracleDataProvider".
    QString providerIdString() const override;

protected:
    void addConnection(dp::JsonDefinition &json, dp::DatabaseDefinition &connection) const override;
};

} // namespace norvia
