/*
 * Describes a database object as a stored definition, and turns such a definition into the JSON
 * used to open it. getDefinitionForDataObject packs the connection into the source field as
 * compact JSON text; getJsonForMxp parses that text back and adds the provider id and object name,
 * so both sides must agree on its format. Objects linked to a TAB file leave this path early and
 * get a file definition instead.
 */
#include <norvia/gui/mxp/DbMxpOpenerExtension.h>

#include <norvia/dp/DataObject.h>
#include <norvia/dp/DataSource.h>
#include <norvia/dp/DatabaseJson.h>
#include <norvia/dp/Definitions.h>
#include <norvia/dp/Json.h>
#include <norvia/dp/LinkedObject.h>

#include <QFileInfo>
#include <QJsonDocument>

namespace norvia::gui::mxp {

DbMxpOpenerExtension::~DbMxpOpenerExtension() = default;

// A null object gives a blank database definition, not a null result. An object whose source is
// not a database keeps its name but gets no source text.
DataSourceDefinitionPtr DbMxpOpenerExtension::getDefinitionForDataObject(const std::shared_ptr<dp::DataObject> &object) const
{
    // The cast of a null object is null too, so that case falls through to the null check below.
    if (const auto *linked = dynamic_cast<const dp::LinkedObject *>(object.get());
        linked && linked->linkDefinition() && !linked->linkDefinition()->tabFileInfo().filePath().isEmpty()) {
        auto tab = std::make_unique<TABFileDataSourceDefinition>();
        tab->setFileName(linked->linkDefinition()->tabFileInfo().absoluteFilePath());
        return tab;
    }
    auto definition = std::make_unique<DBDataSourceDefinition>();
    if (!object)
        return definition;
    // The name in a named definition wins; the object's own name is the fallback for other
    // definitions.
    const auto named = std::dynamic_pointer_cast<const dp::NamedObjectDefinition>(object->definition());
    definition->setObjectName(named ? named->name() : object->name());
    const std::shared_ptr<dp::DataSource> source = object->originalSource();
    if (const auto database =
            std::dynamic_pointer_cast<const dp::DatabaseDefinition>(source ? source->dataSourceDefinition() : nullptr)) {
        dp::JsonDefinition json;
        dp::DatabaseJsonController::setDbDef(json, *database);
        definition->setSource(QString::fromUtf8(QJsonDocument(json.object()).toJson(QJsonDocument::Compact)));
    }
    return definition;
}

// The base check and the type test must both pass, and a null definition fails the cast.
bool DbMxpOpenerExtension::canAcceptDefinition(const AbstractDataSourceDefinitionType *definition) const
{
    // A linked TAB file's entry is left to the workspace, which opens it as a
    // file: the TAB-file extensions read the link from its header.
    return MxpOpenerExtension::canAcceptDefinition(definition) && dynamic_cast<const DBDataSourceDefinition *>(definition);
}

QJsonObject DbMxpOpenerExtension::getJsonForMxp(const AbstractDataSourceDefinitionType *definition) const
{
    const auto *db = dynamic_cast<const DBDataSourceDefinition *>(definition);
    if (!db)
        return {};
    // Text that is not valid JSON becomes an empty object here, so dbDef decides the outcome; if
    // it yields no connection, the result is an empty object.
    const std::shared_ptr<dp::DatabaseDefinition> connection =
        dp::DatabaseJsonController::dbDef(dp::JsonDefinition(QJsonDocument::fromJson(db->source().toUtf8()).object()));
    if (!connection)
        return {};
    dp::JsonDefinition json;
    dp::JsonController::setOpenWith(json, providerIdString());
    addConnection(json, *connection);
    dp::JsonController::setObject(json, db->objectName());
    return json.object();
}

void DbMxpOpenerExtension::addConnection(dp::JsonDefinition &json, dp::DatabaseDefinition &connection) const
{
    dp::DatabaseJsonController::setDbDef(json, connection);
}

} // namespace norvia::gui::mxp
