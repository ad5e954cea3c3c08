/*
 * Builds the concrete style objects from plain values and turns styles back into plain data. The
 * create...Data methods test the style's real type: on a match they copy its fields, otherwise
 * they fall back to defaults, several of which keep the colour of the style passed in. Conversion
 * to and from strings is left to MapBasicStyleTranslator. The file also holds PolygonIterator,
 * which walks along a polyline and finds the point at a given length.
 */
#include <norvia/style/TorvelStyleServiceImpl.h>

#include <norvia/style/FontSymbolStyle.h>
#include <norvia/style/MapBasicStyleTranslator.h>
#include <norvia/style/OverrideTorvelTextStyle.h>
#include <norvia/style/PictureSymbolStyle.h>
#include <norvia/style/Torvel3SymbolStyle.h>
#include <norvia/style/TorvelCollectionStyle.h>
#include <norvia/style/TorvelFillStyle.h>
#include <norvia/style/TorvelLineStyle.h>
#include <norvia/style/TorvelPolygonStyle.h>

#include <norvia/utils/Numbers.h>

#include <QLineF>

#include <cmath>

namespace norvia {

namespace {

// Lets the black and white outlines through and turns any other number into NoOutline. It is
// applied both when a font style is built and when its data is read, so an unknown value passes in
// neither direction.
render::FontStyleData::OutlineType knownOutline(int type)
{
    return (type == render::PointStyle::BlackOutline || type == render::PointStyle::WhiteOutline)
               ? render::FontStyleData::OutlineType(type)
               : render::PointStyle::NoOutline;
}

// A null style takes the fallback too, since dynamic_cast of a null pointer gives null. Callers
// can therefore pass style.get() unchecked.
QColor colorOf(const render::Style *style, const QColor &fallback)
{
    if (const auto *colored = dynamic_cast<const render::ColoredStyle *>(style))
        return colored->color();
    return fallback;
}

} // namespace

TorvelStyleServiceImpl &TorvelStyleServiceImpl::instance()
{
    // Built on the first call and kept until the program ends; the language makes this
    // initialisation happen once even if several threads arrive together.
    static TorvelStyleServiceImpl service;
    return service;
}

std::shared_ptr<render::PointStyle> TorvelStyleServiceImpl::createPointStyle(const QFont &font, const QChar &symbol,
                                                                             const QColor &color, double rotation,
                                                                             bool shadow,
                                                                             render::FontStyleData::OutlineType outline)
{
    auto style = std::make_shared<FontSymbolStyle>(font, symbol, color, rotation, shadow);
    style->setOutline(knownOutline(outline));
    return style;
}

std::shared_ptr<render::PointStyle> TorvelStyleServiceImpl::createPointStyle(int symbol, const QColor &color, int pointSize)
{
    // The constructor takes the point size first and the symbol second, the reverse of this
    // method's order. Both are int, so a swap would compile unnoticed.
    return std::make_shared<Torvel3SymbolStyle>(pointSize, symbol, color);
}

std::shared_ptr<render::PointStyle> TorvelStyleServiceImpl::createPointStyle(const render::UnitSize &size,
                                                                             const QString &fileName, const QColor &color,
                                                                             bool showBackground, bool applyColor,
                                                                             bool showActualSize)
{
    auto style = std::make_shared<PictureSymbolStyle>(size, fileName);
    style->setColor(color);
    style->setShowBackGround(showBackground);
    style->setApplyColor(applyColor);
    style->setShowActualSize(showActualSize);
    return style;
}

std::shared_ptr<render::LineStringStyle> TorvelStyleServiceImpl::createLineStringStyle(int pattern, const QColor &color,
                                                                                       const render::UnitValue &width)
{
    return std::make_shared<TorvelLineStyle>(width, PatternCode(pattern), color);
}

std::shared_ptr<render::PolygonFillStyle> TorvelStyleServiceImpl::createTorvelPolygonFillStyle(const render::FillStyleData &data)
{
    return std::make_shared<TorvelFillStyle>(data.pattern, data.color, data.bgColor);
}

std::shared_ptr<render::PolygonFillStyle> TorvelStyleServiceImpl::createPolygonFillStyle(int pattern, const QColor &color,
                                                                                         const QColor &bgColor)
{
    auto style = std::make_shared<TorvelFillStyle>(pattern, color, Qt::transparent);
    style->setBgColor(bgColor);
    return style;
}

std::shared_ptr<render::PolygonStyle> TorvelStyleServiceImpl::createTorvelPolygonStyle(int linePattern,
                                                                                       const QColor &lineColor,
                                                                                       const render::UnitValue &width,
                                                                                       int fillPattern,
                                                                                       const QColor &fillColor,
                                                                                       const QColor &bgColor)
{
    auto style = std::make_shared<TorvelPolygonStyle>();
    auto border = createLineStringStyle(linePattern, lineColor, width);
    // createLineStringStyle returns the base type although it builds a TorvelLineStyle, so the
    // cast recovers the type that the periphery needs.
    style->setPeripheryStyle(std::dynamic_pointer_cast<TorvelLineStyle>(border));
    style->setAreaStyle(createPolygonFillStyle(fillPattern, fillColor, bgColor));
    return style;
}

std::shared_ptr<render::TextStyle> TorvelStyleServiceImpl::createTorvelTextStyle(
    const QFont &font, const QColor &color, const QColor &bgColor, render::TextRenderer::BackgroundType background,
    render::TextRenderer::LineSpace lineSpace, std::shared_ptr<render::LineStringStyle> calloutLine,
    Qt::AlignmentFlag alignment, bool letterSpacing, bool capitals, const QColor &shadowColor, bool underline)
{
    auto style = std::make_shared<OverrideTorvelTextStyle>();
    // Both references point into the new style, so each setter below changes the object that is
    // returned.
    TorvelTextStyleData &data = style->data();
    render::TextRenderer &renderer = data.textRendererRef();
    // The font is copied because the underline argument replaces whatever underline the caller's
    // font has.
    QFont underlined(font);
    underlined.setUnderline(underline);
    renderer.setFont(underlined);
    // QFont reports a point size of -1 when it was set in pixels. The pixel size is then converted
    // to points at the default resolution; at 96 dpi, for example, 16 pixels would be 12 points.
    data.setFontSize(font.pointSizeF() > 0 ? font.pointSizeF()
                                           : render::Unit::point().fromDeviceUnits(font.pixelSize(), render::DefaultDpi));
    renderer.setColor(color);
    renderer.setBackgroundColor(bgColor);
    renderer.setTextBackground(background);
    renderer.setLineSpace(lineSpace);
    // A callout line of another type, or none, arrives at setLineStyle as null.
    data.setLineStyle(std::dynamic_pointer_cast<TorvelLineStyle>(calloutLine));
    renderer.setAlignment(alignment);
    renderer.setLetterSpacing(letterSpacing);
    renderer.setCapital(capitals);
    // There is no separate shadow argument: a fully transparent colour means no shadow, and an
    // alpha of even 1 turns it on. When it is off, the renderer's shadow colour is left as it was.
    const bool shadow = shadowColor.alpha() != 0;
    renderer.enableShadow(shadow);
    if (shadow)
        renderer.setShadowColor(shadowColor);
    return style;
}

std::shared_ptr<render::TextStyle> TorvelStyleServiceImpl::createTorvelTextStyleSimple()
{
    return std::make_shared<OverrideTorvelTextStyle>();
}

std::shared_ptr<render::CollectionStyle> TorvelStyleServiceImpl::createTorvelCollection()
{
    return std::make_shared<TorvelCollectionStyle>();
}

QString TorvelStyleServiceImpl::stringFromStyle(const render::StylePtr &style, const render::StyleTranslationRules &rules)
{
    // A translator is made for each call with the caller's rules, so no rules carry over from one
    // call to the next.
    return MapBasicStyleTranslator(rules).stringFromStyle(style);
}

render::StylePtr TorvelStyleServiceImpl::styleFromStringImpl(const QString &text, const render::StyleTranslationRules &rules)
{
    return render::StylePtr(MapBasicStyleTranslator(rules).styleFromString(text));
}

render::FontStyleData TorvelStyleServiceImpl::createFontData(std::shared_ptr<render::PointStyle> style)
{
    if (const auto *font = dynamic_cast<const FontSymbolStyle *>(style.get())) {
        render::FontStyleData data;
        data.font = font->font();
        data.symbol = font->symbol();
        data.color = font->color();
        data.rotation = font->rotation();
        data.shadow = font->shadow();
        data.outline = knownOutline(font->outline());
        return data;
    }
    // A null or different style gives the default symbol, black or in the colour the style
    // carries.
    return defaultFontStyleData(colorOf(style.get(), Qt::black));
}

render::PictureData TorvelStyleServiceImpl::createPictureData(std::shared_ptr<render::PointStyle> style)
{
    render::PictureData data;
    if (const auto *picture = dynamic_cast<const PictureSymbolStyle *>(style.get())) {
        data.size = picture->unitSize();
        data.fileName = picture->filename();
        data.color = picture->color();
        data.showBackground = picture->showBackground();
        data.applyColor = picture->applyColor();
        data.showActualSize = picture->showActualSize();
        return data;
    }
    // For a null style or another type the result is an empty picture of size zero. The fields not
    // set here keep what PictureData starts with.
    data.size = render::UnitSize(render::Unit::pixel(), 0);
    data.color = Qt::transparent;
    data.showActualSize = true;
    return data;
}

render::SymbolData TorvelStyleServiceImpl::createSymbolData(std::shared_ptr<render::PointStyle> style)
{
    render::SymbolData data;
    if (const auto *symbol = dynamic_cast<const Torvel3SymbolStyle *>(style.get())) {
        data.color = symbol->color();
        data.pointSize = symbol->pointSize();
        data.symbol = symbol->symbol();
        return data;
    }
    // Unlike the font, line and fill fallbacks, this one is fixed: the colour of an unrecognised
    // style is not carried over.
    data.color = Qt::red;
    data.pointSize = 8;
    data.symbol = 36;
    return data;
}

render::LineStyleData TorvelStyleServiceImpl::createLineStyleData(std::shared_ptr<render::LineStringStyle> style)
{
    if (const auto *pen = dynamic_cast<const TorvelLineStyle *>(style.get())) {
        render::LineStyleData data;
        // The style holds the pattern wrapped as PatternCode; the data carries the bare code,
        // which createLineStringStyle wraps again.
        data.pattern = pen->pattern().code();
        data.color = pen->color();
        data.width = pen->width();
        return data;
    }
    return defaultLineStyleData(colorOf(style.get(), Qt::black));
}

render::FillStyleData TorvelStyleServiceImpl::createFillStyleData(std::shared_ptr<render::PolygonFillStyle> style)
{
    if (const auto *brush = dynamic_cast<const TorvelFillStyle *>(style.get())) {
        render::FillStyleData data;
        data.pattern = brush->fillStyle();
        data.color = brush->color();
        data.bgColor = brush->bgColor();
        return data;
    }
    // With no style at all this gives a solid gray fill, as gray is opaque.
    return defaultFillStyleData(colorOf(style.get(), Qt::gray));
}

// Tries the most detailed reading first: a TorvelPolygonStyle gives full border and area data, a
// generic polygon style gives the colours of its two parts, a coloured style gives one colour for
// both, and anything else gives gray with a white border.
render::PolygonStyleData TorvelStyleServiceImpl::createPolygonStyleData(std::shared_ptr<render::Style> style)
{
    if (const auto *polygon = dynamic_cast<const TorvelPolygonStyle *>(style.get())) {
        render::PolygonStyleData data;
        // The parts go through their own converters, so a missing one still yields usable data: a
        // solid black line one pixel wide, or a solid gray fill.
        data.border = createLineStyleData(polygon->peripheryStyle());
        data.area = createFillStyleData(polygon->areaStyle());
        return data;
    }
    if (const auto *generic = dynamic_cast<const render::PolygonStyleImpl *>(style.get())) {
        // A missing part gives the colour a missing style of its kind gives.
        const auto area = generic->areaStyle();
        const auto border = generic->peripheryStyle();
        return defaultPolygonStyleData(area ? area->color() : QColor(Qt::gray),
                                       colorOf(border.get(), Qt::white));
    }
    // One colour has to serve for both parts, so the border cannot be told from the area.
    if (const auto *colored = dynamic_cast<const render::ColoredStyle *>(style.get()))
        return defaultPolygonStyleData(colored->color(), colored->color());
    return defaultPolygonStyleData(Qt::gray, Qt::white);
}

render::TextStyleData TorvelStyleServiceImpl::createTextStyleData(std::shared_ptr<render::Style> style)
{
    if (const auto *text = dynamic_cast<const OverrideTorvelTextStyle *>(style.get()))
        return textStyleDataFromMITextStyleData(text->data());
    // Reached for null and for styles that are not an OverrideTorvelTextStyle; the remaining
    // fields keep the values TextStyleData starts with.
    render::TextStyleData data;
    data.color = Qt::black;
    data.backgroundColor = Qt::transparent;
    data.calloutLine.pattern = 1;
    data.calloutLine.color = Qt::white;
    data.calloutLine.width = render::UnitValue(render::Unit::pixel(), 1);
    data.alignment = Qt::Alignment();
    return data;
}

render::TextStyleData TorvelStyleServiceImpl::textStyleDataFromMITextStyleData(const TorvelTextStyleData &source)
{
    const render::TextRenderer &renderer = source.textRendererRef();
    render::TextStyleData data;
    data.font = renderer.fontRef();
    data.color = renderer.color();
    data.backgroundColor = renderer.backgroundColor();
    data.background = renderer.textBackground();
    data.lineSpace = renderer.lineSpace();
    // The line style passes through the general converter, so a text without a callout line gets
    // the default line data and not an error.
    data.calloutLine = createLineStyleData(source.lineStyle());
    data.alignment = renderer.alignment();
    data.letterSpacing = renderer.letterSpacing();
    data.capitals = renderer.capital();
    data.shadow = source.shadow();
    // Underline is a property of the font here, so it is read from there and repeated as a field
    // of its own.
    data.underline = renderer.fontRef().underline();
    return data;
}

render::FontStyleData TorvelStyleServiceImpl::defaultFontStyleData(const QColor &color)
{
    render::FontStyleData data;
    data.font = QFont(QString::fromLatin1(FontSymbolStyle::DefaultFamily));
    data.font.setPointSize(12);
    data.symbol = QChar(FontSymbolStyle::DefaultSymbol);
    data.color = color;
    return data;
}

render::LineStyleData TorvelStyleServiceImpl::defaultLineStyleData(const QColor &color)
{
    render::LineStyleData data;
    data.pattern = TorvelLineStyle::SolidPattern;
    data.color = color;
    data.width = render::UnitValue(render::Unit::pixel(), 1);
    return data;
}

render::FillStyleData TorvelStyleServiceImpl::defaultFillStyleData(const QColor &color)
{
    render::FillStyleData data;
    // A fully transparent colour becomes NoFill: Qt::transparent has alpha 0, while Qt::gray has
    // 255 and gives SolidFill.
    data.pattern = color.alpha() != 0 ? TorvelFillStyle::SolidFill : TorvelFillStyle::NoFill;
    data.color = color;
    data.bgColor = Qt::black;
    return data;
}

// The fill colour comes first and the line colour second, although the border is filled in first
// below. Both are QColor, so mixed-up arguments would still compile.
render::PolygonStyleData TorvelStyleServiceImpl::defaultPolygonStyleData(const QColor &fillColor, const QColor &lineColor)
{
    render::PolygonStyleData data;
    data.border = defaultLineStyleData(lineColor);
    data.area = defaultFillStyleData(fillColor);
    return data;
}

// Keeps a pointer to the polygon and another into its points, so the polygon must outlive the
// iterator and must not be changed meanwhile.
PolygonIterator::PolygonIterator(const QPolygonF &polygon)
    : m_polygon(&polygon), m_currentPoint(polygon.constData())
{
}

bool PolygonIterator::isLastSegment() const
{
    // True when the current point and its successor are the final pair: with 4 points that is
    // index 2, as 2 + 2 >= 4. It also holds for a polygon of one point, which keeps stepNext from
    // moving.
    return m_currentPoint + 2 >= m_polygon->constData() + m_polygon->size();
}

double PolygonIterator::segmentLength() const
{
    return QLineF(m_currentPoint[0], m_currentPoint[1]).length();
}

void PolygonIterator::stepNext()
{
    if (isLastSegment())
        return;
    // The length is added before the step because segmentLength measures from the current point.
    // After it, m_passedLength is again the length up to m_currentPoint.
    m_passedLength += segmentLength();
    ++m_currentPoint;
}

// Returns the point at this length from the start. The iterator only moves forward, so ask for
// lengths in ascending order. On (0,0), (10,0), (10,10) a length of 15 steps once and gives
// (10,5); asking for 4 afterwards gives (10,0), the current vertex. At least two points are
// needed, since the next point is read without a check.
QPointF PolygonIterator::pointAtLength(double length)
{
    double rest = length - m_passedLength;
    if (utils::fuzzyZeroSign(rest, 1e12) <= 0)
        return *m_currentPoint;
    while (rest > segmentLength() && !isLastSegment()) {
        // The old segment must be subtracted before stepping, as segmentLength then measures the
        // next one.
        rest -= segmentLength();
        stepNext();
    }
    const QPointF start = m_currentPoint[0];
    const QPointF end = m_currentPoint[1];
    const double segment = segmentLength();
    if (segment > rest) {
        // For ends that all but coincide the end point will do, and the division by a tiny segment
        // is avoided.
        if (utils::fuzzyEq(start, end, 1e12))
            return end;
        return start + (end - start) * (rest / segment);
    }
    // At or beyond the segment's end (on the last segment: beyond the polyline).
    return end;
}

} // namespace norvia
