#pragma once
// Draws a pen pattern with the colour and width of a line style: the line
// is cut to the visible area, and every piece starts its dashes and markers
// at its distance along the whole line.

#include <norvia/style/TorvelStrokePattern.h>

#include <norvia/render/Units.h>

#include <QColor>
#include <QLineF>
#include <QPolygonF>
#include <QRectF>

#include <memory>

class QPainter;

namespace norvia {

class TorvelLineStyle;

class TorvelStrokePainter
{
public:
    TorvelStrokePainter(QPainter *painter, double dpi, bool cosmetic);

    // The visible area in device coordinates.
    void setClipRect(const QRectF &rect) { m_clipRect = rect; }
    QRectF clipRect() const { return m_clipRect; }
    void setWidth(const render::UnitValue &width) { m_width = width; }
    render::UnitValue width() const { return m_width; }
    // Held for the painter's life, so the catalogue may be reloaded meanwhile.
    void setPattern(std::shared_ptr<const TorvelStrokePattern> pattern) { m_pattern = std::move(pattern); }
    void setColor(const QColor &color) { m_color = color; }
    QColor color() const { return m_color; }
    void enableCrossroads(bool enable) { m_crossroads = enable; }
    bool crossroadsEnabled() const { return m_crossroads; }

    // Pattern, colour, width and crossroad flag of the style.
    TorvelStrokePainter &operator<<(const TorvelLineStyle &style);

    void draw(const QPolygonF &line);
    void draw(const QLineF &line);
    void drawSubPattern(const QPolygonF &polyline, const StrokePattern &subPattern, double startDistance);
    // Neither cut nor clipped; phases start at distance 0.
    void drawPhaseSubPattern(const QPolygonF &polyline, int index);

private:
    QRectF m_clipRect{0, 0, 0, 0};
    render::UnitValue m_width;
    QColor m_color;
    std::shared_ptr<const TorvelStrokePattern> m_pattern;
    QPainter *m_painter;
    double m_dpi;
    bool m_crossroads = false;
    bool m_cosmetic;
};

} // namespace norvia
