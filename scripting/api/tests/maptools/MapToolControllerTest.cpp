// A script's tool button loaded into a Gui as a plug-in's extension: the
// action is enabled only on an active map window while the gate's observer
// says so, and checking it chains a new tool behind a snapping tool,
// registered with the interaction mediator, activated once.

#include <norvia/Gui.h>
#include <norvia/gui/ActionExtensionConsumer.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/ChainTool.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/Mediators.h>
#include <norvia/gui/Tool.h>
#include <norvia/gui/WidgetManagerService.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/python/gui/ShadowMapTool.h>
#include <norvia/render/Map.h>

#include <QAction>
#include <QLabel>

#include <gtest/gtest.h>

namespace pygui = norvia::python::gui;
namespace ngui = norvia::gui;

namespace {

class CountingTool : public pygui::ShadowMapTool
{
public:
    explicit CountingTool(int *activations) : m_activations(activations) {}
    void onActivate_impl() override { ++*m_activations; }
    bool canDeactivate_impl(ngui::InteractionType type) override { return type != ngui::InteractionType::ActionClick; }

private:
    int *m_activations;
};

class CountingFactory : public pygui::ShadowToolFactory
{
public:
    pygui::ShadowMapTool *create() override
    {
        if (givesNone)
            return nullptr;
        auto *tool = new CountingTool(&activations);
        made.append(tool);
        return tool;
    }

    bool givesNone = false;
    int activations = 0;
    QList<QPointer<pygui::ShadowMapTool>> made;
};

class ToolButton : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gui.extensionManager()->registerExtensionConsumer(
            new ngui::ActionExtensionConsumer(gui.actionManager(), gui.toolControllerManager()));
        view = gui.createMapView(new norvia::render::Map);
        view->resize(300, 200);
        view->show();
        gui.widgetManagerService()->activateWidget(view);
    }

    void TearDown() override { delete view; }

    // Loads the button as the menu bar does; the action is the application's afterwards.
    QAction *load(pygui::ToolGate gate = {})
    {
        auto *action = new QAction(QStringLiteral("Tool"));
        action->setObjectName(QStringLiteral("scriptTool"));
        gui.extensionManager()->addExtension(
            pygui::makeToolExtension(action, factory, QString(), QString(), std::move(gate)).release());
        return action;
    }

    ngui::ToolController *controller() const
    {
        return gui.toolControllerManager()->controllerForAction(QStringLiteral("scriptTool"));
    }

    norvia::Gui gui;
    ngui::MapView *view = nullptr;
    CountingFactory *factory = new CountingFactory;
};

TEST_F(ToolButton, TheActionIsEnabledOnAnActiveMapWindowWhileTheGateIsOpen)
{
    auto observer = std::make_unique<QObject>();
    bool open = false;
    QAction *action = load({observer.get(), [&] { return open; }});
    ASSERT_EQ(gui.actionManager()->actionByName(QStringLiteral("scriptTool")), action);
    ASSERT_TRUE(controller());
    EXPECT_TRUE(action->isCheckable());
    EXPECT_FALSE(action->isEnabled());
    open = true;
    controller()->updateEnabled();
    EXPECT_TRUE(action->isEnabled());

    // No map window active: closed whatever the gate says.
    QLabel other;
    gui.widgetManagerService()->registerWidget(&other);
    gui.widgetManagerService()->activateWidget(&other);
    EXPECT_FALSE(action->isEnabled());
    gui.widgetManagerService()->activateWidget(view);
    EXPECT_TRUE(action->isEnabled());

    // A gate whose observer is gone no longer closes.
    open = false;
    observer.reset();
    controller()->updateEnabled();
    EXPECT_TRUE(action->isEnabled());
}

TEST_F(ToolButton, CheckingChainsANewToolBehindASnappingToolRegisteredWithTheMediator)
{
    QAction *action = load();
    action->setChecked(true);
    auto *chain = qobject_cast<ngui::ChainTool *>(view->tool());
    ASSERT_TRUE(chain);
    const QList<ngui::Tool *> subtools = chain->subtools();
    ASSERT_EQ(subtools.size(), 2);
    EXPECT_TRUE(qobject_cast<ngui::SnapTool *>(subtools[0]));
    ASSERT_EQ(factory->made.size(), 1);
    pygui::ShadowMapTool *tool = factory->made.first();
    EXPECT_EQ(tool->parent(), subtools[1]);
    EXPECT_EQ(factory->activations, 1);
    ASSERT_TRUE(tool->shadow_view());
    EXPECT_EQ(tool->shadow_view()->widget(), view);
    for (ngui::Tool *each : subtools)
        EXPECT_EQ(each->view(), view);
    // The mediator asks the script's tool.
    EXPECT_FALSE(gui.userInteractionMediator()->canDeactivate(view, ngui::InteractionType::ActionClick));
    EXPECT_TRUE(gui.userInteractionMediator()->canDeactivate(view, ngui::InteractionType::WindowClose));

    // A factory without a tool leaves the window without one.
    action->setChecked(false);
    EXPECT_FALSE(factory->made.first());
    factory->givesNone = true;
    action->setChecked(true);
    EXPECT_EQ(view->tool(), nullptr);
    EXPECT_EQ(factory->activations, 1);
}

} // namespace
