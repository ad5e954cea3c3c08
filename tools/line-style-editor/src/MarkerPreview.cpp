/*
 * Keeps a shared marker and paints it as a sample inside the frame, or a centred word when there
 * is no figure to draw.
 */
#include "MarkerPreview.h"

#include <norvia/style/StrokePainter.h>

#include <QPainter>

void MarkerPreview::setMarker(std::shared_ptr<norvia::Marker> marker)
{
    m_marker = std::move(marker);
    update();
}

void MarkerPreview::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    // The null test comes first because the path is read through the pointer.
    if (!m_marker || m_marker->path.isEmpty()) {
        painter.drawText(rect(), Qt::AlignCenter, tr("Нет"));
        return;
    }
    norvia::paintSampleMarker(&painter, m_marker.get(), QRectF(0, 0, width(), height()));
}
