/*
 * Decides whether an extension can open a data object or a source definition by comparing the
 * provider id found there with the extension's own providerIdString(). A null object, source,
 * provider or definition is refused.
 */
#include <norvia/gui/mxp/MxpOpenerExtension.h>

#include <norvia/dp/DataObject.h>
#include <norvia/dp/DataProvider.h>
#include <norvia/dp/DataSource.h>

namespace norvia::gui::mxp {

MxpOpenerExtension::~MxpOpenerExtension() = default;

bool MxpOpenerExtension::canAcceptDataObject(const std::shared_ptr<dp::DataObject> &object) const
{
    const std::shared_ptr<dp::DataSource> source = object ? object->originalSource() : nullptr;
    return source && source->provider() && source->provider()->id() == providerIdString();
}

bool MxpOpenerExtension::canAcceptDefinition(const AbstractDataSourceDefinitionType *definition) const
{
    return definition && definition->providerId() == providerIdString();
}

} // namespace norvia::gui::mxp
