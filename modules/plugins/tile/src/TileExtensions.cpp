/*
 * Links tile pyramids to the interface in two directions. One class asks for a folder, has the
 * provider open it and emits the resulting object through dataObjectReady. The other works in two
 * steps: it takes the folder path from an open object's source into a definition, then writes that
 * definition as JSON under the tile provider's id.
 */
#include "TileExtensions.h"

#include "TilePyramid.h"

#include <norvia/dp/Json.h>
#include <norvia/gui/FileDialogs.h>
#include <norvia/gui/mxp/DataSourceDefinitions.h>

#include <QAction>

namespace norvia {

TileDataObjectOpenerExtension::TileDataObjectOpenerExtension()
    : gui::DataObjectOpenerExtension(TileDataProvider::Id, QStringLiteral("openTile"), gui::RibbonActionInfo{})
{
}

void TileDataObjectOpenerExtension::customizeAction(QAction *action) const
{
    // The base class goes first, so the icon set below is the one that stays.
    gui::DataObjectOpenerExtension::customizeAction(action);
    action->setIcon(QIcon::fromTheme(QStringLiteral("open_tile")));
}

void TileDataObjectOpenerExtension::openDataObject(dp::DataProvider *provider, dp::DataCatalog *, Gui *,
                                                   QWidget *parent)
{
    auto *tiles = qobject_cast<TileDataProvider *>(provider);
    if (!tiles)
        return;
    const QString folder = gui::getExistingDirectory(parent, tr("Открытие каталога \"пирамиды\""), QString(),
                                                     QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (folder.isEmpty())
        return;
    const dp::DataSourcePtr source = tiles->openDataSource(std::make_shared<dp::CatalogDefinition>(QDir(folder)));
    if (!source)
        return;
    // The signal goes out only for a TileDataObject; any other result ends the call silently.
    if (auto object = std::dynamic_pointer_cast<TileDataObject>(source->openDataObject(nullptr)))
        emit dataObjectReady(object);
}

gui::mxp::DataSourceDefinitionPtr
PyramidMxpOpenerExtension::getDefinitionForDataObject(const std::shared_ptr<dp::DataObject> &object) const
{
    auto element = std::make_unique<gui::mxp::RasterFileDataSourceDefinition>();
    const auto source = object ? object->originalSource() : nullptr;
    // A null object, a missing source or a source that is no folder leaves the file name unset,
    // yet the caller still gets a definition.
    if (const auto catalog =
            source ? std::dynamic_pointer_cast<dp::CatalogDefinition>(source->dataSourceDefinition()) : nullptr)
        element->setFileName(catalog->dir().absolutePath());
    return element;
}

QJsonObject PyramidMxpOpenerExtension::getJsonForMxp(const gui::mxp::AbstractDataSourceDefinitionType *definition) const
{
    // The cast also yields null for a null definition, so both cases give an empty JSON object.
    const auto *raster = dynamic_cast<const gui::mxp::RasterFileDataSourceDefinition *>(definition);
    if (!raster)
        return QJsonObject();
    dp::JsonDefinition json;
    dp::JsonController::setOpenWith(json, providerIdString());
    dp::JsonController::setSource(json, raster->fileName());
    return json.object();
}

QString PyramidMxpOpenerExtension::providerIdString() const { return TileDataProvider::Id; }

} // namespace norvia
