// The controller templates for item views, as the controllers derived from
// them see them: the typed forms answer only for an active item view, a
// tool is made only for item views, and every toggle gives the active view
// the keyboard focus.

#include <norvia/gui/DrawingTools.h>
#include <norvia/gui/ItemViewControllers.h>

#include <QAction>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace norvia;

namespace {

class SomeView : public gui::ItemView
{
public:
    QString defaultName() const override { return QStringLiteral("Вид"); }
    bool canEdit(int operation) const override { return operation == gui::DrawingToolController::ChangeObjects; }
};

// Answers from its flags; records the views it was triggered and toggled with.
class TypedActionController : public gui::WidgetActionController
{
public:
    bool enabledAnswer = true;
    bool checkedAnswer = true;
    QList<gui::ItemView *> triggered;
    QList<std::pair<gui::ItemView *, bool>> toggled;

    using gui::WidgetActionController::isChecked;
    using gui::WidgetActionController::isEnabled;
    using gui::WidgetActionController::onToggled;
    using gui::WidgetActionController::onTriggered;
    bool isEnabled(gui::ItemView *) const override { return enabledAnswer; }
    bool isChecked(gui::ItemView *) const override { return checkedAnswer; }
    void onTriggered(gui::ItemView *view) override { triggered.append(view); }
    void onToggled(gui::ItemView *view, bool checked) override { toggled.append({view, checked}); }
};

// Overrides nothing typed.
class PlainActionController : public gui::WidgetActionController
{
};

class NoTool : public gui::Tool
{
public:
    using gui::Tool::Tool;
};

class SomeToolController : public gui::DrawingToolController
{
public:
    int made = 0;

protected:
    gui::Tool *createTool(gui::ItemView *view) override
    {
        ++made;
        return new NoTool(view);
    }
};

struct Window
{
    Window()
    {
        auto *layout = new QVBoxLayout(&top);
        layout->addWidget(view);
        layout->addWidget(other);
        widgets.registerWidget(view);
        widgets.registerWidget(other);
        top.show();
    }

    QWidget top;
    SomeView *view = new SomeView;
    QWidget *other = new QWidget;
    gui::WidgetManagerService widgets;
};

} // namespace

TEST(ActionTemplateForItemViews, TypedFormsAnswerForTheActiveViewOnly)
{
    Window window;
    TypedActionController typed;
    PlainActionController plain;
    typed.setWidgetManagerService(&window.widgets);
    plain.setWidgetManagerService(&window.widgets);

    struct Case
    {
        const char *name;
        QWidget *active;
        bool enabledAnswer, checkedAnswer;
        bool enabled, checked, plainEnabled;
        gui::ItemView *with;
    };
    const Case cases[] = {
        {"no active view", nullptr, true, true, false, false, false, nullptr},
        {"a widget that is no item view", window.other, true, true, false, false, false, nullptr},
        {"an item view", window.view, true, true, true, true, true, window.view},
        {"an item view refusing", window.view, false, false, false, false, true, window.view},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        window.widgets.activateWidget(c.active);
        typed.enabledAnswer = c.enabledAnswer;
        typed.checkedAnswer = c.checkedAnswer;
        EXPECT_EQ(typed.isEnabled(), c.enabled);
        EXPECT_EQ(typed.isChecked(), c.checked);
        EXPECT_EQ(plain.isEnabled(), c.plainEnabled) << "without a typed form an active view enables";
        EXPECT_FALSE(plain.isChecked());
        typed.triggered.clear();
        typed.toggled.clear();
        typed.onTriggered();
        typed.onToggled(true);
        EXPECT_EQ(typed.triggered, QList<gui::ItemView *>{c.with});
        EXPECT_EQ(typed.toggled, (QList<std::pair<gui::ItemView *, bool>>{{c.with, true}}));
    }
    typed.setWidgetManagerService(nullptr);
    EXPECT_FALSE(typed.isEnabled()) << "no service, no active view";
}

TEST(ToolTemplateForItemViews, ToolsForItemViewsAndTheFocusOnEveryToggle)
{
    Window window;
    SomeToolController controller;
    controller.setWidgetManagerService(&window.widgets);
    QAction action;
    controller.connectAction(&action);

    EXPECT_FALSE(controller.isEnabled()) << "no active view";
    window.widgets.activateWidget(window.other);
    EXPECT_FALSE(controller.isEnabled());
    window.widgets.activateWidget(window.view);
    EXPECT_TRUE(controller.isEnabled());
    EXPECT_TRUE(action.isEnabled());

    EXPECT_EQ(controller.toolForWidget(nullptr), nullptr);
    EXPECT_EQ(controller.toolForWidget(window.other), nullptr);
    EXPECT_EQ(controller.made, 0);
    std::unique_ptr<gui::Tool> tool(controller.toolForWidget(window.view));
    EXPECT_TRUE(tool);
    EXPECT_EQ(controller.made, 1);

    for (const bool on : {true, false, true}) {
        SCOPED_TRACE(on ? "on" : "off");
        window.other->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(window.top.focusWidget(), window.other);
        action.setChecked(on);
        EXPECT_EQ(window.top.focusWidget(), window.view);
        EXPECT_EQ(window.view->tool() != nullptr, on);
    }
    action.setChecked(false);
}
