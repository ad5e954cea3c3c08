#include <norvia/python/gui/ShadowGui.h>

#include <norvia/CoordSystemSetup.h>
#include <norvia/Logger.h>
#include <norvia/ServiceLocator.h>
#include <norvia/dp/DataCatalog.h>
#include <norvia/web/SslSettings.h>

#include <QApplication>

#include <stdexcept>

namespace norvia::python::gui {

namespace {

Gui &alive(const QPointer<Gui> &gui)
{
    if (!gui)
        throw std::runtime_error("The inner object of norvia::Gui is already destroyed");
    return *gui;
}

// A Python process has no application object of its own; the Gui's widgets
// need one for the rest of the process.
void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "python3";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

} // namespace

ShadowGui::ShadowGui(Gui *gui) : m_gui(gui) {}

ShadowGui ShadowGui::running()
{
    return ShadowGui(dynamic_cast<Gui *>(serviceLocator.get<Core>()));
}

ShadowGui ShadowGui::create()
{
    // The script's own output stays readable: warnings and errors only.
    log::installDefaultHandler();
    log::keepConsoleQuiet();
    ensureApplication();
    auto gui = std::make_shared<Gui>();
    web::SslSettings::initialize(gui.get());
    setUpCoordSystems(*gui);
    ShadowGui result(gui.get());
    result.m_owned = std::move(gui);
    return result;
}

void ShadowGui::initialize()
{
    alive(m_gui).initialize();
}

core::dp::ShadowDataCatalog ShadowGui::catalog() const
{
    return core::dp::ShadowDataCatalog(alive(m_gui).dataCatalog());
}

} // namespace norvia::python::gui
