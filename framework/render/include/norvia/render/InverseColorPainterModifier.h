#pragma once
// Draws in inverse colours: every pixel a shape covers takes the inverse of
// what lies below it, so marks stay visible on any background. Creating the
// modifier saves the painter's state; the caller restores it
// (QPainter::restore) when the inverse drawing is done.

#include <Qt>

class QPainter;
class QPainterPath;
class QPolygonF;

namespace norvia::render {

class InverseColorPainterModifier
{
public:
    explicit InverseColorPainterModifier(QPainter &painter);
    explicit InverseColorPainterModifier(QPainter *painter) : InverseColorPainterModifier(*painter) {}

    void setPen(double width, Qt::PenStyle style);
    void setBrush(Qt::BrushStyle style);
    void drawPath(const QPainterPath &path);
    void drawPolygon(const QPolygonF &polygon);
    void drawPolyline(const QPolygonF &polyline);

    QPainter &painter() const { return m_painter; }

private:
    QPainter &m_painter;
};

} // namespace norvia::render
