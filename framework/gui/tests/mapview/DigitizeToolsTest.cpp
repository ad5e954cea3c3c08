// Digitizing into the editable layer of a TAB table behind a history, and
// moving the nodes of a selected object: each insert and each moved node is
// one step of the table's history.

#include "../common/TabFixtures.h"

#include <norvia/Gui.h>
#include <norvia/TypedSettings.h>
#include <norvia/dp/Query.h>
#include <norvia/dp/SelectionManager.h>
#include <norvia/dp/TransactionalTable.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/geometry/LineString.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/DigitizeTools.h>
#include <norvia/gui/MapTools.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/NodeEditor.h>
#include <norvia/gui/Ruler.h>
#include <norvia/gui/SelectionEditors.h>
#include <norvia/gui/SnapFilter.h>
#include <norvia/gui/Tool.h>
#include <norvia/gui/WidgetManagerService.h>
#include <norvia/render/Map.h>
#include <norvia/render/TableLayer.h>
#include <norvia/tab/TabFamily.h>

#include <QMouseEvent>
#include <QLineF>
#include <QTest>

#include <ogr_api.h>

namespace norvia::gui {
namespace {

// A right triangle with both legs 20 long, area 200, its lower side on y = 5 and its west side on
// x = 10. The tests below count on these numbers and on its being the first row of the table.
const QList<norvia::testing::GdalFeature> Features = {
    {"POLYGON ((10 5,30 5,10 25,10 5))", "BRUSH(fc:#ff0000,id:\"mapinfo-brush-2\")", "triangle"},
};

// One list of nodes for each part. A ring comes with its closing node, so the triangle gives four
// points for its three corners.
QList<QPolygonF> partsOf(const geometry::Geometry &g)
{
    return nodeParts(g, nullptr);
}

// Mouse and key events sent to the view reach the active tool or node editor, whose edits go
// through the layer into the history. The tests then read the result back from the history, not
// from the tool, so a shape counts only once it has become a row. The change index tells how many
// steps that took.
class DigitizeFixture : public ::testing::Test
{
protected:
    // The history has to exist before the layer, which is built over it and not over the opened
    // table, because edits made past the history would not be counted as steps. The tools are
    // registered and the view activated last, since their actions are enabled only for an active
    // map view.
    void SetUp() override
    {
        norvia::testing::registerTabLayers(gui);
        // The history journals the family's styles.
        tab::registerTabFamily();
        const QString path =
            norvia::testing::writeGdalTab(norvia::testing::newScratchDir(), QStringLiteral("shapes"), Features);
        // Opened for writing, because the tests insert and change features.
        opened = norvia::testing::openTabTable(path, dp::Access_ReadWrite);
        ASSERT_TRUE(opened.table);
        history = std::make_shared<dp::TransactionalTable>(opened.table);
        auto *map = new render::Map;
        layer = new render::TableLayer(history);
        map->addLayer(layer);
        map->setEditableLayer(layer);
        view = gui.createMapView(map);
        // The view and the rectangle shown in it both have the proportions 4 to 3, so at best 400
        // / 100 = 4 pixels go to one scene unit. Offsets of one or two pixels in the tests are
        // therefore less than a scene unit.
        view->resize(400, 300);
        view->show();
        view->showRect(QRectF(0, 0, 100, 75));
        view->waitForRender();
        registerMapTools(*gui.actionManager(), *gui.toolControllerManager(), *gui.widgetManagerService(),
                         gui.selectionManager());
        gui.widgetManagerService()->activateWidget(view);
    }

    // Runs before the members are destroyed, so the view goes while the Gui, the history and the
    // opened table still exist.
    void TearDown() override { delete view; }

    QAction *action(const char *id) const { return gui.actionManager()->actionByName(QString::fromLatin1(id)); }

    // Checks the tool's action and expects the view to have a tool afterwards. Checking an action
    // that is checked already does nothing in Qt, so two calls in a row with one id keep the same
    // tool going. An ASSERT in here ends only this helper and marks the test failed; the calling
    // test runs on.
    void useTool(const char *id)
    {
        QAction *tool = action(id);
        ASSERT_TRUE(tool) << id;
        ASSERT_TRUE(tool->isEnabled()) << id;
        tool->setChecked(true);
        ASSERT_TRUE(view->tool()) << id;
    }

    // Rounds to a whole pixel, as a mouse event needs. A click thus lands beside the scene point
    // asked for, and tests compare with sceneOf(deviceOf(p)) instead of p itself.
    QPoint deviceOf(const QPointF &scene) const { return view->mapViewport().mapToDevice(scene).toPoint(); }
    QPointF sceneOf(const QPoint &device) const { return view->mapToScene(device); }

    // A double click reaches a widget as press, release, double click, release. The caller has
    // sent the first two with mouseClick, so just the other two are sent here; a complete double
    // click would bring an extra press.
    void doubleClickRest(const QPoint &at)
    {
        QMouseEvent twice(QEvent::MouseButtonDblClick, at, view->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(view, &twice);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, at);
    }

    // The geometries of the table as the history leaves it, the triangle first.
    QList<geometry::GeometryPtr> geometries() const
    {
        QList<geometry::GeometryPtr> found;
        const QString attribute = layer->geometryAttributeName();
        // Selecting through the history shows inserted, changed and undone states as they are now.
        // Tests rely on the order of the rows: the triangle first, a newly drawn object last.
        const dp::CursorPtr cursor = history->select(dp::QuerySelectAll({attribute}));
        while (cursor->moveNext())
            found.append(std::dynamic_pointer_cast<geometry::Geometry>(
                cursor->item()->getAttribute(attribute).value<serialization::SerializablePtr>()));
        return found;
    }

    // The id of the first row, which is the triangle's. No attributes are asked for, as the id
    // comes with the item; an empty table gives a default id.
    dp::FeatureId triangleId() const
    {
        const dp::CursorPtr cursor = history->select(dp::QuerySelectAll(QStringList()));
        return cursor->moveNext() ? cursor->item()->id() : dp::FeatureId();
    }

    // Members are destroyed in reverse order, so the history lets go of the table before the
    // opened table itself goes, and gui outlives both.
    Gui gui;
    norvia::testing::OpenedTable opened;
    std::shared_ptr<dp::TransactionalTable> history;
    // Borrowed: the layer is handed to the map in SetUp and never deleted by the fixture.
    render::TableLayer *layer = nullptr;
    MapView *view = nullptr;
};

// Draws the cases one after another into the same table without undoing them. The number of rows
// is therefore taken anew for each case, and the history's index at the end equals the number of
// cases that expect an object.
TEST_F(DigitizeFixture, ClickedNodesMakePolylinesAndPolygonsOnlyWithEnoughNodes)
{
    enum End { DoubleClick, Enter, Escape };
    const struct
    {
        const char *what;
        const char *tool;
        QList<QPointF> clicks;
        // Pressed after all the clicks and before the ending key: four clicks and one Backspace
        // leave the three nodes of the expected polygon.
        int backspaces;
        End end;
        const char *expected; // WKT of the new object; null for none
    } cases[] = {
        {"a polygon by double click", "PolygonDraw", {{50, 10}, {70, 10}, {70, 30}}, 0, DoubleClick,
         "POLYGON ((50 10,70 10,70 30,50 10))"},
        {"a polygon by Enter", "PolygonDraw", {{50, 10}, {70, 10}, {70, 30}}, 0, Enter,
         "POLYGON ((50 10,70 10,70 30,50 10))"},
        {"Backspace drops the last node", "PolygonDraw", {{50, 10}, {70, 10}, {70, 30}, {90, 60}}, 1, Enter,
         "POLYGON ((50 10,70 10,70 30,50 10))"},
        {"two nodes make no polygon", "PolygonDraw", {{50, 10}, {70, 10}}, 0, Enter, nullptr},
        {"Esc cancels", "PolygonDraw", {{50, 10}, {70, 10}, {70, 30}}, 0, Escape, nullptr},
        {"a polyline", "PolylineDraw", {{50, 40}, {60, 50}, {80, 45}}, 0, DoubleClick,
         "LINESTRING (50 40,60 50,80 45)"},
        {"a polyline of two nodes", "PolylineDraw", {{50, 40}, {60, 50}}, 0, Enter, "LINESTRING (50 40,60 50)"},
        {"one node makes no polyline", "PolylineDraw", {{50, 40}}, 0, Enter, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Neighbouring cases with the same tool share one tool object. Nodes left over from an
        // ended or cancelled case would turn up in the next one and spoil its node count.
        useTool(c.tool);
        const int before = geometries().size();
        QList<QPointF> clicked;
        for (const QPointF &node : c.clicks) {
            QTest::mouseClick(view, Qt::LeftButton, {}, deviceOf(node));
            clicked.append(sceneOf(deviceOf(node)));
        }
        for (int i = 0; i < c.backspaces; ++i)
            QTest::keyClick(view, Qt::Key_Backspace);
        // The last node has been clicked already, so the double click falls on it a second time.
        // It must end the drawing without adding that node again, which the comparison of sizes
        // below would show.
        if (c.end == DoubleClick)
            doubleClickRest(deviceOf(c.clicks.last()));
        else
            QTest::keyClick(view, c.end == Enter ? Qt::Key_Return : Qt::Key_Escape);
        const QList<geometry::GeometryPtr> after = geometries();
        if (!c.expected) {
            EXPECT_EQ(after.size(), before);
            continue;
        }
        // Exactly one more row, and fatal if not, because after.last() would otherwise be an
        // object of an earlier case.
        ASSERT_EQ(after.size(), before + 1);
        // The expected nodes are the clicked pixels' scene points.
        const geometry::GeometryUPtr expected = geometry::GeometryFactory::fromWkt(QString::fromLatin1(c.expected));
        const QList<QPolygonF> got = partsOf(*after.last());
        const QList<QPolygonF> want = partsOf(*expected);
        ASSERT_EQ(got.size(), want.size());
        // Closing nodes are counted: three clicks make a polygon of four nodes, 50 10, 70 10, 70
        // 30 and 50 10 again. The check is fatal because the loop below indexes both lists by the
        // same number.
        ASSERT_EQ(got.first().size(), want.first().size());
        // The nodes alone do not tell a polygon from a closed line, so the kind of geometry is
        // compared too.
        EXPECT_EQ(after.last()->name(), expected->name());
        for (int i = 0; i < got.first().size(); ++i) {
            const QPointF target = sceneOf(deviceOf(want.first()[i]));
            EXPECT_NEAR(got.first()[i].x(), target.x(), 1e-3) << i;
            EXPECT_NEAR(got.first()[i].y(), target.y(), 1e-3) << i;
        }
    }
    // Five of the eight cases expect an object. The two refused ones and the cancelled one must
    // leave no step behind, not even an empty one.
    EXPECT_EQ(history->currentChangeIndex(), 5) << "each object one step";
}

// Three gestures on one table: a click with the point tool, a drag with the line tool, and a press
// and release on one pixel, which must add nothing. The rest looks at how the actions present
// themselves.
TEST_F(DigitizeFixture, APointIsAClickAndALineADragThatMoves)
{
    useTool("PointDraw");
    QTest::mouseClick(view, Qt::LeftButton, {}, deviceOf({60, 60}));
    useTool("LineDraw");
    QTest::mousePress(view, Qt::LeftButton, {}, deviceOf({50, 40}));
    // A stop on the way, which must not become a node: the line is expected to have two points,
    // those of the press and the release.
    QTest::mouseMove(view, deviceOf({60, 45}));
    QTest::mouseRelease(view, Qt::LeftButton, {}, deviceOf({70, 50}));
    // A press and release on one spot draws no line.
    QTest::mousePress(view, Qt::LeftButton, {}, deviceOf({80, 40}));
    QTest::mouseRelease(view, Qt::LeftButton, {}, deviceOf({80, 40}));
    const QList<geometry::GeometryPtr> drawn = geometries();
    // The triangle, the point and the line, in that order. A fourth row would be the line without
    // length.
    ASSERT_EQ(drawn.size(), 3);
    auto *point = dynamic_cast<geometry::PointImpl *>(drawn[1].get());
    ASSERT_TRUE(point);
    EXPECT_NEAR(point->x(), sceneOf(deviceOf({60, 60})).x(), 1e-3);
    auto *line = dynamic_cast<geometry::LineString *>(drawn[2].get());
    ASSERT_TRUE(line);
    EXPECT_EQ(line->pointCount(), 2);
    // The Map menu's forms of the layer control's entries.
    for (const char *id : {"MapProjection", "MapClearCosmetic", "Ruler", "AddNode"}) {
        ASSERT_TRUE(action(id)) << id;
        EXPECT_FALSE(action(id)->toolTip().isEmpty()) << id;
        EXPECT_FALSE(action(id)->icon().isNull()) << id;
    }
    EXPECT_TRUE(action("MapProjection")->isEnabled());
    // The point and the line went into the editable table layer, so the cosmetic layer is still
    // empty and there is nothing to clear.
    EXPECT_FALSE(action("MapClearCosmetic")->isEnabled()) << "no cosmetic objects";
    for (const char *id : {"PointDraw", "LineDraw", "PolylineDraw", "PolygonDraw"}) {
        EXPECT_FALSE(action(id)->toolTip().isEmpty()) << id;
        EXPECT_FALSE(action(id)->icon().isNull()) << id;
        EXPECT_EQ(gui.actionManager()->placement(QString::fromLatin1(id)).category, QStringLiteral("Drawing")) << id;
    }
}

TEST_F(DigitizeFixture, InSnapModeAClickedNodeLandsOnTheNearestNode)
{
    // Snapping is a mode of the view and not of a tool, so it is set there and holds for the tool
    // chosen next.
    view->setSnapMode(true);
    useTool("PolylineDraw");
    // Two pixels right of and two above the triangle's corner: off the node, yet near enough to be
    // caught by it.
    const QPoint near = deviceOf({30, 5}) + QPoint(2, -2);
    QTest::mouseClick(view, Qt::LeftButton, {}, near);
    QTest::mouseClick(view, Qt::LeftButton, {}, deviceOf({60, 50}));
    QTest::keyClick(view, Qt::Key_Return);
    const QList<geometry::GeometryPtr> drawn = geometries();
    ASSERT_EQ(drawn.size(), 2);
    const QPolygonF nodes = partsOf(*drawn[1]).first();
    // Compared without the 1e-3 used elsewhere: a snapped node takes the coordinates of the node
    // it lands on, not those of the pixel.
    EXPECT_EQ(nodes.first(), QPointF(30, 5)) << "snapped exactly";
    // Guards the check above. If the pixel happened to map onto the corner, the test would pass
    // without any snapping.
    EXPECT_NE(sceneOf(near), QPointF(30, 5)) << "the pixel itself lies off the node";
}

// Selects the triangle, drags one corner by mouse and follows the change through the history: one
// step for the whole drag, one undo to take it back.
TEST_F(DigitizeFixture, DraggingANodeOfTheSelectedObjectMovesItAsOneStep)
{
    useTool("Select");
    gui.selectionManager()->setSelection(history.get(), {triangleId()});
    // The editors follow the selection on the next event turn.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    auto *editors = view->findChild<MapSelectionEditors *>();
    ASSERT_TRUE(editors);
    // Drags on nodes are handled by the node editor, so the test has no point without it. The
    // message names the geometry's class, for a failure would most likely mean that the object got
    // another editor.
    ASSERT_TRUE(qobject_cast<NodeEditor *>(editors->activeEditor()))
        << "the triangle is a " << geometries().first()->class_id().toStdString();
    QStringList messages;
    // Answers any dialog for as long as it is in scope and keeps the texts, so that a refused edit
    // shows its reason in the failure message below.
    const ScopedDialogAnswerer answerer([&](const DialogRequest &request) {
        messages << request.text + QLatin1Char(' ') + request.detail;
        return DialogAnswer{};
    });
    // Grabbed two pixels beside and one below the node, to show that the editor has some
    // tolerance.
    QTest::mousePress(view, Qt::LeftButton, {}, deviceOf({30, 5}) + QPoint(2, 1));
    QTest::mouseMove(view, deviceOf({35, 8}));
    QTest::mouseRelease(view, Qt::LeftButton, {}, deviceOf({40, 10}));
    // Press, move and release together count as one change; a step for each mouse move would give
    // more.
    ASSERT_EQ(history->currentChangeIndex(), 1) << messages.join('\n').toStdString();
    const QPolygonF moved = partsOf(*geometries().first()).first();
    // The place of the release, without the offset of (2, 1) pixels at which the node was grabbed:
    // the node goes to the pointer and does not keep its distance from it.
    const QPointF target = sceneOf(deviceOf({40, 10}));
    // Searches all the nodes, so the check does not depend on where the ring starts or which way
    // it runs.
    EXPECT_TRUE(std::any_of(moved.cbegin(), moved.cend(), [&](const QPointF &p) {
        return std::abs(p.x() - target.x()) < 1e-3 && std::abs(p.y() - target.y()) < 1e-3;
    })) << "the node is where it was dropped";
    EXPECT_FALSE(moved.contains(QPointF(30, 5)));
    // Three corners and the closing node. Five would mean that a node had been added instead of
    // moved.
    EXPECT_EQ(moved.size(), 4) << "the other nodes stay";
    EXPECT_EQ(gui.selectionManager()->selection(history.get()).size(), 1) << "the object stays selected";

    // A press off the nodes is the Select tool's: the click selects, nothing moves.
    QTest::mouseClick(view, Qt::LeftButton, {}, deviceOf({80, 60}));
    EXPECT_EQ(history->currentChangeIndex(), 1);
    // One undo brings the old corner back, since the whole drag was one step.
    history->undo();
    EXPECT_TRUE(partsOf(*geometries().first()).first().contains(QPointF(30, 5)));
}

// The centroid decides, not the bounds and not mere contact. The triangle holds the points with x
// at least 10, y at least 5 and x + y at most 35. (14, 9) sums to 23 and is in; (27, 22) sums to
// 49 and is out, though inside the bounds. The line from (5, 10) to (25, 10) has its centroid at
// (15, 10), sum 25, and is in.
TEST_F(DigitizeFixture, SelectInAreaSelectsTheObjectsWhoseCentroidLiesInTheSelectedPolygons)
{
    useTool("PointDraw");
    // Inside the triangle, inside its bounds only, and off it.
    for (const QPointF &at : {QPointF(14, 9), QPointF(27, 22), QPointF(60, 60)})
        QTest::mouseClick(view, Qt::LeftButton, {}, deviceOf(at));
    useTool("PolylineDraw");
    // A line whose centroid lies in the triangle, though it leaves it.
    for (const QPointF &at : {QPointF(5, 10), QPointF(25, 10)})
        QTest::mouseClick(view, Qt::LeftButton, {}, deviceOf(at));
    QTest::keyClick(view, Qt::Key_Return);
    QList<dp::FeatureId> ids;
    const dp::CursorPtr cursor = history->select(dp::QuerySelectAll(QStringList()));
    while (cursor->moveNext())
        ids.append(cursor->item()->id());
    // Rows come in the order of insertion: 0 the triangle, 1 to 3 the points, 4 the line. The
    // expectations below use these positions.
    ASSERT_EQ(ids.size(), 5);
    gui.selectionManager()->setSelection(history.get(), {ids[0]});
    // Lets the action follow the selection before its enabled state is asked for.
    QCoreApplication::processEvents();
    ASSERT_TRUE(action("SelectInArea")->isEnabled());
    action("SelectInArea")->trigger();
    const QList<dp::FeatureId> selected = gui.selectionManager()->selection(history.get());
    // The triangle is among them because its own centroid, about (16.7, 11.7), lies inside it. The
    // point in the bounds only and the far one, rows 2 and 3, are left out.
    EXPECT_EQ(selected.size(), 3);
    for (int expected : {0, 1, 4})
        EXPECT_TRUE(selected.contains(ids[expected])) << expected;
}

// Three clicks make two segments of about 50 and 10 units: (10, 10) to (40, 50) is 30 across and
// 40 up, then 10 straight up. The ruler must give their sum and both insert no object and leave no
// step.
TEST_F(DigitizeFixture, TheRulerMeasuresTheClickedSegmentsAndStoresNothing)
{
    useTool("Ruler");
    auto *ruler = qobject_cast<RulerTool *>(view->tool());
    ASSERT_TRUE(ruler);
    const QList<QPoint> clicks = {deviceOf({10, 10}), deviceOf({40, 50}), deviceOf({40, 60})};
    for (const QPoint &at : clicks)
        QTest::mouseClick(view, Qt::LeftButton, {}, at);
    // Finishes the measurement on the last point without adding it again, so three points remain.
    doubleClickRest(clicks.last());
    ASSERT_TRUE(ruler->isFinished());
    ASSERT_EQ(ruler->points().size(), 3);
    QPolygonF scene;
    for (const QPoint &at : clicks)
        scene.append(sceneOf(at));
    // The length is worked out here from the clicked pixels' scene points and not from the round
    // numbers above, which the rounding to pixels would miss by more than the tolerance of 1e-6.
    const double total = QLineF(scene[0], scene[1]).length() + QLineF(scene[1], scene[2]).length();
    EXPECT_NEAR(rulerLength(*view, ruler->points(), false), total, 1e-6);
    const QString text = rulerText(*view, ruler->points());
    // The number is formatted with the default locale, as the decimal sign depends on it, and the
    // group separator is taken out before the comparison.
    EXPECT_TRUE(text.contains(QLocale().toString(total, 'f', 2).remove(QLocale().groupSeparator())))
        << text.toStdString();
    // Besides the total, the text must give the length of the last segment.
    EXPECT_TRUE(text.contains(QLocale().toString(QLineF(scene[1], scene[2]).length(), 'f', 2)))
        << text.toStdString();
    EXPECT_EQ(history->currentChangeIndex(), 0);
    // Escape on a finished measurement clears its points.
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_TRUE(ruler->points().isEmpty());
}

// Three edits of nodes in a row: a removal refused because a triangle has no node to spare, a node
// added on a side, and then the same removal again, which now works because four corners are
// there.
TEST_F(DigitizeFixture, AddNodePutsANodeOnTheClickedSideAndAPickedNodeGoesUnlessTooFewStay)
{
    QStringList messages;
    const ScopedDialogAnswerer answerer([&](const DialogRequest &request) {
        messages << request.text;
        return DialogAnswer{};
    });
    gui.selectionManager()->setSelection(history.get(), {triangleId()});
    useTool("Select");
    // The editor follows the selection and the tool on later turns of the event loop, so they are
    // run before it is looked up.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    auto *nodes = qobject_cast<NodeEditor *>(view->findChild<MapSelectionEditors *>()->activeEditor());
    ASSERT_TRUE(nodes);
    // Picked and let go: a triangle keeps its three nodes.
    QTest::mouseClick(view, Qt::LeftButton, {}, deviceOf({30, 5}));
    ASSERT_TRUE(nodes->hasPickedNode());
    // Refused with a single message and no step: the two nodes left would not make a ring.
    EXPECT_FALSE(nodes->removePickedNode());
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(history->currentChangeIndex(), 0);

    useTool("AddNode");
    QCoreApplication::processEvents();
    // Clicked two pixels below the lower side: near enough to mean that side, but off it, so the
    // check of y can tell the side from the pointer.
    QTest::mouseClick(view, Qt::LeftButton, {}, deviceOf({20, 5}) + QPoint(0, 2));
    ASSERT_EQ(history->currentChangeIndex(), 1)
        << messages.join('\n').toStdString() << " tool " << view->tool()->metaObject()->className() << " selected "
        << gui.selectionManager()->selection(history.get()).size();
    QPolygonF ring = partsOf(*geometries().first()).first();
    // Four corners and the closing node.
    ASSERT_EQ(ring.size(), 5);
    const QPointF added = ring[1] == QPointF(30, 5) ? ring[ring.size() - 2] : ring[1];
    EXPECT_NEAR(added.y(), 5, 1e-3) << "on the side, not where the pointer was";
    EXPECT_NEAR(added.x(), sceneOf(deviceOf({20, 5})).x(), 1e-3);

    useTool("Select");
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // Looked up again, because the editor may have been replaced while the tool was changed twice;
    // the pointer from before is not used any further.
    nodes = qobject_cast<NodeEditor *>(view->findChild<MapSelectionEditors *>()->activeEditor());
    ASSERT_TRUE(nodes);
    QTest::mouseClick(view, Qt::LeftButton, {}, deviceOf({30, 5}));
    ASSERT_TRUE(nodes->removePickedNode());
    EXPECT_EQ(history->currentChangeIndex(), 2);
    ring = partsOf(*geometries().first()).first();
    // The corners at (10, 5), about (20, 5) and (10, 25), and the closing node.
    EXPECT_EQ(ring.size(), 4);
    EXPECT_FALSE(ring.contains(QPointF(30, 5)));
    EXPECT_EQ(ring.constFirst(), ring.constLast()) << "still closed";
}

// The drawn line enters and leaves the triangle through its lower side, y = 5, at x = 15 and x =
// 20. The part it cuts off is taken out of the object, as a change of the existing row and not as
// a new one.
TEST_F(DigitizeFixture, ALineDrawnAcrossTheSelectedObjectReshapesItInOneStep)
{
    QStringList messages;
    const ScopedDialogAnswerer answerer([&](const DialogRequest &request) {
        messages << request.text;
        return DialogAnswer{};
    });
    ASSERT_TRUE(action("ShapeGeometry"));
    EXPECT_FALSE(action("ShapeGeometry")->toolTip().isEmpty());
    EXPECT_FALSE(action("ShapeGeometry")->icon().isNull());
    gui.selectionManager()->setSelection(history.get(), {triangleId()});
    useTool("ShapeGeometry");
    // A notch of 5 by 3 into the triangle's lower side.
    for (const QPointF &node : {QPointF(15, 3), QPointF(15, 8), QPointF(20, 8)})
        QTest::mouseClick(view, Qt::LeftButton, {}, deviceOf(node));
    QTest::mouseClick(view, Qt::LeftButton, {}, deviceOf({20, 3}));
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_EQ(history->currentChangeIndex(), 1) << messages.join('\n').toStdString();
    const QList<geometry::GeometryPtr> shapes = geometries();
    ASSERT_EQ(shapes.size(), 1) << "nothing new";
    // The area is measured by OGR from the WKB, independently of the program's own geometry code.
    const QByteArray wkb = geometry::GeometryFactory::toWkb(*shapes.first());
    OGRGeometryH ogr = nullptr;
    ASSERT_EQ(OGR_G_CreateFromWkb(wkb.constData(), nullptr, &ogr, int(wkb.size())), OGRERR_NONE);
    // The notch is 20 - 15 = 5 wide and 8 - 5 = 3 high, so 200 - 15 = 185 remains. The tolerance
    // of 0.5 makes up for nodes rounded to pixels.
    EXPECT_NEAR(OGR_G_Area(ogr), 200 - 15, 0.5);
    // The handle created from the WKB belongs to the caller.
    OGR_G_DestroyGeometry(ogr);

    // A line that crosses the border once changes nothing and says why.
    QTest::mouseClick(view, Qt::LeftButton, {}, deviceOf({25, 3}));
    // Ends inside the triangle, 25 + 7 being less than 35, so the line has only one crossing, at
    // (25, 5), and cuts no part off. The tool is still active after the first shape.
    QTest::mouseClick(view, Qt::LeftButton, {}, deviceOf({25, 7}));
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(history->currentChangeIndex(), 1);
    // One message in all, so the successful reshaping before it was silent.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().contains(triangleId().toString())) << messages.first().toStdString();
}

// The same drag with the setting on and then off. The second case starts where the first one
// ended, with both nodes on the same point near (35, 3), so the nodes coincide in both cases and
// only the setting makes the difference.
TEST_F(DigitizeFixture, WithSharedNodesOnAMovedNodeTakesTheCoincidingNodeOfTheNeighbourAlong)
{
    // A neighbour whose first node is the triangle's (30, 5).
    history->insertFeature([&] {
        // A new row needs an id before it is stored, so it gets a transient one.
        auto feature = std::make_shared<dp::Feature>(history->tableSchema(), dp::makeTransientFeatureId());
        feature->setAttribute(layer->geometryAttributeName(),
                              QVariant::fromValue(serialization::SerializablePtr(geometry::GeometryPtr(
                                  geometry::GeometryFactory::fromWkt(QStringLiteral("POLYGON ((30 5,50 5,40 20,30 5))"))))),
                              true);
        return feature;
    }());
    TypedSettings *settings = gui.settings();
    ASSERT_TRUE(settings);
    const struct
    {
        bool shared;
        QPointF to;
    } cases[] = {{true, {35, 3}}, {false, {37, 2}}};
    // The triangle's node east of its side at x = 10.
    const auto movable = [&] {
        const QPolygonF ring = partsOf(*geometries().first()).first();
        // The other corners stay at x = 10 in both cases, so the limit of 20 finds the dragged
        // node wherever it is at the moment.
        for (const QPointF &node : ring)
            if (node.x() > 20)
                return node;
        return QPointF();
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shared);
        settings->setValue(TypedSettings::Key::NearlyGeometriesTopology, c.shared);
        gui.selectionManager()->setSelection(history.get(), {triangleId()});
        useTool("Select");
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // Taken for each case, since inserting the neighbour and the drag of the first case are
        // steps of their own.
        const int before = history->currentChangeIndex();
        const QPointF neighbourBefore = partsOf(*geometries().at(1)).first().first();
        QTest::mousePress(view, Qt::LeftButton, {}, deviceOf(movable()));
        QTest::mouseMove(view, deviceOf(c.to));
        QTest::mouseRelease(view, Qt::LeftButton, {}, deviceOf(c.to));
        // With the setting on, two features change, yet it is a single step, so one undo takes
        // back both.
        EXPECT_EQ(history->currentChangeIndex(), before + 1) << "one step";
        const QPointF moved = movable();
        EXPECT_LT(QLineF(moved, sceneOf(deviceOf(c.to))).length(), 1e-3);
        // Row 1 is the neighbour, and its first node is the one that was on the triangle's corner.
        const QPointF neighbour = partsOf(*geometries().at(1)).first().first();
        if (c.shared)
            EXPECT_EQ(neighbour, moved) << "moved along, onto the same point";
        else
            EXPECT_EQ(neighbour, neighbourBefore);
    }
    settings->setValue(TypedSettings::Key::NearlyGeometriesTopology, false);
}

// Hovering must not read the tables at each mouse move. The nodes are kept between moves and read
// again only when something has changed, which the counter of reads shows.
TEST_F(DigitizeFixture, WhileSnappingTheHoveringPointerShowsItsNodeAndTheTablesAreReadOncePerView)
{
    view->setSnapMode(true);
    useTool("Select");
    const QPoint near = deviceOf({30, 5}) + QPoint(2, -2);
    // Two moves near the corner and one far away: the mark has to go when the pointer leaves the
    // node.
    for (const QPoint &at : {near + QPoint(1, 0), near, deviceOf({60, 50})}) {
        QTest::mouseMove(view, at);
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(view->snapHover()) << "far from every node";
    QTest::mouseMove(view, near);
    ASSERT_TRUE(view->snapHover());
    EXPECT_EQ(*view->snapHover(), QPointF(30, 5));
    // The node store that belongs to this view; the same object is asked again after the insert.
    SnapNodes *nodes = SnapNodes::of(view);
    EXPECT_EQ(nodes->reads(), 1) << "one read for all the moves";
    // A new object is there for the next move; so is another part of the scene.
    useTool("PointDraw");
    QTest::mouseClick(view, Qt::LeftButton, {}, deviceOf({60, 50}));
    // Two pixels beside the new point. It can be caught only if the nodes were read again after
    // the insert, hence the second read.
    QTest::mouseMove(view, deviceOf({60, 50}) + QPoint(2, 2));
    ASSERT_TRUE(view->snapHover());
    // The point was stored at the scene position of its pixel, so that is what is compared and not
    // (60, 50).
    EXPECT_LT(QLineF(*view->snapHover(), sceneOf(deviceOf({60, 50}))).length(), 1e-3);
    EXPECT_EQ(nodes->reads(), 2);
    // Leaving the mode takes the mark away at once, without another mouse move.
    view->setSnapMode(false);
    EXPECT_FALSE(view->snapHover());
}

// Tests the function alone, without a view. A polygon must keep three corners and a line two
// nodes, and a point cannot lose its only one; otherwise the result is null. A node that is not in
// the geometry is no refusal: the same shape comes back.
TEST(NodeRemovals, APartKeepsItsMinimum)
{
    const struct
    {
        const char *wkt;
        // In the second case this is the first node and so the closing one too. Both go, and the
        // ring is closed again on the next node, (10, 0).
        QPointF node;
        const char *expected; // null: refused
    } cases[] = {
        {"POLYGON ((0 0,10 0,10 10,0 10,0 0))", {10, 0}, "POLYGON ((0 0,10 10,0 10,0 0))"},
        {"POLYGON ((0 0,10 0,10 10,0 10,0 0))", {0, 0}, "POLYGON ((10 0,10 10,0 10,10 0))"},
        {"POLYGON ((0 0,10 0,0 10,0 0))", {10, 0}, nullptr},
        {"LINESTRING (0 0,5 5,9 9)", {5, 5}, "LINESTRING (0 0,9 9)"},
        {"LINESTRING (0 0,5 5)", {5, 5}, nullptr},
        {"POINT (1 2)", {1, 2}, nullptr},
        {"LINESTRING (0 0,5 5)", {7, 7}, "LINESTRING (0 0,5 5)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.wkt);
        const geometry::GeometryUPtr g = geometry::GeometryFactory::fromWkt(QString::fromLatin1(c.wkt));
        const geometry::GeometryPtr removed = withNodeRemoved(*g, c.node);
        if (!c.expected) {
            EXPECT_FALSE(removed);
            continue;
        }
        ASSERT_TRUE(removed);
        // The expected text is read and written again by the same code, so differences in spacing
        // or number format do not matter.
        EXPECT_EQ(geometry::GeometryFactory::toWkt(*removed).toStdString(),
                  geometry::GeometryFactory::toWkt(*geometry::GeometryFactory::fromWkt(QString::fromLatin1(c.expected)))
                      .toStdString());
    }
}

// Nodes are found by their coordinates, so the first and the closing node of a ring move together
// and the ring stays closed. In the multipolygon only the second part has the node and the first
// is left as it was. If no node matches, the shape comes back unchanged and not as null.
TEST(NodeMoves, EveryEqualNodeMovesTheClosingOneWithTheFirst)
{
    const struct
    {
        const char *wkt;
        QPointF from;
        QPointF to;
        const char *expected;
    } cases[] = {
        {"POLYGON ((0 0,10 0,0 10,0 0))", {10, 0}, {20, 0}, "POLYGON ((0 0,20 0,0 10,0 0))"},
        {"POLYGON ((0 0,10 0,0 10,0 0))", {0, 0}, {-1, -1}, "POLYGON ((-1 -1,10 0,0 10,-1 -1))"},
        {"LINESTRING (0 0,5 5)", {5, 5}, {6, 6}, "LINESTRING (0 0,6 6)"},
        {"POINT (1 2)", {1, 2}, {3, 4}, "POINT (3 4)"},
        {"MULTIPOLYGON (((0 0,1 0,0 1,0 0)),((5 5,6 5,5 6,5 5)))", {6, 5}, {7, 5},
         "MULTIPOLYGON (((0 0,1 0,0 1,0 0)),((5 5,7 5,5 6,5 5)))"},
        {"LINESTRING (0 0,5 5)", {9, 9}, {6, 6}, "LINESTRING (0 0,5 5)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.wkt);
        const geometry::GeometryUPtr g = geometry::GeometryFactory::fromWkt(QString::fromLatin1(c.wkt));
        const geometry::GeometryPtr moved = withNodeMoved(*g, c.from, c.to);
        ASSERT_TRUE(moved);
        EXPECT_EQ(geometry::GeometryFactory::toWkt(*moved).toStdString(),
                  geometry::GeometryFactory::toWkt(*geometry::GeometryFactory::fromWkt(QString::fromLatin1(c.expected)))
                      .toStdString());
    }
}

} // namespace
} // namespace norvia::gui
