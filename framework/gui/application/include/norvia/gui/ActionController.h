#pragma once
// Action controllers: the logic behind an action, kept apart from the
// QAction. connectAction() binds the action's signals to the controller and
// sets its first state; updateEnabled() recomputes it when the target's
// state changes.

#include <QAction>
#include <QMdiArea>
#include <QObject>
#include <QPointer>

namespace norvia::gui {

class IWindowSystem;

class ActionController : public QObject
{
    Q_OBJECT
public:
    explicit ActionController(QObject *parent = nullptr);
    ~ActionController() override;

    void connectAction(QAction *action);
    QAction *action() const { return m_action; }

public slots:
    // Enabled and, for a checkable action, checked state from the controller.
    void updateEnabled();

protected:
    virtual bool enabled() const { return true; }
    virtual bool checkable() const { return false; }
    virtual bool checked() const { return false; }
    virtual void triggered() {}
    virtual void toggled(bool on) { Q_UNUSED(on) }

private:
    QPointer<QAction> m_action;
};

// Window-menu commands over the MDI area: enabled while the area has a
// sub-window; the trigger calls the member on the area.
template <auto Member>
class MdiWindowSystemActionController : public ActionController
{
public:
    explicit MdiWindowSystemActionController(QMdiArea *area, QObject *parent = nullptr)
        : ActionController(parent), m_area(area)
    {
        if (area)
            connect(area, &QMdiArea::subWindowActivated, this, &ActionController::updateEnabled);
    }

protected:
    bool enabled() const override { return m_area && !m_area->subWindowList().isEmpty(); }
    void triggered() override
    {
        if (m_area)
            (static_cast<typename MemberClass<decltype(Member)>::type *>(m_area.data())->*Member)();
    }

private:
    template <class M>
    struct MemberClass;
    template <class C>
    struct MemberClass<void (C::*)()>
    {
        using type = C;
    };

    QPointer<QMdiArea> m_area;
};

} // namespace norvia::gui
