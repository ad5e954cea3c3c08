#pragma once
// The map view's navigation and selection tools and their controllers:
// "ZoomIn" (click or drag a rectangle), "ZoomOut" (click), "Pan" (drag),
// "Select" (click: the top feature under the cursor) and the command
// "ZoomExtend" (all visible layers).

#include <norvia/gui/ActionController.h>
#include <norvia/gui/Tool.h>

#include <QPoint>
#include <QPointer>
#include <QRect>

namespace norvia::dp {
class SelectionManager;
class Table;
} // namespace norvia::dp

namespace norvia::render {
class TableLayer;
}

namespace norvia::gui {

class MapView;

class MapTool : public Tool
{
    Q_OBJECT
public:
    explicit MapTool(MapView *view);
    MapView *mapView() const;
};

class ZoomInTool : public MapTool
{
    Q_OBJECT
public:
    using MapTool::MapTool;
    bool mousePressEvent(QMouseEvent *event) override;
    bool mouseMoveEvent(QMouseEvent *event) override;
    bool mouseReleaseEvent(QMouseEvent *event) override;
    void paint(QPainter &painter) override;

private:
    QPoint m_start;
    QRect m_band;
    bool m_dragging = false;
};

class ZoomOutTool : public MapTool
{
    Q_OBJECT
public:
    using MapTool::MapTool;
    bool mouseReleaseEvent(QMouseEvent *event) override;
};

class PanTool : public MapTool
{
    Q_OBJECT
public:
    using MapTool::MapTool;
    bool mousePressEvent(QMouseEvent *event) override;
    bool mouseMoveEvent(QMouseEvent *event) override;
    bool mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPoint m_last;
    bool m_dragging = false;
};

// The features of visible table layers under a widget point (a few pixels
// around it), top layer first; at most `limit` per layer.
struct FeatureHit
{
    render::TableLayer *layer = nullptr;
    std::shared_ptr<dp::Table> table;
    QVariant id;
};
QList<FeatureHit> featuresAt(const MapView &view, const QPoint &widgetPoint, int limit = 1);

// The click selection of a map: the top feature under the point replaces
// the selection, or with Shift joins it; a click on nothing clears it
// (with Shift it keeps it).
void selectFeatureAt(const MapView &view, dp::SelectionManager &selection, const QPoint &widgetPoint,
                     Qt::KeyboardModifiers modifiers);
// A view's click selection, for tools and editors that pass a click on: a
// map view that follows a selection manager selects as selectFeatureAt
// does. False when the view has no such selection.
bool selectForMouseEvent(ItemView *view, QMouseEvent *event);

class SelectTool : public MapTool
{
    Q_OBJECT
public:
    SelectTool(MapView *view, dp::SelectionManager *selection);
    bool mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPointer<dp::SelectionManager> m_selection;
};

// Controller of one map tool kind, by its action id.
class MapToolController : public ToolController
{
    Q_OBJECT
public:
    enum Kind { ZoomIn, ZoomOut, Pan, Select };
    MapToolController(Kind kind, WidgetManagerService *widgets, dp::SelectionManager *selection = nullptr,
                      QObject *parent = nullptr);

    static QString actionId(Kind kind);
    bool accepts(ItemView *view) const override;

protected:
    Tool *createTool(ItemView *view) override;

private:
    Kind m_kind;
    QPointer<dp::SelectionManager> m_selection;
};

// "ZoomExtend": enabled while the active view is a map view.
class ZoomExtendController : public ActionController
{
    Q_OBJECT
public:
    explicit ZoomExtendController(WidgetManagerService *widgets, QObject *parent = nullptr);

protected:
    bool enabled() const override;
    void triggered() override;

private:
    QPointer<WidgetManagerService> m_widgets;
};

// Registers the actions "ZoomIn", "ZoomOut", "Pan", "Select" and
// "ZoomExtend" with their controllers (safe to call twice).
class ActionManager;
class ToolControllerManager;
void registerMapTools(ActionManager &actions, ToolControllerManager &tools, WidgetManagerService &widgets,
                      dp::SelectionManager *selection);

} // namespace norvia::gui
