/*
 * Sizes table cells so that an in-place editor fits: the row height hint leaves room for a framed
 * line edit, and the editor then gets the whole cell rectangle.
 */
#include <norvia/theme/DefaultDelegate.h>

#include <QFontMetrics>
#include <QWidget>

namespace norvia::theme {

namespace {
// Room for a line edit's frame around the text.
constexpr int EditorFrame = 8;
} // namespace

DefaultDelegate::DefaultDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

DefaultDelegate::~DefaultDelegate() = default;

QSize DefaultDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The height may grow but does not shrink: a font 16 pixels high asks for 24, while a base
    // hint of 30 stays.
    size.setHeight(std::max(size.height(), QFontMetrics(option.font).height() + EditorFrame));
    return size;
}

void DefaultDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                           const QModelIndex &) const
{
    if (editor)
        editor->setGeometry(option.rect);
}

} // namespace norvia::theme
