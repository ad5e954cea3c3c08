#pragma once
// ArcGIS REST layers in workspaces: the address and the export parameters
// (dpi, layers, size, transparency, format, imageSR) go into the REST
// element and come back as the JSON open definition of the same service.
// Addresses are written without user name and password.

#include <norvia/gui/mxp/MxpOpenerExtension.h>

namespace norvia {

class RestMxpOpenerExtension : public gui::mxp::MxpOpenerExtension
{
    Q_OBJECT
public:
    using gui::mxp::MxpOpenerExtension::MxpOpenerExtension;

    // Throws err::UnexpectedType when the object's source holds no REST definition.
    gui::mxp::DataSourceDefinitionPtr getDefinitionForDataObject(const std::shared_ptr<dp::DataObject> &object) const override;
    bool canAcceptDefinition(const gui::mxp::AbstractDataSourceDefinitionType *definition) const override;
    // Empty for an element of another kind.
    QJsonObject getJsonForMxp(const gui::mxp::AbstractDataSourceDefinitionType *definition) const override;
    QString providerIdString() const override { return QStringLiteral("RestDataProvider"); }
};

} // namespace norvia
