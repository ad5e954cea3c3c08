#pragma once
// The pyramid's place in the interface: the action "openTile" that opens a
// chosen pyramid folder, and the workspace entry that keeps an open pyramid
// as the absolute path of its folder.

#include <norvia/gui/DataObjectOpenerExtension.h>
#include <norvia/gui/mxp/MxpOpenerExtension.h>

namespace norvia {

class TileDataObjectOpenerExtension : public gui::DataObjectOpenerExtension
{
    Q_OBJECT
public:
    TileDataObjectOpenerExtension();

    // Asks for a folder; a cancel does nothing, a folder that is no
    // pyramid throws the index's error.
    void openDataObject(dp::DataProvider *provider, dp::DataCatalog *catalog, Gui *gui, QWidget *parent) override;

protected:
    // The action's picture from the icon theme.
    void customizeAction(QAction *action) const override;
};

class PyramidMxpOpenerExtension : public gui::mxp::MxpOpenerExtension
{
    Q_OBJECT
public:
    using gui::mxp::MxpOpenerExtension::MxpOpenerExtension;

    gui::mxp::DataSourceDefinitionPtr getDefinitionForDataObject(const std::shared_ptr<dp::DataObject> &object) const override;
    QJsonObject getJsonForMxp(const gui::mxp::AbstractDataSourceDefinitionType *definition) const override;
    QString providerIdString() const override;
};

} // namespace norvia
