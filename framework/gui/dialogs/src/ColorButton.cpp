/*
 * A push button that paints a colour swatch over its face, and a subclass that opens a colour
 * dialog on a click. Picked colours go through setColor(), as the program's do, so repainting and
 * colorChanged happen in one place.
 */
#include <norvia/gui/ColorButton.h>

#include <norvia/gui/DialogAnswerer.h>

#include <QColorDialog>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

namespace norvia::gui {

ButtonWithColor::ButtonWithColor(QWidget *parent, const QColor &color)
    : QPushButton(parent)
    , m_color(color)
{
}

ButtonWithColor::~ButtonWithColor() = default;

// An equal colour is ignored without a signal, which keeps two buttons connected to each other
// from calling back and forth.
void ButtonWithColor::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    emit colorChanged(m_color);
}

void ButtonWithColor::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    const QRect swatch = contents.adjusted(3, 3, -3, -3);
    if (swatch.isEmpty())
        return;
    QPainter painter(this);
    if (m_color.alpha() < 255) {
        // A checker board shows through a transparent colour.
        const int cell = 4;
        // The sum of column and row decides the shade: cell (1, 0) is odd and grey, (1, 1) even
        // and white. Clipping to the swatch trims the last cells when its size is no multiple of
        // 4.
        for (int y = swatch.top(); y <= swatch.bottom(); y += cell)
            for (int x = swatch.left(); x <= swatch.right(); x += cell)
                painter.fillRect(QRect(x, y, cell, cell).intersected(swatch),
                                 ((x - swatch.left()) / cell + (y - swatch.top()) / cell) % 2 ? Qt::lightGray : Qt::white);
    }
    // Painted over the board, so a translucent colour lets it through; a disabled button shows
    // opaque grey instead of its colour.
    painter.fillRect(swatch, isEnabled() ? m_color : QColor(Qt::lightGray));
    painter.setPen(palette().color(QPalette::Dark));
    // A one-pixel outline reaches one pixel past the rectangle's width and height; the reduction
    // keeps it inside the swatch.
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));
}

ColorButton::ColorButton(QWidget *parent, const QColor &color)
    : ButtonWithColor(parent, color)
{
    connect(this, &QPushButton::clicked, this, &ColorButton::onClicked);
}

void ColorButton::setTransparencyAllowed(bool allowed)
{
    m_transparencyAllowed = allowed;
}

// An invalid colour means the dialog was not accepted; onClicked() then leaves the button
// unchanged.
QColor ColorButton::pickColor(const QColor &current)
{
    QColorDialog dialog(current, this);
    dialog.setWindowTitle(tr("Выбор цвета"));
    dialog.setOption(QColorDialog::ShowAlphaChannel, m_transparencyAllowed);
    if (execDialog(dialog) != QDialog::Accepted)
        return QColor();
    return dialog.currentColor();
}

void ColorButton::onClicked()
{
    QColor chosen = pickColor(color());
    if (!chosen.isValid())
        return;
    // The button may already hold a translucent colour from its constructor or setColor(), and the
    // dialog starts from it; the picked colour is made opaque here.
    if (!m_transparencyAllowed)
        chosen.setAlpha(255);
    setColor(chosen);
}

} // namespace norvia::gui
