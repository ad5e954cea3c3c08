#pragma once
// Map tools a script writes: it derives from ShadowMapTool and overrides
// the _impl handlers, and from ShadowToolFactory, whose create() makes a new
// tool each time a map window needs one. The tool extension turns a factory
// and an action into a tool of the application: checking the action puts a
// new tool, behind a snapping tool, on the active map window.

#include <norvia/gui/InteractionType.h>
#include <norvia/python/gui/ShadowViews.h>

#include <QObject>
#include <QPointer>
#include <QPointF>

#include <functional>
#include <memory>

class QAction;
class QEvent;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class QPaintEvent;
class QWheelEvent;

namespace norvia::gui {
class SnapTool;
class Tool;
class ToolControllerExtension;
} // namespace norvia::gui

namespace norvia::python::gui {

class ShadowMapTool : public QObject
{
    Q_OBJECT
public:
    ShadowMapTool();
    ~ShadowMapTool() override;

    // The snapping tool before this one in its chain and the tool's map window.
    void init(norvia::gui::SnapTool *snap, std::unique_ptr<ShadowView> view);
    // The framework's tool that hands its events to this one, which becomes its child.
    static norvia::gui::Tool *adopt(ShadowMapTool *tool);

    // Of the pointer's last point: whether it snapped to a node, and the
    // node (a null point when not, or without a snapping tool).
    bool isSnapped() const;
    QPointF snapPoint() const;
    // A new wrapper of the tool's map window; none once the window is gone.
    std::unique_ptr<ShadowView> shadow_view() const;

    bool mousePressEvent(QMouseEvent *e) { return mousePressEvent_impl(e); }
    bool mouseReleaseEvent(QMouseEvent *e) { return mouseReleaseEvent_impl(e); }
    bool mouseDoubleClickEvent(QMouseEvent *e) { return mouseDoubleClickEvent_impl(e); }
    bool mouseMoveEvent(QMouseEvent *e) { return mouseMoveEvent_impl(e); }
    bool keyPressEvent(QKeyEvent *e) { return keyPressEvent_impl(e); }
    bool keyReleaseEvent(QKeyEvent *e) { return keyReleaseEvent_impl(e); }
    bool wheelEvent(QWheelEvent *e) { return wheelEvent_impl(e); }

    // The handlers answer true for an event they used.
    virtual void paintEvent(QPaintEvent *event, QPainter *painter);
    // Hands mouse, key and wheel events to their handlers; false for others.
    virtual bool handleEvent_impl(QEvent *event);
    virtual bool mousePressEvent_impl(QMouseEvent *event);
    virtual bool mouseReleaseEvent_impl(QMouseEvent *event);
    virtual bool mouseDoubleClickEvent_impl(QMouseEvent *event);
    virtual bool mouseMoveEvent_impl(QMouseEvent *event);
    virtual bool keyPressEvent_impl(QKeyEvent *event);
    virtual bool keyReleaseEvent_impl(QKeyEvent *event);
    virtual bool wheelEvent_impl(QWheelEvent *event);
    virtual void deactivate_impl();
    virtual bool canDeactivate_impl(norvia::gui::InteractionType type);
    // Once, right after the tool joined its map window.
    virtual void onActivate_impl();

private:
    std::unique_ptr<ShadowView> m_view;
    QPointer<norvia::gui::SnapTool> m_snap;
};

class ShadowToolFactory : public QObject
{
    Q_OBJECT
public:
    ShadowToolFactory();
    ~ShadowToolFactory() override;

    // A new tool, or none.
    virtual ShadowMapTool *create() = 0;
    // The running application's checked tools are made anew; nothing without one.
    static void requestReset();
};

// The tool extension of a script's button: its action (named by its object
// name, placed on the ribbon tab and group) switches the factory's tools
// on the active map window. The factory becomes the tool controller's. A
// gate (the value of an observer that lives as long as `observer`) keeps
// the action disabled while false; connect what changes it to the
// controller's updateEnabled().
struct ToolGate
{
    QPointer<QObject> observer;
    std::function<bool()> value;
};
std::unique_ptr<norvia::gui::ToolControllerExtension>
makeToolExtension(QAction *action, ShadowToolFactory *factory, const QString &tabId, const QString &groupId,
                  ToolGate gate = {});

} // namespace norvia::python::gui
