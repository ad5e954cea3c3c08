#pragma once
// Tools: handlers of a view's mouse and keys. A tool controller makes the
// tool for the active view when its checkable action is on and removes it
// when the action goes off or another tool takes the view. The tool
// controller manager holds the controllers the extensions bring, so that
// one tool action is checked at a time.

#include <norvia/gui/ActionManager.h>
#include <norvia/gui/InteractionType.h>
#include <norvia/gui/ItemView.h>

#include <norvia/di/HasDependencies.h>

#include <QAction>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QAction;
class QActionGroup;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class QWheelEvent;
class QEvent;
class QPaintEvent;
class QWidget;

namespace norvia::gui {

class WidgetManagerService;

class Tool : public QObject
{
    Q_OBJECT
public:
    explicit Tool(ItemView *view);
    ~Tool() override;

    ItemView *view() const { return m_view; }
    // Binds a tool made without a view; the view becomes its parent when it has none.
    void setView(ItemView *view);

    // The view's events come here first; true when the tool used the
    // event. The base hands mouse, wheel and key events to the handlers below.
    virtual bool handleEvent(QWidget *widget, QEvent *event);
    // Draws over the view's content; the base calls paint().
    virtual void paintEvent(QPaintEvent *event, QPainter *painter);

    // Each answers true when it used the event.
    virtual bool mousePressEvent(QMouseEvent *event);
    virtual bool mouseMoveEvent(QMouseEvent *event);
    virtual bool mouseReleaseEvent(QMouseEvent *event);
    virtual bool mouseDoubleClickEvent(QMouseEvent *event);
    virtual bool wheelEvent(QWheelEvent *event);
    virtual bool keyPressEvent(QKeyEvent *event);
    // Draws over the view's content (rubber bands).
    virtual void paint(QPainter &painter);

    virtual void activate();
    virtual void deactivate();
    // Whether the tool may stop now for the user's interaction; the base always may.
    virtual bool canDeactivate(InteractionType type);

private:
    QPointer<ItemView> m_view;
};

// Makes and removes the tool of one kind on the active view.
class ToolController : public QObject
{
    Q_OBJECT
public:
    explicit ToolController(WidgetManagerService *widgets, QObject *parent = nullptr);
    ~ToolController() override;

    // The registry whose active view gets the tool (for controllers made before it is known).
    void setWidgetManagerService(WidgetManagerService *widgets);

    // The controller follows the action's check state; the action becomes
    // checkable and is enabled while the active view accepts the tool.
    void connectAction(QAction *action);
    QAction *action() const { return m_action; }

    // Whether a tool of this kind serves the view.
    virtual bool accepts(ItemView *view) const;
    // The tool is installed on the active view (and its later active
    // views) while the action is checked.
    bool isChecked() const;
    Tool *currentTool() const { return m_tool; }
    // Checks again whether the active view accepts the tool (after what
    // accepts() reads changed): the action follows, a refused tool goes.
    void updateEnabled();
    // A checked tool is made anew on the active view.
    void resetTool();

signals:
    void actionConnected(QAction *action);

protected:
    virtual Tool *createTool(ItemView *view) = 0;

protected:
    virtual void onToggled(bool on);

private:
    void onActiveWidgetChanged();
    void install(ItemView *view);
    void uninstall();

    QPointer<WidgetManagerService> m_widgets;
    QPointer<QAction> m_action;
    QPointer<Tool> m_tool;
    QMetaObject::Connection m_editableWatch;
};

// A plug-in's offer of a tool: its controller and its action, each made
// once however many managers the extension is registered with. The action
// is made as an ActionExtension's (customizeAction applies) and connected
// to the controller; a controller no manager took belongs to its action.
class ToolControllerExtension : public ActionExtension
{
    Q_OBJECT
public:
    // The extension owns the controller until a manager or its action takes it.
    explicit ToolControllerExtension(ToolController *controller = nullptr, const QString &actionId = QString(),
                                     const RibbonActionInfo &info = {}, QObject *parent = nullptr);
    ~ToolControllerExtension() override;

    // The controller (made by createController_impl when none was given).
    ToolController *controller() const;
    // A controller with dependencies gets the container too.
    void connectDependencyContainer(di::DependencyContainer *container) override;
    // The action made so far; null before.
    QAction *action() const { return m_action; }

protected:
    virtual ToolController *createController_impl() const;
    QAction *createAction_impl(QObject *parent) const override;
    // The action (made elsewhere) becomes the extension's and switches the controller.
    QAction *connectToController(QAction *action) const;

private:
    mutable QPointer<ToolController> m_controller;
    mutable QPointer<QAction> m_action;
    di::DependencyContainer *m_container = nullptr;
};

class UserInteractionMediator;

class ToolControllerManager : public QObject
{
    Q_OBJECT
public:
    explicit ToolControllerManager(QObject *parent = nullptr);
    ~ToolControllerManager() override;

    // Asked before a click on another tool's action ends the current tool;
    // a handler that refuses keeps its tool on (null asks nobody).
    void setUserInteractionMediator(UserInteractionMediator *mediator);
    // Every checked tool is made anew (at the next event-loop turn, so a
    // tool may ask from its own handler).
    void requestReset();

    // Keeps the controller the extension makes; the extension may die after the call.
    ToolController *registerExtension(ToolControllerExtension *extension);
    // Takes the controller over and keeps its action exclusive with the others.
    void addController(ToolController *controller);
    QList<ToolController *> controllers() const;
    ToolController *controllerForAction(const QString &actionId) const;

private:
    void watch(ToolController *controller, QAction *action);
    void vetoSwitch(QAction *action);

    QActionGroup *m_group;
    QList<QPointer<ToolController>> m_controllers;
    QPointer<UserInteractionMediator> m_mediator;
};

} // namespace norvia::gui
