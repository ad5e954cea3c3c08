#pragma once
// The item delegate of the program's theme for editable cells: rows are
// tall enough for the editor, and the editor fills the whole cell.

#include <QStyledItemDelegate>

namespace norvia::theme {

class DefaultDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit DefaultDelegate(QObject *parent = nullptr);
    ~DefaultDelegate() override;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
};

} // namespace norvia::theme
