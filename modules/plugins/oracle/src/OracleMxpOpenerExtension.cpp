#include <norvia/oracle/OracleMxpOpenerExtension.h>
#include <norvia/oracle/OracleDataProvider.h>
#include <norvia/oracle/OraclePasswordPrompt.h>

#include <norvia/dp/DataObject.h>
#include <norvia/dp/DataSource.h>
#include <norvia/dp/DatabaseJson.h>
#include <norvia/dp/Definitions.h>
#include <norvia/dp/Json.h>

#include <QJsonDocument>

namespace norvia {

gui::mxp::DataSourceDefinitionPtr
OracleMxpOpenerExtension::getDefinitionForDataObject(const std::shared_ptr<dp::DataObject> &object) const
{
    auto definition = std::make_unique<gui::mxp::DBDataSourceDefinition>();
    if (!object)
        return definition;
    const auto named = std::dynamic_pointer_cast<const dp::NamedObjectDefinition>(object->definition());
    definition->setObjectName(named ? named->name() : object->name());
    const std::shared_ptr<dp::DataSource> source = object->originalSource();
    if (const auto database =
            std::dynamic_pointer_cast<const dp::DatabaseDefinition>(source ? source->dataSourceDefinition() : nullptr)) {
        // The connection as the JSON open definitions write it: the password is not among its keys.
        dp::JsonDefinition json;
        dp::DatabaseJsonController::setDbDef(json, *database);
        definition->setSource(QString::fromUtf8(QJsonDocument(json.object()).toJson(QJsonDocument::Compact)));
    }
    return definition;
}

QJsonObject OracleMxpOpenerExtension::getJsonForMxp(const gui::mxp::AbstractDataSourceDefinitionType *definition) const
{
    const auto *db = dynamic_cast<const gui::mxp::DBDataSourceDefinition *>(definition);
    if (!db)
        return {};
    const dp::JsonDefinition connection(QJsonDocument::fromJson(db->source().toUtf8()).object());
    const std::shared_ptr<dp::DatabaseDefinition> database = dp::DatabaseJsonController::dbDef(connection);
    if (!database)
        return {};
    OraclePasswordPrompt::complete(*database);
    dp::JsonDefinition json;
    dp::JsonController::setOpenWith(json, providerIdString());
    dp::DatabaseJsonController::setDbDef(json, *database);
    // The typed password travels to the provider in memory only.
    QJsonObject typed = json.value(OracleDataProvider::JsonDatabaseKey).toObject();
    typed.insert(OracleDataProvider::JsonPasswordKey, database->password());
    json.setValue(OracleDataProvider::JsonDatabaseKey, typed);
    dp::JsonController::setObject(json, db->objectName());
    return json.object();
}

QString OracleMxpOpenerExtension::providerIdString() const
{
    return QStringLiteral("OracleDataProvider");
}

} // namespace norvia
