#pragma once
// The ribbon interface "Titan": its configurator, with a context-tab switcher
// on the ribbon bar when the Gui service is there.

#include <norvia/gui/InterfaceConfiguratorExtension.h>

namespace norvia {

class TitanConfiguratorExtension : public gui::InterfaceConfiguratorExtension
{
    Q_OBJECT
public:
    explicit TitanConfiguratorExtension(QObject *parent = nullptr);
    ~TitanConfiguratorExtension() override;

    gui::MainWindowConfigurator *createConfigurator(QMainWindow *mainWindow, gui::ActionManager *actionManager,
                                                    gui::ToolControllerManager *toolControllerManager,
                                                    QObject *parent) override;
};

} // namespace norvia
