#pragma once
// What the main window does with an opened raster: add it when its own
// georeference binds it, ask for a coordinate system when it has a
// transform but no system, or open the registration window; the TAB file
// the window asks for; the choice of an open raster to register.

#include <norvia/gui/OpenModeType.h>

#include <norvia/dp/DataCatalog.h>
#include <norvia/dp/RasterDataObject.h>

class MainWindowImpl;

namespace norvia {

class Gui;

// False for no binding; else true unless the bind points come from a TAB
// or MAP file (an empty suffix counts as foreign).
bool isForeignBindPointFile(const dp::BindingDefinitionPtr &binding);
// The same for a raster's binding, which is also foreign when the bind points
// come from the raster's own file (a kit map, whatever its suffix).
bool isForeignBindPointFile(const dp::Raster &raster);
// A system, a transform and bind points of its own (not from a TAB or MAP file).
bool hasOwnBinding(const dp::Raster &raster);

// The registration window for the raster, or the raster added directly
// when it binds itself (unless returnRasterBack or forceWindow). The
// window's parts live as long as the window.
void startRasterRegistration(const std::shared_ptr<dp::Raster> &raster, MainWindowImpl &window, Gui &gui,
                             bool returnRasterBack, bool forceWindow);
// The raster added (through a wrapper when a system was chosen), null when nothing was.
dp::DataObjectPtr addRasterWithBinding(MainWindowImpl &window, Gui &gui, const std::shared_ptr<dp::Raster> &raster,
                                       gui::OpenModeType mode);
// Opens the raster file again, writes its TAB file under the binding and
// answers the TAB file's path. Throws std::runtime_error "Отсутствует
// провайдер данных" without a provider, and with a clear message when the
// source holds no object.
QString createTabForRegisteredRaster(Gui &gui, MainWindowImpl &window, const QString &path,
                                     const dp::BindingDefinitionPtr &binding);
// Null for none or a cancelled choice; one raster is chosen without a dialog.
std::shared_ptr<dp::Raster> chooseOpenRaster(const QList<dp::DataObjectRefPtr> &refs, QWidget *parent);

} // namespace norvia
