/*
 * Hands out the selection of a list view as standard items in row order, and follows each
 * selection change with a signal that carries those items.
 */
#include <norvia/yarvik/WebListView.h>

#include <QStandardItemModel>

#include <algorithm>

namespace norvia {

QList<QStandardItem *> WebListView::selectedItems() const
{
    const auto *items = qobject_cast<const QStandardItemModel *>(model());
    // No items come back without a selection model, or when the model is of another kind, such as
    // a proxy.
    if (!items || !selectionModel())
        return {};
    QModelIndexList indexes = selectionModel()->selectedIndexes();
    // Qt promises no order for selected indexes, so they are sorted here.
    std::sort(indexes.begin(), indexes.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QList<QStandardItem *> result;
    for (const QModelIndex &index : indexes)
        if (QStandardItem *item = items->itemFromIndex(index))
            result << item;
    return result;
}

void WebListView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QListView::selectionChanged(selected, deselected);
    emit selectionChanged(selectedItems());
}

} // namespace norvia
