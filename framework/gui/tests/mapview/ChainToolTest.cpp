// Tools made of parts and the rules of switching tools: a chain hands an
// event on until a subtool uses it; the snapping tool finds the node near
// the pointer without using the event; a handler registered with the
// interaction mediator may refuse a click on another tool; a reset makes
// the checked tool anew; a removed action takes its tool along; a map tool
// is enabled only on an active map view that accepts it.

#include "../common/TabFixtures.h"

#include <norvia/Gui.h>
#include <norvia/gui/ChainTool.h>
#include <norvia/gui/ItemViewControllers.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/Mediators.h>
#include <norvia/gui/Tool.h>
#include <norvia/gui/WidgetManagerService.h>
#include <norvia/render/Map.h>
#include <norvia/render/TableLayer.h>

#include <QAction>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

namespace norvia::gui {
namespace {

// Writes "<name> <what>" entries to a log that several tools can share, so their order can be read
// afterwards. The log isn't owned and must outlive the tool, which still writes to it when it is
// deactivated.
class RecordingTool : public Tool
{
    Q_OBJECT
public:
    explicit RecordingTool(QString name, QStringList *log, bool usesPresses = false)
        : Tool(nullptr), m_name(std::move(name)), m_log(log), m_usesPresses(usesPresses)
    {
    }

    // Moves and presses are logged, but just a press can be used up, and that only by a tool made
    // with usesPresses. Other events are neither logged nor used.
    bool handleEvent(QWidget *, QEvent *event) override
    {
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseMove)
            return false;
        m_log->append(m_name + (event->type() == QEvent::MouseButtonPress ? QStringLiteral(" press")
                                                                            : QStringLiteral(" move")));
        return m_usesPresses && event->type() == QEvent::MouseButtonPress;
    }
    void paintEvent(QPaintEvent *, QPainter *) override { m_log->append(m_name + QStringLiteral(" paint")); }
    void activate() override { m_log->append(m_name + QStringLiteral(" on")); }
    void deactivate() override { m_log->append(m_name + QStringLiteral(" off")); }
    // Logs the kind of interaction as a number, so a test can tell which one led to the question,
    // and answers from refuses.
    bool canDeactivate(InteractionType type) override
    {
        m_log->append(m_name + QStringLiteral(" asked %1").arg(int(type)));
        return !refuses;
    }

    // Public, as a test sets it after the controller has made the tool.
    bool refuses = false;

private:
    QString m_name;
    QStringList *m_log;
    bool m_usesPresses;
};

class RecordingController : public ToolControllerTemplate<MapView>
{
    Q_OBJECT
public:
    explicit RecordingController(QString name) : m_name(std::move(name)) {}

    // Overriding one overload hides the others of the base class, which the using declaration
    // below brings back.
    bool isEnabled(MapView *) const override { return enabled; }
    using ToolControllerTemplate<MapView>::isEnabled;

    // The tools hold the address of this log, so they have to be gone or idle before the
    // controller is deleted.
    QStringList log;
    // Entries turn null when their tool is deleted but stay in the list: its size counts the tools
    // ever made, its pointers tell which still live.
    QList<QPointer<RecordingTool>> made;
    bool enabled = true;

protected:
    Tool *createTool(ItemView *) override
    {
        auto *tool = new RecordingTool(m_name, &log);
        made.append(tool);
        return tool;
    }

private:
    QString m_name;
};

// Its corner (30, 5) is the node that the snapping test aims at.
const QList<norvia::testing::GdalFeature> Triangle = {
    {"POLYGON ((10 5,30 5,10 25,10 5))", "BRUSH(fc:#ff0000,id:\"mapinfo-brush-2\")", "triangle"},
};

class ChainFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        norvia::testing::registerTabLayers(gui);
        const QString path =
            norvia::testing::writeGdalTab(norvia::testing::newScratchDir(), QStringLiteral("shapes"), Triangle);
        opened = norvia::testing::openTabTable(path);
        ASSERT_TRUE(opened.table);
        auto *map = new render::Map;
        map->addLayer(new render::TableLayer(opened.table));
        view = gui.createMapView(map);
        view->resize(400, 300);
        view->show();
        // The view and the rectangle are both 4:3, so a map unit takes about 400 / 100 = 4 pixels.
        view->showRect(QRectF(0, 0, 100, 75));
        view->waitForRender();
        // Map tools are enabled on an active map view only, and a disabled action ignores
        // trigger(), so the tests depend on this call.
        gui.widgetManagerService()->activateWidget(view);
    }

    // Runs before the fixture's members are destroyed, so the view goes while gui still exists.
    void TearDown() override { delete view; }

    // Rounds to whole pixels, so a press aimed at a node can miss it by a fraction of a pixel.
    QPoint deviceOf(const QPointF &scene) const { return view->mapViewport().mapToDevice(scene).toPoint(); }

    // A controller of the application's tool manager with its own action.
    RecordingController *addController(const QString &name, QAction *action)
    {
        // A test ends the controller by deleting it or by letting its action go, which takes it
        // along.
        auto *controller = new RecordingController(name);
        controller->setWidgetManagerService(gui.widgetManagerService());
        gui.toolControllerManager()->addController(controller);
        controller->connectAction(action);
        return controller;
    }

    Gui gui;
    norvia::testing::OpenedTable opened;
    MapView *view = nullptr;
};

TEST_F(ChainFixture, AnEventGoesAlongTheChainUntilASubtoolUsesIt)
{
    QStringList log;
    auto *chain = new ChainTool;
    QPointer<RecordingTool> first = new RecordingTool(QStringLiteral("first"), &log);
    QPointer<RecordingTool> second = new RecordingTool(QStringLiteral("second"), &log, true);
    QPointer<RecordingTool> third = new RecordingTool(QStringLiteral("third"), &log);
    for (Tool *tool : {first.data(), second.data(), third.data()})
        chain->addSubtool(tool);
    // Binding the chain must reach the subtools before the chain becomes the view's tool.
    chain->bindView(view);
    for (Tool *tool : chain->subtools())
        EXPECT_EQ(tool->view(), view);

    view->setTool(chain);
    QTest::mouseMove(view, QPoint(50, 50));
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    // Repaints at once, so the paint entries are there before the tool is taken off.
    view->repaint();
    // Taking the chain off writes the "off" entries and lets the view forget it before it is
    // deleted.
    view->setTool(nullptr);
    // Gives the names of the tools with such an entry, in order of first appearance. Repeats are
    // dropped because moves and paints may arrive more than once: "first move", "second move",
    // "first move" gives "first second".
    const auto entries = [&](const QString &what) {
        QStringList found;
        for (const QString &entry : qAsConst(log))
            if (entry.endsWith(what))
                found.append(entry.section(QLatin1Char(' '), 0, 0));
        found.removeDuplicates();
        return found.join(QLatin1Char(' ')).toStdString();
    };
    EXPECT_EQ(entries(QStringLiteral(" move")), "first second third");
    // The second tool uses the press, so the third never sees it.
    EXPECT_EQ(entries(QStringLiteral(" press")), "first second");
    for (const char *each : {" on", " off", " paint"})
        EXPECT_EQ(entries(QString::fromLatin1(each)), "first second third") << each;

    // The subtools are the chain's.
    delete chain;
    EXPECT_FALSE(first || second || third);
}

TEST_F(ChainFixture, TheSnapToolFollowsThePointerOntoANodeOnlyInSnapMode)
{
    const QPointF node(30, 5);
    // Offsets are in pixels: (2, -1) is about 2.2 from the node and within reach, (40, 30) is 50
    // away and is not. The last case repeats the near offset with the mode off, so the mode alone
    // makes the difference.
    const struct
    {
        bool snapMode;
        QPoint offset;
        bool snapped;
    } cases[] = {
        {true, QPoint(2, -1), true},
        {true, QPoint(40, 30), false},
        {false, QPoint(2, -1), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("snap %1, offset %2 %3").arg(c.snapMode).arg(c.offset.x()).arg(c.offset.y()).toStdString());
        QStringList log;
        auto *chain = new ChainTool;
        auto *snap = new SnapTool(view);
        chain->addSubtool(snap);
        chain->addSubtool(new RecordingTool(QStringLiteral("after"), &log, true));
        chain->bindView(view);
        view->setSnapMode(c.snapMode);
        view->setTool(chain);
        // The test sends no move before this, so the press itself has to make the tool look for a
        // node.
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, deviceOf(node) + c.offset);
        // The snapping tool uses no event: the tool after it got the press.
        EXPECT_TRUE(log.contains(QStringLiteral("after press")));
        EXPECT_EQ(snap->isSnapped(), c.snapped);
        if (c.snapped) {
            // The result is the node's own position; the pressed one is about half a map unit away
            // and would fail this tolerance.
            EXPECT_NEAR(snap->snapPoint().x(), node.x(), 1e-9);
            EXPECT_NEAR(snap->snapPoint().y(), node.y(), 1e-9);
        } else {
            // QPointF is null when both coordinates are zero, so without a node the point reads
            // (0, 0).
            EXPECT_TRUE(snap->snapPoint().isNull());
        }
        view->setTool(nullptr);
        delete chain;
    }
}

TEST_F(ChainFixture, AHandlerThatRefusesKeepsItsToolOnAClickOnAnotherTool)
{
    for (const bool refuses : {true, false}) {
        SCOPED_TRACE(refuses ? "refuses" : "lets go");
        QAction current, other;
        RecordingController *first = addController(QStringLiteral("first"), &current);
        RecordingController *second = addController(QStringLiteral("second"), &other);
        current.trigger();
        ASSERT_EQ(first->made.size(), 1);
        RecordingTool *tool = first->made.first();
        tool->refuses = refuses;
        // The tool becomes a handler that is asked before another takes over; its answer was set
        // just above.
        gui.userInteractionMediator()->registerHandler(tool, view);

        other.trigger();
        EXPECT_TRUE(first->log.contains(QStringLiteral("first asked %1").arg(int(InteractionType::ActionClick))));
        // A refusal has to undo the click as well: the clicked action ends up unchecked, and its
        // controller makes no tool.
        EXPECT_EQ(current.isChecked(), refuses);
        EXPECT_EQ(other.isChecked(), !refuses);
        EXPECT_EQ(second->made.size(), refuses ? 0 : 1);
        // value(0) gives a null pointer where the list is empty, while first() would not be
        // allowed.
        EXPECT_EQ(view->tool(), refuses ? static_cast<Tool *>(tool) : second->made.value(0).data());
        // Either action may hold the tool, so both are unchecked before the controllers go, whose
        // logs the tools write to.
        other.setChecked(false);
        current.setChecked(false);
        delete first;
        delete second;
    }
}

TEST_F(ChainFixture, AResetMakesTheCheckedToolAnewAtTheNextTurn)
{
    QAction checked, unchecked;
    RecordingController *on = addController(QStringLiteral("on"), &checked);
    RecordingController *off = addController(QStringLiteral("off"), &unchecked);
    checked.trigger();
    ASSERT_EQ(on->made.size(), 1);
    gui.toolControllerManager()->requestReset();
    // The request is carried out later, so code that asks for a reset can go on using its tool
    // until control returns to the event loop.
    EXPECT_EQ(on->made.size(), 1);
    QCoreApplication::processEvents();
    ASSERT_EQ(on->made.size(), 2);
    // The old tool has been deleted, not just replaced in the view.
    EXPECT_FALSE(on->made.first());
    EXPECT_EQ(view->tool(), on->made.last());
    // An unchecked controller has no tool to renew, so a reset makes none.
    EXPECT_TRUE(off->made.isEmpty());
    checked.setChecked(false);
}

TEST_F(ChainFixture, ARemovedActionTakesItsToolAndControllerAlong)
{
    // On the heap, because deleting it in the middle of the test is the case under test.
    auto *action = new QAction;
    QPointer<RecordingController> controller = addController(QStringLiteral("gone"), action);
    action->trigger();
    ASSERT_EQ(controller->made.size(), 1);
    QPointer<RecordingTool> tool = controller->made.first();
    delete action;
    // The tool goes together with the action, and the view must not keep a pointer to it.
    EXPECT_FALSE(tool);
    EXPECT_EQ(view->tool(), nullptr);
    // The controller goes by a deferred delete, which takes effect once its posted event is
    // delivered; this delivers it without running an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(controller);
}

TEST_F(ChainFixture, AMapToolIsEnabledOnlyOnAnActiveMapViewThatAcceptsIt)
{
    QAction action;
    RecordingController *controller = addController(QStringLiteral("gated"), &action);
    EXPECT_TRUE(action.isEnabled());
    controller->enabled = false;
    // Changing the answer does nothing to the action by itself: the state is worked out again when
    // updateEnabled is called.
    EXPECT_TRUE(action.isEnabled());
    controller->updateEnabled();
    EXPECT_FALSE(action.isEnabled());
    controller->enabled = true;
    controller->updateEnabled();
    EXPECT_TRUE(action.isEnabled());

    // Another kind of window is active: no map tool, whatever the controller says.
    QLabel other;
    gui.widgetManagerService()->registerWidget(&other);
    gui.widgetManagerService()->activateWidget(&other);
    // Activating another widget is enough to update the action, with no call of updateEnabled, and
    // the way back works alike.
    EXPECT_FALSE(action.isEnabled());
    gui.widgetManagerService()->activateWidget(view);
    EXPECT_TRUE(action.isEnabled());
    delete controller;
}

} // namespace
} // namespace norvia::gui

#include "ChainToolTest.moc"
