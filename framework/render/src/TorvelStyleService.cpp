/*
 * Lets callers describe a style with one data structure: each overload unpacks its fields, in the
 * order expected, into the overload that takes them as separate arguments.
 */
#include <norvia/render/TorvelStyleService.h>

namespace norvia::render {

TorvelStyleService::~TorvelStyleService() = default;

std::shared_ptr<PointStyle> TorvelStyleService::createPointStyle(const FontStyleData &d)
{
    return createPointStyle(d.font, d.symbol, d.color, d.rotation, d.shadow, d.outline);
}

std::shared_ptr<PointStyle> TorvelStyleService::createPointStyle(const PictureData &d)
{
    return createPointStyle(d.size, d.fileName, d.color, d.showBackground, d.applyColor, d.showActualSize);
}

std::shared_ptr<LineStringStyle> TorvelStyleService::createLineStringStyle(const LineStyleData &d)
{
    return createLineStringStyle(d.pattern, d.color, d.width);
}

std::shared_ptr<PolygonStyle> TorvelStyleService::createTorvelPolygonStyle(const PolygonStyleData &d)
{
    // The border fields go first and the area fields after them; two patterns and three colours
    // pass through here, so a swapped pair could go unnoticed.
    return createTorvelPolygonStyle(d.border.pattern, d.border.color, d.border.width, d.area.pattern, d.area.color,
                                    d.area.bgColor);
}

std::shared_ptr<TextStyle> TorvelStyleService::createTorvelTextStyle(const TextStyleData &d)
{
    // The shadow has no switch of its own in the long overload, so a text without one gets a
    // transparent shadow colour.
    const QColor shadowColor = d.shadow ? QColor(Qt::gray) : QColor(Qt::transparent);
    return createTorvelTextStyle(d.font, d.color, d.backgroundColor, d.background, d.lineSpace,
                                 createLineStringStyle(d.calloutLine), Qt::AlignmentFlag(int(d.alignment)),
                                 d.letterSpacing, d.capitals, shadowColor, d.underline);
}

StylePtr TorvelStyleService::styleFromString(const QString &text, const StyleTranslationRules &rules)
{
    // Text and rules are passed on unchanged; parsing is left entirely to styleFromStringImpl.
    return styleFromStringImpl(text, rules);
}

} // namespace norvia::render
