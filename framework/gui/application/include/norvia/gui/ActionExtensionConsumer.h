#pragma once
// Hands the action and tool extensions of the plug-ins to the action manager
// (and the tools also to the tool controller manager), once each is ready.

#include <norvia/plugin/ExtensionManager.h>

#include <QPointer>

namespace norvia::gui {

class ActionManager;
class ToolControllerManager;

class ActionExtensionConsumer : public plugin::ExtensionConsumer
{
public:
    ActionExtensionConsumer(ActionManager *actions, ToolControllerManager *tools);
    ~ActionExtensionConsumer() override;

    void consume(plugin::Extension *extension) override;

private:
    QPointer<ActionManager> m_actions;
    QPointer<ToolControllerManager> m_tools;
};

} // namespace norvia::gui
