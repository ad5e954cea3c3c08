#pragma once
// Small go-betweens of the interface: whether a user interaction (a drag,
// a modal step) is under way, and which panel the active tool shows.

#include <QObject>
#include <QPointer>

class QWidget;

namespace norvia::gui {

class UserInteractionMediator : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    bool isInteracting() const { return m_depth > 0; }
    void beginInteraction();
    void endInteraction();

signals:
    void interactionChanged(bool interacting);

private:
    int m_depth = 0;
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
