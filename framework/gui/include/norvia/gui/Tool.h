#pragma once
// Tools: handlers of a view's mouse and keys. A tool controller makes the
// tool for the active view when its checkable action is on and removes it
// when the action goes off or another tool takes the view. The tool
// controller manager holds the controllers the extensions bring, so that
// one tool action is checked at a time.

#include <norvia/gui/ItemView.h>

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

namespace norvia::gui {

class WidgetManagerService;

class Tool : public QObject
{
    Q_OBJECT
public:
    explicit Tool(ItemView *view);
    ~Tool() override;

    ItemView *view() const { return m_view; }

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

    // The controller follows the action's check state; the action becomes
    // checkable and is enabled while the active view accepts the tool.
    void connectAction(QAction *action);
    QAction *action() const { return m_action; }

    // Whether a tool of this kind serves the view.
    virtual bool accepts(ItemView *view) const;
    // The tool is installed on the active view (and its later active
    // views) while the action is checked.
    bool isActive() const;
    Tool *currentTool() const { return m_tool; }

signals:
    void actionConnected(QAction *action);

protected:
    virtual Tool *createTool(ItemView *view) = 0;

private:
    void onToggled(bool on);
    void onActiveWidgetChanged();
    void install(ItemView *view);
    void uninstall();

    QPointer<WidgetManagerService> m_widgets;
    QPointer<QAction> m_action;
    QPointer<Tool> m_tool;
};

// A plug-in's offer of a tool: it makes the controller and its action.
class ToolControllerExtension : public QObject
{
    Q_OBJECT
public:
    explicit ToolControllerExtension(const QString &actionId = QString(), QObject *parent = nullptr);
    ~ToolControllerExtension() override;

    QString actionId() const { return m_actionId; }
    void setActionId(const QString &id) { m_actionId = id; }

    // The controller of the tool; the manager owns it.
    ToolController *createController(QObject *parent) { return createController_impl(parent); }

protected:
    virtual ToolController *createController_impl(QObject *parent) = 0;

private:
    QString m_actionId;
};

class ToolControllerManager : public QObject
{
    Q_OBJECT
public:
    explicit ToolControllerManager(QObject *parent = nullptr);
    ~ToolControllerManager() override;

    // Keeps the controller the extension makes; the extension may die after the call.
    ToolController *registerExtension(ToolControllerExtension *extension);
    // Takes the controller over and keeps its action exclusive with the others.
    void addController(ToolController *controller);
    QList<ToolController *> controllers() const;
    ToolController *controllerForAction(const QString &actionId) const;

private:
    QActionGroup *m_group;
    QList<QPointer<ToolController>> m_controllers;
};

} // namespace norvia::gui
