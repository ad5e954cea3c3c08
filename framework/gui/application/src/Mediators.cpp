#include <norvia/gui/Mediators.h>

#include <QWidget>

namespace norvia::gui {

void UserInteractionMediator::beginInteraction()
{
    if (m_depth++ == 0)
        emit interactionChanged(true);
}

void UserInteractionMediator::endInteraction()
{
    if (m_depth == 0)
        return;
    if (--m_depth == 0)
        emit interactionChanged(false);
}

UserInteractionGuard::UserInteractionGuard(UserInteractionMediator *mediator) : m_mediator(mediator)
{
    if (mediator)
        mediator->beginInteraction();
}

UserInteractionGuard::~UserInteractionGuard()
{
    if (m_mediator)
        m_mediator->endInteraction();
}

void ActiveToolPanelMediator::setPanel(QWidget *panel)
{
    if (m_panel == panel)
        return;
    m_panel = panel;
    emit panelChanged(panel);
}

} // namespace norvia::gui
