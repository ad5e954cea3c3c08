#pragma once
// Controllers of actions and tools that act on the active view of a kind.
//
// ActionControllerWithDependencies: an action controller that gets its
//   services through the dependency container; setup() runs once they are
//   all there.
// WidgetActionControllerTemplate<W>: its typed forms receive the active W
//   of the widget manager service (null when none is active or the service
//   is gone); without an active W the action is disabled and unchecked.
// ToolControllerTemplate<W>: a tool controller that makes its tool only
//   for a W and gives the active W the keyboard focus when the tool is
//   switched on or off.
// DrawingToolController: the tools that draw new objects, enabled on item
//   views whose objects can be changed.

#include <norvia/gui/ActionController.h>
#include <norvia/gui/ItemView.h>
#include <norvia/gui/Tool.h>
#include <norvia/gui/WidgetManagerService.h>

#include <norvia/di/HasDependencies.h>

#include <QPointer>

namespace norvia::render {
class StyleService;
}

namespace norvia::gui {

class ActionControllerWithDependencies : public ActionController, public di::HasDependencies
{
    Q_OBJECT
public:
    explicit ActionControllerWithDependencies(QObject *parent = nullptr);
    ~ActionControllerWithDependencies() override;

    virtual bool isEnabled() const;
    virtual bool isChecked() const;
    virtual void onTriggered();
    virtual void onToggled(bool checked);
    // Runs once every dependency is met; the base updates the action's state.
    virtual void setup();
    void onResolved() override;

protected:
    bool enabled() const override { return isEnabled(); }
    bool checked() const override { return isChecked(); }
    void triggered() override { onTriggered(); }
    void toggled(bool on) override { onToggled(on); }
};

// Registers the dependency on the widget manager service and follows its
// active widget.
class WidgetActionControllerBase : public ActionControllerWithDependencies
{
    Q_OBJECT
public:
    explicit WidgetActionControllerBase(QObject *parent = nullptr);
    ~WidgetActionControllerBase() override;

    WidgetManagerService *widgetManagerService() const { return m_widgets; }
    void setWidgetManagerService(WidgetManagerService *widgets);

private:
    QPointer<WidgetManagerService> m_widgets;
    QMetaObject::Connection m_connection;
};

template <class W>
class WidgetActionControllerTemplate : public WidgetActionControllerBase
{
public:
    using WidgetActionControllerBase::WidgetActionControllerBase;

    W *activeWidget() const
    {
        WidgetManagerService *widgets = widgetManagerService();
        return widgets ? qobject_cast<W *>(widgets->activeWidget(&W::staticMetaObject)) : nullptr;
    }

    bool isEnabled() const override
    {
        W *widget = activeWidget();
        return widget && isEnabled(widget);
    }
    bool isChecked() const override
    {
        W *widget = activeWidget();
        return widget && isChecked(widget);
    }
    void onTriggered() override { onTriggered(activeWidget()); }
    void onToggled(bool checked) override { onToggled(activeWidget(), checked); }

    virtual bool isEnabled(W *) const { return true; }
    virtual bool isChecked(W *) const { return false; }
    virtual void onTriggered(W *) {}
    virtual void onToggled(W *, bool) {}
};

using WidgetActionController = WidgetActionControllerTemplate<ItemView>;

// Gets the widget manager service through the dependency container.
class ToolControllerTemplateBase : public ToolController, public di::HasDependencies
{
    Q_OBJECT
public:
    explicit ToolControllerTemplateBase(QObject *parent = nullptr);
    ~ToolControllerTemplateBase() override;

    WidgetManagerService *widgetManagerService() const { return m_widgets; }
    void setWidgetManagerService(WidgetManagerService *widgets);
    // Runs once every dependency is met; the base does nothing.
    virtual void setup();
    void onResolved() override;

private:
    QPointer<WidgetManagerService> m_widgets;
};

template <class W>
class ToolControllerTemplate : public ToolControllerTemplateBase
{
public:
    using ToolControllerTemplateBase::ToolControllerTemplateBase;

    W *activeWidget() const
    {
        WidgetManagerService *widgets = widgetManagerService();
        return widgets ? qobject_cast<W *>(widgets->activeWidget(&W::staticMetaObject)) : nullptr;
    }
    bool isEnabled() const
    {
        W *widget = activeWidget();
        return widget && isEnabled(widget);
    }
    virtual bool isEnabled(W *) const { return true; }

    // The tool for a widget: none for a null widget or one that is no W.
    Tool *toolForWidget(QWidget *widget)
    {
        W *typed = qobject_cast<W *>(widget);
        return typed ? createTool(typed) : nullptr;
    }

    bool accepts(ItemView *view) const override
    {
        W *typed = qobject_cast<W *>(view);
        return typed && isEnabled(typed);
    }

protected:
    void onToggled(bool on) override
    {
        ToolController::onToggled(on);
        if (W *widget = activeWidget())
            widget->setFocus(Qt::OtherFocusReason);
    }
};

class DrawingToolController : public ToolControllerTemplate<ItemView>
{
    Q_OBJECT
public:
    // The edit drawing makes (ItemView::canEdit).
    static constexpr int ChangeObjects = 2;

    explicit DrawingToolController(QObject *parent = nullptr);
    ~DrawingToolController() override;

    // The style service of new objects: the one set, else the service locator's.
    render::StyleService *styleService() const;
    void setStyleService(render::StyleService *styleService) { m_styleService = styleService; }
    // Views whose objects can be changed take new ones.
    bool isEnabled(ItemView *view) const override;
    using ToolControllerTemplate<ItemView>::isEnabled;

private:
    render::StyleService *m_styleService = nullptr;
};

} // namespace norvia::gui
