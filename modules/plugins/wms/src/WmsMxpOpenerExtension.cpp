/*
 * Translates between an open WMS data object and its MXP data source definition, in both
 * directions. One direction reads the object's web source, capabilities and object definition and
 * fills a definition element; the other turns such an element into the JSON that describes a data
 * source to open. In both directions the user info is stripped from the address. Layer names and
 * styles make the trip, layer rectangles do not.
 */
#include <norvia/wms/WmsMxpOpenerExtension.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/dp/Json.h>
#include <norvia/gui/mxp/CoordSystemNames.h>
#include <norvia/utils/Exceptions.h>
#include <norvia/wms/WmsDataProvider.h>

#include <typeinfo>

namespace norvia {

// A null object fails the same way as one of another type, with UnexpectedType, so the caller
// never gets a null element.
gui::mxp::DataSourceDefinitionPtr
WmsMxpOpenerExtension::getDefinitionForDataObject(const std::shared_ptr<dp::DataObject> &object) const
{
    const auto *wms = object ? dynamic_cast<const WmsDataObject *>(object->originalObject()) : nullptr;
    if (!wms)
        throw err::UnexpectedType(QStringLiteral("WmsDataObject"));
    const auto source = std::dynamic_pointer_cast<WmsDataSource>(wms->originalSource());
    if (!source)
        throw err::UnexpectedType(QStringLiteral("WmsDataSource"));
    const auto definition = std::dynamic_pointer_cast<const WmsObjectDefinition>(wms->definition());
    if (!definition)
        throw err::UnexpectedType(QStringLiteral("WmsObjectDefinition"));

    auto element = std::make_unique<gui::mxp::WMSDataSourceDefinition>();
    element->setName(object->name());
    // Credentials travel only through the authenticator.
    element->connection.url = source->webDefinition().url().adjusted(QUrl::RemoveUserInfo).toString();
    // The system comes from the object's own rectangle, not from the CRS text of the definition.
    element->configuration.srsName = gui::mxp::csToString(wms->geoRect().coordSystem());
    const WmsCapabilitiesParams &capabilities = source->capabilitiesParams();
    element->configuration.version = capabilities.param(QStringLiteral("version")).toString();
    element->configuration.exceptionFormat = capabilities.param(QStringLiteral("Exception")).toString();
    element->configuration.imageFormat = definition->imageFormat();
    for (const WmsLayerProperties &layer : definition->layers())
        element->layers.append({layer.name, layer.style});
    return element;
}

bool WmsMxpOpenerExtension::canAcceptDefinition(const gui::mxp::AbstractDataSourceDefinitionType *definition) const
{
    return dynamic_cast<const gui::mxp::WMSDataSourceDefinition *>(definition) != nullptr;
}

QJsonObject WmsMxpOpenerExtension::getJsonForMxp(const gui::mxp::AbstractDataSourceDefinitionType *definition) const
{
    // The reference cast throws std::bad_cast on another type, so callers are expected to ask
    // canAcceptDefinition() first, which also answers false for null.
    const auto &element = dynamic_cast<const gui::mxp::WMSDataSourceDefinition &>(*definition);
    dp::JsonDefinition json;
    dp::JsonController::setOpenWith(json, providerIdString());
    dp::JsonController::setSource(json, QUrl(element.connection.url).adjusted(QUrl::RemoveUserInfo).toString());
    dp::JsonController::setObject(json, element.name());
    WmsJsonController::setImageFormat(json, element.configuration.imageFormat);
    const cs::CoordSystemPtr system = gui::mxp::orvexFromSrsName(element.configuration.srsName);
    // A name that yields no system is written as an empty projection.
    dp::JsonController::setPrj(json, system ? system->taggedString() : QString());
    QList<WmsLayerProperties> layers;
    for (const gui::mxp::WMSLayer &layer : element.layers) {
        // The rectangle keeps its empty default, so setLayers() writes no "rect" for these layers.
        WmsLayerProperties properties;
        properties.name = layer.name;
        properties.style = layer.style;
        layers << properties;
    }
    WmsJsonController::setLayers(json, layers);
    return json.object();
}

} // namespace norvia
