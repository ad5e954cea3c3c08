#pragma once
// Driving the family's geometry editors as the property panel does: the
// editor's own tree view, offscreen, its rows found by path, values typed
// into the in-place editors and committed.

#include <norvia/gui/CoordinateLineEdit.h>
#include <norvia/gui/GeometryEditorWidget.h>
#include <norvia/gui/PointEdit.h>
#include <norvia/gui/SpinBox.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <deque>
#include <variant>

namespace norvia::testing {

// The model index of a row path (rows from the top); column 1 is the value.
inline QModelIndex rowAt(const gui::GeometryEditorWidget &editor, const std::deque<int> &path, int column = 1)
{
    const QAbstractItemModel *model = editor.nodesModel();
    QModelIndex index;
    for (size_t i = 0; i < path.size(); ++i)
        index = model->index(path[i], i + 1 == path.size() ? column : 0, index);
    return index;
}

// What the user types: a point into both fields, or a text into the one field.
using Typed = std::variant<QPointF, QString>;

inline void typeInto(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

inline QString number(double value)
{
    return QString::number(value, 'g', 17);
}

// Opens the row's editor in the editor's tree view, types and commits; false
// when no editor opens.
inline bool typeIntoRow(gui::GeometryEditorWidget &editor, const QModelIndex &index, const Typed &input)
{
    QTreeView *view = editor.treeView();
    view->setCurrentIndex(index);
    view->edit(index);
    QWidget *opened = view->indexWidget(index);
    if (!opened)
        return false;
    QAbstractItemDelegate *delegate = view->itemDelegate();
    if (auto *point = qobject_cast<gui::PointEdit *>(opened)) {
        const QPointF p = std::get<QPointF>(input);
        typeInto(point->xEdit(), number(p.x()));
        typeInto(point->yEdit(), number(p.y()));
        QTest::keyClick(point->yEdit(), Qt::Key_Return);
    } else if (auto *line = qobject_cast<gui::CoordinateLineEdit *>(opened)) {
        typeInto(line, std::get<QString>(input));
        QTest::keyClick(line, Qt::Key_Return);
    } else if (auto *spin = qobject_cast<gui::DoubleSpinBox *>(opened)) {
        QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(spin, std::get<QString>(input));
        QTest::keyClick(spin, Qt::Key_Return);
    } else if (auto *text = qobject_cast<QPlainTextEdit *>(opened)) {
        text->selectAll();
        QTest::keyClick(text, Qt::Key_Backspace);
        QTest::keyClicks(text, std::get<QString>(input));
        // Return is a line break here: the edit ends as leaving the field does.
        emit delegate->commitData(text);
        emit delegate->closeEditor(text);
    } else {
        ADD_FAILURE() << "an editor of an unexpected kind: " << opened->metaObject()->className();
        return false;
    }
    QApplication::processEvents();
    return true;
}

} // namespace norvia::testing
