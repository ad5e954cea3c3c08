/*
 * Implements a button that holds a colour, paints it as a swatch and lets the user change it. A
 * click opens the colour dialog; an accepted colour goes through setColor(), which stores it and
 * emits colorChanged().
 */
#include "ColorButton.h"

#include <norvia/gui/DialogAnswerer.h>

#include <QPainter>

ColorButton::ColorButton(QWidget *parent, const QColor &color) : QPushButton(parent), m_color(color)
{
    connect(this, &QPushButton::clicked, this, &ColorButton::on_clicked);
}

void ColorButton::setColor(const QColor &color)
{
    const bool differs = color != m_color;
    m_color = color;
    if (differs)
        update();
    emit colorChanged(m_color);
}

void ColorButton::on_clicked()
{
    QColorDialog dialog(m_color, parentWidget());
    dialog.setWindowTitle(tr("Choose color"));
    dialog.setOptions(m_options);
    if (norvia::gui::execDialog(dialog) != QDialog::Accepted)
        return;
    const QColor chosen = dialog.currentColor();
    // Accepting the old colour again also emits the signal.
    if (chosen.isValid())
        setColor(chosen);
}

void ColorButton::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    const int a = width() / 8;
    const int b = height() / 8;
    // The corners are inclusive: a button of 80 by 24 has a = 10 and b = 3, so the swatch runs
    // from (11, 4) to (68, 19), with equal margins on opposite sides.
    const QRect swatch(QPoint(a + 1, b + 1), QPoint(width() - 1 - a - 1, height() - 1 - b - 1));
    QPainter painter(this);
    if (isEnabled()) {
        painter.fillRect(swatch, m_color);
    } else {
        painter.setPen(m_color);
        painter.setBrush(Qt::NoBrush);
        // A stroked rectangle covers one pixel more than the rectangle.
        painter.drawRect(swatch.adjusted(0, 0, -1, -1));
    }
}
