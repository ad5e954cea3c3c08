/*
 * Asks a list model to shift its selected rows one place up or down, then selects each row again
 * at the position recorded for it.
 */
#include <norvia/gui/ListSelection.h>

#include <QAbstractItemModel>
#include <QItemSelectionModel>

#include <algorithm>

namespace norvia::gui {

namespace {

void moveSelection(QItemSelectionModel *selection, int step)
{
    if (!selection || !selection->model())
        return;
    QAbstractItemModel *model = selection->model();
    QList<int> rows;
    for (const QModelIndex &index : selection->selectedRows())
        rows << index.row();
    // selectedRows gives no promised order, and the edge test below needs the row nearest the edge
    // first.
    std::sort(rows.begin(), rows.end());
    if (step > 0)
        std::reverse(rows.begin(), rows.end());
    const int count = model->rowCount();
    QList<int> moved;
    // The edge a block of selected rows sits against.
    int blocked = step < 0 ? -1 : count;
    // Moving up in a list of five with rows 0, 1 and 3 selected: row 0 is at the edge and stays,
    // row 1 stays because row 0 blocks it, and row 3 moves to 2. Rows 0, 1 and 2 end up selected.
    for (const int row : rows) {
        const int target = row + step;
        if (target == blocked || target < 0 || target >= count) {
            blocked = row;
            moved << row;
            continue;
        }
        if (model->moveRows(QModelIndex(), row, 1, QModelIndex(), target))
            moved << target;
        else
            moved << row;
    }
    selection->clearSelection();
    for (const int row : moved)
        selection->select(model->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

} // namespace

void upListSelectionForModel(QItemSelectionModel *selection)
{
    moveSelection(selection, -1);
}

void downListSelectionForModel(QItemSelectionModel *selection)
{
    moveSelection(selection, 1);
}

} // namespace norvia::gui
