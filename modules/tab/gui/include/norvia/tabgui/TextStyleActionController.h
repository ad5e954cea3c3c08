#pragma once
// The "text style" action: one dialog sets the text style of the texts
// selected in the active view and of the texts drawn afterwards. With no
// text selected (or no view) only the style of new texts is edited.
// Items get a clone with the new data, so a style the item shares with its
// table or its edit history keeps its old data for undo.

#include <norvia/gui/ItemSelectionModel.h>
#include <norvia/gui/ItemViewControllers.h>

#include <norvia/style/TorvelTextStyleData.h>

namespace norvia {

class OverrideTorvelTextStyle;

class TextStyleActionController : public gui::WidgetActionController
{
    Q_OBJECT
public:
    explicit TextStyleActionController(QObject *parent = nullptr);
    ~TextStyleActionController() override;

    // Available with or without a view and a selection.
    bool isEnabled() const override { return true; }
    using gui::WidgetActionController::isEnabled;
    void onTriggered(gui::ItemView *view) override;
    using gui::WidgetActionController::onTriggered;

    // The selected items whose geometry holds a text (also inside collections), in selection order.
    static gui::ItemList getTextItems(gui::ItemView *view);
    // The first text style of the items; without items the new texts' style; else the default.
    static TorvelTextStyleData getStyleData(const gui::ItemList &items);
    static void updateStyleData(gui::ItemView *view, const gui::ItemList &items, const TorvelTextStyleData &data);
};

} // namespace norvia
