/*
 * Draws outlines and shapes on a painter so that they invert what lies beneath. The constructor
 * puts the painter into difference mode with a white pen and no brush, and the drawing methods
 * pass straight on to it. The painter is held by reference and must outlive this object.
 */
#include <norvia/render/InverseColorPainterModifier.h>

#include <QPainter>
#include <QPainterPath>

namespace norvia::render {

// White in difference mode gives 255 − destination in every channel.
InverseColorPainterModifier::InverseColorPainterModifier(QPainter &painter) : m_painter(painter)
{
    m_painter.save();
    m_painter.setCompositionMode(QPainter::CompositionMode_Difference);
    // Width 0 is a cosmetic pen: one pixel wide at any scale.
    m_painter.setPen(QPen(Qt::white, 0));
    m_painter.setBrush(Qt::NoBrush);
}

// Width and style can change but the colour stays white, as a darker one would invert only in
// part.
void InverseColorPainterModifier::setPen(double width, Qt::PenStyle style)
{
    QPen pen(QBrush(Qt::white), width, style);
    m_painter.setPen(pen);
}

void InverseColorPainterModifier::setBrush(Qt::BrushStyle style)
{
    m_painter.setBrush(QBrush(Qt::white, style));
}

void InverseColorPainterModifier::drawPath(const QPainterPath &path)
{
    m_painter.drawPath(path);
}

void InverseColorPainterModifier::drawPolygon(const QPolygonF &polygon)
{
    m_painter.drawPolygon(polygon);
}

void InverseColorPainterModifier::drawPolyline(const QPolygonF &polyline)
{
    m_painter.drawPolyline(polyline);
}

} // namespace norvia::render
