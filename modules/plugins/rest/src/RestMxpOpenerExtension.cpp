/*
 * Converts a REST data object into its mxp element, and such an element into the JSON that names
 * this extension as the one to open it. getDefinitionForDataObject copies the source's settings
 * into the element, and getJsonForMxp writes them out under their JSON keys. The export settings
 * are listed in both, so a new one has to be added in both places.
 */
#include <norvia/rest/RestMxpOpenerExtension.h>

#include <norvia/dp/DataObject.h>
#include <norvia/dp/DataSource.h>
#include <norvia/dp/Json.h>
#include <norvia/gui/mxp/UrlDataSourceDefinitions.h>
#include <norvia/rest/RestDefinition.h>
#include <norvia/utils/Exceptions.h>

namespace norvia {

gui::mxp::DataSourceDefinitionPtr
RestMxpOpenerExtension::getDefinitionForDataObject(const std::shared_ptr<dp::DataObject> &object) const
{
    const auto source = object ? object->originalSource() : nullptr;
    // A null object, source or definition ends in the exception below, so object may be
    // dereferenced afterwards; found also keeps the definition alive while it is read.
    const dp::DataSourceDefinitionPtr found = source ? source->dataSourceDefinition() : nullptr;
    const auto *definition = dynamic_cast<const RestDefinition *>(found.get());
    if (!definition)
        throw err::UnexpectedType(QStringLiteral("%1 (%2)").arg(found ? found->typeName() : QString(),
                                                                RestDefinition::typeName));
    auto element = std::make_unique<gui::mxp::RestDataSourceDefinition>();
    // User name and password are stripped from the address so that they do not enter the element.
    element->connection.url = definition->url().adjusted(QUrl::RemoveUserInfo);
    element->dpi = definition->dpi();
    element->layers = definition->layers();
    element->size = definition->size();
    element->transparent = definition->transparent();
    element->format = definition->format();
    element->imageSR = definition->imageSR();
    element->setName(object->name());
    element->setProviderId(providerIdString());
    return element;
}

bool RestMxpOpenerExtension::canAcceptDefinition(const gui::mxp::AbstractDataSourceDefinitionType *definition) const
{
    return dynamic_cast<const gui::mxp::RestDataSourceDefinition *>(definition) != nullptr;
}

QJsonObject RestMxpOpenerExtension::getJsonForMxp(const gui::mxp::AbstractDataSourceDefinitionType *definition) const
{
    const auto *element = dynamic_cast<const gui::mxp::RestDataSourceDefinition *>(definition);
    if (!element)
        return {};
    dp::JsonDefinition json;
    dp::JsonController::setOpenWith(json, providerIdString());
    dp::JsonController::setSource(json, element->connection.url.toString());
    RestJsonController::setDpi(json, element->dpi);
    // Zero means that no image reference system is set; leaving out the key gives the same 0 on
    // reading.
    if (element->imageSR != 0)
        RestJsonController::setImageSR(json, element->imageSR);
    RestJsonController::setTransparent(json, element->transparent);
    RestJsonController::setLayers(json, element->layers);
    RestJsonController::setSize(json, element->size);
    RestJsonController::setFormat(json, element->format);
    return json.object();
}

} // namespace norvia
