#pragma once
// "SwitchToRibbon": asks, and on Yes stores the ribbon interface with the
// silver theme for the next start. The running window keeps its interface.

#include <norvia/gui/ItemViewControllers.h>

namespace norvia::gui {

class SwitchToRibbonInterface : public ActionControllerWithDependencies
{
    Q_OBJECT
public:
    SwitchToRibbonInterface();
    ~SwitchToRibbonInterface() override;

    bool isEnabled() const override;
    bool isChecked() const override;
    void onTriggered() override;
    void onToggled(bool checked) override;
};

} // namespace norvia::gui
