#pragma once
// The pieces that wire the framework's services into a new main window:
// the record an action is decorated from, the wrappers that turn an action
// or tool controller into the extension the action manager registers, the
// help manager's creation and the finishing step of the window.

#include <norvia/gui/ActionController.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/Tool.h>

#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QString>

#include <memory>

class MainWindow;

namespace norvia {
class Gui;
class TypedSettings;
namespace gui {
class HelpManager;
}
} // namespace norvia

// What an action is decorated with. The text and the tooltip are source
// texts of the translation context "ActionText".
struct ActionText
{
    QString id;
    QString category;
    QIcon icon;
    const char *text = nullptr;
    QKeySequence shortcut;
    const char *toolTip = nullptr;

    // Icon and text always; shortcut and tooltip only when given.
    void applyTo(QAction *action) const;
};

namespace norvia_di_actions {

// Owns its controller until the action exists; from then on the action does.
// Each wrapper creates one action.
template <class Controller>
class ActionExtensionWrapper : public norvia::gui::ActionExtension
{
public:
    ActionExtensionWrapper(const QString &id, const norvia::gui::RibbonActionInfo &placement, ActionText text,
                           std::unique_ptr<Controller> controller, QObject *parent = nullptr)
        : norvia::gui::ActionExtension(id, placement, parent), m_text(std::move(text)),
          m_controller(std::move(controller))
    {
    }

protected:
    void customizeAction(QAction *action) const override { m_text.applyTo(action); }
    QAction *createAction_impl(QObject *parent) const override
    {
        QAction *action = norvia::gui::ActionExtension::createAction_impl(parent);
        m_controller->connectAction(action);
        m_controller.release()->setParent(action);
        return action;
    }

private:
    ActionText m_text;
    mutable std::unique_ptr<Controller> m_controller;
};

// The same for a tool: the framework's tool extension keeps the controller
// until the tool controller manager or the tool's action takes it.
template <class Controller>
class ToolExtensionWrapper : public norvia::gui::ToolControllerExtension
{
public:
    ToolExtensionWrapper(const QString &id, const norvia::gui::RibbonActionInfo &placement, ActionText text,
                         std::unique_ptr<Controller> controller, QObject *parent = nullptr)
        : norvia::gui::ToolControllerExtension(controller.release(), id, placement, parent), m_text(std::move(text))
    {
    }

protected:
    void customizeAction(QAction *action) const override { m_text.applyTo(action); }

private:
    ActionText m_text;
};

} // namespace norvia_di_actions

// Makes the help manager and publishes it in the service locator and the
// dependency container.
norvia::gui::HelpManager *createHelpManager(norvia::Gui &gui);

// The window's title: "ГИС Норвия" of the context "Legal", "display".
QString mainWindowTitle();

// Finishes a freshly built window: title, help binding, the interface of the
// type in setting 42 with the window state saved for it, and the saving of
// that state under the same type when the window closes. A failure deletes
// the window and propagates.
class InitializedMainWindow
{
public:
    InitializedMainWindow(std::unique_ptr<MainWindow> window, norvia::gui::HelpManager &helpManager,
                          norvia::TypedSettings &settings, norvia::Gui &gui);

    // Hands the window over.
    MainWindow *release() { return m_window.release(); }

private:
    std::unique_ptr<MainWindow> m_window;
};
