#pragma once
// Shows a cell's check state (Qt::CheckStateRole) as a centred check box
// and toggles it through the model's setData: a left click on the box, or
// Space / Select on the current cell. Cells the model does not flag as
// user-checkable and enabled are only painted.

#include <QStyledItemDelegate>

namespace norvia::gui {

class CheckBoxDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit CheckBoxDelegate(QObject *parent = nullptr);
    ~CheckBoxDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // No text editor: the box is the editor.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // Where the box is drawn inside a cell.
    static QRect checkBoxRect(const QStyleOptionViewItem &option);
};

} // namespace norvia::gui
