/*
 * Applies one tool of an OGR style string, a pen, brush or symbol, to a render style. applyTo()
 * looks at the tool's type and the style's class and hands over to the reader for that pair; for a
 * collection it calls itself on the parts the tool concerns. The readers change only what they
 * find, so a colour missing from the tool leaves the style's own. The tool is borrowed: it must
 * outlive this object and is not freed here.
 */
#include <norvia/ogr/OgrStylePartSupport.h>

#include <norvia/render/CollectionStyle.h>
#include <norvia/render/GeometryStyleClass.h>
#include <norvia/render/PolygonStyle.h>
#include <norvia/render/SimpleStyles.h>

#include <ogr_api.h>

namespace norvia {

namespace {

enum ToolType { Pen = 1, Brush = 2, Symbol = 3 };
// Parameter numbers start again for each tool type, so a value means something only together with
// its tool: 0 is the colour of a pen but the foreground of a brush.
enum Parameter { PenColor = 0, PenWidth = 1, BrushForeColor = 0, BrushBackColor = 1, SymbolColor = 2 };

// The parts of a collection a tool of the type reaches, in the order it reaches them.
QList<const char *> collectionClasses(int type)
{
    switch (type) {
    case Pen:
        // A pen draws lines and also the outlines of polygons, so it reaches both.
        return {render::LinearGeometryClass::Id, render::PolygonalGeometryClass::Id};
    case Brush:
        return {render::PolygonalGeometryClass::Id};
    case Symbol:
        return {render::PointGeometryClass::Id};
    default:
        return {};
    }
}

} // namespace

OgrStylePartSupport::OgrStylePartSupport(void *styleTool) : m_tool(styleTool)
{
    // Makes OGR convert sizes to pixels, whatever unit the style string uses; getWidth() relies on
    // it, as its callers store the number as pixels.
    OGR_ST_SetUnit(static_cast<OGRStyleToolH>(m_tool), OGRSTUPixel, 1.0);
}

int OgrStylePartSupport::type() const
{
    return OGR_ST_GetType(static_cast<OGRStyleToolH>(m_tool));
}

// Returns an invalid colour when the parameter is absent, cannot be parsed or has a part above
// 255, the most a QColor part can hold. Callers test isValid() to tell this from a real colour.
QColor OgrStylePartSupport::getColor(int parameter) const
{
    auto *tool = static_cast<OGRStyleToolH>(m_tool);
    int isNull = 1;
    const char *text = OGR_ST_GetParamStr(tool, parameter, &isNull);
    int red = 0, green = 0, blue = 0, alpha = 0;
    if (isNull || !text || !OGR_ST_GetRGBFromString(tool, text, &red, &green, &blue, &alpha))
        return {};
    if (red > 255 || green > 255 || blue > 255 || alpha > 255)
        return {};
    return QColor(red, green, blue, alpha);
}

double OgrStylePartSupport::getWidth() const
{
    int isNull = 1;
    return OGR_ST_GetParamDbl(static_cast<OGRStyleToolH>(m_tool), PenWidth, &isNull);
}

void OgrStylePartSupport::readPenStyle(render::LineStringStyleImpl &style) const
{
    const QColor color = getColor(PenColor);
    if (color.isValid())
        style.setColor(color);
    style.setWidth(render::UnitValue(&render::Unit::pixel(), getWidth()));
}

// For a polygon the pen describes the outline. A polygon style without one is left alone, and the
// colour is set only if the outline's style can take one, while the width is set in either case.
void OgrStylePartSupport::readPenStyle(render::PolygonStyleImpl &style) const
{
    const std::shared_ptr<render::LineStringStyle> periphery = style.peripheryStyle();
    if (!periphery)
        return;
    const QColor color = getColor(PenColor);
    if (auto *colored = dynamic_cast<render::ColoredStyle *>(periphery.get()); colored && color.isValid())
        colored->setColor(color);
    periphery->setWidth(render::UnitValue(&render::Unit::pixel(), getWidth()));
}

void OgrStylePartSupport::readBrushStyle(render::PolygonStyleImpl &style) const
{
    const std::shared_ptr<render::PolygonFillStyle> area = style.areaStyle();
    if (!area)
        return;
    // Foreground and background are read independently, so a brush that names just one of them
    // leaves the other as it was.
    const QColor fore = getColor(BrushForeColor);
    if (fore.isValid())
        area->setColor(fore);
    const QColor back = getColor(BrushBackColor);
    if (back.isValid())
        area->setBgColor(back);
}

void OgrStylePartSupport::readSymbol(render::PointStyleImpl &style) const
{
    const QColor color = getColor(SymbolColor);
    if (color.isValid())
        style.setColor(color);
}

// The order of the tests matters: the concrete styles come first, the general coloured style after
// them, and collections last. A tool type other than the three changes nothing.
void OgrStylePartSupport::applyTo(render::Style &style) const
{
    const int tool = type();
    if (tool != Pen && tool != Brush && tool != Symbol)
        return;
    if (auto *polygon = dynamic_cast<render::PolygonStyleImpl *>(&style)) {
        if (tool == Pen)
            readPenStyle(*polygon);
        else if (tool == Brush)
            readBrushStyle(*polygon);
        // Returns for a symbol as well, so that a polygon never reaches the branches below.
        return;
    }
    if (auto *line = dynamic_cast<render::LineStringStyleImpl *>(&style); line && tool == Pen) {
        readPenStyle(*line);
        return;
    }
    if (auto *point = dynamic_cast<render::PointStyleImpl *>(&style); point && tool == Symbol) {
        readSymbol(*point);
        return;
    }
    // Reached by coloured styles of other classes, and by lines and points whose tool is not the
    // one meant for them; they take a colour and nothing more.
    if (auto *colored = dynamic_cast<render::ColoredStyle *>(&style)) {
        const int parameter = tool == Pen ? PenColor : tool == Brush ? BrushBackColor : SymbolColor;
        colored->setColor(getColor(parameter));
        return;
    }
    if (auto *collection = dynamic_cast<render::CollectionStyle *>(&style)) {
        // A collection may lack a style for some class, and that class is then passed over. The
        // call repeats the whole choice for each part, so a pen sets a line's style and a
        // polygon's outline in one go.
        for (const char *id : collectionClasses(tool))
            if (const render::StylePtr part = collection->style(QString::fromLatin1(id)))
                applyTo(*part);
    }
}

} // namespace norvia
