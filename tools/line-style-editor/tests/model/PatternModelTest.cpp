/*
 * Checks the table model that presents a pattern's sub-pattern list, and the delegate that paints
 * a sample of each. The model shows the list backwards, so the last sub-pattern is the top row;
 * row operations are given table rows while their results are compared in list order. ThreeLines
 * supplies a list whose members are recognised by their line offsets, and signal spies verify that
 * views are told of each change with the matching row signal. The delegate tests render to an
 * image and look at pixels, because colour and position of the sample have no other visible
 * result.
 */
#include "../support/EditorTesting.h"

#include "PatternDelegate.h"
#include "TorvelPatternModel.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTableView>

using namespace editor_testing;
using norvia::StrokePattern;
using norvia::TorvelStrokePattern;

namespace {

// A, B, C in list order, told apart by their line offsets 1, 2, 3.
struct ThreeLines
{
    ThreeLines()
    {
        for (const double offset : {1.0, 2.0, 3.0}) {
            auto sub = std::make_shared<StrokePattern>();
            sub->line->enabled = true;
            sub->line->offset = offset;
            pattern.addSubPattern(sub);
        }
        // Set after the list is filled, because adding to the pattern directly does not go through
        // the model.
        model.setPattern(&pattern);
    }
    // The offsets of the rows, top to bottom.
    QList<double> rows() const
    {
        QList<double> offsets;
        // Reads through the model's UserRole, which carries a pointer to the sub-pattern itself,
        // so this is the order a view gets and not that of the list.
        for (int row = 0; row < model.rowCount(); ++row)
            offsets << model.index(row, 0).data(Qt::UserRole).value<StrokePattern *>()->line->offset;
        return offsets;
    }
    // Declared before the model, which works on a pointer to it: members are destroyed in reverse
    // order, so the pattern outlives the model.
    TorvelStrokePattern pattern;
    TorvelPatternModel model;
};

enum class Op { MoveUp, MoveDown, Remove, New, Copy };

// One operation on a fresh A, B, C list and the outcome expected from it.
struct RowCase
{
    const char *name;
    Op op;
    // A table row, counted from the top; with three lines, row r is list index 2 - r. Op::New
    // ignores it.
    int row;
    QList<double> list; // list order afterwards; 0 stands for a new sub-pattern
    // Whether exactly one row signal is expected. For Op::Remove it is also the expected return
    // value.
    bool announced;
};

// Up in the table means towards the end of the list. In "bottom up" row 2 is list index 0, offset
// 1; it changes places with offset 2, which turns {1, 2, 3} into {2, 1, 3}. Rows outside the
// table, and moves past either end, leave the list alone.
const RowCase RowCases[] = {
    {"middle up", Op::MoveUp, 1, {1, 3, 2}, true},
    {"bottom up", Op::MoveUp, 2, {2, 1, 3}, true},
    {"top up", Op::MoveUp, 0, {1, 2, 3}, false},
    {"below the table up", Op::MoveUp, 3, {1, 2, 3}, false},
    {"middle down", Op::MoveDown, 1, {2, 1, 3}, true},
    {"top down", Op::MoveDown, 0, {1, 3, 2}, true},
    {"bottom down", Op::MoveDown, 2, {1, 2, 3}, false},
    {"negative down", Op::MoveDown, -1, {1, 2, 3}, false},
    {"remove top", Op::Remove, 0, {1, 2}, true},
    {"remove bottom", Op::Remove, 2, {2, 3}, true},
    {"remove outside", Op::Remove, 3, {1, 2, 3}, false},
    {"new", Op::New, 1, {1, 2, 3, 0}, true},
    {"copy bottom", Op::Copy, 2, {1, 2, 3, 1}, true},
    {"copy outside", Op::Copy, 5, {1, 2, 3}, false},
};

TEST(PatternModel, RowsReadInReverseListOrder)
{
    ThreeLines lines;
    EXPECT_EQ(lines.rows(), QList<double>({3, 2, 1}));
    EXPECT_EQ(lines.model.columnCount(), 2);
    // The table is flat: a cell used as parent has neither columns nor rows.
    EXPECT_EQ(lines.model.columnCount(lines.model.index(0, 0)), 0);
    EXPECT_EQ(lines.model.rowCount(lines.model.index(0, 0)), 0);
    EXPECT_EQ(lines.model.headerData(0, Qt::Horizontal).toString(), QString("Стиль"));
    EXPECT_EQ(lines.model.headerData(1, Qt::Horizontal).toString(), QString("Видимость"));
    EXPECT_EQ(lines.model.index(0, 0).data(Qt::SizeHintRole).toSize(), QSize(200, 40));
    // Column 0 offers no text; its sample is painted by the delegate.
    EXPECT_FALSE(lines.model.index(0, 0).data(Qt::DisplayRole).isValid());
    EXPECT_EQ(lines.model.index(0, 1).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_TRUE(lines.model.flags(lines.model.index(0, 1)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(lines.model.flags(lines.model.index(0, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_EQ(lines.model.flags(QModelIndex()), Qt::ItemIsEnabled);
}

TEST(PatternModel, RowOperationsChangeTheListAndAnnounceIt)
{
    for (const RowCase &c : RowCases) {
        SCOPED_TRACE(c.name);
        ThreeLines lines;
        // Only real row signals are watched. A model reset would leave these counts at zero and
        // fail the test.
        QSignalSpy moved(&lines.model, &QAbstractItemModel::rowsMoved);
        QSignalSpy inserted(&lines.model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&lines.model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy aboutToMove(&lines.model, &QAbstractItemModel::rowsAboutToBeMoved);
        switch (c.op) {
        case Op::MoveUp: lines.model.moveUp(c.row); break;
        case Op::MoveDown: lines.model.moveDown(c.row); break;
        // Removal reports its outcome through the return value as well, so a row outside the table
        // must give false.
        case Op::Remove: EXPECT_EQ(lines.model.removeRows(c.row, 1), c.announced); break;
        case Op::New: lines.model.appendNewSubPattern(); break;
        case Op::Copy: lines.model.copySubPattern(c.row); break;
        }
        EXPECT_EQ(lineOffsets(lines.pattern), c.list);
        // The sum must be exactly 1 or 0, so one operation cannot be announced as, say, a removal
        // plus an insertion.
        EXPECT_EQ(moved.size() + inserted.size() + removed.size(), c.announced ? 1 : 0);
        // Views rely on the signal before a move to keep their persistent indices right, so the
        // two must come in pairs, and a refused move may send neither.
        EXPECT_EQ(aboutToMove.size(), moved.size());
        if (!inserted.isEmpty()) {
            // New and copied sub-patterns are the top row.
            EXPECT_EQ(inserted[0][1].toInt(), 0);
            EXPECT_EQ(lines.model.index(0, 0).data(Qt::UserRole).value<StrokePattern *>(),
                      lines.pattern.subPatterns().last().get());
        }
    }
}

// A view is attached because a selection survives a move only if source and destination rows are
// announced correctly.
TEST(PatternModel, MiddleRowUpMovesTheRowsAsTheViewSeesThem)
{
    ThreeLines lines;
    QTableView view;
    view.setModel(&lines.model);
    view.selectRow(1);
    lines.model.moveUp(1);
    EXPECT_EQ(lineOffsets(lines.pattern), QList<double>({1, 3, 2}));
    // Offset 2 went from row 1 to row 0, so the rows 3, 2, 1 became 2, 3, 1.
    EXPECT_EQ(lines.rows(), QList<double>({2, 3, 1}));
    // The selection followed the moved row.
    EXPECT_EQ(view.selectionModel()->selectedRows().value(0).row(), 0);
    // The downward direction deserves its own check: Qt names the gap to insert before, so moving
    // row 0 below row 1 has destination 2, and beginMoveRows() refuses 1.
    lines.model.moveDown(0);
    EXPECT_EQ(lines.rows(), QList<double>({3, 2, 1}));
    EXPECT_EQ(view.selectionModel()->selectedRows().value(0).row(), 1);
}

// Row 0 is list index 2, and the copy is appended as index 3.
TEST(PatternModel, CopyIsIndependentOfItsSource)
{
    ThreeLines lines;
    lines.model.copySubPattern(0);
    auto &subs = lines.pattern.subPatterns();
    ASSERT_EQ(subs.size(), 4);
    // A sub-pattern holds its parts by pointer, so copying just the pointers would make both rows
    // edit the same line.
    EXPECT_NE(subs[3]->line, subs[2]->line);
    subs[3]->line->offset = 9;
    subs[3]->line->dashPattern = {4, 2};
    EXPECT_EQ(subs[2]->line->offset, 3);
    EXPECT_TRUE(subs[2]->line->dashPattern.isEmpty());
}

TEST(PatternModel, CheckBoxTogglesTheCurrentPart)
{
    ThreeLines lines;
    // A marker row: the check box is the current part's flag, not the line's.
    auto marker = std::make_shared<StrokePattern>();
    marker->beginMarker->enabled = true;
    marker->setCurrentAttr(marker->beginMarker);
    lines.pattern.addSubPattern(marker);
    // The marker was added past the model, so the pattern is set again. As the last in the list it
    // is now row 0.
    lines.model.setPattern(&lines.pattern);

    QSignalSpy changed(&lines.model, &QAbstractItemModel::dataChanged);
    EXPECT_TRUE(lines.model.setData(lines.model.index(0, 1), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(marker->beginMarker->enabled);
    EXPECT_FALSE(marker->line->enabled);
    EXPECT_EQ(lines.model.index(0, 1).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    ASSERT_EQ(changed.size(), 1);
    // The range covers both columns although only the check box was clicked, so the sample in
    // column 0 is refreshed too.
    EXPECT_EQ(changed[0][0].toModelIndex(), lines.model.index(0, 0));
    EXPECT_EQ(changed[0][1].toModelIndex(), lines.model.index(0, 1));
    EXPECT_TRUE(lines.model.setData(lines.model.index(0, 1), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(marker->beginMarker->enabled);

    // Other roles, invalid indices and a part-less sub-pattern are refused.
    EXPECT_FALSE(lines.model.setData(lines.model.index(1, 1), Qt::Unchecked, Qt::EditRole));
    EXPECT_FALSE(lines.model.setData(QModelIndex(), Qt::Unchecked, Qt::CheckStateRole));
    // currentAttr() gives access to the pointer itself, so this leaves the sub-pattern without a
    // current part.
    marker->currentAttr().reset();
    EXPECT_FALSE(lines.model.setData(lines.model.index(0, 1), Qt::Unchecked, Qt::CheckStateRole));
    // Without a part the cell still reports a state, unchecked, instead of no value.
    EXPECT_EQ(lines.model.index(0, 1).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // Just the two accepted calls were announced; the three refused ones added nothing.
    EXPECT_EQ(changed.size(), 2);
}

// Table row 2 is list index 0, so the 8 takes the place of offset 1 while the signal names row 2.
TEST(PatternModel, ReplaceAnnouncesTheRow)
{
    ThreeLines lines;
    auto replacement = std::make_shared<StrokePattern>();
    replacement->line->offset = 8;
    QSignalSpy changed(&lines.model, &QAbstractItemModel::dataChanged);
    lines.model.replaceSubPattern(2, replacement);
    EXPECT_EQ(lineOffsets(lines.pattern), QList<double>({8, 2, 3}));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex(), lines.model.index(2, 0));
}

// With no pattern set, the columns remain but there are no rows, and the row operations must
// return without touching a list.
TEST(PatternModel, WithoutAPatternNothingHappens)
{
    TorvelPatternModel model;
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 2);
    model.appendNewSubPattern();
    model.copySubPattern(0);
    model.moveUp(1);
    model.moveDown(0);
    EXPECT_FALSE(model.removeRows(0, 1));
    EXPECT_EQ(inserted.size(), 0);
    EXPECT_FALSE(model.index(0, 1).data(Qt::CheckStateRole).isValid());
}

// A white sample stays visible on a grey ground; a black one needs none.
TEST(PatternDelegate, LightSamplesGetAGreyGround)
{
    for (const bool white : {true, false}) {
        TorvelStrokePattern pattern;
        auto sub = std::make_shared<StrokePattern>();
        sub->line->enabled = true;
        // With the style colour switched off, defaultColor decides how the sample is drawn.
        sub->line->useStyleColor = false;
        sub->line->defaultColor = white ? Qt::white : Qt::black;
        pattern.addSubPattern(sub);
        TorvelPatternModel model;
        model.setPattern(&pattern);
        QTableView view;
        view.setModel(&model);
        // A view does not take ownership of its delegates; the parent passed here deletes it.
        view.setItemDelegateForColumn(0, new PatternDelegate(&view));
        view.resize(400, 120);
        // Column width and row height match the 200 x 40 size hint, so the sample gets its usual
        // room.
        view.setColumnWidth(0, 200);
        view.setRowHeight(0, 40);
        view.show();
        // The viewport is grabbed, not the whole view, because visualRect() gives viewport
        // coordinates.
        const QImage image = view.viewport()->grab().toImage();
        const QRect cell = view.visualRect(model.index(0, 0));
        // A corner of the cell, away from the line.
        const QRgb corner = image.pixel(cell.left() + 3, cell.top() + 3);
        if (white) {
            // The ground must be dark enough to set off white, yet still a light grey: between 150
            // and 230.
            EXPECT_LT(qGray(corner), 230) << qGray(corner);
            EXPECT_GT(qGray(corner), 150) << qGray(corner);
        } else {
            // Two corners of equal, light colour mean that the black sample got no ground of its
            // own.
            EXPECT_EQ(QColor(corner), QColor(image.pixel(cell.right() - 3, cell.top() + 3)));
            EXPECT_GT(qGray(corner), 230) << qGray(corner);
        }
        // The sample is drawn along the middle of the cell, in black (the
        // style colour) or white.
        const int middle = cell.center().y();
        const QRgb onLine = image.pixel(cell.center().x(), middle);
        // One comparison serves both rounds: the white sample must be above 200 and the black one
        // must not.
        EXPECT_EQ(qGray(onLine) > 200, white) << qGray(onLine);
    }
}

// The sample shows a hidden or shifted sub-pattern on the line all the same.
TEST(PatternDelegate, SampleOfAHiddenShiftedSubPattern)
{
    StrokePattern sub;
    sub.line->enabled = false;
    sub.line->offset = 12;
    QImage image(200, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintSubPatternSample(&painter, sub, QRectF(0, 0, 200, 40), norvia::StraightForm);
    // Painting is finished before the pixels are counted.
    painter.end();
    // Rows 19 to 21 surround the middle of the 40 pixel high image. More than 100 dark pixels
    // across a width of 200 mean a line and not a stray mark.
    EXPECT_GT(countPixels(image, QRect(0, 19, 200, 3), isDark), 100);
    // The upper 15 rows stay empty, where a line shifted upwards by its offset could have ended
    // up.
    EXPECT_EQ(countPixels(image, QRect(0, 0, 200, 15), isDark), 0);
    // The sub-pattern itself is left as it was.
    EXPECT_FALSE(sub.line->enabled);
    EXPECT_EQ(sub.line->offset, 12);
}

} // namespace
