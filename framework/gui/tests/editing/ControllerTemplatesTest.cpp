// The controller templates for item views, as the controllers derived from
// them see them: the typed forms answer only for an active item view, a
// tool is made only for item views, and every toggle gives the active view
// the keyboard focus.

#include <norvia/gui/DrawingTools.h>
#include <norvia/gui/EditorExtensions.h>
#include <norvia/gui/ItemViewControllers.h>
#include <norvia/gui/MapView.h>

#include <norvia/di/DependencyContainer.h>
#include <norvia/dp/Cursor.h>
#include <norvia/dp/DataSource.h>
#include <norvia/dp/TableSchema.h>
#include <norvia/render/Map.h>
#include <norvia/render/TableLayer.h>

#include <QAction>
#include <QCoreApplication>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace norvia;

namespace {

class SomeView : public gui::ItemView
{
public:
    QString defaultName() const override { return QStringLiteral("Вид"); }
    // ChangeObjects is the one operation this view takes, and that is enough for the drawing tool
    // controller to be enabled on it.
    bool canEdit(int operation) const override { return operation == gui::DrawingToolController::ChangeObjects; }
};

// Answers from its flags; records the views it was triggered and toggled with.
class TypedActionController : public gui::WidgetActionController
{
public:
    // The typed forms return these flags unchanged. A false answer from the controller without a
    // view, while the flag is true, therefore means that the typed form was not consulted.
    bool enabledAnswer = true;
    bool checkedAnswer = true;
    QList<gui::ItemView *> triggered;
    QList<std::pair<gui::ItemView *, bool>> toggled;

    using gui::WidgetActionController::isChecked;
    using gui::WidgetActionController::isEnabled;
    using gui::WidgetActionController::onToggled;
    using gui::WidgetActionController::onTriggered;
    // Overriding a typed form would hide the base's form without a view; the using declarations
    // above keep both callable from the tests.
    bool isEnabled(gui::ItemView *) const override { return enabledAnswer; }
    bool isChecked(gui::ItemView *) const override { return checkedAnswer; }
    // A null view is recorded like any other, because the base also passes the trigger on when no
    // item view is active.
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
    // Counts the calls of createTool(), which shows that a refused widget is turned away before a
    // tool is made.
    int made = 0;

protected:
    // The tool is created with the view it serves. A caller of toolForWidget() receives it as a
    // raw pointer, which the test below puts in a unique_ptr.
    gui::Tool *createTool(gui::ItemView *view) override
    {
        ++made;
        return new NoTool(view);
    }
};

// An empty table opened for writing.
class WritableTable : public dp::Table, public dp::TableImpl<WritableTable, dp::QuerySelectAll>
{
public:
    WritableTable() : dp::Table(nullptr) {}
    dp::TableSchema tableSchema() const override { return {}; }
    dp::AccessMode accessMode() const override { return dp::Access_ReadWrite; }
    // Has to agree with select_impl(), whose cursor is empty too.
    quint64 count_impl(const dp::QuerySelectAll &) const { return 0; }
    dp::CursorPtr select_impl(const dp::QuerySelectAll &, const utils::PageRange &) const
    {
        return std::make_unique<dp::InMemorySequence>(QVector<dp::FeaturePtr>());
    }

protected:
    QString defaultName_impl() const override { return QStringLiteral("w"); }
};

// The layout makes both widgets children of top, which deletes them, so the raw pointers own
// nothing. Members are destroyed in reverse order: the service goes first, then top with the two
// widgets.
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

    // The fields from enabled on are the expected answers. The last one is the view that the typed
    // handlers must receive, null where the active widget is no item view.
    struct Case
    {
        const char *name;
        QWidget *active;
        bool enabledAnswer, checkedAnswer;
        bool enabled, checked, plainEnabled;
        gui::ItemView *with;
    };
    // In the last case the typed controller refuses while the plain one stays enabled, and the
    // refused view is still passed to the typed handlers: triggering does not ask isEnabled()
    // first.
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
        // Without a typed form the unchecked state holds in each case, unlike the enabled state,
        // which follows the active item view.
        EXPECT_FALSE(plain.isChecked());
        // Emptied for each case, so the comparisons below also prove that each call arrived
        // exactly once.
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
    // From here on the action follows the controller: activating the view enables it, and toggling
    // it sets or removes the tool.
    controller.connectAction(&action);

    EXPECT_FALSE(controller.isEnabled()) << "no active view";
    window.widgets.activateWidget(window.other);
    EXPECT_FALSE(controller.isEnabled());
    window.widgets.activateWidget(window.view);
    EXPECT_TRUE(controller.isEnabled());
    EXPECT_TRUE(action.isEnabled());

    EXPECT_EQ(controller.toolForWidget(nullptr), nullptr);
    EXPECT_EQ(controller.toolForWidget(window.other), nullptr);
    // Neither the null widget nor the plain one got as far as createTool().
    EXPECT_EQ(controller.made, 0);
    std::unique_ptr<gui::Tool> tool(controller.toolForWidget(window.view));
    EXPECT_TRUE(tool);
    EXPECT_EQ(controller.made, 1);

    // The action starts unchecked, so each of the three values is a real change. QAction emits
    // toggled only on a change, and a repeated value would leave the focus where it was.
    for (const bool on : {true, false, true}) {
        SCOPED_TRACE(on ? "on" : "off");
        // The focus is first moved away from the view; otherwise it would already be there after
        // the first round and the later rounds would show nothing.
        window.other->setFocus(Qt::OtherFocusReason);
        // focusWidget() of the window names its focus child, which does not depend on the window
        // being the active one on the desktop.
        ASSERT_EQ(window.top.focusWidget(), window.other);
        action.setChecked(on);
        EXPECT_EQ(window.top.focusWidget(), window.view);
        EXPECT_EQ(window.view->tool() != nullptr, on);
    }
    // Takes the tool off the view while everything still exists; the action and the controller are
    // destroyed before the window.
    action.setChecked(false);
}

// A drawing tool a plug-in offers gets the widget service through the
// container the extension is given, and follows the editable layer of the
// active map: enabled while there is one, its tool removed when it ends.
TEST(ToolTemplateForItemViews, ADrawingToolOfAnExtensionFollowsTheEditableLayerOfTheActiveMap)
{
    auto *map = new render::Map;
    auto *layer = new render::TableLayer(std::make_shared<WritableTable>());
    map->addLayer(layer);
    QWidget top;
    auto *layout = new QVBoxLayout(&top);
    auto *view = new gui::MapView(map);
    layout->addWidget(view);
    gui::WidgetManagerService widgets;
    widgets.registerWidget(view);
    top.show();
    di::DependencyContainer container;
    // The service is registered under its class name, the key by which the extension's controller
    // finds it in the container.
    container.registerService(&widgets, QString::fromLatin1(gui::WidgetManagerService::staticMetaObject.className()));

    // The template joins the extension interface with the controller it makes. The callback for
    // the action does nothing here.
    gui::ControllerExtensionTemplate<gui::ToolControllerExtension, SomeToolController> extension(
        QStringLiteral("SomeDraw"), {}, [](QAction *) {});
    extension.connectDependencyContainer(&container);
    QAction *action = extension.createAction(&top);
    // An active item view alone is not enough for a map: this one has a layer, but the layer is
    // not editable yet.
    widgets.activateWidget(view);
    EXPECT_FALSE(action->isEnabled()) << "no editable layer";

    map->setEditableLayer(layer);
    // Lets an update that waits in the event loop reach the action before its state is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(action->isEnabled());
    action->setChecked(true);
    EXPECT_TRUE(view->tool());

    // Nobody unchecks the action here: the end of the editable layer alone has to disable it and
    // take the tool off the view.
    map->setEditableLayer(nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(action->isEnabled());
    EXPECT_FALSE(view->tool());
}
