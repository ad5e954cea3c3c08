#pragma once
// Tools that draw a new object with one drag of the left mouse button.
//
// MousePressReleaseHandler follows the drag in scene coordinates: the press
// starts it, moves update the current point, the release (or Escape) ends
// it. PressReleaseDrawingTool shows the drag through paint() and a tool
// tip (with a marker on the node a point snapped to), and on the release asks createGeometry() (map system) or
// createLayerGeometry() (the editable layer's system) for the object; a
// non-null one is inserted through insertGeometry().

#include <norvia/gui/SnapFilter.h>
#include <norvia/gui/Tool.h>

#include <norvia/cs/LinearUnit.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/render/Style.h>

#include <QLineF>
#include <QMetaType>
#include <QPointF>

namespace norvia::render {
class StyleService;
}

namespace norvia::gui {

class MapView;

class MousePressReleaseHandler
{
public:
    // The scene point of a widget point of the view.
    static QPointF toScene(const ItemView *view, const QPointF &widgetPoint);

    bool isActive() const { return m_active; }
    // From the press to the current point.
    QLineF line() const { return QLineF(m_press, m_current); }
    QPointF pressPoint() const { return m_press; }
    QPointF currentPoint() const { return m_current; }
    Qt::KeyboardModifiers modifiers() const { return m_modifiers; }

    void press(const QPointF &scene, Qt::KeyboardModifiers modifiers);
    void move(const QPointF &scene, Qt::KeyboardModifiers modifiers);
    // Ends the drag; false when none was active.
    bool release(const QPointF &scene, Qt::KeyboardModifiers modifiers);
    void cancel() { m_active = false; }

private:
    QPointF m_press;
    QPointF m_current;
    Qt::KeyboardModifiers m_modifiers;
    bool m_active = false;
};

class PressReleaseDrawingTool : public Tool
{
    Q_OBJECT
public:
    PressReleaseDrawingTool(ItemView *view, render::StyleService *styleService);
    ~PressReleaseDrawingTool() override;

    render::StyleService *styleService() const { return m_styleService; }
    const MousePressReleaseHandler &handler() const { return m_handler; }
    // The system of the view's scene, and of the layer new objects go to
    // (the scene's when there is no such layer).
    cs::CoordSystemPtr mapCS() const;
    cs::CoordSystemPtr layerCS() const;

    bool mousePressEvent(QMouseEvent *event) override;
    bool mouseMoveEvent(QMouseEvent *event) override;
    bool mouseReleaseEvent(QMouseEvent *event) override;
    bool keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event, QPainter *painter) override;
    void deactivate() override;

signals:
    // A new object of the drag, in the layer's system.
    void geometryCreated(const norvia::geometry::GeometryPtr &geometry);

protected:
    // The rubber band, in device coordinates through sceneToDevice.
    virtual void paint(QPainter *painter, MousePressReleaseHandler *handler, const QTransform &sceneToDevice) const = 0;
    // Empty: no tool tip. The view is null for views that are no map view.
    virtual QString toolTipText(MapView *view, MousePressReleaseHandler *handler) const;
    // The object of a drag in scene coordinates, in the map's system; null for none.
    virtual geometry::GeometryPtr createGeometry(const QLineF &line, Qt::KeyboardModifiers modifiers) const = 0;
    // The same in the layer's system; the base converts createGeometry's.
    virtual geometry::GeometryPtr createLayerGeometry(const QLineF &line, Qt::KeyboardModifiers modifiers) const;
    // Where a new object goes; the base announces it with geometryCreated().
    virtual void insertGeometry(const geometry::GeometryPtr &geometry);

private:
    void showToolTip(QMouseEvent *event);
    // The scene point of the event, on the nearest node while the view snaps.
    QPointF snappedScene(const QMouseEvent *event);

    render::StyleService *m_styleService;
    MousePressReleaseHandler m_handler;
    SnapFilter m_snap;
};

// The marker on a node a point snapped to, at its device point.
void paintSnapMarker(QPainter &painter, const QPointF &device);

// Inserts a drawn object into the view's editable layer (EditableLayerInsert);
// a failure is shown to the user. False when nothing was inserted.
bool insertIntoEditableLayer(MapView *view, const geometry::GeometryPtr &geometry, const render::StylePtr &style,
                             const render::StyleService *styles);

// The tool-tip lines of a rectangle's width and height, measured in the
// unit (on the sphere along the middle parallel for angular systems) with
// that many decimals: "Ширина: 12.50km" and "Высота: ...", joined by "\r\n".
QString widthHeightToolTipRound(const QRectF &rect, const cs::CoordSystemPtr &coordSystem, const cs::LinearUnit &unit,
                                int precision);

} // namespace norvia::gui

Q_DECLARE_METATYPE(norvia::geometry::GeometryPtr)
