/*
 * Translates between an opened object and its workspace entry in one direction, and between an
 * entry and the JSON that reopens it in the other.
 */
#include "SqliteMxpOpenerExtension.h"

#include <norvia/dp/DataObject.h>
#include <norvia/dp/Definitions.h>
#include <norvia/dp/Json.h>

namespace norvia {

gui::mxp::DataSourceDefinitionPtr
SqliteMxpOpenerExtension::getDefinitionForDataObject(const std::shared_ptr<dp::DataObject> &object) const
{
    auto definition = std::make_unique<gui::mxp::DBDataSourceDefinition>();
    if (!object)
        return definition;
    // The object's own name serves only when its definition is not a named one.
    const auto named = std::dynamic_pointer_cast<const dp::NamedObjectDefinition>(object->definition());
    definition->setObjectName(named ? named->name() : object->name());
    return definition;
}

QJsonObject SqliteMxpOpenerExtension::getJsonForMxp(const gui::mxp::AbstractDataSourceDefinitionType *definition) const
{
    dp::JsonDefinition json;
    // A null pointer fails both casts and, like an entry of another type, gives an empty JSON
    // object.
    if (const auto *db = dynamic_cast<const gui::mxp::DBDataSourceDefinition *>(definition)) {
        dp::JsonController::setOpenWith(json, providerIdString());
        dp::JsonController::setSource(json, db->source());
        dp::JsonController::setObject(json, db->objectName());
    } else if (const auto *tab = dynamic_cast<const gui::mxp::TABFileDataSourceDefinition *>(definition)) {
        // No provider is named here, unlike for a database entry.
        dp::JsonController::setSource(json, tab->fileName());
    }
    return json.object();
}

QString SqliteMxpOpenerExtension::providerIdString() const { return QStringLiteral("SqliteDataProvider"); }

} // namespace norvia
