#pragma once
// A list of a service's entries (its layers) that reports the items of its
// selection as they change.

#include <QListView>

class QStandardItem;

namespace norvia {

class WebListView : public QListView
{
    Q_OBJECT
public:
    using QListView::QListView;

    // The selected items, in row order; empty without a QStandardItemModel.
    QList<QStandardItem *> selectedItems() const;

signals:
    void selectionChanged(const QList<QStandardItem *> &selected);

protected slots:
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
};

} // namespace norvia
