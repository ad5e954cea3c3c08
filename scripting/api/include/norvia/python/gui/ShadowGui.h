#pragma once
// The scripts' handle on the application's Gui: the running program's,
// watched, or one a Python process makes for itself (create(), then
// initialize() loads the plug-ins), owned by the handle and its copies.

#include <norvia/Gui.h>
#include <norvia/python/core/dp/ShadowDataCatalog.h>

#include <QPointer>

#include <memory>

namespace norvia::python::gui {

class ShadowGui
{
public:
    // Not owned; null leaves the handle empty.
    explicit ShadowGui(Gui *gui);
    // The Gui of the running application (the service locator's core).
    static ShadowGui running();
    // A new Gui for a process of its own, with the application object it
    // needs when there is none yet, its coordinate systems and SSL settings.
    static ShadowGui create();

    // The framework's initialize(): plug-ins and their extensions.
    void initialize();
    Gui *instance() const { return m_gui; }
    // The Gui's data catalog; the inner-object message once the Gui is gone.
    core::dp::ShadowDataCatalog catalog() const;

private:
    QPointer<Gui> m_gui;
    std::shared_ptr<Gui> m_owned;
};

} // namespace norvia::python::gui
