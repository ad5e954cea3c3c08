#pragma once
// WMS layer sets in workspaces: the server, the system, the image format
// and the layers with their styles go into the workspace's WMS element and
// come back as the JSON open definition of the same layer set. Addresses
// are written without user name and password.

#include <norvia/gui/mxp/MxpOpenerExtension.h>

namespace norvia {

class WmsMxpOpenerExtension : public gui::mxp::MxpOpenerExtension
{
    Q_OBJECT
public:
    using gui::mxp::MxpOpenerExtension::MxpOpenerExtension;

    // Throws err::UnexpectedType for anything but a WMS layer set of a WMS source.
    gui::mxp::DataSourceDefinitionPtr getDefinitionForDataObject(const std::shared_ptr<dp::DataObject> &object) const override;
    bool canAcceptDefinition(const gui::mxp::AbstractDataSourceDefinitionType *definition) const override;
    // Throws std::bad_cast for an element of another kind.
    QJsonObject getJsonForMxp(const gui::mxp::AbstractDataSourceDefinitionType *definition) const override;
    QString providerIdString() const override { return QStringLiteral("WmsDataProvider"); }
};

} // namespace norvia
