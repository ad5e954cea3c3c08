#pragma once
// The scripts' handle on the application's Gui: the running one, watched.

#include <norvia/Gui.h>
#include <norvia/python/core/dp/ShadowDataCatalog.h>

#include <QPointer>

namespace norvia::python::gui {

class ShadowGui
{
public:
    // Not owned; null leaves the handle empty.
    explicit ShadowGui(Gui *gui);
    // The Gui of the running application (the service locator's core).
    static ShadowGui running();

    Gui *instance() const { return m_gui; }
    // The Gui's data catalog; the inner-object message once the Gui is gone.
    core::dp::ShadowDataCatalog catalog() const;

private:
    QPointer<Gui> m_gui;
};

} // namespace norvia::python::gui
