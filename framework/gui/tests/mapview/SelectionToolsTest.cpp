// Selection by polygon and radius on a TAB layer: what the shape meets by
// geometry, not by bounds, with Shift extending and Ctrl shrinking; and the
// commands that select all, invert, and bring the selection into view.

#include "../common/TabFixtures.h"

#include <norvia/Gui.h>
#include <norvia/dp/Query.h>
#include <norvia/dp/SelectionManager.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/MapTools.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/SelectionTools.h>
#include <norvia/gui/Tool.h>
#include <norvia/gui/WidgetManagerService.h>
#include <norvia/render/Map.h>

#include <QMouseEvent>
#include <QTest>

namespace norvia::gui {
namespace {

// The triangle's bounds reach (28 23), the triangle itself does not.
const QList<norvia::testing::GdalFeature> Features = {
    {"POLYGON ((10 5,30 5,10 25,10 5))", "BRUSH(fc:#ff0000,id:\"mapinfo-brush-2\")", "triangle"},
    {"LINESTRING (50 50,90 50)", "PEN(c:#00c000,w:2px,id:\"mapinfo-pen-2\")", "line"},
    {"POINT (70 15)", "SYMBOL(c:#000000,s:12pt,id:\"mapinfo-sym-34\")", "point"},
};

// Puts the three features on a map in a shown view with the tools registered. The tests speak of
// features by name; idOf translates to ids for select() and back again for selectedNames().
class SelectionToolsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        norvia::testing::registerTabLayers(gui);
        const QString path =
            norvia::testing::writeGdalTab(norvia::testing::newScratchDir(), QStringLiteral("shapes"), Features);
        opened = norvia::testing::openTabTable(path);
        // A fatal failure in SetUp skips the test body but still runs TearDown, where the view may
        // then be null; deleting null does nothing.
        ASSERT_TRUE(opened.table);
        auto *map = new render::Map;
        map->addLayer(gui.createLayerForDataObject(opened.table));
        view = gui.createMapView(map);
        view->resize(400, 300);
        view->show();
        // Mouse positions are computed from the viewport, so the view gets its size and finishes
        // rendering before a test clicks in it.
        view->waitForRender();
        registerMapTools(*gui.actionManager(), *gui.toolControllerManager(), *gui.widgetManagerService(),
                         gui.selectionManager());
        gui.widgetManagerService()->activateWidget(view);
        const dp::CursorPtr cursor = opened.table->select(dp::QuerySelectAll({QStringLiteral("name")}));
        while (cursor->moveNext())
            idOf[cursor->item()->getAttribute(QStringLiteral("name")).toString()] = cursor->item()->id();
        // Names serve as keys, so two features with the same name would collapse into one entry
        // and show up here as a wrong count.
        ASSERT_EQ(idOf.size(), 3);
    }

    // TearDown runs before the members are destroyed, so the view goes while the table and gui it
    // was built from still exist.
    void TearDown() override { delete view; }

    QAction *action(const char *id) const { return gui.actionManager()->actionByName(QString::fromLatin1(id)); }

    void useTool(const char *id)
    {
        QAction *tool = action(id);
        ASSERT_TRUE(tool);
        ASSERT_TRUE(tool->isEnabled());
        // Checking the action emits toggled, not triggered; the tool has to be on the view by the
        // time this call returns.
        tool->setChecked(true);
        ASSERT_TRUE(view->tool());
    }

    // Rounds to whole pixels, so a click can land up to half a pixel away from the scene position
    // a case names.
    QPoint deviceOf(const QPointF &scene) const { return view->mapViewport().mapToDevice(scene).toPoint(); }

    // What follows the first click of a double click: the double click and its release.
    void doubleClickRest(const QPoint &at, Qt::KeyboardModifiers modifiers)
    {
        // Sent by hand because QTest::mouseDClick would also send the first click, which the
        // caller has already made on the last node.
        QMouseEvent twice(QEvent::MouseButtonDblClick, at, view->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          modifiers);
        QCoreApplication::sendEvent(view, &twice);
        QTest::mouseRelease(view, Qt::LeftButton, modifiers, at);
    }

    // Sets the starting selection of a case, so nothing carries over from the case before; an
    // empty list clears it.
    void select(const QStringList &names)
    {
        QList<dp::FeatureId> ids;
        for (const QString &name : names)
            ids.append(idOf.value(name));
        gui.selectionManager()->setSelection(opened.table.get(), ids);
    }

    QStringList selectedNames() const
    {
        QStringList names;
        // A reverse lookup by value: an id that is not in the map gives an empty name, which then
        // shows in the comparison.
        for (const dp::FeatureId &id : gui.selectionManager()->selection(opened.table.get()))
            names << idOf.key(id);
        // Expected lists must therefore be written in alphabetical order, as in "point",
        // "triangle".
        names.sort();
        return names;
    }

    Gui gui;
    norvia::testing::OpenedTable opened;
    MapView *view = nullptr;
    QMap<QString, dp::FeatureId> idOf;
};

TEST_F(SelectionToolsFixture, PolygonSelectsWhatItMeetsShiftExtendsCtrlShrinks)
{
    // The triangle's long side runs along x + y = 35. The first polygon's nearest corner, (26 21),
    // sums to 47, so it misses the triangle yet lies within its bounds. The second sums to 30 at
    // most and lies wholly inside: touching part of a feature is enough, it need not be enclosed.
    const struct
    {
        const char *what;
        QList<QPointF> nodes;
        Qt::KeyboardModifiers modifiers;
        QStringList before;
        QStringList after;
    } cases[] = {
        {"inside the triangle's bounds only", {{26, 21}, {29, 21}, {29, 24}, {26, 24}}, {}, {"line"}, {}},
        {"over the triangle", {{12, 7}, {18, 7}, {18, 12}}, {}, {"point"}, {"triangle"}},
        {"across the line", {{68, 45}, {72, 45}, {72, 55}, {68, 55}}, {}, {}, {"line"}},
        {"Shift adds the point", {{66, 11}, {74, 11}, {74, 19}, {66, 19}}, Qt::ShiftModifier, {"triangle"},
         {"point", "triangle"}},
        {"Ctrl takes the point out", {{66, 11}, {74, 11}, {74, 19}}, Qt::ControlModifier, {"point", "triangle"},
         {"triangle"}},
        {"two nodes make no area", {{12, 7}, {18, 7}}, {}, {"line"}, {"line"}},
    };
    useTool("SelectInPolygon");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        select(c.before);
        for (const QPointF &node : c.nodes)
            QTest::mouseClick(view, Qt::LeftButton, c.modifiers, deviceOf(node));
        doubleClickRest(deviceOf(c.nodes.last()), c.modifiers);
        EXPECT_EQ(selectedNames(), c.after);
        // The same tool serves all the cases, so nodes left over here would become part of the
        // next polygon.
        EXPECT_TRUE(static_cast<SelectInPolygonTool *>(view->tool())->nodes().isEmpty());
    }
}

TEST_F(SelectionToolsFixture, PolygonKeysDropTheLastNodeCancelAndFinish)
{
    useTool("SelectInPolygon");
    auto *tool = static_cast<SelectInPolygonTool *>(view->tool());
    // The edges to the fourth node, (80 60), cross the line feature at y 50 near x 67, so dropping
    // that node matters to the result.
    for (const QPointF &node : {QPointF(12, 7), QPointF(18, 7), QPointF(18, 12), QPointF(80, 60)})
        QTest::mouseClick(view, Qt::LeftButton, {}, deviceOf(node));
    ASSERT_EQ(tool->nodes().size(), 4);
    // Without the stray node far off the polygon reaches the triangle alone.
    QTest::keyClick(view, Qt::Key_Backspace);
    EXPECT_EQ(tool->nodes().size(), 3);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(selectedNames(), QStringList{"triangle"});

    // Three nodes around the point's position, enough for a polygon, so it is Escape that keeps
    // the selection as it was and not a lack of nodes.
    for (const QPointF &node : {QPointF(66, 11), QPointF(74, 11), QPointF(74, 19)})
        QTest::mouseClick(view, Qt::LeftButton, {}, deviceOf(node));
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_TRUE(tool->nodes().isEmpty());
    EXPECT_EQ(selectedNames(), QStringList{"triangle"}) << "a cancelled polygon selects nothing";
}

TEST_F(SelectionToolsFixture, RadiusSelectsWithinTheDraggedCircle)
{
    const struct
    {
        const char *what;
        QPointF centre;
        QPointF edge;
        Qt::KeyboardModifiers modifiers;
        QStringList before;
        QStringList after;
    } cases[] = {
        {"the point", {70, 18}, {70, 22}, {}, {"triangle"}, {"point"}},
        {"near the triangle's hypotenuse, off it", {27, 22}, {27, 24}, {}, {"line"}, {}},
        {"Shift adds the line", {70, 47}, {70, 52}, Qt::ShiftModifier, {"point"}, {"line", "point"}},
        {"Ctrl takes the line out", {70, 47}, {70, 52}, Qt::ControlModifier, {"line", "point"}, {"point"}},
    };
    useTool("SelectInRadius");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        select(c.before);
        QTest::mousePress(view, Qt::LeftButton, c.modifiers, deviceOf(c.centre));
        // Halfway the radius is still too small, 2 against a distance of 3 in the first case, so
        // the result depends on the position of the release.
        QTest::mouseMove(view, deviceOf((c.centre + c.edge) / 2));
        QTest::mouseRelease(view, Qt::LeftButton, c.modifiers, deviceOf(c.edge));
        EXPECT_EQ(selectedNames(), c.after);
    }
    // The number is formatted with the same locale settings, so the check holds where the decimal
    // sign is a comma.
    EXPECT_TRUE(radiusText(*view, {0, 0}, 2.5).contains(QLocale().toString(2.5, 'f', 2)));
}

TEST_F(SelectionToolsFixture, SelectAllInvertAndBringingTheSelectionIntoView)
{
    for (const char *id : {"SelectAll", "InvertSelection", "ShowSelection", "CloserSelection"}) {
        ASSERT_TRUE(action(id)) << id;
        EXPECT_FALSE(action(id)->toolTip().isEmpty()) << id;
        EXPECT_FALSE(action(id)->icon().isNull()) << id;
    }
    // Pending events run first, so that the enabled state is read after any queued update; the
    // same is done below after selecting the triangle.
    QCoreApplication::processEvents();
    EXPECT_FALSE(action("ShowSelection")->isEnabled()) << "nothing selected";

    // The map shows one table: it needs no choice in the layer control.
    select({"point"});
    action("InvertSelection")->trigger();
    EXPECT_EQ(selectedNames(), (QStringList{"line", "triangle"}));
    action("SelectAll")->trigger();
    EXPECT_EQ(selectedNames(), (QStringList{"line", "point", "triangle"}));

    select({"triangle"});
    QCoreApplication::processEvents();
    ASSERT_TRUE(action("CloserSelection")->isEnabled());
    action("CloserSelection")->trigger();
    const QRectF shown = view->mapViewport().sceneRect();
    // The rectangle is the triangle's bounds; the view is widened by a hair so that rounding at an
    // edge does not fail the check.
    EXPECT_TRUE(shown.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(QRectF(10, 5, 20, 20))) << "all of it in view";
    // The view is wider than high, so the shorter side shows how tight the zoom is: 20 units of
    // triangle and less than 5 of margin.
    EXPECT_LT(std::min(shown.width(), shown.height()), 25) << "zoomed to it";

    // Moved far from the triangle first, so that ShowSelection has to bring the view back to (20
    // 15), the middle of its bounds.
    view->setCenter(QPointF(200, 200));
    // The visible width in scene units stands for the scale: with the widget's size unchanged, an
    // equal width means no zooming took place.
    const double scale = view->mapViewport().sceneRect().width();
    action("ShowSelection")->trigger();
    EXPECT_NEAR(view->mapViewport().sceneRect().center().x(), 20, 1e-6);
    EXPECT_NEAR(view->mapViewport().sceneRect().center().y(), 15, 1e-6);
    EXPECT_NEAR(view->mapViewport().sceneRect().width(), scale, 1e-9) << "the same scale";
}

} // namespace
} // namespace norvia::gui
