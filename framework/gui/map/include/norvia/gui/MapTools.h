#pragma once
// The map view's navigation and selection tools and their controllers:
// "ZoomIn" (click or drag a rectangle), "ZoomOut" (click), "Pan" (drag),
// "Select" (click: the top feature under the cursor), "SelectInRect" (drag:
// the features in the rectangle) and the commands "ZoomExtend" (all visible
// layers), "MapPreviousViewport" (the view shown before) and "UnselectAll".

#include <norvia/gui/ActionController.h>
#include <norvia/gui/Tool.h>
#include <norvia/dp/GeoRect.h>

#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QVector>

#include <functional>
#include <optional>

namespace norvia::dp {
class SelectionManager;
class Table;
} // namespace norvia::dp

namespace norvia::render {
class Layer;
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

// A tool that drags a dashed rectangle with the left button and hands the
// released band (widget coordinates) to `bandReleased`.
class BandTool : public MapTool
{
    Q_OBJECT
public:
    using MapTool::MapTool;
    bool mousePressEvent(QMouseEvent *event) override;
    bool mouseMoveEvent(QMouseEvent *event) override;
    bool mouseReleaseEvent(QMouseEvent *event) override;
    void paint(QPainter &painter) override;

protected:
    virtual void bandReleased(const QRectF &band, QMouseEvent *event) = 0;

private:
    QPoint m_start;
    QRect m_band;
    bool m_dragging = false;
};

class ZoomInTool : public BandTool
{
    Q_OBJECT
public:
    using BandTool::BandTool;

protected:
    void bandReleased(const QRectF &band, QMouseEvent *event) override;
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
// The pick square about a widget point, in the view's system.
dp::GeoRect pickRect(const MapView &view, const QPoint &widgetPoint);
// The pick square about a widget point in the layer's system; none where it cannot be mapped there.
std::optional<QVector<QPointF>> pickPolygon(const MapView &view, const QPoint &widgetPoint, const render::Layer &layer);

// The click selection of a map: the top feature under the point replaces
// the selection, or with Shift joins it; a click on nothing clears it
// (with Shift it keeps it). Layers that keep objects of their own
// (render::RasterObjectSelection) select theirs when no feature was hit.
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
    // Selects the object under the pointer alone and tells the view.
    bool mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QPointer<dp::SelectionManager> m_selection;
};

// Selects the features whose bounds meet a dragged rectangle (with Shift
// they join the selection); a click selects as "Select" does.
class SelectInRectTool : public BandTool
{
    Q_OBJECT
public:
    SelectInRectTool(MapView *view, dp::SelectionManager *selection);

protected:
    void bandReleased(const QRectF &band, QMouseEvent *event) override;

private:
    QPointer<dp::SelectionManager> m_selection;
};

// The features of visible table layers whose bounds meet a scene rectangle
// replace the selection, or with Shift join it.
void selectFeaturesIn(const MapView &view, dp::SelectionManager &selection, const QRectF &scene,
                      Qt::KeyboardModifiers modifiers);

// Controller of one map tool kind, by its action id.
class MapToolController : public ToolController
{
    Q_OBJECT
public:
    enum Kind { ZoomIn, ZoomOut, Pan, Select, SelectInRect };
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

// A command on the active map view ("ZoomExtend", "MapPreviousViewport",
// "UnselectAll"): enabled while the active view is a map view and the
// condition (when given) holds.
class MapCommandController : public ActionController
{
    Q_OBJECT
public:
    using Command = std::function<void(MapView &)>;
    using Condition = std::function<bool(const MapView &)>;
    MapCommandController(WidgetManagerService *widgets, Command command, Condition condition = {},
                         QObject *parent = nullptr);

protected:
    bool enabled() const override;
    void triggered() override;

private:
    QPointer<WidgetManagerService> m_widgets;
    Command m_command;
    Condition m_condition;
    QMetaObject::Connection m_viewChanges;
};

// Registers the tools "ZoomIn", "ZoomOut", "Pan", "Select", "SelectInRect"
// and the commands "ZoomExtend", "MapPreviousViewport", "UnselectAll" in the
// category Maptool, the selection tools of SelectionTools.h and the
// digitizing tools of DigitizeTools.h (safe to
// call twice). A map view that becomes active for
// the first time gets "Pan".
class ActionManager;
class ToolControllerManager;
void registerMapTools(ActionManager &actions, ToolControllerManager &tools, WidgetManagerService &widgets,
                      dp::SelectionManager *selection);

} // namespace norvia::gui
