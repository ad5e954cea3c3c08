/*
 * Draws the held pattern across the whole widget on each repaint, or a centred notice when there
 * is none.
 */
#include "StrokePatternPreview.h"

#include <norvia/style/StrokePainter.h>

#include <QPainter>

void StrokePatternPreview::paintEvent(QPaintEvent *event)
{
    // The frame comes first, so the sample is drawn over it.
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (m_pattern) {
        norvia::paintSample(&painter, m_pattern.get(), QRectF(0, 0, width(), height()), norvia::WaveForm);
        return;
    }
    QFont font{QString()};
    font.setPointSize(20);
    painter.setFont(font);
    painter.drawText(rect(), Qt::AlignCenter, tr("Предпросмотр отсутствует"));
}
