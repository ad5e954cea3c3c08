/*
 * Follows editing from an action to a finished object, then the display of an object's measures. A
 * controller takes the widget service from a dependency container, finds the active item view
 * through it and makes a tool for that view; the tool turns a press, moves and a release into one
 * geometry signal. The controller must have its service before it can follow the active view. The
 * later tests convert lengths between the coordinate system's units and the display unit: in the
 * size tooltip, in a pane chosen by geometry type and in the properties dialog.
 */
#include "../../../../modules/coordinate-systems/tests/support/ShippedFactory.h"

#include <norvia/gui/DrawingTools.h>
#include <norvia/gui/GeometryInformation.h>
#include <norvia/gui/ItemPropertiesDialog.h>
#include <norvia/gui/ItemPropertiesWidgetExtension.h>
#include <norvia/gui/ItemViewControllers.h>
#include <norvia/gui/MapView.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/di/DependencyContainer.h>
#include <norvia/geometry/LineString.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/render/Map.h>
#include <norvia/render/MapProperties.h>

#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace norvia;

namespace {

// Declares Q_OBJECT inside a source file, which is why the moc output is included at the end.
class PlainView : public gui::ItemView
{
    Q_OBJECT
public:
    QString defaultName() const override { return QStringLiteral("Отчёт"); }
    // Takes operation 2 alone, which is what a drawing tool controller needs to be enabled.
    // Clearing the flag withdraws even that.
    bool canEdit(int operation) const override { return editable && operation == 2; }
    bool editable = true;
};

// Answers from a flag and records what it was triggered with.
class RecordingController : public gui::WidgetActionController
{
public:
    bool enabledForView = true;
    QList<gui::ItemView *> triggeredWith;

    // Only the form with a view is overridden. The base's form without one looks up the active
    // item view and hands it on to this, or answers false when there is none.
    bool isEnabled(gui::ItemView *) const override { return enabledForView; }
    using gui::WidgetActionController::isEnabled;
    void onTriggered(gui::ItemView *view) override { triggeredWith.append(view); }
    using gui::WidgetActionController::onTriggered;
};

// Supplies only the two hooks the base needs, the painting and the geometry. The press, move,
// release and Escape handling under test is the base's own.
class LineTool : public gui::PressReleaseDrawingTool
{
public:
    using gui::PressReleaseDrawingTool::PressReleaseDrawingTool;
    // Mutable because paint() is const.
    mutable int painted = 0;

protected:
    void paint(QPainter *, gui::MousePressReleaseHandler *, const QTransform &) const override { ++painted; }
    geometry::GeometryPtr createGeometry(const QLineF &line, Qt::KeyboardModifiers) const override
    {
        // Returning null makes the base emit no geometryCreated, though the release still counts
        // as handled.
        if (line.p1() == line.p2())
            return nullptr; // a click draws nothing
        return std::make_shared<geometry::LineStringImpl>(mapCS(), QPolygonF(QVector<QPointF>{line.p1(), line.p2()}));
    }
};

class LineToolController : public gui::DrawingToolController
{
public:
    using gui::DrawingToolController::DrawingToolController;

protected:
    // Passes the controller's style service on to the tool.
    gui::Tool *createTool(gui::ItemView *view) override { return new LineTool(view, styleService()); }
};

// The button serves both as the one that changed and as the ones held down. Moves pass NoButton,
// so a tool that accepts a move must know of the drag from its own state and not from the event.
QMouseEvent mouse(QEvent::Type type, const QPointF &at, Qt::MouseButton button = Qt::LeftButton)
{
    return QMouseEvent(type, at, button, button, Qt::NoModifier);
}

} // namespace

TEST(WidgetActionController, ActsOnTheActiveItemViewOnly)
{
    RecordingController controller;
    QAction action(QStringLiteral("Стиль текста"), nullptr);
    controller.connectAction(&action);
    EXPECT_FALSE(controller.isEnabled()) << "no widget manager service";
    // The trigger arrives even without a service, with a null view; a handler has to expect that.
    controller.onTriggered();
    EXPECT_EQ(controller.triggeredWith, QList<gui::ItemView *>{nullptr});

    gui::WidgetManagerService widgets;
    di::DependencyContainer container;
    // The name under which connectDependencyContainer() finds the service is the class name from
    // its meta object.
    container.registerService(&widgets, QString::fromLatin1(widgets.metaObject()->className()));
    controller.connectDependencyContainer(&container);
    EXPECT_EQ(controller.widgetManagerService(), &widgets);

    PlainView view;
    QWidget other;
    widgets.registerWidget(&view);
    widgets.registerWidget(&other);

    // enabledForView is what the controller would answer for a view; enabled is what must come out
    // once the active widget is taken into account.
    struct Case { const char *name; QWidget *active; bool enabledForView; bool enabled; gui::ItemView *triggered; };
    const Case cases[] = {
        {"no active view", nullptr, true, false, nullptr},
        {"an item view", &view, true, true, &view},
        {"an item view that refuses", &view, false, false, &view},
        {"a widget of another kind", &other, true, false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        controller.enabledForView = c.enabledForView;
        widgets.activateWidget(c.active);
        // The flag is a plain member whose change notifies nobody. Between the second and the
        // third case the active view stays the same too, so without this call the action would
        // keep its old state.
        controller.updateEnabled();
        EXPECT_EQ(controller.isEnabled(), c.enabled);
        EXPECT_EQ(action.isEnabled(), c.enabled);
        controller.triggeredWith.clear();
        action.trigger();
        // One entry is expected in each case, the disabled ones too: the trigger is not filtered
        // by isEnabled(), and a null entry means that no item view was active.
        EXPECT_EQ(controller.triggeredWith, QList<gui::ItemView *>{c.triggered});
    }
}

TEST(DrawingToolController, MakesToolsOnlyForViewsThatTakeNewObjects)
{
    gui::WidgetManagerService widgets;
    di::DependencyContainer container;
    container.registerService(&widgets, QString::fromLatin1(widgets.metaObject()->className()));
    LineToolController controller;
    controller.connectDependencyContainer(&container);
    EXPECT_EQ(controller.widgetManagerService(), &widgets);
    PlainView report;
    gui::MapView mapView(new render::Map); // the view owns a map without parent
    QWidget other;

    EXPECT_EQ(controller.toolForWidget(nullptr), nullptr);
    EXPECT_EQ(controller.toolForWidget(&other), nullptr);
    // The view is neither registered nor active yet: toolForWidget() goes by the widget it is
    // given.
    std::unique_ptr<gui::Tool> tool(controller.toolForWidget(&report));
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->view(), &report);

    EXPECT_TRUE(controller.isEnabled(&report));
    // The answer follows the view's own canEdit() at the time of the call. The flag is set back,
    // as the rest of the test needs the view editable.
    report.editable = false;
    EXPECT_FALSE(controller.isEnabled(&report));
    report.editable = true;
    EXPECT_FALSE(controller.isEnabled(&mapView)) << "a map without an editable layer takes no new objects";
    EXPECT_FALSE(controller.isEnabled()) << "no active view";
    // The form without a view turns true only when the service knows the view and has it as the
    // active one.
    widgets.registerWidget(&report);
    widgets.activateWidget(&report);
    EXPECT_TRUE(controller.isEnabled());

    QAction action;
    controller.connectAction(&action);
    // Checking the action makes the tool and sets it on the active view; controller and view then
    // point to the same object.
    action.setChecked(true);
    ASSERT_TRUE(controller.currentTool());
    EXPECT_EQ(report.tool(), controller.currentTool());
    action.setChecked(false);
    EXPECT_EQ(report.tool(), nullptr);
}

// Events go straight to handleEvent(), whose result tells whether the tool used them. No window
// has to be shown for that.
TEST(PressReleaseDrawingTool, OneDragGivesOneObject)
{
    PlainView view;
    view.resize(200, 100);
    LineTool tool(&view, nullptr);
    QSignalSpy created(&tool, &gui::PressReleaseDrawingTool::geometryCreated);

    // The right button starts no drag, so the move that follows is a stray one and is refused as
    // well.
    QMouseEvent right = mouse(QEvent::MouseButtonPress, {5, 5}, Qt::RightButton);
    EXPECT_FALSE(tool.handleEvent(&view, &right));
    QMouseEvent strayMove = mouse(QEvent::MouseMove, {6, 6}, Qt::NoButton);
    EXPECT_FALSE(tool.handleEvent(&view, &strayMove)) << "no drag, no move";

    QMouseEvent press = mouse(QEvent::MouseButtonPress, {10, 20});
    QMouseEvent move = mouse(QEvent::MouseMove, {30, 25}, Qt::NoButton);
    QMouseEvent release = mouse(QEvent::MouseButtonRelease, {40, 60});
    EXPECT_TRUE(tool.handleEvent(&view, &press));
    EXPECT_TRUE(tool.handleEvent(&view, &move));
    // The handler's line runs from the press to the latest move, here from (10, 20) to (30, 25).
    EXPECT_EQ(tool.handler().line(), QLineF(10, 20, 30, 25));
    QImage image(10, 10, QImage::Format_ARGB32);
    QPainter painter(&image);
    // paint() is reached only during a drag: the counter goes to 1 here and stays there after the
    // release.
    tool.paintEvent(nullptr, &painter);
    EXPECT_EQ(tool.painted, 1);
    EXPECT_TRUE(tool.handleEvent(&view, &release));
    EXPECT_FALSE(tool.handler().isActive());
    tool.paintEvent(nullptr, &painter);
    EXPECT_EQ(tool.painted, 1) << "no rubber band after the drag";

    ASSERT_EQ(created.count(), 1);
    auto line = std::dynamic_pointer_cast<geometry::LineStringImpl>(
        created.at(0).at(0).value<geometry::GeometryPtr>());
    ASSERT_TRUE(line);
    // The bounds come from the press at (10, 20) and the release at (40, 60); the move to (30, 25)
    // leaves no trace in the object.
    EXPECT_EQ(line->boundingRect(), QRectF(QPointF(10, 20), QPointF(40, 60)));

    // Escape drops the drag; a click draws nothing.
    EXPECT_TRUE(tool.handleEvent(&view, &press));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(tool.handleEvent(&view, &escape));
    // Escape has ended the drag, so the same release that finished the first one is now refused
    // and adds no object.
    EXPECT_FALSE(tool.handleEvent(&view, &release));
    // Released where it was pressed, at (10, 20), so both ends are equal and createGeometry()
    // returns null.
    QMouseEvent click = mouse(QEvent::MouseButtonRelease, {10, 20});
    EXPECT_TRUE(tool.handleEvent(&view, &press));
    EXPECT_TRUE(tool.handleEvent(&view, &click));
    EXPECT_EQ(created.count(), 1);
}

// The base fixture supplies factory(), from which the tests take their coordinate systems by EPSG
// code.
class WidthHeightToolTip : public cs::testing::ShippedFactoryTest
{
};

TEST_F(WidthHeightToolTip, MeasuresInTheUnit)
{
    // The expected texts have a decimal point, so the default locale must not be one that writes a
    // comma. It is set to the system's at the end for the tests that follow.
    QLocale::setDefault(QLocale::c());
    const cs::LinearUnit km = cs::LinearUnitValue(1, cs::LinearUnit::Kilometers).unit();
    struct Case { const char *name; cs::CoordSystemPtr system; QRectF rect; cs::LinearUnit unit; int precision; QString text; };
    // 1500 m gives 1.50 km, and the negative height of -2500 m is shown as 2.50. The rectangles in
    // degrees are centred on the latitude in question: at the equator one degree is about 111.2 km
    // both ways, while around 60 degrees (59.5 to 60.5) the width shrinks by cos 60° = 0.5 to 55.6
    // and the height stays. Without a system and a unit the bare numbers remain.
    const Case cases[] = {
        {"metres in kilometres", factory().createFromEpsg(3857), {0, 0, 1500, -2500}, km, 2,
         QStringLiteral("Ширина: 1.50%1\r\nВысота: 2.50%1").arg(km.localizedName())},
        {"degrees at the equator", factory().createFromEpsg(4326), {-0.5, -0.5, 1, 1}, km, 1,
         QStringLiteral("Ширина: 111.2%1\r\nВысота: 111.2%1").arg(km.localizedName())},
        {"degrees at 60 degrees north", factory().createFromEpsg(4326), {0, 59.5, 1, 1}, km, 1,
         QStringLiteral("Ширина: 55.6%1\r\nВысота: 111.2%1").arg(km.localizedName())},
        {"no system, no unit", nullptr, {0, 0, 3, 4}, cs::LinearUnit(), 0, QStringLiteral("Ширина: 3\r\nВысота: 4")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gui::widthHeightToolTipRound(c.rect, c.system, c.unit, c.precision), c.text);
    }
    QLocale::setDefault(QLocale::system());
}

namespace {

// A pane for points that reports no change and has no transform; it only shows that it was chosen
// and initialised.
class PointPane : public gui::TypedGeometryInformation<geometry::PointImpl>
{
public:
    using gui::TypedGeometryInformation<geometry::PointImpl>::TypedGeometryInformation;
    bool geometryIsChanged() const override { return false; }
    geometry::TransformPtr geometryTransform(const cs::CoordSystemPtr &) const override { return nullptr; }
    int inits = 0;

protected:
    // Counted to prove that createGeometryWidgetForMap() initialises the pane exactly once.
    void init_impl() override { ++inits; }
};

class PointPaneExtension : public gui::ItemPropertiesWidgetExtension
{
public:
    gui::GeometryInformation *createGeometryWidget(QWidget *parent) const override { return new PointPane(parent); }

protected:
    // The registry picks an extension by the geometry's type, so an item holding a line finds
    // nothing here.
    bool supports_impl(std::type_index type) const override { return type == typeid(geometry::PointImpl); }
    // The test asks for the geometry widget only, so there is no properties widget to give.
    gui::ItemPropertiesWidget *create_impl(const gui::ItemPtr &, const render::MapProperties &, const cs::LinearUnit &,
                                           const render::GeometryStyleManager &) const override
    {
        return nullptr;
    }
};

} // namespace

TEST_F(WidthHeightToolTip, PaneForAnItemComesFromTheExtensionOfItsKind)
{
    plugin::ExtensionManager manager(nullptr);
    gui::ItemPropertiesWidgetRegistry *registry = gui::registerItemPropertiesWidgets(manager);
    EXPECT_EQ(gui::registerItemPropertiesWidgets(manager), registry) << "a second call changes nothing";
    EXPECT_EQ(gui::ItemPropertiesWidgetRegistry::instance(), registry);
    // Added after the registration, so the registry must also take in extensions that arrive
    // later.
    manager.addExtension(new PointPaneExtension);

    const cs::LinearUnit km = cs::LinearUnitValue(1, cs::LinearUnit::Kilometers).unit();
    const render::MapProperties properties(cs::MapCalcUnits(km, cs::LinearUnitValue(1, cs::LinearUnit::SquareKilometers).unit()), 3);
    // The coordinates are in metres, the unit of EPSG:3857; shown in kilometres they become 1.5
    // and 2.5.
    const auto point = std::make_shared<geometry::PointImpl>(factory().createFromEpsg(3857), 1500, 2500);
    const auto item = std::make_shared<gui::Item>(point, nullptr);

    std::unique_ptr<gui::GeometryInformation> pane(gui::createGeometryWidgetForMap(item, properties, km));
    ASSERT_TRUE(pane);
    // The cast holds because the only extension added makes nothing but PointPane.
    EXPECT_EQ(static_cast<PointPane *>(pane.get())->inits, 1);
    // itemGeometry() is the very object of the item, while geometry() is the converted one that
    // the pane shows.
    EXPECT_EQ(pane->itemGeometry(), point);
    auto shown = std::dynamic_pointer_cast<geometry::PointImpl>(pane->geometry());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->point(), QPointF(1.5, 2.5)) << "the pane shows display units";
    EXPECT_TRUE(pane->showUnits().coordUnit().isEqual(km));
    // The coordinate unit is the one asked for in the call, but the area unit is taken from the
    // map's properties.
    EXPECT_TRUE(pane->showUnits().areaUnit().isEqual(properties.mapCalcUnits().areaUnit()));

    const auto line = std::make_shared<gui::Item>(
        std::make_shared<geometry::LineStringImpl>(nullptr, QPolygonF(QVector<QPointF>{{0, 0}, {1, 1}})), nullptr);
    EXPECT_EQ(gui::createGeometryWidgetForMap(line, properties, km), nullptr) << "no extension serves lines";
    // A null item is allowed and gives no pane.
    EXPECT_EQ(gui::createGeometryWidgetForMap(nullptr, properties, km), nullptr);
}

class ItemPropertiesDialogTest : public cs::testing::ShippedFactoryTest
{
};

// A kind no plug-in serves gets the bounds pane: a new edge moves and
// scales the item's copy, in the item's own units; the item itself is
// left alone, and nothing comes back untouched or read-only.
TEST_F(ItemPropertiesDialogTest, ItGivesBackWhatItsBoundsPaneMadeOfTheItem)
{
    const cs::LinearUnit km = cs::LinearUnitValue(1, cs::LinearUnit::Kilometers).unit();
    struct Case
    {
        const char *label;
        bool editable;
        QString left; // typed into the first edge; empty for none
        QRectF expected; // null: no geometry comes back
    };
    // In the first case "-2" is read in kilometres as -2000 m. The right edge stays at 2000, so
    // the width grows from 2000 to 4000 m, and the Y extent of 0 to 1000 is untouched.
    const Case cases[] = {
        {"a new left edge", true, QStringLiteral("-2"), QRectF(QPointF(-2000, 0), QPointF(2000, 1000))},
        {"untouched", true, QString(), QRectF()},
        {"read-only", false, QStringLiteral("-2"), QRectF()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Made anew for each case, so no edit carries over to the next one.
        const auto line = std::make_shared<geometry::LineStringImpl>(factory().createFromEpsg(3857),
                                                                     QPolygonF(QVector<QPointF>{{0, 0}, {2000, 1000}}));
        const auto item = std::make_shared<gui::Item>(line, nullptr);
        gui::ItemPropertiesDialog dialog(item, render::MapProperties(), km, c.editable);
        ASSERT_NE(qobject_cast<gui::BoundsInformation *>(dialog.pane()), nullptr);
        EXPECT_EQ(dialog.tree(), nullptr) << "no property tree for lines";
        // The first line edit found in the pane is taken as the left edge, so the test depends on
        // the order of the pane's fields.
        auto *first = dialog.pane()->findChild<QLineEdit *>();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->isReadOnly(), !c.editable);
        if (!c.left.isEmpty() && !first->isReadOnly()) {
            // The typed text replaces the shown value; without the selection it would be added to
            // it.
            first->selectAll();
            QTest::keyClicks(first, c.left);
        }
        const gui::ItemPropertiesDialog::Result result = dialog.result();
        EXPECT_EQ(result.style, nullptr);
        // The pointer and the bounds are both compared: the item must neither get another geometry
        // nor have its own changed in place.
        EXPECT_EQ(item->geometry(), line);
        EXPECT_EQ(line->boundingRect(), QRectF(QPointF(0, 0), QPointF(2000, 1000))) << "the item keeps its own";
        // A default QRectF has no width and no height, and so counts as null.
        if (c.expected.isNull()) {
            EXPECT_EQ(result.geometry, nullptr);
            continue;
        }
        ASSERT_TRUE(result.geometry);
        const QRectF box = result.geometry->boundingRect();
        // Compared edge by edge with a tolerance, since the values have gone through a unit
        // conversion and a scaling.
        EXPECT_NEAR(box.left(), c.expected.left(), 1e-6);
        EXPECT_NEAR(box.right(), c.expected.right(), 1e-6);
        EXPECT_NEAR(box.top(), c.expected.top(), 1e-6);
        EXPECT_NEAR(box.bottom(), c.expected.bottom(), 1e-6);
    }
}

#include "EditingTest.moc"
