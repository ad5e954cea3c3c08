/*
 * Ties a QAction to a controller: its triggered and toggled signals flow in, and the enabled and
 * checked states flow back through updateEnabled().
 */
#include <norvia/gui/ActionController.h>

namespace norvia::gui {

ActionController::ActionController(QObject *parent) : QObject(parent) {}

ActionController::~ActionController() = default;

void ActionController::connectAction(QAction *action)
{
    m_action = action;
    action->setCheckable(checkable());
    connect(action, &QAction::triggered, this, [this] { triggered(); });
    if (checkable())
        connect(action, &QAction::toggled, this, [this](bool on) { toggled(on); });
    updateEnabled();
}

void ActionController::updateEnabled()
{
    if (!m_action)
        return;
    m_action->setEnabled(enabled());
    // setChecked() emits toggled when the state changes, so this can call toggled(bool).
    if (m_action->isCheckable())
        m_action->setChecked(checked());
}

} // namespace norvia::gui
