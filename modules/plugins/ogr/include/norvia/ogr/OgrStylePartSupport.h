#pragma once
// One tool (PEN, BRUSH, SYMBOL, ...) of an OGR style string, read into the
// framework's plain styles. Sizes are read in pixels whatever unit the
// string used. The tool handle is borrowed, not owned.

#include <norvia/ogr/OgrExport.h>

#include <QColor>

namespace norvia {

namespace render {
class LineStringStyleImpl;
class PointStyleImpl;
class PolygonStyleImpl;
class Style;
} // namespace render

class NORVIA_OGR_EXPORT OgrStylePartSupport
{
public:
    explicit OgrStylePartSupport(void *styleTool);

    // OGR's tool type (1 pen, 2 brush, 3 symbol, 4 label).
    int type() const;
    // Invalid when the parameter is unset or not a colour of 8-bit parts.
    QColor getColor(int parameter) const;
    // 0 when the pen has no width.
    double getWidth() const;

    void readPenStyle(render::LineStringStyleImpl &style) const;
    void readPenStyle(render::PolygonStyleImpl &style) const;
    void readBrushStyle(render::PolygonStyleImpl &style) const;
    void readSymbol(render::PointStyleImpl &style) const;

    // The tool applied to the style by its kind; tools other than pen,
    // brush and symbol, and styles of no known kind, change nothing.
    void applyTo(render::Style &style) const;

private:
    void *m_tool;
};

} // namespace norvia
