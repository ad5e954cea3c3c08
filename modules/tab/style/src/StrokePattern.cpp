/*
 * Holds the components of a stroke pattern (a line with its outline, and begin, end and repeated
 * markers), keeps track of which one is current, and converts them to and from an archive. The
 * enabled flags drive the pattern type, with a fixed precedence when several are set, while the
 * current component supplies the offset. Marker paths are stored as plain text. Saving a pattern
 * writes its enabled components and the current one, and loading fills the existing component
 * objects in place.
 */
#include <norvia/style/StrokePattern.h>

#include "ArchiveItems.h"

#include <norvia/serialization/Serialization.h>

#include <QObject>
#include <QStringList>

namespace norvia {

using serialization::ItemKey;

// A new component follows the style's colour and width. defaultColor and defaultWidth count only
// once the matching useStyle flag is cleared.
BaseStrokePatternAttributes::BaseStrokePatternAttributes()
    : offset(0), baseWidth(1), defaultColor(Qt::black), defaultWidth(render::Unit::pixel(), 1.0), opacity(1),
      joinStyle(Qt::BevelJoin), capStyle(Qt::FlatCap), enabled(false), useStyleColor(true), useStyleWidth(true)
{
}

void Marker::enableFill(bool fill)
{
    // The fill flag has no field of its own: it lives in the path's fill rule, winding for filled
    // and odd-even for hollow. Assigning a new path therefore replaces the flag as well.
    path.setFillRule(fill ? Qt::WindingFill : Qt::OddEvenFill);
}

Qt::BrushStyle Marker::brushStyle() const
{
    return path.fillRule() == Qt::WindingFill ? Qt::SolidPattern : Qt::NoBrush;
}

// StrokePattern ------------------------------------------------------------------

StrokePattern::StrokePattern()
    : line(std::make_shared<Line>()), beginMarker(std::make_shared<Marker>()), endMarker(std::make_shared<Marker>()),
      continuousMarker(std::make_shared<ContinuousMarker>()), m_currentAttr(line)
{
    // The line is current from the start but disabled, so a new pattern draws nothing until a
    // component is enabled.
    disableAll(*this);
}

// Copies the components themselves, not the pointers, so changes to the copy do not reach the
// original.
StrokePattern::StrokePattern(const StrokePattern &other)
    : line(std::make_shared<Line>(*other.line)), beginMarker(std::make_shared<Marker>(*other.beginMarker)),
      endMarker(std::make_shared<Marker>(*other.endMarker)),
      continuousMarker(std::make_shared<ContinuousMarker>(*other.continuousMarker)), m_type(other.m_type)
{
    // The current pointer of the other pattern refers to that pattern's own component, so the copy
    // picks its counterpart by type instead.
    switch (int(m_type)) {
    case BeginMarkerType: setCurrentAttr(beginMarker); break;
    case EndMarkerType: setCurrentAttr(endMarker); break;
    case ContinuousMarkerType: setCurrentAttr(continuousMarker); break;
    default: setCurrentAttr(line); break;
    }
}

void StrokePattern::setCurrentAttr(const std::shared_ptr<BaseStrokePatternAttributes> &attr)
{
    if (attr == m_currentAttr)
        return;
    m_currentAttr = attr;
    // The type is taken from the enabled flags, not from attr. If nothing is enabled the type
    // stays as it was, which lets a hidden pattern remember its kind. Setting the component that
    // is already current returns above and leaves the type alone.
    if (const PatternTypes byPattern = typeByPattern(*this))
        m_type = byPattern;
}

double StrokePattern::offset() const
{
    return m_currentAttr ? m_currentAttr->offset : 0.0;
}

double StrokePattern::extension() const
{
    double result = std::max(line->baseWidth + line->offset, line->outline.baseWidth);
    // The cast is needed because the list must hold a single pointer type.
    for (const Marker *marker : {beginMarker.get(), endMarker.get(), static_cast<Marker *>(continuousMarker.get())}) {
        if (!marker->enabled)
            continue;
        const QRectF bounds = marker->path.boundingRect();
        // Width plus height is at least the diagonal of the box, so turning the marker cannot make
        // the box reach wider than this: a 3 by 4 figure counts 7, its diagonal is 5.
        result = std::max(result, bounds.width() + bounds.height());
    }
    return result;
}

void disableAll(StrokePattern &pattern)
{
    pattern.beginMarker->enabled = false;
    pattern.endMarker->enabled = false;
    pattern.continuousMarker->enabled = false;
    pattern.line->enabled = false;
    // The outline has its own flag and would otherwise stay enabled when the line is switched off.
    pattern.line->outline.enabled = false;
}

// The first enabled component wins, in the order line, begin, end, continuous marker; zero means
// none. An enabled outline alone does not count. choseCurrentAttrIfEnable tests in the same order,
// and the two must stay in step, or type and current component would name different parts.
StrokePattern::PatternTypes typeByPattern(const StrokePattern &pattern)
{
    if (pattern.line->enabled)
        return StrokePattern::LineType;
    if (pattern.beginMarker->enabled)
        return StrokePattern::BeginMarkerType;
    if (pattern.endMarker->enabled)
        return StrokePattern::EndMarkerType;
    if (pattern.continuousMarker->enabled)
        return StrokePattern::ContinuousMarkerType;
    return {};
}

// Returns a pointer that shares ownership with the pattern, so it can go straight to
// setCurrentAttr. Null tells the caller that nothing is enabled.
std::shared_ptr<BaseStrokePatternAttributes> choseCurrentAttrIfEnable(StrokePattern &pattern)
{
    if (pattern.line->enabled)
        return pattern.line;
    if (pattern.beginMarker->enabled)
        return pattern.beginMarker;
    if (pattern.endMarker->enabled)
        return pattern.endMarker;
    if (pattern.continuousMarker->enabled)
        return pattern.continuousMarker;
    return nullptr;
}

QString stringFromPatternType(StrokePattern::PatternTypes type)
{
    // Also names MarkerType and OutlineType, which typeByPattern does not return. A combination
    // that equals none of these values falls to the default text.
    switch (int(type)) {
    case StrokePattern::MarkerType: return QObject::tr("Линия из маркеров");
    case StrokePattern::BeginMarkerType: return QObject::tr("Начальный маркер");
    case StrokePattern::EndMarkerType: return QObject::tr("Конечный маркер");
    case StrokePattern::ContinuousMarkerType: return QObject::tr("Сплошной маркер");
    case StrokePattern::LineType: return QObject::tr("Линия");
    case StrokePattern::OutlineType: return QObject::tr("Обводка");
    default: return QObject::tr("Неизвестный тип");
    }
}

// Marker path text ---------------------------------------------------------------

QString pathToText(const QPainterPath &path)
{
    QString text;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        text += e.isMoveTo() ? QLatin1String("M") : QLatin1String("L");
        // Five significant digits are kept: 0.1234567 is written as 0.12346. The trailing space
        // does no harm, as the reader skips empty parts.
        text += QStringLiteral(" %0 %1 ").arg(e.x, 0, 'g', 5).arg(e.y, 0, 'g', 5);
    }
    return text;
}

// Reads "M x y", "L x y" and a lone Z, with the parts set apart by spaces. The first unknown
// letter, missing number or unreadable number discards the whole path, and the painter skips a
// marker whose path is empty. "M 0 0 L 4 0 L 4 2 Z" is read at token positions 0, 3, 6 and 9.
QPainterPath pathFromText(const QString &text)
{
    const QStringList tokens = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QPainterPath path;
    int i = 0;
    while (i < tokens.size()) {
        const QString &token = tokens.at(i);
        if (token == QLatin1String("Z")) {
            path.closeSubpath();
            ++i;
            continue;
        }
        const bool move = token == QLatin1String("M");
        // The bounds check keeps the two reads below inside the list: "L 4" at the end of the text
        // fails here.
        if ((!move && token != QLatin1String("L")) || i + 2 >= tokens.size())
            return {};
        bool okX = false, okY = false;
        const QPointF point(tokens.at(i + 1).toDouble(&okX), tokens.at(i + 2).toDouble(&okY));
        if (!okX || !okY)
            return {};
        if (move)
            path.moveTo(point);
        else
            path.lineTo(point);
        i += 3;
    }
    return path;
}

// Archive form ---------------------------------------------------------------------

void save(serialization::OutputArchive &archive, const BaseStrokePatternAttributes &a, unsigned short)
{
    serialization::saveItem(archive, ItemKey("enabled", 0), bool(a.enabled));
    serialization::saveItem(archive, ItemKey("useStyleColor", 1), bool(a.useStyleColor));
    serialization::saveNestedItem(archive, ItemKey("defaultColor", 2), a.defaultColor);
    serialization::saveItem(archive, ItemKey("useStyleWidth", 4), bool(a.useStyleWidth));
    serialization::saveItem(archive, ItemKey("baseWidth", 3), a.baseWidth);
    serialization::saveNestedItem(archive, ItemKey("defaultWidth", 3), a.defaultWidth);
    serialization::saveItem(archive, ItemKey("opacity", 5), a.opacity);
    style_detail::saveEnumItem(archive, ItemKey("joinStyle", 6), Qt::PenJoinStyle(a.joinStyle));
    style_detail::saveEnumItem(archive, ItemKey("capStyle", 7), Qt::PenCapStyle(a.capStyle));
    serialization::saveItem(archive, ItemKey("offset", 8), a.offset);
}

void load(serialization::InputArchive &archive, BaseStrokePatternAttributes &a, unsigned short)
{
    // A component written at all is present.
    bool flag = true;
    serialization::loadItem(archive, ItemKey("enabled", 0), flag);
    a.enabled = flag;
    // The local starts with the present value, so the field keeps it if loadItem leaves the local
    // alone. The same holds for the join and cap styles below.
    flag = a.useStyleColor;
    serialization::loadItem(archive, ItemKey("useStyleColor", 1), flag);
    a.useStyleColor = flag;
    serialization::loadNestedItem(archive, ItemKey("defaultColor", 2), a.defaultColor);
    flag = a.useStyleWidth;
    serialization::loadItem(archive, ItemKey("useStyleWidth", 4), flag);
    a.useStyleWidth = flag;
    serialization::loadItem(archive, ItemKey("baseWidth", 3), a.baseWidth);
    serialization::loadNestedItem(archive, ItemKey("defaultWidth", 3), a.defaultWidth);
    serialization::loadItem(archive, ItemKey("opacity", 5), a.opacity);
    Qt::PenJoinStyle join = a.joinStyle;
    style_detail::loadEnumItem(archive, ItemKey("joinStyle", 6), join);
    a.joinStyle = join;
    Qt::PenCapStyle cap = a.capStyle;
    style_detail::loadEnumItem(archive, ItemKey("capStyle", 7), cap);
    a.capStyle = cap;
    serialization::loadItem(archive, ItemKey("offset", 8), a.offset);
}

void save(serialization::OutputArchive &archive, const Outline &outline, unsigned short version)
{
    // The cast picks the overload for the shared attributes; without it this function would call
    // itself without end.
    save(archive, static_cast<const BaseStrokePatternAttributes &>(outline), version);
}

void load(serialization::InputArchive &archive, Outline &outline, unsigned short version)
{
    load(archive, static_cast<BaseStrokePatternAttributes &>(outline), version);
}

// Leaves the outline out: the pattern writes it as an item of its own next to the line.
void save(serialization::OutputArchive &archive, const Line &line, unsigned short version)
{
    save(archive, static_cast<const BaseStrokePatternAttributes &>(line), version);
    serialization::saveNestedItem(archive, ItemKey("dashPattern", 12), line.dashPattern);
    serialization::saveItem(archive, ItemKey("dashOffset", 13), line.dashOffset);
}

void load(serialization::InputArchive &archive, Line &line, unsigned short version)
{
    load(archive, static_cast<BaseStrokePatternAttributes &>(line), version);
    serialization::loadNestedItem(archive, ItemKey("dashPattern", 12), line.dashPattern);
    serialization::loadItem(archive, ItemKey("dashOffset", 13), line.dashOffset);
    // Older files put the line's offset after the dash offset.
    serialization::loadItem(archive, ItemKey("offset", 8), line.offset);
}

void save(serialization::OutputArchive &archive, const Marker &marker, unsigned short version)
{
    save(archive, static_cast<const BaseStrokePatternAttributes &>(marker), version);
    // The fill rule is not part of the path text, so it needs a separate item.
    serialization::saveItem(archive, ItemKey("fill", 9), marker.brushStyle() == Qt::SolidPattern);
    serialization::saveItem(archive, ItemKey("path", 10), pathToText(marker.path));
}

void load(serialization::InputArchive &archive, Marker &marker, unsigned short version)
{
    load(archive, static_cast<BaseStrokePatternAttributes &>(marker), version);
    bool fill = false;
    serialization::loadItem(archive, ItemKey("fill", 9), fill);
    QString text;
    serialization::loadItem(archive, ItemKey("path", 10), text);
    marker.path = pathFromText(text);
    // Has to follow the assignment of the path, which brings in a fresh path with the odd-even
    // rule and would wipe out the fill.
    marker.enableFill(fill);
}

void save(serialization::OutputArchive &archive, const ContinuousMarker &marker, unsigned short version)
{
    // The cast to Marker writes the shared attributes, the fill and the path first; the items for
    // repetition follow.
    save(archive, static_cast<const Marker &>(marker), version);
    serialization::saveNestedItem(archive, ItemKey("dashPattern", 12), marker.dashPattern);
    serialization::saveItem(archive, ItemKey("dashOffset", 13), marker.dashOffset);
    serialization::saveItem(archive, ItemKey("bend", 11), marker.bend);
}

void load(serialization::InputArchive &archive, ContinuousMarker &marker, unsigned short version)
{
    load(archive, static_cast<Marker &>(marker), version);
    serialization::loadNestedItem(archive, ItemKey("dashPattern", 12), marker.dashPattern);
    serialization::loadItem(archive, ItemKey("dashOffset", 13), marker.dashOffset);
    serialization::loadItem(archive, ItemKey("bend", 11), marker.bend);
}

void save(serialization::OutputArchive &archive, const StrokePattern &pattern, unsigned short)
{
    // A disabled current component is a hidden sub-pattern: it is written
    // too (as disabled), or the hidden sub-pattern would vanish from the file.
    const BaseStrokePatternAttributes *current = pattern.currentAttr().get();
    // value has to be a reference: the test compares addresses, and a copy would never match the
    // current component. The line and the outline are tested separately, so either can be written
    // without the other.
    const auto component = [&archive, current](const char *name, quint16 number, const auto &value) {
        if (value.enabled || current == &value)
            serialization::saveNestedItem(archive, ItemKey(name, number), value);
    };
    component("mainLine", 0, *pattern.line);
    component("outline", 1, pattern.line->outline);
    component("beginMarker", 2, *pattern.beginMarker);
    component("endMarker", 3, *pattern.endMarker);
    component("continuousMarker", 4, *pattern.continuousMarker);
}

void load(serialization::InputArchive &archive, StrokePattern &pattern, unsigned short)
{
    // The components are filled in place, so pointers to them, the current one included, stay
    // valid. The current component and the type are not chosen anew here.
    serialization::loadNestedItem(archive, ItemKey("mainLine", 0), *pattern.line);
    serialization::loadNestedItem(archive, ItemKey("outline", 1), pattern.line->outline);
    serialization::loadNestedItem(archive, ItemKey("beginMarker", 2), *pattern.beginMarker);
    serialization::loadNestedItem(archive, ItemKey("endMarker", 3), *pattern.endMarker);
    serialization::loadNestedItem(archive, ItemKey("continuousMarker", 4), *pattern.continuousMarker);
    // An outline is drawn around the main line's shape, so it needs the line.
    if (pattern.line->outline.enabled)
        pattern.line->enabled = true;
}

} // namespace norvia
