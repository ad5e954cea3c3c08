/*
 * Supplies the plug-in's two extensions: the configurator of the ribbon interface and the
 * controller for the action that switches to it, whose icon and text are set by the callback
 * passed along.
 */
#include "Kavlin.h"

#include <norvia/ribbon/SwitchToRibbonInterface.h>
#include <norvia/ribbon/TitanConfiguratorExtension.h>

#include <norvia/gui/ActionIds.h>
#include <norvia/gui/EditorExtensions.h>

#include <QCoreApplication>

namespace norvia {

Kavlin::Kavlin() = default;

Kavlin::~Kavlin() = default;

plugin::ExtensionList Kavlin::createExtensions()
{
    using SwitchExtension =
        gui::ControllerExtensionTemplate<gui::ActionControllerExtension, gui::SwitchToRibbonInterface>;
    auto *switchToRibbon = new SwitchExtension(gui::ActionIds::SwitchToRibbon, gui::RibbonActionInfo(), [](QAction *action) {
        action->setIcon(QIcon::fromTheme(QStringLiteral("switch_to_ribbon")));
        action->setText(QCoreApplication::translate("ToolText", "Переключиться на ленточный интерфейс"));
    });
    // Until an action takes it, the controller dies with its extension.
    if (QObject *controller = switchToRibbon->controller())
        controller->setParent(switchToRibbon);
    // Each call creates a fresh pair and hands it out as plain pointers; the plug-in keeps
    // neither.
    return {new TitanConfiguratorExtension, switchToRibbon};
}

void Kavlin::preUnload() {}

} // namespace norvia
