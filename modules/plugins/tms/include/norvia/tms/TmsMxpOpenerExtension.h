#pragma once
// Tile services in workspaces: an open tile-service object becomes a
// TmsDataSourceDefinition (template, tile size, levels, system), which
// reopens as the provider's JSON definition. Life time, watermark and
// source name are not kept: a reopened service has their defaults.

#include <norvia/gui/mxp/MxpOpenerExtension.h>

namespace norvia {

class TmsMxpOpenerExtension : public gui::mxp::MxpOpenerExtension
{
    Q_OBJECT
public:
    using gui::mxp::MxpOpenerExtension::MxpOpenerExtension;

    // An object without a tile-service definition or source gives the
    // element's empty values for what is missing.
    gui::mxp::DataSourceDefinitionPtr getDefinitionForDataObject(const std::shared_ptr<dp::DataObject> &object) const override;
    // URL elements of this provider.
    bool canAcceptDefinition(const gui::mxp::AbstractDataSourceDefinitionType *definition) const override;
    // Empty for an element that is no URL element; without "prj" when its
    // system text makes no system.
    QJsonObject getJsonForMxp(const gui::mxp::AbstractDataSourceDefinitionType *definition) const override;
    QString providerIdString() const override;
};

} // namespace norvia
