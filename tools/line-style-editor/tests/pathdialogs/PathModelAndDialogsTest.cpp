/*
 * Checks the table models behind a painter path, a dash pattern and a list of intervals, the
 * delegate that edits an element's type, and the two dialogs built on the list models. The path
 * tests mostly change a fresh triangle model through its public calls and compare path() as text,
 * so a wrong rebuild shows up as a readable string. Signal spies accompany the edits because views
 * refresh from those signals. The dialog tests press buttons found by object name and read the
 * list back after the steps.
 */
#include "../support/EditorTesting.h"

#include "IntervalDialogs.h"
#include "PainterPathModel.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTableView>

using namespace editor_testing;

namespace {

QString pathToText(const QPainterPath &path)
{
    return norvia::pathToText(path);
}

// An open path of exactly three elements: without closeSubpath no fourth element leads back to the
// start, and the row counts below rely on that.
QPainterPath triangle()
{
    QPainterPath path;
    path.moveTo(0, -1);
    path.lineTo(1, 1);
    path.lineTo(-1, 1);
    return path;
}

TEST(PainterPathModel, RowsAreThePathElements)
{
    PainterPathModel model(triangle());
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);
    EXPECT_EQ(model.index(0, 0).data().toString(), QString("Сдвиг"));
    EXPECT_EQ(model.index(1, 0).data().toString(), QString("Линия"));
    // The display role gives a word, the edit role the number of the element type: 1 is
    // QPainterPath::LineToElement, 0 a move.
    EXPECT_EQ(model.index(1, 0).data(Qt::EditRole).toInt(), 1);
    EXPECT_EQ(model.index(2, 1).data().toDouble(), -1);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QString("Тип"));
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QString("Y"));
    EXPECT_FALSE(model.headerData(3, Qt::Horizontal).isValid());
    EXPECT_EQ(pathToText(model.path()), pathToText(triangle()));
    EXPECT_TRUE(PainterPathModel().path().isEmpty());
}

// Each case edits row 0 of a fresh model. Result and signal are checked apart because they can
// differ: a text in a number cell makes setData return false, yet dataChanged is still sent, while
// a role other than EditRole gives neither.
TEST(PainterPathModel, SetDataTable)
{
    const struct
    {
        int column;
        QVariant value;
        int role;
        bool answer;
        bool announced;
        const char *path;
    } cases[] = {
        {1, 2.5, Qt::EditRole, true, true, "M 2.5 -1 L 1 1 L -1 1 "},
        {2, "x", Qt::EditRole, false, true, "M 0 0 L 1 1 L -1 1 "},
        // A path cannot begin with a line: Qt starts it at the origin.
        {0, 1, Qt::EditRole, true, true, "M 0 0 L 0 -1 L 1 1 L -1 1 "},
        {0, "abc", Qt::EditRole, false, true, "M 0 -1 L 1 1 L -1 1 "},
        {1, 2.5, Qt::DisplayRole, false, false, "M 0 -1 L 1 1 L -1 1 "},
    };
    for (const auto &c : cases) {
        PainterPathModel model(triangle());
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        const QModelIndex index = model.index(0, c.column);
        EXPECT_EQ(model.setData(index, c.value, c.role), c.answer) << c.column;
        EXPECT_EQ(changed.size(), c.announced ? 1 : 0) << c.column;
        if (c.column == 2 && !c.answer) {
            // A text stores 0.
            EXPECT_EQ(model.index(0, 2).data().toDouble(), 0);
            continue;
        }
        EXPECT_EQ(pathToText(model.path()).toStdString(), std::string(c.path)) << c.column;
    }
    EXPECT_FALSE(PainterPathModel(triangle()).setData(QModelIndex(), 1, Qt::EditRole));
}

// The number 2 is QPainterPath::CurveToElement, a kind the model has no word for. path() still
// uses the point and joins it with a line, so the row is not lost in the rebuild.
TEST(PainterPathModel, UnexpectedKindsRebuildAsLines)
{
    PainterPathModel model(triangle());
    model.setData(model.index(1, 0), 2);
    EXPECT_EQ(model.index(1, 0).data().toString(), QString("Unexpected"));
    EXPECT_EQ(pathToText(model.path()), QString("M 0 -1 L 1 1 L -1 1 "));
}

// Moving row 1 up puts the line to 1,1 before the move to 0,-1. The rebuilt path then starts at
// the origin, hence M 0 0 L 1 1 M 0 -1 L -1 1. A move past either end does nothing and sends no
// signal.
TEST(PainterPathModel, MovesAppendsAndRemovals)
{
    const struct
    {
        const char *name;
        std::function<void(PainterPathModel &)> op;
        const char *path;
        int signals_;
    } cases[] = {
        {"up", [](PainterPathModel &m) { m.moveUp(1); }, "M 0 0 L 1 1 M 0 -1 L -1 1 ", 1},
        {"down", [](PainterPathModel &m) { m.moveDown(1); }, "M 0 -1 L -1 1 L 1 1 ", 1},
        {"top up", [](PainterPathModel &m) { m.moveUp(0); }, "M 0 -1 L 1 1 L -1 1 ", 0},
        {"bottom down", [](PainterPathModel &m) { m.moveDown(2); }, "M 0 -1 L 1 1 L -1 1 ", 0},
        {"append", [](PainterPathModel &m) { m.appendElement(0, 3, 4); }, "M 0 -1 L 1 1 L -1 1 M 3 4 ", 1},
        {"remove", [](PainterPathModel &m) { m.removeRows(1, 1); }, "M 0 -1 L -1 1 ", 1},
    };
    for (const auto &c : cases) {
        PainterPathModel model(triangle());
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        c.op(model);
        EXPECT_EQ(pathToText(model.path()).toStdString(), std::string(c.path)) << c.name;
        // The sum over the three spies shows that a change is announced once, not as a removal
        // followed by an insertion.
        EXPECT_EQ(moved.size() + inserted.size() + removed.size(), c.signals_) << c.name;
    }
}

TEST(PathElementTypeDelegate, EditorOpensOnTheRowsKind)
{
    PainterPathModel model(triangle());
    PathElementTypeDelegate delegate;
    QWidget parent;
    QStyleOptionViewItem option;
    option.rect = QRect(5, 6, 80, 20);
    // The editor also has a parent that would delete it. Declared after the parent, it is deleted
    // first by the unique_ptr, and the parent forgets it.
    std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, option, model.index(1, 0)));
    auto *combo = qobject_cast<QComboBox *>(editor.get());
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), QString("Сдвиг"));
    delegate.setEditorData(combo, model.index(1, 0));
    EXPECT_EQ(combo->currentText(), QString("Линия"));
    combo->setCurrentIndex(0);
    delegate.setModelData(combo, &model, model.index(1, 0));
    EXPECT_EQ(model.index(1, 0).data(Qt::EditRole).toInt(), 0);
    delegate.updateEditorGeometry(combo, option, model.index(1, 0));
    EXPECT_EQ(combo->geometry(), option.rect);
}

// Zero is the lowest value taken. A refused value leaves the old one in place and, unlike in the
// path model, sends no dataChanged.
TEST(IntervalModels, CellsTakeNumbersThatAreNotNegative)
{
    const struct
    {
        QVariant value;
        bool accepted;
        double stored;
    } cases[] = {{-1, false, 2}, {0, true, 0}, {"x", false, 2}, {3.5, true, 3.5}};
    for (const auto &c : cases) {
        DashPatternModel dashes;
        dashes.setDashPairs({{1, 2}});
        IntervalModel intervals;
        intervals.appendIntervals({2});
        QSignalSpy dashChanged(&dashes, &QAbstractItemModel::dataChanged);
        EXPECT_EQ(dashes.setData(dashes.index(0, 1), c.value), c.accepted);
        EXPECT_EQ(dashes.index(0, 1).data().toDouble(), c.stored);
        EXPECT_EQ(dashChanged.size(), c.accepted ? 1 : 0);
        EXPECT_EQ(intervals.setData(intervals.index(0, 0), c.value), c.accepted);
        EXPECT_EQ(intervals.intervals().value(0), c.stored);
    }
    DashPatternModel dashes;
    EXPECT_EQ(dashes.headerData(0, Qt::Horizontal).toString(), QString("Линия"));
    EXPECT_EQ(dashes.headerData(1, Qt::Horizontal).toString(), QString("Пробел"));
    EXPECT_EQ(dashes.headerData(0, Qt::Vertical).toInt(), 1);
    EXPECT_EQ(IntervalModel().headerData(0, Qt::Horizontal).toString(), QString("Промежутки"));
}

TEST(IntervalDialogs, LoadAddRemoveAndGiveBack)
{
    DashPatternDialog dashes;
    EXPECT_EQ(dashes.windowTitle(), QString("Шаблон пунктира"));
    EXPECT_TRUE(dashes.dashPattern().isEmpty());
    dashes.addRow(); // no model: nothing
    DashPatternModel dashModel;
    dashes.setModel(&dashModel);
    dashes.setDashPattern({4, 2, 1});
    // An odd list fills the last row only halfway: 4 2 1 becomes the rows 4,2 and 1 with an empty
    // gap, and the empty cell is left out when the list is read back.
    EXPECT_EQ(dashModel.rowCount(), 2);
    EXPECT_FALSE(dashModel.index(1, 1).data().isValid());
    EXPECT_EQ(dashes.dashPattern(), QVector<double>({4, 2, 1}));
    dashes.findChild<QPushButton *>("addButton")->click();
    // A new row holds two zeros. The half-filled row before it still gives a single number, so the
    // list has five entries, not six.
    EXPECT_EQ(dashes.dashPattern(), QVector<double>({4, 2, 1, 0, 0}));
    dashes.findChild<QPushButton *>("removeButton")->click(); // nothing selected
    EXPECT_EQ(dashModel.rowCount(), 3);
    dashes.findChild<QTableView *>("tableView")->selectRow(0);
    dashes.findChild<QPushButton *>("removeButton")->click();
    EXPECT_EQ(dashes.dashPattern(), QVector<double>({1, 0, 0}));
    dashes.setDashPattern({});
    EXPECT_TRUE(dashes.dashPattern().isEmpty());

    MarkerIntervalDialog intervals;
    EXPECT_EQ(intervals.windowTitle(), QString("Задание промежутков"));
    IntervalModel intervalModel;
    intervals.setModel(&intervalModel);
    intervals.setIntervals({3, 5});
    intervals.findChild<QPushButton *>("addButton")->click();
    // Here a row is a single number, so adding gives one zero, and removing row 1 takes only the
    // 5.
    EXPECT_EQ(intervals.intervals(), QVector<double>({3, 5, 0}));
    intervals.findChild<QTableView *>("tableView")->selectRow(1);
    intervals.findChild<QPushButton *>("removeButton")->click();
    EXPECT_EQ(intervals.intervals(), QVector<double>({3, 0}));
    EXPECT_FALSE(intervals.windowFlags() & Qt::WindowContextHelpButtonHint);
}

} // namespace
