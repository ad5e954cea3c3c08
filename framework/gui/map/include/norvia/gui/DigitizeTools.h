#pragma once
// Tools that digitize new objects into the map's editable layer with the
// new-object style of their class: "PointDraw" (a click), "LineDraw" (a
// drag: a line of two nodes), "PolylineDraw" and "PolygonDraw" (click the
// nodes; a double click or Enter ends, Backspace drops the last node, Esc
// cancels). A polyline needs two nodes, a polygon three: fewer insert
// nothing. Every point snaps while the view's snap mode is on.

#include <norvia/gui/NodeClicks.h>
#include <norvia/gui/DrawingTools.h>
#include <norvia/gui/ItemViewControllers.h>

#include <QPolygonF>

namespace norvia::gui {

class ActionManager;

// Draws the marker of a snapped point over the view.
class SnappingTool : public Tool
{
    Q_OBJECT
public:
    SnappingTool(ItemView *view, render::StyleService *styleService);
    render::StyleService *styleService() const { return m_styleService; }
    void paint(QPainter &painter) override;
    void deactivate() override;

protected:
    // The scene point of the event, on the nearest node while the view snaps.
    QPointF snappedScene(const QMouseEvent *event);
    QPointF toDevice(const QPointF &scene) const;
    cs::CoordSystemPtr sceneSystem() const;
    // Inserts an object of the scene's system into the editable layer.
    void insert(const geometry::GeometryPtr &geometry);

private:
    render::StyleService *m_styleService;
    SnapFilter m_snap;
};

class PointDrawTool : public SnappingTool
{
    Q_OBJECT
public:
    using SnappingTool::SnappingTool;
    bool mousePressEvent(QMouseEvent *event) override;
    bool mouseMoveEvent(QMouseEvent *event) override;
    bool mouseReleaseEvent(QMouseEvent *event) override;
};

class LineDrawTool : public PressReleaseDrawingTool
{
    Q_OBJECT
public:
    using PressReleaseDrawingTool::PressReleaseDrawingTool;

protected:
    void paint(QPainter *painter, MousePressReleaseHandler *handler, const QTransform &sceneToDevice) const override;
    // Null for a drag that ends where it began.
    geometry::GeometryPtr createGeometry(const QLineF &line, Qt::KeyboardModifiers modifiers) const override;
};

class NodeDrawTool : public SnappingTool
{
    Q_OBJECT
public:
    enum Kind { Polyline, Polygon };
    NodeDrawTool(Kind kind, ItemView *view, render::StyleService *styleService);

    bool mouseMoveEvent(QMouseEvent *event) override;
    bool mouseReleaseEvent(QMouseEvent *event) override;
    bool mouseDoubleClickEvent(QMouseEvent *event) override;
    bool keyPressEvent(QKeyEvent *event) override;
    void paint(QPainter &painter) override;
    void deactivate() override;

    const QPolygonF &nodes() const { return m_clicks.nodes(); }
    // The object of the nodes in the system; null when too few are distinct.
    static geometry::GeometryPtr shapeOf(Kind kind, const QPolygonF &nodes, const cs::CoordSystemPtr &system);

protected:
    // The nodes clicked, in the scene's system: a new object of the kind.
    virtual void finished(const QPolygonF &nodes);

private:
    void finish();
    void cancel();

    Kind m_kind;
    NodeClicks m_clicks;
};

// "ShapeGeometry": the line drawn as with "PolylineDraw" reshapes the
// selected objects of the editable layer it crosses (GeometryReshape), one
// step of the table's history; a line that reshapes none is refused with
// the reason.
class ShapeGeometryTool : public NodeDrawTool
{
    Q_OBJECT
public:
    ShapeGeometryTool(ItemView *view, render::StyleService *styleService);

protected:
    void finished(const QPolygonF &nodes) override;
};

// "AddNode": a click on a segment of a selected object of the editable
// layer puts a new node there, one step of the table's history.
class AddNodeTool : public Tool
{
    Q_OBJECT
public:
    using Tool::Tool;
    bool mouseReleaseEvent(QMouseEvent *event) override;
};

// Registers "PointDraw", "LineDraw", "PolylineDraw", "PolygonDraw",
// "AddNode" in the category Drawing and "ShapeGeometry" in Element (safe to
// call twice).
void registerDigitizeTools(ActionManager &actions, ToolControllerManager &tools, WidgetManagerService &widgets);

} // namespace norvia::gui
