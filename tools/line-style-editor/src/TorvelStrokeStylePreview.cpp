/*
 * Draws the preview afresh on each paint from the pattern, width, colour and grid switch of the
 * style widget, and keeps no copy of them. Without a style widget or a pattern it shows a text
 * instead. Otherwise one stroke painter draws the four quadrants, and the grid goes on top of the
 * lower two.
 */
#include "TorvelStrokeStylePreview.h"

#include "TorvelStrokeStyleWidget.h"

#include <norvia/style/StrokePainter.h>
#include <norvia/style/TorvelStrokePainter.h>

#include <QPainter>

namespace {

constexpr double PreviewDpi = 96.0;

QPolygonF samplePoints(double x, double y, double w, double h, norvia::StrokeForm form)
{
    return QPolygonF(norvia::formPoints(QRectF(x, y, w, h), form));
}

} // namespace

void TorvelStrokeStylePreview::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    const norvia::TorvelStrokePattern *pattern = m_styleWidget ? m_styleWidget->pattern() : nullptr;
    if (!pattern) {
        QFont font{QString()};
        font.setPointSize(20);
        painter.setFont(font);
        painter.drawText(rect(), Qt::AlignCenter, tr("Нет предпросмотра"));
        return;
    }
    const int W1 = width() - 1, H1 = height() - 1;
    // The halves are rounded down and up, so that they add up to the full size: for a width of
    // 200, W1 is 199, wl is 99 and wr is 100.
    const int wl = W1 / 2, hl = H1 / 2, wr = (W1 + 1) / 2, hr = (H1 + 1) / 2;
    painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);

    norvia::TorvelStrokePainter stroke(&painter, PreviewDpi, true);
    stroke.setClipRect(QRectF(0, 0, width(), height()));
    // The document owns the pattern: the painter only borrows it.
    stroke.setPattern(std::shared_ptr<const norvia::TorvelStrokePattern>(std::shared_ptr<void>(), pattern));
    stroke.setColor(m_styleWidget->previewColor());
    stroke.setWidth(m_styleWidget->previewWidth());

    painter.save();
    stroke.draw(samplePoints(0, 0, wl + 1, hl + 1, norvia::WaveForm));
    stroke.draw(samplePoints(0, hl, wr, hr, norvia::StraightForm));
    // Only the right-hand draws come after this, so the order of the four calls matters.
    painter.setRenderHint(QPainter::Antialiasing, false);
    stroke.draw(samplePoints(wl, 0, wr, hr, norvia::WaveForm));
    stroke.draw(samplePoints(wl, hl, W1 - wl + 1, H1 - hl + 1, norvia::StraightForm));
    // Brings antialiasing back for the grid and drops other painter state set since save().
    painter.restore();

    if (m_styleWidget->showGrid()) {
        drawGrid(painter, 0, hl, wr, hr);
        drawGrid(painter, wl, hl, W1 - wl + 1, H1 - hl + 1);
    }
}

void TorvelStrokeStylePreview::drawGrid(QPainter &painter, int x, int y, int w, int h) const
{
    // Converted at the same resolution as the stroke, so that a cell is as high as the line is
    // wide.
    const double c = m_styleWidget->previewWidth().toDeviceUnits(PreviewDpi);
    // This also keeps a zero width from dividing by zero below and from giving loops that never
    // advance.
    if (c < 1)
        return;
    const double dx = 0.1 * w - c;
    // For h = 100 and c = 8, int(12.5) / 2 is 6, so dy = 50 - 48 + 4 = 6. Grid lines then fall at
    // 46 and 54, with the middle of the quadrant, 50, halfway between.
    const double dy = h / 2 - (int(h / c) / 2) * c + c / 2;
    const QTransform shift = QTransform::fromTranslate(dx, dy);
    const double xEnd = x + 0.9 * w;
    const double bottom = y + h;
    for (double gx = x; gx <= xEnd; gx += c)
        painter.drawLine(shift.map(QLineF(gx, y, gx, bottom)));
    for (double gy = y; gy <= bottom; gy = int(gy + c))
        painter.drawLine(shift.map(QLineF(x, gy, xEnd, gy)));
}
