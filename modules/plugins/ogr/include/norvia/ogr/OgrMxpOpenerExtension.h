#pragma once
// The OGR provider's part in workspaces: an open OGR table is recorded with
// the code page of its file and, for a system made from a CoordSys clause,
// that clause; the stored record turns back into a JSON open definition that
// reopens the table without asking for settings.

#include <norvia/ogr/OgrExport.h>

#include <norvia/gui/mxp/MxpOpenerExtension.h>

namespace norvia {

class NORVIA_OGR_EXPORT OgrMxpOpenerExtension : public gui::mxp::MxpOpenerExtension
{
    Q_OBJECT
public:
    using gui::mxp::MxpOpenerExtension::MxpOpenerExtension;

    // A FileDataSourceMetadataType with only the charset and the clause set.
    gui::mxp::DataSourceDefinitionPtr getDefinitionForDataObject(const std::shared_ptr<dp::DataObject> &object) const override;
    // Empty for anything but a file definition; a TAB file is never given an object.
    // cs::CoordSystemException when the stored clause cannot be read.
    QJsonObject getJsonForMxp(const gui::mxp::AbstractDataSourceDefinitionType *definition) const override;
    QString providerIdString() const override;
};

} // namespace norvia
