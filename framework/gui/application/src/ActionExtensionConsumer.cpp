/*
 * Hands action extensions to the action manager, tools together with the tool manager, and ignores
 * extensions of other kinds.
 */
#include <norvia/gui/ActionExtensionConsumer.h>

#include <norvia/gui/ActionManager.h>
#include <norvia/gui/Tool.h>
#include <norvia/gui/Tool.h>

namespace norvia::gui {

ActionExtensionConsumer::ActionExtensionConsumer(ActionManager *actions, ToolControllerManager *tools)
    : m_actions(actions), m_tools(tools)
{
}

ActionExtensionConsumer::~ActionExtensionConsumer() = default;

void ActionExtensionConsumer::consume(plugin::Extension *extension)
{
    if (!m_actions)
        return;
    // Tools are tried first: they are ActionExtensions too, and the second branch would leave out
    // m_tools.
    if (auto *tool = qobject_cast<ToolControllerExtension *>(extension))
        m_actions->registerExtension(tool, m_tools);
    else if (auto *action = qobject_cast<ActionExtension *>(extension))
        m_actions->registerExtension(action);
}

} // namespace norvia::gui
