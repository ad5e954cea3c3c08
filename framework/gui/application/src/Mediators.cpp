/*
 * Keeps the shared state of user interaction: a nesting depth, the handlers asked before a view is
 * left, and the current tool panel. UserInteractionGuard ties a begin and end pair to a scope.
 */
#include <norvia/gui/Mediators.h>

#include <norvia/gui/Tool.h>

#include <QWidget>

#include <algorithm>

namespace norvia::gui {

void UserInteractionMediator::beginInteraction()
{
    // Nested interactions just raise the depth; the signal goes out for the outermost one.
    if (m_depth++ == 0)
        emit interactionChanged(true);
}

void UserInteractionMediator::endInteraction()
{
    // An end without a begin is ignored, so the depth cannot drop below zero.
    if (m_depth == 0)
        return;
    if (--m_depth == 0)
        emit interactionChanged(false);
}

void UserInteractionMediator::registerHandler(Tool *handler, QWidget *view)
{
    if (handler)
        m_handlers.append({handler, view});
}

bool UserInteractionMediator::canDeactivate(QWidget *view, InteractionType type)
{
    m_handlers.erase(std::remove_if(m_handlers.begin(), m_handlers.end(),
                                    [](const Registered &entry) { return !entry.handler || !entry.view; }),
                     m_handlers.end());
    // A copy: a handler's answer may register or end others.
    const QList<Registered> handlers = m_handlers;
    // The handler is tested again because an earlier answer may have destroyed it. The first
    // refusal ends the round.
    for (const Registered &entry : handlers)
        if (entry.handler && entry.view == view && !entry.handler->canDeactivate(type))
            return false;
    return true;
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
