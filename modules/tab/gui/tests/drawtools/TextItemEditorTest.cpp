/*
 * Drives the text editor with synthetic mouse and key events on a real view and reads the outcome
 * from the item's geometry. The fixture takes the MAP grid from the schema of a created table,
 * puts a text with that grid into an item and hands the item to the editor. A drag is a press, a
 * wait until the editor reports that it has started, one or more moves and a release. Events use
 * view pixels, while results are compared in scene units, so the tests convert between the two
 * through the session.
 */
#include "DrawSupport.h"

#include <norvia/tabgui/TextItemEditor.h>

#include <norvia/dp/AttributeDefinition.h>
#include <norvia/geometry/StoreGrid.h>
#include <norvia/gui/ItemSelectionModel.h>
#include <norvia/style/OverrideTorvelTextStyle.h>
#include <norvia/tab/geometry/TextImpl.h>

#include <QSignalSpy>

#include <cmath>

using namespace norvia;
using namespace norvia::testing;
using geometry::TextImpl;

namespace {

// A text of a TAB table: its position is fitted to the table's MAP grid.
class StoredText : public gui::Item
{
public:
    StoredText(geometry::GeometryPtr g, render::StylePtr s, std::shared_ptr<const geometry::StoreGrid> grid)
        : gui::Item(std::move(g), std::move(s)), m_grid(std::move(grid))
    {
    }
    bool needsPositionFix(const geometry::Geometry &) const override { return true; }
    bool storagePrecision(QSizeF &precision) const override
    {
        // One thousandth of a scene unit in x and in y. The return value tells the caller that the
        // size was filled in.
        precision = QSizeF(1e-3, 1e-3);
        return true;
    }
    std::shared_ptr<const geometry::StoreGrid> storeGrid() const override { return m_grid; }

private:
    std::shared_ptr<const geometry::StoreGrid> m_grid;
};

// Returns null when the "object" attribute is not a geometry attribute, because the cast works on
// a pointer and does not throw. SetUp asserts on the result, so such a table stops the test before
// any editing.
std::shared_ptr<const geometry::StoreGrid> gridOf(const dp::Table &table)
{
    // The schema stays in a local variable because the definition points to an attribute reached
    // through it. The grid itself is returned as a shared pointer and outlives both.
    const dp::TableSchema schema = table.tableSchema();
    const auto *definition =
        dynamic_cast<const dp::GeometryAttributeDefinition *>(&schema.attribute(schema.indexOf(QStringLiteral("object"))));
    return definition ? definition->storeGrid() : nullptr;
}

class TextEditing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.created.table);
        grid = gridOf(*session.created.table);
        ASSERT_TRUE(grid);
        // A box of 100 by 30 pixels.
        const QPointF start = session.scene(QPoint(100, 200));
        auto text = std::make_shared<TextImpl>(session.map->coordSystem(), QStringLiteral("Мост"), start);
        // The size is in scene units. With 1000 by 300 units shown as 100 by 30 pixels, one pixel
        // is ten units.
        text->setBoundingRect(QRectF(start, QSizeF(1000, 300)), 0);
        item = std::make_shared<StoredText>(text, std::make_shared<OverrideTorvelTextStyle>(TorvelTextStyleData()), grid);
        editor.setView(session.view.get());
        ASSERT_TRUE(editor.canEdit({item}));
        editor.setItems({item});
    }

    // Reads the item afresh on each call. A finished change gives the item another geometry
    // object, so a pointer fetched before the release would still show the old text.
    std::shared_ptr<TextImpl> text() const { return std::dynamic_pointer_cast<TextImpl>(item->geometry()); }
    TextImpl deviceText() const
    {
        // The shared pointer takes over the transformed geometry, and the text is copied out
        // before that temporary owner is destroyed at the end of the statement.
        return *std::dynamic_pointer_cast<TextImpl>(
            geometry::GeometryPtr(text()->transformed(session.view->viewport()->sceneToDevice())));
    }
    // The centre of the text as it is stored now, rounded to a whole pixel. During a drag this is
    // still the old place, since the item changes only at the end.
    QPoint inside() const { return deviceText().center().toPoint(); }
    void press(const QPoint &at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mousePress(session.view.get(), Qt::LeftButton, modifiers, at);
    }
    void move(const QPoint &to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // A move has no button of its own, so the event's button is NoButton and the held left
        // button appears only in the mask of pressed buttons. sendEvent returns after the event
        // has been handled, so a test can check the result at once.
        QMouseEvent event(QEvent::MouseMove, to, session.view->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, modifiers);
        QApplication::sendEvent(session.view.get(), &event);
    }
    void release(const QPoint &at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseRelease(session.view.get(), Qt::LeftButton, modifiers, at);
    }
    // Holds the button until the change starts.
    bool hold() { return QTest::qWaitFor([this] { return editor.isStarted(); }, 5000); }

    // Members are destroyed in reverse order, so the editor goes first, while the view and the
    // item it works on still exist.
    DrawingSession session{32633};
    std::shared_ptr<const geometry::StoreGrid> grid;
    gui::ItemPtr item;
    TextItemEditor editor;
};

} // namespace

TEST_F(TextEditing, ClicksAndStillHoldsOnlySelect)
{
    // Kept for a comparison of pointers: a written change would give the item a new geometry
    // object even if its coordinates came out the same.
    const geometry::GeometryPtr before = item->geometry();
    QSignalSpy selections(&editor, &gui::ItemEditor::selectionClicked);
    struct Case
    {
        const char *name;
        bool holdFirst;
    } cases[] = {{"click shorter than the delay", false}, {"hold without a move", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case so that the expected count of one belongs to this press and
        // release alone.
        selections.clear();
        press(inside());
        EXPECT_TRUE(editor.isPressed());
        // Without a wait the check comes right after the press, before the delay has passed. In
        // the other case the delay alone must start the change, with no mouse move to help it.
        if (c.holdFirst)
            ASSERT_TRUE(hold());
        else
            EXPECT_FALSE(editor.isStarted());
        release(inside());
        EXPECT_EQ(selections.count(), 1);
        EXPECT_EQ(item->geometry(), before) << "nothing written";
        EXPECT_FALSE(editor.isPressed());
    }
    // A press outside the box is left to the view.
    press(QPoint(300, 50));
    EXPECT_FALSE(editor.isPressed());
    release(QPoint(300, 50));
}

TEST_F(TextEditing, AHeldDragMovesTheTextOntoTheMapGrid)
{
    // The editor works on the text fitted to its style, not on the 1000 by 300 box given in SetUp,
    // so the expected start point has to come from the fitted text as well.
    const std::unique_ptr<TextImpl> fitted = text()->fitToStyle(TorvelTextStyleData());
    ASSERT_TRUE(fitted);
    const QPointF before = fitted->startPoint();
    const QPoint from = inside();
    press(from);
    ASSERT_TRUE(hold());
    EXPECT_EQ(editor.state(), TextItemEditor::Moving);
    // At ten units to a pixel this is a move of about 230 units across and 240 units up the
    // screen.
    const QPoint to = from + QPoint(23, -24);
    // A detour that must leave no trace: the shift is measured from the press to the last
    // position, not added up over the moves.
    move(from + QPoint(10, 5));
    move(to);
    release(to);
    const QPointF shift = session.scene(to) - session.scene(from);
    const QPointF start = text()->startPoint();
    EXPECT_NEAR(start.x(), before.x() + shift.x(), 0.05);
    EXPECT_NEAR(start.y(), before.y() + shift.y(), 0.05);
    // Snapping a point that is already on the grid returns it unchanged, so exact equality is the
    // right test here. The comparisons before it need a tolerance because snapping may shift the
    // point slightly.
    EXPECT_EQ(grid->snap(start), start) << "the start point lies on the MAP grid";
    EXPECT_EQ(text()->text(), QStringLiteral("Мост"));

    session.save({item->geometry()});
    const std::vector<GdalRow> rows = gdalRows(session.path);
    ASSERT_EQ(rows.size(), 1u);
    // Cuts the WKT down to its two numbers: "POINT (5 7)" becomes " 5 7", simplified() trims it to
    // "5 7", and the split gives "5" and "7".
    const QStringList xy = QString(rows[0].wkt).remove(QStringLiteral("POINT")).remove(QLatin1Char('(')).remove(QLatin1Char(')')).simplified().split(QLatin1Char(' '));
    ASSERT_EQ(xy.size(), 2) << rows[0].wkt.toStdString();
    // GDAL works the point out from the stored box: within a grid step.
    const auto [sx, sy] = grid->gridScale();
    // The scale is grid steps per unit, so its reciprocal is the size of one step. The absolute
    // value keeps the tolerance positive for an axis with a negative scale.
    EXPECT_NEAR(xy[0].toDouble(), start.x(), 1 / std::abs(sx));
    EXPECT_NEAR(xy[1].toDouble(), start.y(), 1 / std::abs(sy));
    const QList<geometry::GeometryPtr> reopened = session.reopened();
    ASSERT_EQ(reopened.size(), 1);
    const auto back = std::dynamic_pointer_cast<TextImpl>(reopened[0]);
    ASSERT_TRUE(back);
    // The reader lays the box below its base line: the same box, from its other edge.
    EXPECT_EQ(back->boundingRect().left(), start.x());
    EXPECT_EQ(back->boundingRect().top(), start.y());
}

TEST_F(TextEditing, TheRotationMarkerTurnsAndShiftEndsOnA45DegreeStep)
{
    const TextImpl d = deviceText();
    const QPointF marker = TextItemEditor::rotationMarker(d);
    const QPointF corner = d.at(TextImpl::TopRight);
    // In device coordinates y grows downwards, so 16 and -16 put the marker to the right of the
    // top right corner and above it.
    EXPECT_NEAR(marker.x() - corner.x(), 16, 1e-9);
    EXPECT_NEAR(marker.y() - corner.y(), -16, 1e-9) << "beyond the corner, away from the start point";

    struct Case
    {
        const char *name;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {{"free turn", Qt::NoModifier}, {"Shift", Qt::ShiftModifier}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Runs the set-up again so that each case starts from a new, unturned text. The session,
        // its view and the editor stay the same.
        SetUp();
        const TextImpl now = deviceText();
        // The touch squares of the corner and of the marker share this pixel.
        const QPoint at = now.at(TextImpl::TopRight).toPoint() + QPoint(8, -8);
        // The pixel lies halfway between the corner and the marker, whose offset is (16, -16).
        // Ending up in Rotating shows that the marker wins over the scaling corner where both
        // could be taken.
        press(at, c.modifiers);
        ASSERT_TRUE(hold());
        EXPECT_EQ(editor.state(), TextItemEditor::Rotating);
        const QPoint to(140, 80);
        move(to, c.modifiers);
        release(to, c.modifiers);
        const double angle = text()->angle();
        EXPECT_GT(angle, 5);
        // std::remainder gives the signed distance to the nearest multiple of 45, from -22.5 to
        // 22.5. An angle of 44.999 gives -0.001, where fmod would give 44.999 and fail the check
        // for a tiny rounding error.
        if (c.modifiers & Qt::ShiftModifier)
            EXPECT_NEAR(std::remainder(angle, 45.0), 0, 1e-6) << angle;
        else
            EXPECT_GT(std::abs(std::remainder(angle, 45.0)), 1) << angle;
    }
}

TEST_F(TextEditing, ACornerDragKeepsTheOppositeCornerAndTheProportions)
{
    const std::unique_ptr<TextImpl> fitted = text()->fitToStyle(TorvelTextStyleData());
    ASSERT_TRUE(fitted);
    const QPointF fixed = fitted->at(TextImpl::BottomLeft);
    // The corner is taken on the text as it stands, the scaling on its fitted box.
    const QPoint corner = deviceText().at(TextImpl::TopRight).toPoint();
    press(corner);
    ASSERT_TRUE(hold());
    EXPECT_EQ(editor.state(), TextItemEditor::ScalingTopRight);
    // The pointer need not stay on the line of the box's diagonal, so following it freely would
    // change the proportions.
    const QPoint to = corner + QPoint(60, -20);
    move(to);
    release(to);
    const auto result = text();
    EXPECT_NEAR(result->at(TextImpl::BottomLeft).x(), fixed.x(), 0.05);
    EXPECT_NEAR(result->at(TextImpl::BottomLeft).y(), fixed.y(), 0.05);
    EXPECT_NEAR(result->width() / result->height(), fitted->width() / fitted->height(), 1e-6);
    const QPointF r = session.scene(to);
    // The size follows the distance from the fixed corner to the pointer, not its direction. The
    // new diagonal therefore equals that distance, although the dragged corner may lie beside the
    // pointer.
    EXPECT_NEAR(result->diagonal(), std::hypot(r.x() - fixed.x(), r.y() - fixed.y()), 0.1);
}

TEST_F(TextEditing, EscapeDropsTheDragAndWritesNothing)
{
    const geometry::GeometryPtr before = item->geometry();
    press(inside());
    ASSERT_TRUE(hold());
    move(QPoint(190, 120));
    // Escape arrives while the button is still down. The release that follows belongs to no change
    // any more and must not write the dropped position.
    QTest::keyClick(session.view.get(), Qt::Key_Escape);
    EXPECT_FALSE(editor.isStarted());
    release(QPoint(190, 120));
    EXPECT_EQ(item->geometry(), before);
}

TEST_F(TextEditing, ThePreviewFollowsTheDrag)
{
    press(inside());
    ASSERT_TRUE(hold());
    // The stored text has not changed during the drag, so inside() still gives the old centre and
    // the target is 60 pixels above it.
    move(inside() + QPoint(0, -60));
    const QImage plain = session.view->grab().toImage();
    // Counts the pixels that differ. The loops run over the first image, so the second must be at
    // least as large, which holds for two grabs of the same view.
    const auto changed = [](const QImage &a, const QImage &b) {
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                n += a.pixel(x, y) != b.pixel(x, y);
        return n;
    };
    // Drops the change without a release, so the second grab shows the text in its old place and
    // without the preview.
    editor.reset();
    const QImage idle = session.view->grab().toImage();
    EXPECT_GT(changed(plain, idle), 50) << "the moved box is drawn";
}
