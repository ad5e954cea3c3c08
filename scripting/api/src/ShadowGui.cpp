#include <norvia/python/gui/ShadowGui.h>

#include <norvia/Gui.h>
#include <norvia/ServiceLocator.h>
#include <norvia/dp/DataCatalog.h>

#include <stdexcept>

namespace norvia::python::gui {

ShadowGui::ShadowGui(Gui *gui) : m_gui(gui) {}

ShadowGui ShadowGui::running()
{
    return ShadowGui(dynamic_cast<Gui *>(serviceLocator.get<Core>()));
}

core::dp::ShadowDataCatalog ShadowGui::catalog() const
{
    if (!m_gui)
        throw std::runtime_error("The inner object of norvia::Gui is already destroyed");
    return core::dp::ShadowDataCatalog(m_gui->dataCatalog());
}

} // namespace norvia::python::gui
