// Working in the main window: the map tools the window registers (one
// checked tool among them, the information tool and the plug-ins' drawing
// tools; a new map starts on "Pan"), navigation by wheel, middle drag and
// keys whatever the tool, the selection drawn and counted, the status bar
// over a map, new windows placed inside the document area, and an icon of
// the shipped theme on every action, dock and window.

#include <norvia/testing/DocumentWindowFixture.h>

#include <norvia/Gui.h>
#include <norvia/dp/SelectionManager.h>
#include <norvia/dp/Table.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/ClassicMenus.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/StatusBar.h>
#include <norvia/gui/TableWindow.h>
#include <norvia/gui/Tool.h>
#include <norvia/gui/WidgetManagerService.h>
#include <norvia/gui/WindowSystem.h>
#include <norvia/render/Map.h>

#include <QAction>
#include <QDockWidget>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollArea>
#include <QToolBar>
#include <QtTest/QTest>

#include <cmath>

using namespace norvia;
using namespace norvia::testing;

namespace {

// An icon passes only when it carries a theme name and an SVG of that name is in the resources.
// One with a picture but no name fails, so the check is stricter than "not null" and also tells
// which file a missing icon would need.
bool inShippedTheme(const QIcon &icon)
{
    return !icon.isNull() && !icon.name().isEmpty() &&
           QFileInfo::exists(QStringLiteral(":/icons/norvia/scalable/actions/%1.svg").arg(icon.name()));
}

class Navigation : public DocumentWindowTest
{
protected:
    // Returns null when the active window holds no map view, which is why callers assert on the
    // result before using it. The failed open is an EXPECT because gtest's fatal assertions need a
    // function returning void. Waiting for the render means a later grab compares finished
    // pictures.
    gui::MapView *openMap(const QString &file = QStringLiteral("all_geoms.tab"))
    {
        EXPECT_TRUE(impl()->openFile(dataFile(file), gui::NewWindow));
        settle();
        auto *view = gui->widgetManagerService()->activeWidget<gui::MapView>();
        if (view)
            view->waitForRender();
        return view;
    }
    QAction *action(const char *id) const { return gui->actionManager()->actionByName(QString::fromLatin1(id)); }
    gui::StatusBar *statusBar() const { return window->findChild<gui::StatusBar *>(); }
    static QPointF sceneAt(const gui::MapView &view, const QPointF &pixel) { return view.mapToScene(pixel); }
};

} // namespace

TEST_F(Navigation, TheMapToolsAreRegisteredInTheirCategoryAndANewMapStartsOnPan)
{
    // This loop runs before a map is opened, so every tool must exist and yet be disabled. The
    // lookup is fatal on a missing id because the lines after it dereference the action.
    for (const char *id : {"ZoomIn", "ZoomOut", "Pan", "Select", "SelectInRect", "ZoomExtend", "MapPreviousViewport",
                           "UnselectAll", "InfoTool", "SelectInPolygon", "SelectInRadius", "SelectAll",
                           "InvertSelection", "ShowSelection", "CloserSelection"}) {
        QAction *found = action(id);
        ASSERT_NE(found, nullptr) << id;
        EXPECT_EQ(gui->actionManager()->placement(QString::fromLatin1(id)).category, QStringLiteral("Maptool")) << id;
        EXPECT_FALSE(found->isEnabled()) << id << " without a map";
    }
    gui::MapView *view = openMap();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(action("Pan")->isChecked());
    EXPECT_TRUE(action("ZoomExtend")->isEnabled());
    // A new map has no earlier view to return to. The wheel test sees the same action become
    // enabled once the view has changed.
    EXPECT_FALSE(action("MapPreviousViewport")->isEnabled());
    ASSERT_NE(view->tool(), nullptr);
    // Compares pointers: the tool active in the view has to be the very object held by Pan's
    // controller, not merely another tool of the same kind.
    EXPECT_EQ(gui->toolControllerManager()->controllerForAction(QStringLiteral("Pan"))->currentTool(), view->tool());

    // The map's toolbar holds the tools; its toggle is in the panels menu.
    auto *bar = window->findChild<QToolBar *>(QStringLiteral("mapToolBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->actions().contains(action("ZoomIn")));
    // QToolBar returns the same toggle action at each call, so looking for its pointer in the menu
    // is enough. A separate action with the same text would not pass.
    EXPECT_TRUE(action("panels")->menu()->actions().contains(bar->toggleViewAction()));
}

TEST_F(Navigation, OneToolIsCheckedAmongMapToolsInformationAndDrawingTools)
{
    gui::MapView *view = openMap();
    ASSERT_NE(view, nullptr);
    // Only controllers that have an action and accept this map count, so the exclusivity check
    // below covers what a user can pick here.
    QList<QAction *> tools;
    for (gui::ToolController *controller : gui->toolControllerManager()->controllers())
        if (controller->action() && controller->accepts(view))
            tools.append(controller->action());
    QStringList ids;
    for (QAction *tool : tools)
        ids << tool->objectName();
    // Keeps the later loop from passing on an empty or nearly empty list. On failure the whole
    // list is printed.
    for (const char *id : {"ZoomIn", "Pan", "Select", "SelectInRect", "InfoTool"})
        EXPECT_TRUE(ids.contains(QString::fromLatin1(id))) << ids.join(' ').toStdString();
    // The TAB family's drawing tools (offered on maps with an editable layer) share the one group.
    ASSERT_NE(action("RectangleDraw"), nullptr);
    // Without this check, actions that belong to no group would all return null and compare equal
    // below, and the test would pass with no exclusivity at all.
    ASSERT_NE(action("Pan")->actionGroup(), nullptr);
    for (const char *id : {"RectangleDraw", "EllipseDraw", "TextDraw", "InfoTool"})
        EXPECT_EQ(action(id)->actionGroup(), action("Pan")->actionGroup()) << id;
    for (QAction *tool : tools) {
        // Triggering a disabled action does nothing, so it would stay unchecked and fail the
        // checks below for no fault of the grouping.
        if (!tool->isEnabled())
            continue;
        tool->trigger();
        // Both checks are needed: the count of one shows that the tool chosen in the previous
        // round was released, and isChecked shows that the one left is the tool just triggered.
        int checked = 0;
        for (QAction *other : tools)
            checked += other->isChecked() ? 1 : 0;
        EXPECT_TRUE(tool->isChecked()) << tool->objectName().toStdString();
        EXPECT_EQ(checked, 1) << tool->objectName().toStdString();
    }
}

TEST_F(Navigation, WheelMiddleDragAndKeysNavigateWhateverTheTool)
{
    gui::MapView *view = openMap();
    ASSERT_NE(view, nullptr);
    // Makes zooming out the active tool, so that a wheel turn which still zooms in shows that the
    // wheel does not follow the tool.
    action("ZoomOut")->trigger();
    // A point a third of the way in, not the centre: a zoom about the centre would keep the centre
    // fixed too, and the check that the scene point under the cursor stays would prove nothing.
    const QPoint cursor(view->width() / 3, view->height() / 3);
    const QPointF under = sceneAt(*view, cursor);
    // The scale is scene units per pixel, so a smaller number means a nearer view. That is why the
    // zoom-in checks use "less than".
    const double scale = view->mapViewport().scale();

    // An angle delta of 120 is one notch of an ordinary wheel. sendEvent delivers it before
    // returning, so the viewport can be read on the next line. One notch must shrink the scale by
    // more than a factor of 1.2, for example from 0.6 to below 0.5.
    QWheelEvent wheel(QPointF(cursor), view->mapToGlobal(cursor), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view, &wheel);
    EXPECT_LT(view->mapViewport().scale(), scale / 1.2) << "nearer";
    const QPointF stays = sceneAt(*view, cursor);
    EXPECT_NEAR(stays.x(), under.x(), 1e-9);
    EXPECT_NEAR(stays.y(), under.y(), 1e-9);
    EXPECT_TRUE(action("MapPreviousViewport")->isEnabled());

    const QPointF centre = view->mapViewport().center();
    QTest::mousePress(view, Qt::MiddleButton, Qt::NoModifier, cursor);
    // A move event names no button of its own; the held middle button is given in the buttons
    // mask, which marks this as a drag and not a hover.
    QMouseEvent move(QEvent::MouseMove, QPointF(cursor + QPoint(40, 0)), Qt::NoButton, Qt::MiddleButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::MiddleButton, Qt::NoModifier, cursor + QPoint(40, 0));
    const double perPixel = view->mapViewport().scale();
    // The picture follows the hand, so the centre moves the other way. At 0.5 units per pixel, a
    // drag of 40 pixels to the right lowers the centre's x by 20. The tolerance is a millionth of
    // a pixel at the current scale.
    EXPECT_NEAR(view->mapViewport().center().x(), centre.x() - 40 * perPixel, perPixel * 1e-6) << "dragged east";
    EXPECT_NEAR(view->mapViewport().center().y(), centre.y(), perPixel * 1e-6);

    // Plus and minus must be exact inverses: the scale after both equals the one before within
    // rounding, so repeated key presses do not drift.
    const double before = view->mapViewport().scale();
    QTest::keyClick(view, Qt::Key_Plus);
    EXPECT_LT(view->mapViewport().scale(), before);
    QTest::keyClick(view, Qt::Key_Minus);
    EXPECT_NEAR(view->mapViewport().scale(), before, before * 1e-9);

    // Back through the history, to the view before the wheel.
    for (int i = 0; i < 10 && action("MapPreviousViewport")->isEnabled(); ++i)
        action("MapPreviousViewport")->trigger();
    EXPECT_NEAR(view->mapViewport().scale(), scale, scale * 1e-9);
}

TEST_F(Navigation, SelectedFeaturesAreDrawnOverTheirStyleAndCounted)
{
    gui::MapView *view = openMap();
    ASSERT_NE(view, nullptr);
    // The picture before selecting is the baseline for both later comparisons: it must differ
    // while features are selected and match again, pixel for pixel, once they are released.
    const QImage plain = view->grab().toImage();
    action("SelectInRect")->trigger();
    // The rectangle runs from (2, 2) to three pixels short of the width and height, so nearly the
    // whole view is covered: in a view of 600 by 400 it ends at (597, 397).
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    QMouseEvent move(QEvent::MouseMove, QPointF(view->width() - 3, view->height() - 3), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(view->width() - 3, view->height() - 3));
    settle();

    const QList<const dp::Table *> tables = gui->selectionManager()->tables();
    // Fatal, because taking the first element of an empty list is not allowed.
    ASSERT_EQ(tables.size(), 1);
    // The status text is compared with the count read here rather than with a fixed number, so the
    // two must agree whatever the rectangle catches.
    const int count = gui->selectionManager()->selection(tables.first()).size();
    EXPECT_GT(count, 10) << "all_geoms holds 16 features";
    EXPECT_EQ(statusBar()->selectionText(), QStringLiteral("Выбрано: %1").arg(count));
    EXPECT_FALSE(view->highlighted().isEmpty());
    EXPECT_NE(view->grab().toImage(), plain);

    action("UnselectAll")->trigger();
    settle();
    EXPECT_TRUE(gui->selectionManager()->isEmpty());
    EXPECT_TRUE(view->highlighted().isEmpty());
    EXPECT_EQ(statusBar()->selectionText(), QString());
    EXPECT_EQ(view->grab().toImage(), plain);
}

TEST_F(Navigation, TheFeatureTheInformationToolPickedStaysHighlightedWhileItIsShown)
{
    gui::MapView *view = openMap();
    ASSERT_NE(view, nullptr);
    action("InfoTool")->trigger();
    // The point at (4, 5) of all_geoms.
    const QPoint point = view->mapViewport().mapToDevice(QPointF(4, 5)).toPoint();
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, point);
    settle();
    // The information tool highlights without selecting: the selection stays empty while exactly
    // one feature is highlighted.
    EXPECT_TRUE(gui->selectionManager()->isEmpty());
    EXPECT_EQ(view->highlighted().size(), 1);

    // A click on nothing clears the panel and the highlight.
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, view->mapViewport().mapToDevice(QPointF(4, -0.5)).toPoint());
    settle();
    EXPECT_TRUE(view->highlighted().isEmpty());
}

TEST_F(Navigation, TheStatusBarShowsCoordinatesWithUnitScaleAndSystemOfTheMap)
{
    gui::MapView *view = openMap();
    ASSERT_NE(view, nullptr);
    settle();
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
    const QPointF scene = view->mapToScene(QPointF(10, 10));
    // These numbers use a decimal point in any locale, since a plain %1 ignores it. The scale
    // further down goes through QLocale and takes that locale's digit grouping, so the two texts
    // need different formatting.
    EXPECT_EQ(statusBar()->coordinateText(),
              QStringLiteral("%1, %2 m").arg(scene.x(), 0, 'f', 2).arg(scene.y(), 0, 'f', 2));
    // all_geoms lies in a non-earth system in metres: 1:N is the metres a screen inch shows over 0.0254.
    const double n = view->mapViewport().scale() * view->logicalDpiX() / 0.0254;
    EXPECT_EQ(statusBar()->scaleText(), QStringLiteral("1:%1").arg(QLocale().toString(qint64(std::llround(n)))));
    EXPECT_FALSE(statusBar()->coordSystemText().isEmpty());

    QTest::keyClick(view, Qt::Key_Plus);
    // The first check covered the formula; this one covers the refresh. After a key zoom the text
    // must already match the view's own denominator, which has to be below the earlier one.
    EXPECT_EQ(statusBar()->scaleText(),
              QStringLiteral("1:%1").arg(QLocale().toString(qint64(std::llround(view->scaleDenominator())))));
    EXPECT_LT(view->scaleDenominator(), n);
}

TEST_F(Navigation, NewWindowsOpenInsideTheAreaAtTwoThirdsCascadedAndTablesCarryTheirName)
{
    ASSERT_NE(openMap(), nullptr);
    ASSERT_NE(openMap(QStringLiteral("first_table.tab")), nullptr);
    const QList<gui::TableWindow *> tables = impl()->newBrowser();
    settle();
    auto *area = qobject_cast<QMdiArea *>(windows()->widget());
    ASSERT_NE(area, nullptr);
    // Creation order matters twice: the cascade check compares each window with the one opened
    // just before it, and the last entry is taken to be the table window.
    const QList<QMdiSubWindow *> subs = area->subWindowList(QMdiArea::CreationOrder);
    ASSERT_GE(subs.size(), 3);
    // Adding 0.5 and taking the floor rounds to the nearest pixel. An area 1000 wide gives 666.67
    // and so 667; one 800 wide gives 533.33 and so 533.
    const QSize expected(int(std::floor(2.0 * area->width() / 3 + 0.5)), int(std::floor(2.0 * area->height() / 3 + 0.5)));
    for (int i = 0; i < subs.size(); ++i) {
        EXPECT_EQ(subs[i]->size(), expected) << i;
        EXPECT_TRUE(area->rect().contains(subs[i]->geometry())) << i;
        if (i > 0) {
            EXPECT_GT(subs[i]->pos().x(), subs[i - 1]->pos().x()) << "cascaded";
        }
        EXPECT_FALSE(subs[i]->windowIcon().isNull()) << i;
    }
    ASSERT_FALSE(tables.isEmpty());
    const QString name = tables.first()->table()->name();
    EXPECT_EQ(subs.last()->windowTitle(), name + QStringLiteral(" Список"));
}

TEST_F(Navigation, EveryActionDockAndToolbarToggleShowsAnIconOfTheShippedTheme)
{
    ASSERT_NE(openMap(), nullptr);
    // Misses are collected instead of asserted one by one, so a single run names every action,
    // dock and toolbar that lacks an icon.
    QStringList missing;
    for (QAction *each : gui->actionManager()->actions())
        if (!inShippedTheme(each->icon()))
            missing << each->objectName() + QLatin1Char('=') + each->icon().name();
    for (QDockWidget *dock : window->findChildren<QDockWidget *>())
        if (!inShippedTheme(dock->toggleViewAction()->icon()))
            missing << dock->objectName();
    for (QToolBar *bar : window->findChildren<QToolBar *>())
        if (!inShippedTheme(bar->toggleViewAction()->icon()))
            missing << bar->objectName();
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(", ")).toStdString();
    EXPECT_FALSE(QIcon(QStringLiteral("://icons/share/32px/logo.png")).isNull());
    EXPECT_FALSE(window->windowIcon().isNull());
    // value(0) gives an invalid size when the list is empty, so an icon without any size fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(window->windowIcon().availableSizes().value(0), QSize(32, 32));
}
