#pragma once
// Tools that draw a rectangle, an ellipse, a rounded rectangle or an arc
// with one drag, and their controllers.
//
// The rectangle, ellipse and rounded rectangle lie in the drag rectangle of
// makeRect(): Shift makes a square (the shorter side takes the longer
// one's length and keeps the drag's direction; a side without extent is
// laid towards smaller coordinates), Ctrl makes the press point the centre.
// The arc is the counter-clockwise quarter of an ellipse centred at a
// corner of the drag box, from the press point to the current point;
// modifiers do not change it. In a layer of another system the figure is
// built there from the drag's two ends carried into that system, so it
// keeps its kind.

#include <norvia/gui/DrawingTools.h>
#include <norvia/gui/ItemViewControllers.h>

#include <QPolygonF>

namespace norvia::gui {

class RectangleDrawTool : public PressReleaseDrawingTool
{
    Q_OBJECT
public:
    RectangleDrawTool(ItemView *view, render::StyleService *styleService);

    static QRectF makeRect(QLineF line, Qt::KeyboardModifiers modifiers);
    // The figure in the layer's system from the first and last point; null for no points.
    virtual geometry::GeometryPtr createLayerGeometry(const QPolygonF &points, Qt::KeyboardModifiers modifiers) const;

protected:
    void paint(QPainter *painter, MousePressReleaseHandler *handler, const QTransform &sceneToDevice) const override;
    QString toolTipText(MapView *view, MousePressReleaseHandler *handler) const override;
    geometry::GeometryPtr createGeometry(const QLineF &line, Qt::KeyboardModifiers modifiers) const override;
    geometry::GeometryPtr createLayerGeometry(const QLineF &line, Qt::KeyboardModifiers modifiers) const override;
    // The figure of the drag line in that system.
    virtual geometry::GeometryPtr createCSGeometry(const QLineF &line, cs::CoordSystemPtr system,
                                                   Qt::KeyboardModifiers modifiers) const;
    // The coordinate line, or nothing when the setting hides tool tips.
    QString coordinateToolTip(MapView *view, MousePressReleaseHandler *handler) const;
};

class EllipseDrawTool : public RectangleDrawTool
{
    Q_OBJECT
public:
    using RectangleDrawTool::RectangleDrawTool;

protected:
    void paint(QPainter *painter, MousePressReleaseHandler *handler, const QTransform &sceneToDevice) const override;
    QString toolTipText(MapView *view, MousePressReleaseHandler *handler) const override;
    geometry::GeometryPtr createCSGeometry(const QLineF &line, cs::CoordSystemPtr system,
                                           Qt::KeyboardModifiers modifiers) const override;
};

class RoundRectangleDrawTool : public RectangleDrawTool
{
    Q_OBJECT
public:
    using RectangleDrawTool::RectangleDrawTool;

protected:
    void paint(QPainter *painter, MousePressReleaseHandler *handler, const QTransform &sceneToDevice) const override;
    geometry::GeometryPtr createCSGeometry(const QLineF &line, cs::CoordSystemPtr system,
                                           Qt::KeyboardModifiers modifiers) const override;
};

class ArcDrawTool : public RectangleDrawTool
{
    Q_OBJECT
public:
    using RectangleDrawTool::RectangleDrawTool;

    // The arc of a drag in scene coordinates; yUp is the map views' rule.
    static geometry::GeometryPtr makeArc(const QLineF &line, const cs::CoordSystemPtr &system, bool yUp);

protected:
    void paint(QPainter *painter, MousePressReleaseHandler *handler, const QTransform &sceneToDevice) const override;
    QString toolTipText(MapView *view, MousePressReleaseHandler *handler) const override;
    geometry::GeometryPtr createGeometry(const QLineF &line, Qt::KeyboardModifiers modifiers) const override;
    geometry::GeometryPtr createCSGeometry(const QLineF &line, cs::CoordSystemPtr system,
                                           Qt::KeyboardModifiers modifiers) const override;
};

template <class T>
class ShapeDrawToolController : public DrawingToolController
{
public:
    using DrawingToolController::DrawingToolController;

protected:
    Tool *createTool(ItemView *view) override { return new T(view, styleService()); }
};

class RectangleDrawToolController : public ShapeDrawToolController<RectangleDrawTool>
{
    Q_OBJECT
public:
    using ShapeDrawToolController::ShapeDrawToolController;
};

class EllipseDrawToolController : public ShapeDrawToolController<EllipseDrawTool>
{
    Q_OBJECT
public:
    using ShapeDrawToolController::ShapeDrawToolController;
};

class RoundRectangleDrawToolController : public ShapeDrawToolController<RoundRectangleDrawTool>
{
    Q_OBJECT
public:
    using ShapeDrawToolController::ShapeDrawToolController;
};

class ArcDrawToolController : public ShapeDrawToolController<ArcDrawTool>
{
    Q_OBJECT
public:
    using ShapeDrawToolController::ShapeDrawToolController;
};

} // namespace norvia::gui
