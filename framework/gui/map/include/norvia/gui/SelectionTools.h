#pragma once
// Selection by shape and the selection commands of the map:
// "SelectInPolygon" (click nodes, double click or Enter ends, Backspace
// drops the last node, Esc cancels) and "SelectInRadius" (drag from the
// centre) select the features of visible layers that intersect the shape;
// Shift adds them to the selection, Ctrl takes them out of it.
// "SelectAll" and "InvertSelection" work on one table: the table window's,
// or on a map the layer chosen in the layer control (a map of one table
// needs no choice). "ShowSelection" centres the map on the selection at the
// same scale, "CloserSelection" zooms to it. "SelectInArea" selects by the
// selected polygons.

#include <norvia/dp/Feature.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/gui/MapTools.h>

#include <norvia/gui/NodeClicks.h>

#include <QPolygonF>

#include <optional>

namespace norvia::gui {

enum class SelectionMode { Replace, Extend, Shrink };
// Shift extends, Ctrl shrinks, else the new ids replace the selection.
SelectionMode selectionModeOf(Qt::KeyboardModifiers modifiers);

// The table's selection after a selection of `ids` in the mode; Replace
// leaves the other tables to the caller.
void applySelection(dp::SelectionManager &selection, const dp::Table *table, const QList<dp::FeatureId> &ids,
                    SelectionMode mode);

// Selects, in every visible table layer of the view, the features that
// intersect the shape (in any system). Replace clears the other tables'
// selections first. Then the raster layers that keep objects of their own
// select theirs (selectRasterObjectsIn).
void selectIntersecting(const MapView &view, dp::SelectionManager &selection, const geometry::Geometry &shape,
                        SelectionMode mode);
// Layers that keep objects of their own select those meeting the shape: in
// the layer of the last one found, added to the selection for Extend; Shrink
// leaves them. A failure is shown; the view is redrawn after.
void selectRasterObjectsIn(const MapView &view, const geometry::Geometry &shape, SelectionMode mode);

// The circle about a scene point as a polygon of the view's system.
geometry::GeometryUPtr sceneCircle(const MapView &view, const QPointF &centre, double radius);
// A scene distance from a point in the map's distance unit, with the unit's name.
QString radiusText(const MapView &view, const QPointF &centre, double sceneRadius);

class SelectInPolygonTool : public MapTool
{
    Q_OBJECT
public:
    SelectInPolygonTool(MapView *view, dp::SelectionManager *selection);
    bool mouseMoveEvent(QMouseEvent *event) override;
    bool mouseReleaseEvent(QMouseEvent *event) override;
    bool mouseDoubleClickEvent(QMouseEvent *event) override;
    bool keyPressEvent(QKeyEvent *event) override;
    void paint(QPainter &painter) override;
    void deactivate() override;

    // Scene nodes clicked so far.
    const QPolygonF &nodes() const { return m_clicks.nodes(); }

private:
    void finish(Qt::KeyboardModifiers modifiers);
    void cancel();

    QPointer<dp::SelectionManager> m_selection;
    NodeClicks m_clicks;
};

class SelectInRadiusTool : public MapTool
{
    Q_OBJECT
public:
    SelectInRadiusTool(MapView *view, dp::SelectionManager *selection);
    bool mousePressEvent(QMouseEvent *event) override;
    bool mouseMoveEvent(QMouseEvent *event) override;
    bool mouseReleaseEvent(QMouseEvent *event) override;
    bool keyPressEvent(QKeyEvent *event) override;
    void paint(QPainter &painter) override;
    void deactivate() override;

private:
    double sceneRadius() const;
    void cancel();

    QPointer<dp::SelectionManager> m_selection;
    QPointF m_centre;
    QPointF m_current;
    bool m_dragging = false;
};

// The table "SelectAll" and "InvertSelection" work on for the active widget; null when none.
std::shared_ptr<dp::Table> selectionTargetTable(QWidget *active);
// Every id of the table, or those not selected yet.
void selectAllOf(dp::SelectionManager &selection, const std::shared_ptr<dp::Table> &table);
void invertSelectionOf(dp::SelectionManager &selection, const std::shared_ptr<dp::Table> &table);

// The bounds of the selected features of the view's visible layers, in the
// view's system; none when nothing shown is selected.
std::optional<QRectF> selectionBounds(const MapView &view);
// The features of the layer chosen in the layer control (a map of one
// table needs no choice) whose centroids lie in the selected polygons of the
// visible layers replace that layer's selection.
void selectInArea(MapView &view);
void showSelection(MapView &view);
void zoomToSelection(MapView &view);

class ActionManager;
// Registers the selection tools and commands in the category Maptool (safe to call twice).
void registerSelectionTools(ActionManager &actions, ToolControllerManager &tools, WidgetManagerService &widgets,
                            dp::SelectionManager *selection);

// The features of a map view's visible layers that meet a scene rectangle,
// selected as the shape tools select (Shift extends, Ctrl shrinks); false,
// and nothing selected, for a view that follows no selection.
bool marqueeSelection(ItemView *view, const QRectF &sceneRect, Qt::KeyboardModifiers modifiers);

} // namespace norvia::gui
