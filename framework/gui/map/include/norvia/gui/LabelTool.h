#pragma once
// Custom labels of a map's features. The tool "Label": a click on a
// feature gives it a label of the map's label container at the clicked
// point; a drag that starts on a labelled feature moves its label to where
// the button is let go. The label shows the layer's labelling attribute,
// or, when the layer has none, the feature's first plain attribute. The command
// "ClearCustomLabels" removes the active map's custom labels.

#include <norvia/gui/MapTools.h>

namespace norvia::gui {

class LabelTool : public MapTool
{
    Q_OBJECT
public:
    using MapTool::MapTool;
    bool mousePressEvent(QMouseEvent *event) override;
    bool mouseReleaseEvent(QMouseEvent *event) override;

private:
    FeatureHit m_pressed;
    QPoint m_pressedAt;
    bool m_dragging = false;
};

// Labels the top feature under the widget point, its label at the scene
// point; false when there is none.
bool labelFeatureAt(MapView &view, const QPoint &widgetPoint, const QPointF &labelScene);
// Removes every custom label of the view's map and redraws.
void clearCustomLabels(MapView &view);

// Registers the tool "Label" and the command "ClearCustomLabels" (safe to call twice).
void registerLabelTools(ActionManager &actions, ToolControllerManager &tools, WidgetManagerService &widgets);

} // namespace norvia::gui
