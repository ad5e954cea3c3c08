/*
 * Strokes a polyline with a layered pattern. A style streamed in through operator<< sets pattern,
 * colour and width; draw then cuts the line to the clip rectangle and gives each piece to a fresh
 * StrokePainter, once for each sub-pattern.
 */
#include <norvia/style/TorvelStrokePainter.h>

#include <norvia/style/StrokePainter.h>
#include <norvia/style/TorvelLineStyle.h>

#include <norvia/geometry/Measures.h>
#include <norvia/geometry/Operations.h>

#include <algorithm>

namespace norvia {

TorvelStrokePainter::TorvelStrokePainter(QPainter *painter, double dpi, bool cosmetic)
    : m_painter(painter), m_dpi(dpi), m_cosmetic(cosmetic)
{
}

TorvelStrokePainter &TorvelStrokePainter::operator<<(const TorvelLineStyle &style)
{
    m_pattern = style.torvelPattern();
    m_color = style.color();
    m_width = style.width();
    m_crossroads = style.crossroad();
    return *this;
}

void TorvelStrokePainter::draw(const QLineF &line)
{
    draw(QPolygonF(QVector<QPointF>{line.p1(), line.p2()}));
}

void TorvelStrokePainter::draw(const QPolygonF &line)
{
    // A single point has no direction to stroke, and until a style with a pattern is streamed in
    // there is nothing to draw.
    if (line.size() <= 1 || !m_pattern)
        return;
    double reach = 0;
    for (const auto &subPattern : m_pattern->subPatterns())
        reach = std::max(reach, subPattern->extension());
    // The extension counts in line widths: an extension of 3 at a width of 2 device units widens
    // the clip by 6.
    const double margin = reach * m_width.toDeviceUnits(m_dpi);
    // Lines just outside the visible area still show their wide parts.
    const QRectF clip = m_clipRect.adjusted(-margin, -margin, margin, margin);
    double distance = 0;
    for (const auto &[piece, cutBefore] : geometry::cutPolyline(line, clip)) {
        // Keeps dashes and markers in step across cuts: a piece of length 5 after 10 hidden units
        // starts at 10, and the next starts at 15 plus its own cutBefore.
        distance += cutBefore;
        for (const auto &subPattern : m_pattern->subPatterns())
            drawSubPattern(piece, *subPattern, distance);
        distance += geometry::polylineLength(piece);
    }
}

void TorvelStrokePainter::drawSubPattern(const QPolygonF &polyline, const StrokePattern &subPattern, double startDistance)
{
    StrokePainterContext context{m_painter, &subPattern, m_dpi, m_color, m_width, m_clipRect, startDistance, m_cosmetic};
    StrokePainter(context).draw(polyline);
}

void TorvelStrokePainter::drawPhaseSubPattern(const QPolygonF &polyline, int index)
{
    if (!m_pattern || index < 0 || index >= m_pattern->subPatterns().size())
        return;
    drawSubPattern(polyline, *m_pattern->subPatterns().at(index), 0);
}

} // namespace norvia
