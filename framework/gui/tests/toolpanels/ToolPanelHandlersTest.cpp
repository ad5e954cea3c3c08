// Handlers of the active-tool dock: the mediator makes both kinds; the
// panel is in the dock while its handler is active (nested activity
// counts), an acceptable panel frames the widget with Ok and Cancel whose
// presses the handler tells, and a named state value enables the panel.

#include <norvia/Core.h>
#include <norvia/core/StateObserver.h>
#include <norvia/gui/Mediators.h>
#include <norvia/gui/ToolPanelHandlers.h>

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <memory>

using namespace norvia::gui;

// The mediator returns base class pointers that the caller owns here. The cast shows which class
// was made, and flags() must give back the type that was asked for.
TEST(ToolPanelHandlers, TheMediatorMakesBothKinds)
{
    ActiveToolPanelMediator mediator;
    std::unique_ptr<ActiveToolPanelHandlerBase> custom(mediator.makeHandler(ToolPanelHandlerType::Custom));
    std::unique_ptr<ActiveToolPanelHandlerBase> acceptable(
        mediator.makeHandler(ToolPanelHandlerType::WithAcceptButtonBox));
    EXPECT_NE(qobject_cast<CustomToolPanelHandler *>(custom.get()), nullptr);
    EXPECT_EQ(custom->flags(), ToolPanelHandlerType::Custom);
    EXPECT_NE(qobject_cast<AcceptableToolPanelHandler *>(acceptable.get()), nullptr);
    EXPECT_EQ(acceptable->flags(), ToolPanelHandlerType::WithAcceptButtonBox);
}

// Activity is counted, not switched: after two begins the first end leaves one open and the panel
// stays, and only the second end removes it from the mediator.
TEST(ToolPanelHandlers, ThePanelIsInTheDockWhileItsHandlerIsActive)
{
    ActiveToolPanelMediator mediator;
    CustomToolPanelHandler handler(&mediator);
    auto *widget = new QLabel(QStringLiteral("Параметры"));
    handler.setWidget(widget);
    handler.setPanelTitle(QStringLiteral("Мой инструмент"));
    EXPECT_EQ(handler.panel(), widget);
    EXPECT_EQ(widget->windowTitle(), QStringLiteral("Мой инструмент"));

    handler.beginBeActive();
    handler.beginBeActive();
    EXPECT_EQ(mediator.panel(), widget);
    handler.endBeActive();
    EXPECT_EQ(mediator.panel(), widget) << "still one activity open";
    handler.endBeActive();
    EXPECT_EQ(mediator.panel(), nullptr);
    // The handler is already inactive, so this end has no begin to match.
    handler.endBeActive();

    // Another tool's panel stays when this handler goes inactive.
    handler.activate();
    QLabel other;
    // Replaces the panel while the handler is still active. reset() may then end the handler's own
    // activity but must not clear a panel that is no longer its own.
    mediator.setPanel(&other);
    handler.reset();
    EXPECT_EQ(mediator.panel(), &other);
    EXPECT_FALSE(handler.isActive());
}

TEST(ToolPanelHandlers, AnAcceptablePanelTellsOkAndCancelAndCanRefuseOk)
{
    ActiveToolPanelMediator mediator;
    AcceptableToolPanelHandler handler(&mediator);
    // Disabled before the widget is set, so the state must be kept and applied to the frame and
    // its Ok button made afterwards.
    handler.disable();
    auto *widget = new QLabel(QStringLiteral("Параметры"));
    handler.setWidget(widget);
    handler.activate();
    ASSERT_NE(mediator.panel(), nullptr);
    // The mediator gets the frame, not the widget: the widget is a child of the panel, next to the
    // button box.
    EXPECT_EQ(widget->parentWidget(), mediator.panel());
    auto *box = mediator.panel()->findChild<QDialogButtonBox *>();
    ASSERT_NE(box, nullptr);
    QSignalSpy accepted(&handler, &AcceptableToolPanelHandler::accepted);
    QSignalSpy rejected(&handler, &AcceptableToolPanelHandler::rejected);
    EXPECT_FALSE(box->button(QDialogButtonBox::Ok)->isEnabled());
    // Needed before the clicks, since click() does nothing on a disabled button and accepted would
    // stay at 0.
    handler.enable();
    box->button(QDialogButtonBox::Ok)->click();
    box->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(rejected.count(), 1);
}

// Follows one named value through binding, change and unbinding; the enabled state of the panel is
// what shows the effect.
TEST(ToolPanelHandlers, ANamedStateValueEnablesThePanel)
{
    norvia::Core core;
    norvia::core::ValueObserver *ready = norvia::core::StateObserver::of(&core)->create(QStringLiteral("ready"), false);
    ActiveToolPanelMediator mediator;
    CustomToolPanelHandler handler(&mediator);
    handler.setWidget(new QLabel);
    // Binding applies the current value at once: "ready" is false, so the panel is disabled before
    // any change is signalled.
    handler.setObserver(QStringLiteral("ready"));
    EXPECT_EQ(handler.observer(), ready);
    EXPECT_FALSE(handler.panel()->isEnabled());
    ready->setValue(true);
    EXPECT_TRUE(handler.panel()->isEnabled());
    // A name without a value unbinds the handler and leaves the panel as it was. The change of
    // "ready" below therefore no longer reaches it and the panel stays enabled.
    handler.setObserver(QStringLiteral("unknown"));
    EXPECT_EQ(handler.observer(), nullptr);
    ready->setValue(false);
    EXPECT_TRUE(handler.panel()->isEnabled());
}
