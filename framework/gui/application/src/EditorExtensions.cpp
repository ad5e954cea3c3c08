/*
 * Gives an action extension a controller that is made on first use, and passes the dependency
 * container on to it whichever of the two comes first.
 */
#include <norvia/gui/EditorExtensions.h>

namespace norvia::gui {

StyleWidgetExtension::~StyleWidgetExtension() = default;

GeometryWidgetExtension::~GeometryWidgetExtension() = default;

ActionControllerExtension::~ActionControllerExtension() = default;

ActionControllerWithDependencies *ActionControllerExtension::controller() const
{
    if (!m_controller) {
        // Owned here until an action takes it over, so a controller that never gets an action is
        // deleted with the extension.
        m_unowned.reset(createController_impl());
        m_controller = m_unowned.get();
        if (m_controller && m_container)
            m_controller->connectDependencyContainer(m_container);
    }
    return m_controller;
}

void ActionControllerExtension::connectDependencyContainer(di::DependencyContainer *container)
{
    ActionExtension::connectDependencyContainer(container);
    m_container = container;
    if (m_controller)
        m_controller->connectDependencyContainer(container);
}

QAction *ActionControllerExtension::createAction_impl(QObject *parent) const
{
    QAction *action = ActionExtension::createAction_impl(parent);
    // Later calls find m_unowned empty and connect their action without moving the controller.
    if (ActionControllerWithDependencies *made = controller()) {
        // The first action takes the controller over.
        if (m_unowned)
            m_unowned.release()->setParent(action);
        made->connectAction(action);
    }
    return action;
}

} // namespace norvia::gui
