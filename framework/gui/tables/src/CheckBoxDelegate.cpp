/*
 * Paints a cell's check state as a centred box and turns clicks and keys into setData calls on the
 * model. paint and editorEvent both take the box from checkBoxRect, so the area that reacts is the
 * one drawn. The delegate keeps no state of its own: the next value is worked out from the model's
 * current one.
 */
#include <norvia/gui/CheckBoxDelegate.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace norvia::gui {

namespace {

QStyle *styleOf(const QStyleOptionViewItem &option)
{
    return option.widget ? option.widget->style() : QApplication::style();
}

} // namespace

CheckBoxDelegate::CheckBoxDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

CheckBoxDelegate::~CheckBoxDelegate() = default;

QRect CheckBoxDelegate::checkBoxRect(const QStyleOptionViewItem &option)
{
    QStyleOptionButton box;
    box.rect = option.rect;
    // Only the size is taken from the style, since its position is that of a check box with a
    // label beside it. A 16 by 16 indicator in a 100 by 30 cell at the origin is moved to start at
    // (42, 7).
    const QRect indicator = styleOf(option)->subElementRect(QStyle::SE_CheckBoxIndicator, &box, option.widget);
    QRect centred(QPoint(0, 0), indicator.size());
    centred.moveCenter(option.rect.center());
    return centred;
}

void CheckBoxDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // Text and the standard check indicator are removed so that the style draws the cell's
    // background and selection without a second box beside the centred one.
    background.text.clear();
    background.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    background.features &= ~QStyleOptionViewItem::HasDisplay;
    QStyle *style = styleOf(option);
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);

    const QVariant state = index.data(Qt::CheckStateRole);
    // A cell without a check state gets its background but no box, and editorEvent ignores it
    // likewise.
    if (!state.isValid())
        return;
    QStyleOptionButton box;
    box.rect = checkBoxRect(option);
    box.state = QStyle::State_None;
    // Enabled follows the model's flags for the cell, the same flags editorEvent tests before
    // toggling.
    if (index.flags() & Qt::ItemIsEnabled)
        box.state |= QStyle::State_Enabled;
    switch (static_cast<Qt::CheckState>(state.toInt())) {
    case Qt::Checked: box.state |= QStyle::State_On; break;
    case Qt::PartiallyChecked: box.state |= QStyle::State_NoChange; break;
    case Qt::Unchecked: box.state |= QStyle::State_Off; break;
    }
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, option.widget);
}

QSize CheckBoxDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Grows the usual hint where needed, leaving 2 pixels around the box: a 16 by 16 box asks for
    // at least 20 by 20.
    return QStyledItemDelegate::sizeHint(option, index).expandedTo(checkBoxRect(option).size() + QSize(4, 4));
}

QWidget *CheckBoxDelegate::createEditor(QWidget *, const QStyleOptionViewItem &, const QModelIndex &) const
{
    return nullptr;
}

bool CheckBoxDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    const Qt::ItemFlags flags = model->flags(index);
    // False leaves the event unhandled, so the view can go on with its own treatment of it.
    if (!(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled))
        return false;
    const QVariant state = index.data(Qt::CheckStateRole);
    if (!state.isValid())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // Swallowed on the box, so a double click does not toggle twice.
        auto *mouse = static_cast<QMouseEvent *>(event);
        return mouse->button() == Qt::LeftButton && checkBoxRect(option).contains(mouse->pos());
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The toggle happens on release, so a press on the box that is let go elsewhere changes
        // nothing.
        if (mouse->button() != Qt::LeftButton || !checkBoxRect(option).contains(mouse->pos()))
            return false;
        break;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Space && key != Qt::Key_Select)
            return false;
        break;
    }
    default:
        return false;
    }
    // A partially checked box becomes checked, and a checked one unchecked; the user cannot bring
    // back the partial state from here.
    const Qt::CheckState next = static_cast<Qt::CheckState>(state.toInt()) == Qt::Checked ? Qt::Unchecked : Qt::Checked;
    // The model's answer is returned, so a refused change counts as an unhandled event.
    return model->setData(index, next, Qt::CheckStateRole);
}

} // namespace norvia::gui
