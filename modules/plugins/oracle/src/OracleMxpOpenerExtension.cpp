/*
 * Completes an Oracle connection with a password, asking for it if needed, and writes the result
 * into the JSON definition.
 */
#include <norvia/oracle/OracleMxpOpenerExtension.h>
#include <norvia/oracle/OracleDataProvider.h>
#include <norvia/oracle/OraclePasswordPrompt.h>

#include <norvia/dp/DatabaseJson.h>
#include <norvia/dp/Definitions.h>
#include <norvia/dp/Json.h>

namespace norvia {

QString OracleMxpOpenerExtension::providerIdString() const
{
    return QStringLiteral("OracleDataProvider");
}

void OracleMxpOpenerExtension::addConnection(dp::JsonDefinition &json, dp::DatabaseDefinition &connection) const
{
    // Runs first because it may change user and password; cancelling throws before the JSON is
    // touched.
    OraclePasswordPrompt::complete(connection);
    dp::DatabaseJsonController::setDbDef(json, connection);
    // The typed password travels to the provider in memory only.
    QJsonObject typed = json.value(OracleDataProvider::JsonDatabaseKey).toObject();
    typed.insert(OracleDataProvider::JsonPasswordKey, connection.password());
    // toObject returned a copy, so it must be stored back.
    json.setValue(OracleDataProvider::JsonDatabaseKey, typed);
}

} // namespace norvia
