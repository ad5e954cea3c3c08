#pragma once
// What puts a panel into the active-tool dock: a handler holds the panel's
// widget and shows it through the active-tool panel mediator while it is
// active. An acceptable handler frames the widget with Ok and Cancel and
// tells which was pressed. A handler may follow a named value of the
// application's state: its panel is enabled while the value is true.

#include <norvia/core/StateObserver.h>

#include <QObject>
#include <QPointer>
#include <QString>

class QDialogButtonBox;
class QWidget;

namespace norvia::gui {

class ActiveToolPanelMediator;

enum class ToolPanelHandlerType : int { Custom = 0, WithAcceptButtonBox = 1 };

class ActiveToolPanelHandlerBase : public QObject
{
    Q_OBJECT
public:
    explicit ActiveToolPanelHandlerBase(ActiveToolPanelMediator *mediator, QObject *parent = nullptr);
    ~ActiveToolPanelHandlerBase() override;

    // The value of the application's state of that name; an unknown name follows none.
    void setObserver(const QString &observerId);
    core::ValueObserver *observer() const { return m_observer; }
    void setFlags(ToolPanelHandlerType flags) { m_flags = flags; }
    ToolPanelHandlerType flags() const { return m_flags; }
    // The panel's content; the handler's panel owns it from now on.
    void setWidget(QWidget *widget);
    QWidget *widget() const { return m_widget; }
    // What the dock shows: the widget, framed by subclasses.
    QWidget *panel() const { return m_panel; }
    void setPanelTitle(const QString &title);
    QString title() const { return m_title; }

    // Shows the panel in the dock.
    virtual void activate();
    // Takes the panel out of the dock when it is there.
    virtual void deactivate();
    // Nested activity: the first begin activates, the last end deactivates.
    void beginBeActive();
    void endBeActive();
    bool isActive() const { return m_active; }
    virtual void reset();

signals:
    void activated();
    void deactivated();

protected:
    // The panel around the widget; the base shows the widget itself.
    virtual QWidget *framePanel(QWidget *widget);

private:
    void followObserver();

    QPointer<ActiveToolPanelMediator> m_mediator;
    QPointer<core::ValueObserver> m_observer;
    QPointer<QWidget> m_widget;
    QPointer<QWidget> m_panel;
    QString m_title;
    ToolPanelHandlerType m_flags = ToolPanelHandlerType::Custom;
    int m_depth = 0;
    bool m_active = false;
};

class AcceptableToolPanelHandler : public ActiveToolPanelHandlerBase
{
    Q_OBJECT
public:
    explicit AcceptableToolPanelHandler(ActiveToolPanelMediator *mediator, QObject *parent = nullptr);

    // Ok can be pressed, or not.
    void enable();
    void disable();

signals:
    void accepted();
    void rejected();

protected:
    QWidget *framePanel(QWidget *widget) override;

private:
    QPointer<QDialogButtonBox> m_buttons;
    bool m_enabled = true;
};

class CustomToolPanelHandler : public ActiveToolPanelHandlerBase
{
    Q_OBJECT
public:
    using ActiveToolPanelHandlerBase::ActiveToolPanelHandlerBase;
};

} // namespace norvia::gui
