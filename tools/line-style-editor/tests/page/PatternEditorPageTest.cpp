/*
 * Operates the pattern editor page with real clicks, keys and scripted dialogs, and checks the
 * three things a change involves: the sub-pattern list, the patternChanged signal and the table
 * selection. The table lists the sub-patterns from last to first, so a test selects a table row
 * but compares list order. Buttons act on the selected row, which is why most tests begin by
 * selecting one and attach their spies afterwards. Editing goes through a dialog that works on a
 * copy, and the list changes only when that dialog is accepted.
 */
#include "../support/EditorTesting.h"

#include "SubPatternTableView.h"
#include "TorvelStrokePatternWidget.h"

#include <norvia/gui/CheckBoxDelegate.h>

#include <QDialog>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace editor_testing;
using norvia::StrokePattern;
using norvia::TorvelStrokePattern;

namespace {

// A shown page over a pattern with the given number of lines. Their offsets 1, 2, 3 and so on
// identify them, the highest being the top row.
class Page
{
public:
    explicit Page(int lines)
    {
        for (int i = 1; i <= lines; ++i) {
            auto sub = std::make_shared<StrokePattern>();
            sub->line->enabled = true;
            sub->line->offset = i;
            pattern.addSubPattern(sub);
        }
        // Size and show() come first, so that rows have real geometry and simulated clicks land on
        // them.
        page.resize(700, 400);
        page.show();
        page.setPattern(&pattern);
    }
    // Detaches the page while the pattern still exists; this body runs before either member is
    // destroyed.
    ~Page() { page.setPattern(nullptr); }

    QPushButton *button(const char *name) { return page.findChild<QPushButton *>(name); }
    SubPatternTableView *table() { return page.findChild<SubPatternTableView *>("tvSubPatterns"); }
    void select(int row) { table()->selectRow(row); }
    int selectedRow()
    {
        const auto rows = table()->selectionModel()->selectedRows();
        // -1 stands for no selection, the same value the test cases use for selecting nothing.
        return rows.isEmpty() ? -1 : rows.first().row();
    }
    // Up, Down, Delete, Edit, Copy, New.
    QList<bool> buttons()
    {
        QList<bool> states;
        for (const char *name : {"pbUp", "pbDown", "pbDelete", "pbEdit", "pbCopy", "pbNew"})
            states << button(name)->isEnabled();
        return states;
    }

    // Declared before the page, which holds its address, and therefore destroyed after it.
    TorvelStrokePattern pattern;
    TorvelStrokePatternWidget page;
};

// Up and Down depend on a neighbouring row, Delete, Edit and Copy on a selection, and New on
// neither.
TEST(PatternEditorPage, ButtonsFollowTheSelection)
{
    const struct
    {
        const char *name;
        int lines;
        int row;
        QList<bool> buttons;
    } cases[] = {
        {"nothing selected", 3, -1, {false, false, false, false, false, true}},
        {"top", 3, 0, {false, true, true, true, true, true}},
        {"middle", 3, 1, {true, true, true, true, true, true}},
        {"bottom", 3, 2, {true, false, true, true, true, true}},
        {"single row", 1, 0, {false, false, true, true, true, true}},
        {"empty pattern", 0, -1, {false, false, false, false, false, true}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Page page(c.lines);
        if (c.row >= 0)
            page.select(c.row);
        EXPECT_EQ(page.buttons(), c.buttons);
        // An empty pattern still leaves the page usable, since New has to work there. Only the
        // page without any pattern, below, is disabled.
        EXPECT_TRUE(page.page.isEnabled());
    }
    TorvelStrokePatternWidget none;
    EXPECT_FALSE(none.isEnabled());
}

TEST(PatternEditorPage, EveryChangeIsAnnouncedOnce)
{
    const struct
    {
        const char *name;
        const char *button; // null: the visibility check box
        int row;
        // The list order expected afterwards, with 0 for the new sub-pattern. In "up", row 2 is
        // offset 1 at list index 0 and trades places with offset 2.
        QList<double> list;
    } cases[] = {
        {"new", "pbNew", 1, {1, 2, 3, 0}},
        {"copy", "pbCopy", 2, {1, 2, 3, 1}},
        {"delete", "pbDelete", 0, {1, 2}},
        {"up", "pbUp", 2, {2, 1, 3}},
        {"down", "pbDown", 0, {1, 3, 2}},
        {"visibility", nullptr, 1, {1, 2, 3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Page page(3);
        page.select(c.row);
        // Attached after the selection, so only the action itself is counted.
        QSignalSpy changed(&page.page, &TorvelStrokePatternWidget::patternChanged);
        if (c.button) {
            page.button(c.button)->click();
        } else {
            const QModelIndex box = page.table()->model()->index(c.row, 1);
            const QRect cell = page.table()->visualRect(box);
            QStyleOptionViewItem option;
            option.rect = cell;
            // The delegate computes where its check box lies from the cell rectangle, so the click
            // hits the box whatever the style makes of its position.
            const QPoint centre = norvia::gui::CheckBoxDelegate::checkBoxRect(option).center();
            QTest::mouseClick(page.table()->viewport(), Qt::LeftButton, {}, centre);
            // Row 1 of three is also list index 1, because the middle stays the middle when the
            // order is reversed.
            EXPECT_FALSE(page.pattern.subPatterns()[1]->line->enabled);
        }
        EXPECT_EQ(changed.size(), 1);
        EXPECT_EQ(lineOffsets(page.pattern), c.list);
    }
}

// The new sub-pattern becomes row 0 and pushes the others down, so a selection kept by row number
// would end up on a different sub-pattern.
TEST(PatternEditorPage, NewKeepsTheSelectionOnTheSameSubPattern)
{
    Page page(3);
    page.select(1);
    const StrokePattern *selected = page.pattern.subPatterns()[1].get();
    page.button("pbNew")->click();
    // The selected sub-pattern was row 1 and is row 2 now that one was inserted above it.
    EXPECT_EQ(page.selectedRow(), 2);
    EXPECT_EQ(page.table()->model()->index(2, 0).data(Qt::UserRole).value<StrokePattern *>(), selected);
    // The moved row keeps the selection too, and the buttons follow it.
    page.button("pbUp")->click();
    EXPECT_EQ(page.selectedRow(), 1);
    page.button("pbUp")->click();
    // The selection is already at the top and the button disabled, so this click must do nothing.
    page.button("pbUp")->click();
    EXPECT_EQ(page.selectedRow(), 0);
    EXPECT_FALSE(page.button("pbUp")->isEnabled());
    // The top row is the end of the list.
    EXPECT_EQ(page.pattern.subPatterns().last().get(), selected);
}

TEST(PatternEditorPage, ClickBelowTheRowsClearsTheSelection)
{
    Page page(2);
    page.select(0);
    const QRect last = page.table()->visualRect(page.table()->model()->index(1, 0));
    // 20 pixels below the last row is empty viewport: the point belongs to no index.
    QTest::mouseClick(page.table()->viewport(), Qt::LeftButton, {}, QPoint(last.center().x(), last.bottom() + 20));
    EXPECT_EQ(page.selectedRow(), -1);
    EXPECT_FALSE(page.button("pbDelete")->isEnabled());
    // A click on a row selects it.
    QTest::mouseClick(page.table()->viewport(), Qt::LeftButton, {}, last.center());
    EXPECT_EQ(page.selectedRow(), 1);
}

TEST(PatternEditorPage, DeleteAndBackKeys)
{
    Page page(3);
    page.select(0);
    QSignalSpy changed(&page.page, &TorvelStrokePatternWidget::patternChanged);
    QSignalSpy pageRequested(&page.page, &TorvelStrokePatternWidget::changePageRequested);
    // Delete reaches the page from the focused table.
    page.table()->setFocus();
    sendStandardKey(page.table(), QKeySequence::Delete);
    // Row 0 was offset 3, the end of the list.
    EXPECT_EQ(lineOffsets(page.pattern), QList<double>({1, 2}));
    EXPECT_EQ(changed.size(), 1);
    // Nothing selected: nothing deleted.
    page.table()->clearSelection();
    // Sent to the page itself this time. The size check below shows that without a selection both
    // remaining sub-patterns stay.
    sendStandardKey(&page.page, QKeySequence::Delete);
    EXPECT_EQ(page.pattern.subPatterns().size(), 2);
    sendStandardKey(&page.page, QKeySequence::Back);
    // The Back key and the page button, clicked next, raise the same request.
    EXPECT_EQ(pageRequested.size(), 1);
    page.page.findChild<QToolButton *>("nextPageButton")->click();
    EXPECT_EQ(pageRequested.size(), 2);
}

TEST(PatternEditorPage, TableSetUp)
{
    Page page(1);
    EXPECT_NE(qobject_cast<norvia::gui::CheckBoxDelegate *>(page.table()->itemDelegateForColumn(1)), nullptr);
    EXPECT_EQ(page.table()->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(page.table()->selectionBehavior(), QAbstractItemView::SelectRows);
    // With no edit triggers a double click opens no in-place editor, which leaves it free for the
    // component dialog.
    EXPECT_EQ(page.table()->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(page.table()->verticalHeader()->isVisible());
    EXPECT_EQ(page.page.windowTitle(), QString("Редактор стиля"));
}

// Edit and a double click in column 0 open the component dialog on a copy:
// cancelled, nothing changes; accepted, the edited copy takes the row.
TEST(PatternEditorPage, EditWorksOnACopy)
{
    Page page(2);
    page.select(0);
    // Row 0 of two is list index 1, offset 2. The shared pointer keeps the original alive after it
    // is replaced, so it can be inspected at the end.
    const std::shared_ptr<StrokePattern> before = page.pattern.subPatterns()[1];
    QSignalSpy changed(&page.page, &TorvelStrokePatternWidget::patternChanged);
    // Runs while the modal dialog is open and finds it as a child of the page. Its ASSERTs leave
    // only this lambda.
    const auto editOffset = [&](double offset) {
        auto *dialog = page.page.findChild<QDialog *>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QString("Редактирование компонента"));
        auto *box = dialog->findChild<QDoubleSpinBox *>("dsbOffset");
        ASSERT_NE(box, nullptr);
        box->setValue(offset);
    };
    {
        const ScriptedDialogs dialogs({Reply::modal(QDialog::Rejected, [&] { editOffset(7); })});
        page.button("pbEdit")->click();
    }
    EXPECT_EQ(changed.size(), 0);
    // The same object and not merely equal values: cancelling must not swap in an unchanged copy.
    EXPECT_EQ(page.pattern.subPatterns()[1], before);
    EXPECT_EQ(lineOffsets(page.pattern), QList<double>({1, 2}));
    {
        const ScriptedDialogs dialogs({Reply::modal(QDialog::Accepted, [&] { editOffset(7); })});
        const QRect cell = page.table()->visualRect(page.table()->model()->index(0, 0));
        // A single click goes first, as it does when a user double-clicks.
        QTest::mouseClick(page.table()->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(page.table()->viewport(), Qt::LeftButton, {}, cell.center());
    }
    EXPECT_EQ(changed.size(), 1);
    // Accepting puts another object into the list; the original keeps its offset of 2 while the
    // row now shows 7.
    EXPECT_NE(page.pattern.subPatterns()[1], before);
    EXPECT_EQ(lineOffsets(page.pattern), QList<double>({1, 7}));
    EXPECT_EQ(before->line->offset, 2);
    // A double click in the visibility column opens nothing.
    const ScriptedDialogs none;
    // The point used below is near the cell's corner, not at the centre of the check box.
    const QRect box = page.table()->visualRect(page.table()->model()->index(0, 1));
    QTest::mouseClick(page.table()->viewport(), Qt::LeftButton, {}, box.topLeft() + QPoint(2, 2));
    QTest::mouseDClick(page.table()->viewport(), Qt::LeftButton, {}, box.topLeft() + QPoint(2, 2));
}

// Added sub-patterns are the read file's own objects, and are not announced.
TEST(PatternEditorPage, AppendSharesTheReadSubPatterns)
{
    Page page(1);
    TorvelStrokePattern read;
    auto sub = std::make_shared<StrokePattern>();
    sub->line->enabled = true;
    read.addSubPattern(sub);
    QSignalSpy changed(&page.page, &TorvelStrokePatternWidget::patternChanged);
    // Appends the sub-patterns of a second pattern at the end of the list, so they show up at the
    // top of the table.
    page.page.appendSubPatterns(read);
    ASSERT_EQ(page.pattern.subPatterns().size(), 2);
    // Compares pointers: the page's pattern and the one read now share this sub-pattern, and a
    // change to it would be seen through both.
    EXPECT_EQ(page.pattern.subPatterns()[1], sub);
    // The table has to learn of the new row even though patternChanged stays silent.
    EXPECT_EQ(page.table()->model()->rowCount(), 2);
    EXPECT_EQ(changed.size(), 0);
}

} // namespace
