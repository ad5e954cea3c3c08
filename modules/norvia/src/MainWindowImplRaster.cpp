#include <norvia/app/MainWindowImpl.h>

#include <norvia/app/RasterRoad.h>
#include <norvia/app/RetileGpkg.h>

#include <norvia/Gui.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/DataObjectOpenerExtension.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/gui/RasterRegistration.h>

#include <norvia/DefaultSettingsList.h>
#include <norvia/TypedSettings.h>
#include <norvia/plugin/ExtensionManager.h>

#include <QAction>

using namespace norvia;

void MainWindowImpl::startRasterRegister(const std::shared_ptr<dp::Raster> &raster, bool returnRasterBack)
{
    startRasterRegistration(raster, *this, m_gui, returnRasterBack, false);
}

dp::DataObjectPtr MainWindowImpl::addOpenRaster(const std::shared_ptr<dp::Raster> &raster, OpenModeType mode)
{
    return addRasterWithBinding(*this, m_gui, raster, mode);
}

dp::DataObjectPtr MainWindowImpl::addTabDataObjectForRaster(const std::shared_ptr<dp::Raster> &raster,
                                                            OpenModeType mode)
{
    const TypedSettings *settings = m_gui.settings();
    if (!raster || !settings || !settings->value(DefaultSettingsList::CreateTabAfterOpen).toBool())
        return addDataObject(raster, mode);
    try {
        const QString tab = gui::createTabForDataObject(raster, m_gui.tabExtensionManager(), parentWidget());
        auto properties = raster->properties() ? raster->properties() : std::make_shared<dp::DataObjectProperties>();
        properties->setTabFile(tab);
        raster->setProperties(properties);
        addRecentFile(tab);
    } catch (...) {
        addDataObject(raster, mode);
        throw;
    }
    return addDataObject(raster, mode);
}

bool MainWindowImpl::tryOpenGdalPyramid(const QFileInfo &file)
{
    QString reasons;
    if (!isRetileRecommended(file, reasons))
        return false;
    gui::QuestionMsg question(tr("Построение пирамиды"),
                              tr("Работа с большими изображениями может быть медленной.") + QLatin1Char('\n')
                                  + tr("Преобразовать изображение в растровую пирамиду для ускорения работы?"));
    question.setDetailedText(reasons);
    // The pyramid dialog takes the accepted offer; until it is wired in, the
    // file opens as it is either way.
    gui::messageDlg(question, parentWidget());
    return false;
}

void MainWindowImpl::registerExtension(gui::DataObjectOpenerExtension *extension)
{
    if (!extension || !m_actionManager)
        return;
    QAction *action = m_actionManager->registerExtension(extension);
    if (!action)
        return;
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
    connect(extension, &gui::DataObjectOpenerExtension::dataObjectReady, this, &MainWindowImpl::onDataObjectReady);
}
