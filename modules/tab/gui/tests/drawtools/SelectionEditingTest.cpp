/*
 * Edits texts on a live map view by synthetic mouse and key events and checks the result in the
 * selected item and, in some tests, in the file. SelectionSession writes the given rows, reopens
 * the file for writing and ties view, selection, editors and Select tool together. A test selects
 * the text of row 0, holds the press until the editor starts, then moves and releases. The new
 * geometry stays with the selected item until the test saves its feature as a change of row 0.
 * Tests that read the file back first let go of the view and the table.
 */
#include "DrawSupport.h"
#include "../../../tests/tabread/TabReadSupport.h"

#include <norvia/tabgui/TextItemEditor.h>
#include <norvia/tabgui/TextStyleActionController.h>
#include <norvia/tabgui/TorvelTextStyleDataDialog.h>

#include <norvia/ServiceLocator.h>
#include <norvia/dp/SelectionManager.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/render/StyleService.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/geometry/StoreGrid.h>
#include <norvia/gui/ItemEditorExtensions.h>
#include <norvia/gui/MapTools.h>
#include <norvia/gui/SelectionEditors.h>
#include <norvia/style/OverrideTorvelTextStyle.h>
#include <norvia/tab/geometry/TextImpl.h>

#include <QGuiApplication>
#include <QScopeGuard>

#include <cmath>

using namespace norvia;
using namespace norvia::testing;
using geometry::TextImpl;

namespace {

// A user's map over a TAB table opened for writing: the table holds a text
// and a point (row 0 and 1), the Select tool is on, and the plug-in's text
// item editor edits what is selected.
struct SelectionSession
{
    QString path;
    OpenedTab opened;
    render::Map *map = new render::Map;
    // Stays null when the table could not be created or opened, so each test asserts it before
    // touching the session.
    std::unique_ptr<gui::MapView> view;
    dp::SelectionManager selection;
    gui::ItemEditorExtensionTemplate<TextItemEditor> extension;
    gui::MapSelectionEditors *editors = nullptr;

    SelectionSession(int epsg, const QRectF &shown, const QList<geometry::GeometryPtr> &rows)
    {
        path = QDir(newScratchDir()).filePath(QStringLiteral("edited.tab"));
        const cs::CoordSystemPtr system = shippedFactory()->createFromEpsg(epsg);
        {
            // The creating table lives only in this block: it has to be gone before the same file
            // is opened again for editing.
            CreatedTab created = createTab(path, tabSchema({tabField("name", dp::TabFieldType::Char, 20)}, system));
            if (!created.table)
                return;
            saveAsNewRows(*created.table, rows);
        }
        opened = openTab(path);
        if (!opened.table)
            return;
        map->setCoordSystem(system);
        auto *layer = new render::TableLayer(opened.table);
        map->addLayer(layer);
        map->setEditableLayer(layer);
        view = std::make_unique<gui::MapView>(map);
        view->resize(400, 300);
        view->showRect(shown);
        editors = new gui::MapSelectionEditors(view.get(), &selection);
        editors->registerExtension(&extension);
        view->setTool(new gui::SelectTool(view.get(), &selection));
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    QPointF scene(const QPoint &pixel) const { return view->mapToScene(QPointF(pixel)); }
    // Rounds to a whole pixel, so scene(pixel(p)) can miss p by up to half a pixel on each axis,
    // about 5 m on the UTM map. Expected shifts are therefore taken between the scene points of
    // the pixels used, not from the coordinates asked for.
    QPoint pixel(const QPointF &scene) const { return view->mapViewport().mapToDevice(scene).toPoint(); }

    // Null when no editor is active and also when the active one is of another type.
    TextItemEditor *editor() const { return qobject_cast<TextItemEditor *>(editors->activeEditor()); }
    std::shared_ptr<gui::FeatureItem> item() const
    {
        // Null unless exactly one item is selected, so text(), grid() and the waits built on them
        // treat a multiple selection like none.
        const gui::ItemList &items = view->selectionModel()->selectedItems();
        return items.size() == 1 ? std::dynamic_pointer_cast<gui::FeatureItem>(items.front()) : nullptr;
    }
    std::shared_ptr<TextImpl> text() const
    {
        const auto selected = item();
        return selected ? std::dynamic_pointer_cast<TextImpl>(selected->geometry()) : nullptr;
    }
    // The text as the editor starts a change from it.
    TextImpl fittedText() const
    {
        // Needs a selected text: call it after selectText() has succeeded. Without an override
        // style the default style data is used, and when fitToStyle() returns nothing the text
        // counts as it is. Expected positions start from this fitted text because its box can
        // differ from the stored one.
        const auto style = std::dynamic_pointer_cast<const OverrideTorvelTextStyle>(item()->style());
        const std::unique_ptr<TextImpl> fitted = text()->fitToStyle(style ? style->data() : TorvelTextStyleData());
        return fitted ? *fitted : *text();
    }
    QPoint textCentre() const { return pixel(text() ? text()->center() : QPointF()); }

    void click(const QPoint &at) { QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, at); }
    // A press held until the editor starts the change, moves and a release.
    bool holdAndDrag(const QPoint &from, const QPoint &to)
    {
        QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, from);
        // The wait runs the event loop, which lets the held press turn into a started change;
        // moves sent before that would not belong to it. 5000 ms is only the upper bound. On
        // failure the button is still down, so callers must stop there.
        if (!QTest::qWaitFor([this] { return editor() && editor()->isStarted(); }, 5000))
            return false;
        for (const QPoint &at : {(from + to) / 2, to}) {
            // No button changes during a move, but the left one is reported as held, which is what
            // marks the move as part of a drag.
            QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view.get(), &move);
        }
        QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, to);
        return true;
    }
    // Clicks the middle of the stored text of row 0.
    bool selectText()
    {
        // The position comes from the table, since textCentre() needs a selection that does not
        // exist yet. It therefore finds the text only where the table has it, not where an unsaved
        // drag has put it.
        click(pixel(geometryOf(storedFeature(*opened.table, 0))->boundingRect().center()));
        return QTest::qWaitFor([this] { return editor() && text(); }, 5000);
    }
    std::shared_ptr<const geometry::StoreGrid> grid() const { return item() ? item()->storeGrid() : nullptr; }
};

// A text of 1000 by 300 m at (501000, 5001000) and a point at (502500, 5002000)
// on a map of about 10 m per pixel.
QList<geometry::GeometryPtr> utmRows()
{
    const cs::CoordSystemPtr utm = shippedFactory()->createFromEpsg(32633);
    auto text = std::make_shared<TextImpl>(utm, QStringLiteral("Мост"), QPointF(501000, 5001000));
    text->setBoundingRect(QRectF(501000, 5001000, 1000, 300), 0);
    return {text, std::make_shared<geometry::PointImpl>(utm, 502500, 5002000)};
}
// Odd extents give scene points off the MAP grid.
const QRectF utmShown(500000, 5000000, 4000.37, 3000.29);

} // namespace

TEST(SelectionEditing, AClickSelectsTheTextAndAHeldDragMovesItOntoTheGrid)
{
    SelectionSession session(32633, utmShown, utmRows());
    ASSERT_TRUE(session.view);
    EXPECT_FALSE(session.editors->activeEditor()) << "nothing selected yet";
    ASSERT_TRUE(session.selectText());
    EXPECT_EQ(session.item()->feature()->id(), QVariant(0));

    // A short click on the selected text is a selection click: it stays selected.
    session.click(session.textCentre());
    // Lets events already queued run, so that a deselection posted by the click would show in the
    // checks below.
    QTest::qWait(0);
    ASSERT_TRUE(session.editor());
    EXPECT_EQ(session.selection.selection(session.opened.table.get()), QList<dp::FeatureId>{0});
    // The point cannot be edited by the text editor: it leaves the view.
    session.click(session.pixel(QPointF(502500, 5002000)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.editors->activeEditor(); }, 5000));
    EXPECT_EQ(session.selection.selection(session.opened.table.get()), QList<dp::FeatureId>{1});
    ASSERT_TRUE(session.selectText());
    // Another tool keeps its presses: the editor waits for the Select tool.
    gui::Tool *select = session.view->tool();
    // The view owns its tools.
    session.view->setTool(new gui::PanTool(session.view.get()));
    // The text is still selected here; only the change of tool takes the editor away, and putting
    // the Select tool back brings it again without a new click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.editors->activeEditor(); }, 5000));
    session.view->setTool(select);
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.editor(); }, 5000));

    // Read before the drag, which replaces the item's geometry.
    const QPointF before = session.fittedText().startPoint();
    const QPoint from = session.textCentre();
    // About 230 m east and 240 m north at 10 m per pixel: pixel rows count downwards, northings
    // upwards.
    const QPoint to = from + QPoint(23, -24);
    ASSERT_TRUE(session.holdAndDrag(from, to));
    const QPointF shift = session.scene(to) - session.scene(from);
    const QPointF start = session.text()->startPoint();
    // The release rounds the start point to the storage grid, so it may differ slightly from the
    // plain sum. The check below shows that rounding directly: snapping a point already on the
    // grid changes nothing.
    EXPECT_NEAR(start.x(), before.x() + shift.x(), 0.05);
    EXPECT_NEAR(start.y(), before.y() + shift.y(), 0.05);
    ASSERT_TRUE(session.grid());
    EXPECT_EQ(session.grid()->snap(start), start) << "the start point lies on the MAP grid";

    const QRectF box = session.text()->boundingRect();
    QSizeF step;
    // Box, grid step and feature are all taken from the item now, because the view is dropped
    // before the file is read.
    ASSERT_TRUE(session.item()->storagePrecision(step));
    // The edit is stored as the table's change of row 0.
    const dp::FeaturePtr changed = session.item()->feature();
    dp::SaveInfo info;
    // Only row 0 is named as changed, which is why the point in row 1 can be compared exactly
    // further down.
    info.snapshot = snapshotOf({{0, changed}});
    session.opened.table->save(info);
    // View and table go before other readers open the file, so they see what was saved and not
    // what is held in memory.
    session.view.reset();
    session.opened = {};

    const std::vector<GdalRow> rows = gdalRows(session.path);
    ASSERT_EQ(rows.size(), 2u);
    // GDAL gives a text as the lower left corner of its box. The file keeps
    // that corner and the height, each on the grid, so the far edge comes
    // back within two grid steps.
    const std::vector<double> xy = coordinates(rows[0].wkt);
    ASSERT_EQ(xy.size(), 2u) << rows[0].wkt.toStdString();
    EXPECT_NEAR(xy[0], box.left(), step.width());
    EXPECT_NEAR(xy[1], box.top(), 2 * step.height());
    EXPECT_EQ(coordinates(rows[1].wkt), (std::vector<double>{502500, 5002000})) << "the point is kept";
    const OpenedTab back = openTab(session.path, dp::Access_ReadOnly);
    ASSERT_TRUE(back.table);
    const auto reread = std::dynamic_pointer_cast<TextImpl>(geometryOf(storedFeature(*back.table, 0)));
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->text(), QStringLiteral("Мост"));
    // Our reader builds the box up from the bottom edge and the height too.
    EXPECT_NEAR(reread->startPoint().x(), start.x(), step.width());
    EXPECT_NEAR(reread->startPoint().y(), start.y(), 2 * step.height());
}

TEST(SelectionEditing, ASnappedReleaseKeepsTheSnappedPointOffTheGrid)
{
    struct Case
    {
        const char *name;
        bool snapMode;
        QPoint offFromNode; // where the release lies from the point's pixel
        bool snapped;
    } cases[] = {
        {"snap mode, near the point", true, {2, 1}, true},
        {"snap mode, far from any node", true, {40, 60}, false},
        {"no snap mode, near the point", false, {2, 1}, false},
    };
    // A fresh session for each case, since a drag leaves the text moved and the snap mode set.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SelectionSession session(32633, utmShown, utmRows());
        ASSERT_TRUE(session.view);
        ASSERT_TRUE(session.selectText());
        session.view->setSnapMode(c.snapMode);
        const QPointF before = session.fittedText().startPoint();
        const QPoint from = session.textCentre();
        // The point of row 1 serves as the node. An offset of (2, 1) releases about 20 m east and
        // 10 m south of it, (40, 60) about 400 m and 600 m away.
        const QPoint to = session.pixel(QPointF(502500, 5002000)) + c.offFromNode;
        ASSERT_TRUE(session.holdAndDrag(from, to));
        EXPECT_EQ(session.editor()->isSnapped(), c.snapped);
        const QPointF start = session.text()->startPoint();
        // A snapped release counts as made at the node's exact coordinates, not at the pixel under
        // the cursor. The text moves by the way from press to release, so its start point keeps
        // its distance from the pressed point and does not land on the node itself.
        const QPointF released = c.snapped ? QPointF(502500, 5002000) : session.scene(to);
        const QPointF moved = before + (released - session.scene(from));
        if (c.snapped) {
            EXPECT_NEAR(start.x(), moved.x(), 1e-6);
            EXPECT_NEAR(start.y(), moved.y(), 1e-6);
            // Rounding to the grid here would pull the text off the node just snapped to, so the
            // start point must still be one that snap() would change.
            EXPECT_NE(session.grid()->snap(start), start) << "no grid fix after a snap";
        } else {
            EXPECT_NEAR(start.x(), moved.x(), 0.05);
            EXPECT_NEAR(start.y(), moved.y(), 0.05);
            EXPECT_EQ(session.grid()->snap(start), start);
        }
    }
}

TEST(SelectionEditing, ATextMovedBeyondTheAntimeridianComesBackByATurn)
{
    const cs::CoordSystemPtr wgs = shippedFactory()->createFromEpsg(4326);
    // 0.002 degrees per pixel; a text 0.04 by 0.01 degrees just west of 180.
    const QRectF shown(179.6, 10, 0.8, 0.6);
    // 60 pixels are 0.12 degrees and 35 are 0.07. The written left edge of 179.95 would pass 180
    // in both cases, at 180.07 and 180.02, so the written box does not tell them apart; the fitted
    // box does, and it is what the test measures. The map shows longitudes up to 180.4, which
    // keeps both releases in view.
    struct Case
    {
        const char *name;
        int pixels;
        bool shifted;
    } cases[] = {{"wholly beyond", 60, true}, {"across the line", 35, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto text = std::make_shared<TextImpl>(wgs, QStringLiteral("Край"), QPointF(179.95, 10.3));
        text->setBoundingRect(QRectF(179.95, 10.3, 0.04, 0.01), 0);
        SelectionSession session(4326, shown, {text});
        ASSERT_TRUE(session.view);
        ASSERT_TRUE(session.selectText());
        const QPointF before = session.fittedText().startPoint();
        const QRectF fittedBox = session.fittedText().boundingRect();
        const QPoint from = session.textCentre();
        const QPoint to = from + QPoint(c.pixels, 0);
        ASSERT_TRUE(session.holdAndDrag(from, to));
        const double dx = (session.scene(to) - session.scene(from)).x();
        const double moved = before.x() + dx;
        const QRectF box = fittedBox.translated(dx, 0);
        // Confirms that the fitted box really ends up where the case's name says before the result
        // is judged. Should the fitted width change, for instance with another font, this stops
        // the test instead of the checks below misleading.
        ASSERT_EQ(box.left() > 180, c.shifted) << box.left();
        ASSERT_GT(box.right(), 180);
        const std::shared_ptr<TextImpl> result = session.text();
        if (c.shifted) {
            // One turn is 360 degrees: a start at 180.07 would come back as -179.93.
            EXPECT_NEAR(result->startPoint().x(), moved - 360, 1e-9);
            EXPECT_LT(result->boundingRect().right(), -179);
        } else {
            EXPECT_NEAR(result->startPoint().x(), moved, 1e-9) << "a text across the line is left where it went";
            EXPECT_GT(result->boundingRect().right(), 180);
        }
    }
}

TEST(SelectionEditing, AltShowsTheGlyphsInThePreview)
{
    SelectionSession session(32633, utmShown, utmRows());
    ASSERT_TRUE(session.view);
    ASSERT_TRUE(session.selectText());
    const QPoint from = session.textCentre();
    QTest::mousePress(session.view.get(), Qt::LeftButton, Qt::NoModifier, from);
    // The preview exists only while a change is running, so both pictures must be taken between
    // this point and the release.
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.editor()->isStarted(); }, 5000));
    const QPoint to = from + QPoint(0, -80);
    QMouseEvent move(QEvent::MouseMove, to, session.view->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(session.view.get(), &move);
    // The same preview is grabbed twice, first without Alt and then with it, and the cursor stays
    // put in between, so differences in the band come from the key.
    const QImage box = session.view->grab().toImage();
    QTest::keyPress(session.view.get(), Qt::Key_Alt, Qt::AltModifier);
    // A synthetic key press does not reach the application-wide modifier state on every platform.
    // Without it the Alt preview cannot be tested, so the test is skipped, not failed.
    if (!(QGuiApplication::keyboardModifiers() & Qt::AltModifier))
        GTEST_SKIP() << "the platform keeps no keyboard modifiers";
    const QImage glyphs = session.view->grab().toImage();
    QTest::keyRelease(session.view.get(), Qt::Key_Alt, Qt::NoModifier);
    // The preview sits 80 pixels above the text; compare only its band.
    const QRect band = QRect(0, to.y() - 25, 400, 50);
    int differ = 0;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x)
            differ += box.pixel(x, y) != glyphs.pixel(x, y);
    EXPECT_GT(differ, 30) << "the characters' outlines replace the box";
    // The button goes up where it went down. Afterwards no change may be running, whether the
    // editor is still there or not.
    QTest::mouseRelease(session.view.get(), Qt::LeftButton, Qt::NoModifier, from);
    EXPECT_FALSE(session.editor() && session.editor()->isStarted());
}

TEST(SelectionEditing, TheTextStyleActionRestylesTheTextSelectedOnTheMap)
{
    render::StyleService service;
    serviceLocator.add<render::StyleService>(&service);
    // Removes the registration even when an assertion leaves the test early, so the locator never
    // keeps a pointer to this local service. Being declared before the session, both outlive it.
    const auto unregister = qScopeGuard([&] { serviceLocator.remove<render::StyleService>(&service); });
    SelectionSession session(32633, utmShown, utmRows());
    ASSERT_TRUE(session.view);
    ASSERT_TRUE(session.selectText());
    {
        // The callback stands in for the user: it runs while the dialog exists, finds it among the
        // application's widgets, changes its data and answers with Accepted. The block ends the
        // answerer right after the action.
        const gui::ScopedDialogAnswerer answerer([](const gui::DialogRequest &) {
            for (QWidget *w : QApplication::allWidgets())
                if (auto *dialog = qobject_cast<gui::TorvelTextStyleDataDialog *>(w)) {
                    // Starts from the data the dialog already shows and changes the colour alone,
                    // so the rest of the style passes through as it was.
                    TorvelTextStyleData data = dialog->textStyleData();
                    data.textRendererRef().setColor(Qt::red);
                    dialog->setTextStyleData(data);
                }
            gui::DialogAnswer answer;
            answer.button = QDialog::Accepted;
            return answer;
        });
        TextStyleActionController().onTriggered(session.view.get());
    }
    dp::SaveInfo info;
    // The action leaves its result in the selected item's feature; this save carries it into the
    // file.
    info.snapshot = snapshotOf({{0, session.item()->feature()}});
    session.opened.table->save(info);
    session.view.reset();
    session.opened = {};

    const std::vector<GdalRow> rows = gdalRows(session.path);
    ASSERT_EQ(rows.size(), 2u);
    // GDAL's style string writes a colour as c:#rrggbb, so pure red appears as c:#ff0000.
    EXPECT_TRUE(rows[0].style.contains(QLatin1String("c:#ff0000"))) << rows[0].style.toStdString();
    const OpenedTab back = openTab(session.path, dp::Access_ReadOnly);
    ASSERT_TRUE(back.table);
    const dp::FeaturePtr stored = storedFeature(*back.table, 0);
    // An item built directly over the reread row gives its style without a map or a view. The cast
    // also requires that the style comes back as an override style of this type.
    const auto style = std::dynamic_pointer_cast<OverrideTorvelTextStyle>(
        gui::FeatureItem(back.table, *stored, QStringLiteral("object")).style());
    ASSERT_TRUE(style);
    EXPECT_EQ(style->data().textRendererRef().color(), QColor(Qt::red));
}
