#pragma once
// Small go-betweens of the interface: whether a user interaction (a drag,
// a modal step) is under way, and which panel the active tool shows.

#include <norvia/gui/InteractionType.h>

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

namespace norvia::gui {

class Tool;

class UserInteractionMediator : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    bool isInteracting() const { return m_depth > 0; }
    void beginInteraction();
    void endInteraction();

    // The handler (not owned) is asked before an interaction ends its work
    // in the view; it is forgotten when it or the view goes.
    void registerHandler(Tool *handler, QWidget *view);
    // False when a live handler of the view refuses to stop for the interaction.
    bool canDeactivate(QWidget *view, InteractionType type);

signals:
    void interactionChanged(bool interacting);

private:
    struct Registered
    {
        QPointer<Tool> handler;
        QPointer<QWidget> view;
    };
    int m_depth = 0;
    QList<Registered> m_handlers;
};

// Holds an interaction open for its lifetime.
class UserInteractionGuard
{
public:
    explicit UserInteractionGuard(UserInteractionMediator *mediator);
    ~UserInteractionGuard();
    UserInteractionGuard(const UserInteractionGuard &) = delete;
    UserInteractionGuard &operator=(const UserInteractionGuard &) = delete;

private:
    QPointer<UserInteractionMediator> m_mediator;
};

class ActiveToolPanelHandlerBase;
enum class ToolPanelHandlerType : int;

class ActiveToolPanelMediator : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // A new handler of the kind (norvia/gui/ToolPanelHandlers.h), a child of the mediator.
    ActiveToolPanelHandlerBase *makeHandler(ToolPanelHandlerType type);

    QWidget *panel() const { return m_panel; }
    // The active tool's panel (not owned); null when the tool has none.
    void setPanel(QWidget *panel);

signals:
    void panelChanged(QWidget *panel);

private:
    QPointer<QWidget> m_panel;
};

} // namespace norvia::gui
