/*
 * Brings rasters into the main window: through registration, through a TAB file written for them,
 * or by way of a pyramid made from a large image. The raster ends up in addDataObject or is handed
 * to the registration functions, which get this window to work with. Opener extensions are tied in
 * here too: their menu action starts the opening, and the objects they report come back by signal.
 */
#include <norvia/app/MainWindowImpl.h>

#include <norvia/app/RasterRoad.h>
#include <norvia/app/RetileDialog.h>
#include <norvia/app/RetileGpkg.h>

#include <norvia/Gui.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/DataObjectOpenerExtension.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/gui/RasterRegistration.h>

#include <norvia/DefaultSettingsList.h>
#include <norvia/TypedSettings.h>
#include <norvia/dp/Json.h>
#include <norvia/plugin/ExtensionManager.h>

#include <QAction>

#include <exception>
#include <stdexcept>

using namespace norvia;

void MainWindowImpl::startRasterRegister(const std::shared_ptr<dp::Raster> &raster, bool returnRasterBack)
{
    startRasterRegistration(raster, *this, m_gui, returnRasterBack, false);
}

dp::DataObjectPtr MainWindowImpl::addOpenRaster(const std::shared_ptr<dp::Raster> &raster, OpenModeType mode)
{
    return addRasterWithBinding(*this, m_gui, raster, mode);
}

// With the setting on, writes a TAB file for the raster before adding it. A null raster takes the
// plain path, where addDataObject rejects it.
dp::DataObjectPtr MainWindowImpl::addTabDataObjectForRaster(const std::shared_ptr<dp::Raster> &raster,
                                                            OpenModeType mode)
{
    const TypedSettings *settings = m_gui.settings();
    if (!raster || !settings || !settings->value(DefaultSettingsList::CreateTabAfterOpen).toBool())
        return addDataObject(raster, mode);
    try {
        const QString tab = gui::createTabForDataObject(raster, m_gui.tabExtensionManager(), parentWidget());
        // Existing properties are extended, not replaced. The TAB path is set before the raster
        // enters the catalog, so whoever sees it there finds the path in place.
        auto properties = raster->properties() ? raster->properties() : std::make_shared<dp::DataObjectProperties>();
        properties->setTabFile(tab);
        raster->setProperties(properties);
        addRecentFile(tab);
    } catch (...) {
        // The raster is still opened without its TAB, and the error is then passed on. An
        // exception here thus doesn't mean that the raster is missing from the catalog.
        addDataObject(raster, mode);
        throw;
    }
    return addDataObject(raster, mode);
}

// False when no pyramid is recommended or the user declines one. Once the user has agreed,
// cancelling the dialog returns true, so it is not the same as declining.
bool MainWindowImpl::tryOpenGdalPyramid(const QFileInfo &file)
{
    QString reasons;
    if (!isRetileRecommended(file, reasons))
        return false;
    gui::QuestionMsg question(tr("Построение пирамиды"),
                              tr("Работа с большими изображениями может быть медленной.") + QLatin1Char('\n')
                                  + tr("Преобразовать изображение в растровую пирамиду для ускорения работы?"));
    question.setDetailedText(reasons);
    if (gui::messageDlg(question, parentWidget()) != QMessageBox::Yes)
        return false;
    RetileDialog dialog(file, parentWidget());
    if (gui::execDialog(dialog) != QDialog::Accepted)
        return true;
    const QString result = dialog.resultFile().absoluteFilePath();
    if (dialog.openResultDirectly()) {
        // The mode is passed on first and reset afterwards, so that an answer given for this file
        // doesn't reach the next one.
        const bool opened = openFile(result, m_openMode);
        resetOpenModeType();
        return opened;
    }
    // Without a georeference of its own the pyramid goes through registration.
    try {
        dp::JsonDefinition definition;
        dp::JsonController::setSource(definition, result);
        // The provider is fixed, so the result isn't offered to another one by its suffix.
        dp::JsonController::setOpenWith(definition, QStringLiteral("GdalDataProvider"));
        dp::JsonOpener opener;
        opener.registerExtensions(*m_gui.extensionManager());
        const int code = opener.open(definition, &m_gui, m_catalog.subCatalog());
        // Only these two codes lead to registration, and only if the first object is a raster.
        // With another outcome nothing is registered, yet the method still returns true.
        if (code == 1 || code == 2)
            if (auto raster = std::dynamic_pointer_cast<dp::Raster>(opener.firstDataObject()))
                startRasterRegistration(raster, *this, m_gui, false, true);
    } catch (...) {
        std::throw_with_nested(std::runtime_error(tr("Ошибка экспорта в пирамиду").toStdString()));
    }
    return true;
}

// Needs the action manager: without it, or if it returns no action, the signals below aren't
// connected either.
void MainWindowImpl::registerExtension(gui::DataObjectOpenerExtension *extension)
{
    if (!extension || !m_actionManager)
        return;
    QAction *action = m_actionManager->registerExtension(extension);
    if (!action)
        return;
    // The action may outlive the extension, so the slot holds a guarded pointer and does nothing
    // once the extension is gone.
    const QPointer<gui::DataObjectOpenerExtension> opener(extension);
    connect(action, &QAction::triggered, this, [this, opener] {
        if (!opener)
            return;
        // Nothing may leave a slot: a failed opening is told to the user.
        try {
            opener->open(m_gui, parentWidget());
        } catch (const std::exception &e) {
            gui::messageDlg(gui::ErrorMsg(tr("Ошибка открытия данных"), QString::fromUtf8(e.what())), parentWidget());
        }
    });
    // Objects may arrive long after the action was triggered, so they come by signal;
    // onDataObjectReady adds them with the mode Ask.
    connect(extension, &gui::DataObjectOpenerExtension::dataObjectReady, this, &MainWindowImpl::onDataObjectReady);
    connect(extension, &gui::DataObjectOpenerExtension::needAddToRecently, this, &MainWindowImpl::addRecentFile);
}
