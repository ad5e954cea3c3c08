/*
 * Translates between MapBasic style text and style objects. For reading, styleFromString splits
 * the text into parts, a clause expression finds each Pen, Line, Brush, Symbol or Font clause, the
 * parsed clauses fill a ClauseSlots, and styleFromSlots decides which style the filled slots make.
 * For writing, stringFromStyle splits composites and stringFromStyleSimple picks the clause
 * function by the style's type. The clause order that writing produces matters, because reading
 * tells a line's pen from a border pen only by position. Styles returned as raw pointers belong to
 * the caller.
 */
#include <norvia/style/MapBasicStyleTranslator.h>

#include <norvia/style/FontSymbolStyle.h>
#include <norvia/style/OverrideTorvelTextStyle.h>
#include <norvia/style/PictureSymbolStyle.h>
#include <norvia/style/Torvel3SymbolStyle.h>
#include <norvia/style/TorvelCollectionStyle.h>
#include <norvia/style/TorvelFillStyle.h>
#include <norvia/style/TorvelLineStyle.h>
#include <norvia/style/TorvelPolygonStyle.h>

#include <norvia/Logger.h>
#include <norvia/render/CompositeStyle.h>
#include <norvia/utils/ToString.h>

#include <QRegExp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

namespace norvia {

namespace {

// Width codes up to 7 are pixels; codes from 11 to 2047 are tenths of a point with 10 added. Codes
// 8, 9 and 10 belong to neither range.
constexpr int MaxPixelCode = 7;
constexpr int MinPointCode = 11;
constexpr int MaxPointCode = 2047;
constexpr unsigned NoBackgroundNumber = 0xFFFFFFFFu;

// The keyword is capture 1 and the parameters are capture 2 in both clause expressions, so another
// group added here would shift them. Matching is case-sensitive: "pen (1,2,0)" is not seen as a
// clause.
const QString &clauseHead()
{
    static const QString head = QStringLiteral("\\s*(Pen|Symbol|Brush|Font|Line)\\s*");
    return head;
}

// The number is red, green and blue packed as 0xRRGGBB in decimal, so 16711680 is red. This QColor
// constructor ignores alpha, so the colour is opaque. A number too large for toUInt gives 0,
// black.
QColor colorFromNumber(const QString &digits)
{
    return QColor(QRgb(digits.toUInt()));
}

// The slots of one reading: two pens, brush, symbol, text and callout.
struct ClauseSlots
{
    std::unique_ptr<render::Style> pen1;
    // Filled only once pen1 is taken; a third pen replaces it.
    std::unique_ptr<render::Style> pen2;
    std::unique_ptr<render::Style> brush;
    std::unique_ptr<render::Style> symbol;
    std::unique_ptr<OverrideTorvelTextStyle> text;
    // Set when a Font clause is followed by a Label Line suffix. From then on it receives the pens
    // instead of pen1 and pen2.
    std::unique_ptr<render::Callout> callout;
};

std::unique_ptr<render::Style> penFromParams(const QString &params)
{
    static const QRegExp pattern(QStringLiteral("\\s*(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)\\s*"));
    // QRegExp keeps its captures inside the object, so each call matches on its own copy of the
    // shared pattern. Matching on the static itself would let threads overwrite each other's
    // captures.
    QRegExp re(pattern);
    if (!re.exactMatch(params))
        return nullptr;
    try {
        // Throws for a width code outside both ranges, such as 8; the handler below turns that
        // into an empty slot.
        const render::UnitValue width = torvelToUnitWidth(re.cap(1).toInt());
        return std::make_unique<TorvelLineStyle>(width, PatternCode(re.cap(2).toInt()), colorFromNumber(re.cap(3)));
    } catch (const std::logic_error &e) {
        // One bad pen must not lose the rest of the style text.
        LOG_WARNING("%s", e.what());
        return nullptr;
    }
}

std::unique_ptr<render::Style> brushFromParams(const QString &params)
{
    static const QRegExp pattern(QStringLiteral("\\s*(\\d+)\\s*,\\s*(\\d+)\\s*(,\\s*(\\d+)|\\s*)"));
    QRegExp re(pattern);
    if (!re.exactMatch(params))
        return nullptr;
    // The background is optional and starts transparent: "2, 255" is pattern 2 in blue with
    // nothing behind it, and "2, 255, 16777215" puts white behind it.
    auto brush = std::make_unique<TorvelFillStyle>(re.cap(1).toInt(), colorFromNumber(re.cap(2)), Qt::transparent);
    if (!re.cap(4).isEmpty())
        brush->setBgColor(colorFromNumber(re.cap(4)));
    return brush;
}

std::unique_ptr<render::Style> pictureFromParams(const QString &params)
{
    static const QRegExp pattern(
        QStringLiteral("\\s*(?:\"([^\"]+)\")\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)\\s*"));
    QRegExp re(pattern);
    if (!re.exactMatch(params))
        return nullptr;
    const double size = re.cap(3).toInt();
    auto picture = std::make_unique<PictureSymbolStyle>(render::UnitSize(render::Unit::point(), size), re.cap(1));
    // The last number is a set of bits: 1 shows the background and 2 applies the colour, so 3 does
    // both.
    const unsigned custom = re.cap(4).toUInt();
    picture->setColor(colorFromNumber(re.cap(2)));
    picture->setApplyColor(custom & 2);
    picture->setShowBackGround(custom & 1);
    return picture;
}

std::unique_ptr<render::Style> symbolFromParams(const QString &params)
{
    static const QRegExp pattern(QStringLiteral(
        "\\s*(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)\\s*(?:,\\s*\"([^\"]+)\")?\\s*(?:,\\s*(\\d+)\\s*,\\s*([+-]?\\d+(?:\\.\\d+)?)\\s*)?"));
    QRegExp re(pattern);
    // The numeric form needs a number first, so a clause that starts with a quoted file name falls
    // through to the picture form.
    if (!re.exactMatch(params))
        return pictureFromParams(params);
    // Without a font name the clause number is one below the stored symbol, so 34 in the text
    // becomes 35. symbolClause subtracts the 1 again.
    if (re.cap(4).isEmpty())
        return std::make_unique<Torvel3SymbolStyle>(re.cap(3).toInt(), re.cap(1).toInt() + 1, colorFromNumber(re.cap(2)));
    auto style = std::make_unique<FontSymbolStyle>();
    const double rotation = re.cap(6).toDouble();
    if (std::abs(rotation) > 1e-12)
        style->setRotation(rotation);
    QString name = re.cap(4).trimmed();
    if (name.isEmpty())
        name = QString::fromLatin1(FontSymbolStyle::DefaultFamily);
    // The font must be set before the style bits: setStyle puts the bold weight on the current
    // font, and a later setFont would discard it.
    style->setFont(QFont(name, re.cap(3).toInt()));
    // A zero needs no call, since the new style has no outline or shadow and this QFont starts at
    // normal weight.
    if (const unsigned value = re.cap(5).toUInt())
        style->setStyle(value);
    style->setColor(colorFromNumber(re.cap(2)));
    style->setSymbolCode(re.cap(1).toInt());
    return style;
}

TorvelTextStyleData styleDataFromParamString(const QString &params, bool &ok)
{
    static const QRegExp pattern(QStringLiteral(
        "(?:\"([^\"]+)\")\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)\\s*((,\\s*([-+]?\\d+\\.?\\d*)\\s*)|\\s*)"));
    QRegExp re(pattern);
    TorvelTextStyleData data;
    // On a mismatch the caller gets default data with ok set to false, and must check ok before
    // using the data.
    ok = re.exactMatch(params);
    if (!ok) {
        LOG_DEBUG("%s", qPrintable(MapBasicStyleTranslator::tr("Ошибочная строка %1").arg(params)));
        return data;
    }
    const int size = re.cap(3).toInt();
    data.setFontSize(size);
    data.textRendererRef().setFont(textFontValueForMI(re.cap(1), size));
    // Has to follow setFont, because weight, slant and underline are kept in the font and a new
    // font would replace them.
    data.setMifStyle(re.cap(2).toUInt());
    data.textRendererRef().setColor(colorFromNumber(re.cap(4)));
    if (!re.cap(7).isEmpty())
        data.setBackgroundColor(re.cap(7).toUInt());
    return data;
}

// The Spacing, Justify, Angle and Label Line suffixes after a Font clause;
// moves `position` past them where they are.
void readTextSuffix(const QString &text, int &position, OverrideTorvelTextStyle &style,
                    std::unique_ptr<render::Callout> &callout)
{
    // The suffixes are all optional but must come in this order. Captures 2, 8 and 16 hold
    // spacing, justification and line type. Angle is matched so that a Label Line behind it is
    // still reached; its value is not stored here.
    static const QRegExp pattern(
        QStringLiteral("^(\\s*Spacing\\s+0*(([12]([.,]0*)?)|(1[.,]50*)))?"
                       "(\\s*(Justify|Align)\\s+(Left|Center|Centre|Middle|Right))?"
                       "(\\s*Angle\\s+([+-]?((\\d+\\.\\d*)|(\\.?\\d+))([eE][+-]?\\d+)?))?"
                       "(\\s*Label\\s+Line\\s+(Simple|None|Arrow))?($|\\s+)"),
        Qt::CaseInsensitive);
    QRegExp re(pattern);
    // CaretAtOffset lets "^" match at the current position instead of only at the start of the
    // text. When something other than a suffix, a blank or the end follows, the position stays
    // where it is.
    if (re.indexIn(text, position, QRegExp::CaretAtOffset) != position)
        return;
    render::TextRenderer &renderer = style.data().textRendererRef();
    if (!re.cap(2).isEmpty()) {
        QString number = re.cap(2);
        number.replace(QLatin1Char(','), QLatin1Char('.'));
        // Doubling and rounding gives whole numbers to compare: 1.5 becomes 3 and 2.0 becomes 4. A
        // comma is accepted as the decimal sign.
        const long twice = std::lround(number.toDouble() * 2);
        if (twice == 3)
            renderer.setLineSpace(render::TextRenderer::OneAndHalf);
        else if (twice == 4)
            renderer.setLineSpace(render::TextRenderer::Double);
        else
            renderer.setLineSpace(render::TextRenderer::Single);
    }
    const QString justify = re.cap(8);
    if (!justify.isEmpty()) {
        if (justify.compare(QLatin1String("Left"), Qt::CaseInsensitive) == 0)
            renderer.setAlignment(Qt::AlignLeft);
        else if (justify.compare(QLatin1String("Right"), Qt::CaseInsensitive) == 0)
            renderer.setAlignment(Qt::AlignRight);
        else
            renderer.setAlignment(Qt::AlignCenter);
    }
    const QString label = re.cap(16);
    if (!label.isEmpty()) {
        render::Callout::EndType type = render::Callout::NoLine;
        if (label.compare(QLatin1String("Simple"), Qt::CaseInsensitive) == 0)
            type = render::Callout::SimpleLine;
        else if (label.compare(QLatin1String("Arrow"), Qt::CaseInsensitive) == 0)
            type = render::Callout::ArrowLine;
        // Created for None as well, so a pen after "Label Line None" still goes to the callout and
        // not to the pen slots.
        callout = std::make_unique<render::Callout>(nullptr, type);
    }
    position += re.matchedLength();
}

// Takes the style out of its slot and leaves the slot empty, so each slot can be used once and
// must be tested before this call.
std::shared_ptr<render::Style> shared(std::unique_ptr<render::Style> &style)
{
    return std::shared_ptr<render::Style>(style.release());
}

std::shared_ptr<TorvelLineStyle> sharedPen(std::unique_ptr<render::Style> &style)
{
    return std::dynamic_pointer_cast<TorvelLineStyle>(shared(style));
}

// The style the filled slots make.
render::Style *styleFromSlots(ClauseSlots &s)
{
    // Starts a collection with the symbol and text, if present; the cases below add the line and
    // area styles.
    auto collection = [&s]() {
        auto *result = new TorvelCollectionStyle;
        if (s.symbol)
            result->setPointStyle(std::dynamic_pointer_cast<render::PointStyle>(shared(s.symbol)));
        if (s.text)
            result->setTextStyle(std::shared_ptr<OverrideTorvelTextStyle>(s.text.release()));
        return result;
    };
    auto brush = [&s]() { return std::dynamic_pointer_cast<render::PolygonFillStyle>(shared(s.brush)); };
    // The fullest combinations are tested first, because a later test would also accept them and
    // drop slots. With two pens the first is the line and the second the area's border; without a
    // brush there is no area and the second pen is unused.
    if (s.pen1 && s.pen2) {
        auto *result = collection();
        result->setLineStyle(sharedPen(s.pen1));
        if (s.brush)
            result->setPolygonStyle(sharedPen(s.pen2), brush());
        return result;
    }
    // With a single pen beside a brush, the pen is the border and the collection gets no line
    // style from the text.
    if (s.pen1 && s.brush && s.symbol) {
        auto *result = collection();
        result->setPolygonStyle(sharedPen(s.pen1), brush());
        return result;
    }
    if (s.pen1 && s.brush)
        return new TorvelPolygonStyle(sharedPen(s.pen1), brush());
    if (s.pen1 && s.symbol) {
        auto *result = collection();
        result->setLineStyle(sharedPen(s.pen1));
        return result;
    }
    if (s.pen1)
        return s.pen1.release();
    // An area needs a border pen, so a brush beside a symbol is dropped.
    if (s.brush && s.symbol)
        return collection();
    if (s.brush)
        return s.brush.release();
    if (s.symbol)
        return s.symbol.release();
    if (s.text) {
        // The callout was read separately from the text style, so its end type and line are joined
        // to the text only now.
        if (s.callout) {
            s.text->data().setLinePointer(s.callout->endType());
            s.text->data().setLineStyle(s.callout->lineStyle());
        }
        return s.text.release();
    }
    return nullptr;
}

// What empty text means in lenient reading. Line and border get separate pen objects, so changing
// one leaves the other alone.
render::Style *defaultCollection()
{
    auto *result = new TorvelCollectionStyle;
    result->setPointStyle(std::make_shared<FontSymbolStyle>());
    auto solidPen = [] {
        auto pen = std::make_shared<TorvelLineStyle>();
        pen->setPattern(PatternCode(TorvelLineStyle::SolidPattern));
        return pen;
    };
    result->setLineStyle(solidPen());
    result->setPolygonStyle(solidPen(), std::make_shared<TorvelFillStyle>());
    return result;
}

QString fontSymbolClause(const FontSymbolStyle &style)
{
    // The reverse of the reading step: character 0xF041 is written as 65.
    const int code = (style.symbol().unicode() + 4096) % 65536;
    // The same bits that FontSymbolStyle::setStyle reads: 1 bold, 16 black outline, 32 shadow, 256
    // white outline. Bold with a shadow gives 33.
    const unsigned value = (style.bold() ? 1 : 0) + (style.outline() == render::PointStyle::BlackOutline ? 16 : 0) +
                           (style.shadow() ? 32 : 0) + (style.outline() == render::PointStyle::WhiteOutline ? 256 : 0);
    // One pass, so a family name holding "%" stays as it is.
    return QStringLiteral("Symbol (%1, %2, %3, \"%4\", %5, %6)")
        .arg(QString::number(code), render::mbColorStr(style.color()), QString::number(style.font().pointSize()),
             style.family(), QString::number(value), utils::toString(style.rotation()));
}

QString penClause(const render::Style *style, bool lineKeyword)
{
    // A null style fails the cast too, so callers may pass a missing pen and get empty text. The
    // trailing blank in the result lets another clause follow directly.
    const auto *pen = dynamic_cast<const TorvelLineStyle *>(style);
    if (!pen)
        return QString();
    return QStringLiteral("%1 (%2, %3, %4) ")
        .arg(lineKeyword ? QStringLiteral("Line") : QStringLiteral("Pen"))
        .arg(unitToTorvelWidth(pen->width()))
        .arg(pen->pattern().code())
        .arg(render::mbColorStr(pen->color()));
}

QString symbolClause(const render::Style *style)
{
    if (const auto *font = dynamic_cast<const FontSymbolStyle *>(style))
        return fontSymbolClause(*font);
    if (const auto *symbol = dynamic_cast<const Torvel3SymbolStyle *>(style)) {
        return QStringLiteral("Symbol (%1, %2, %3)")
            .arg(symbol->symbol() - 1)
            .arg(render::mbColorStr(symbol->color()))
            .arg(symbol->unitSize().convertedTo(render::Unit::point()).height());
    }
    if (const auto *picture = dynamic_cast<const PictureSymbolStyle *>(style)) {
        const int custom = (picture->showBackground() ? 1 : 0) + (picture->applyColor() ? 2 : 0);
        return QStringLiteral("Symbol (\"%1\", %2, %3, %4)")
            .arg(picture->filename(), render::mbColorStr(picture->color()),
                 QStringLiteral("%1").arg(picture->unitSize().width()), QString::number(custom));
    }
    return QString();
}

QString brushClause(const render::Style *style)
{
    const auto *brush = dynamic_cast<const TorvelFillStyle *>(style);
    if (!brush)
        return QString();
    const QColor bg = brush->bgColor();
    // A missing or fully transparent background is left out, and brushFromParams reads the
    // two-number form back as transparent.
    if (bg.isValid() && bg.alpha() != 0) {
        return QStringLiteral("Brush (%1, %2, %3) ")
            .arg(brush->fillStyle())
            .arg(render::mbColorStr(brush->color()), render::mbColorStr(bg));
    }
    return QStringLiteral("Brush (%1, %2) ").arg(brush->fillStyle()).arg(render::mbColorStr(brush->color()));
}

// The brush and the border pen of an area, where both are the family's.
QString areaClauses(const TorvelPolygonStyle &polygon, bool lineKeyword)
{
    const auto area = polygon.areaStyle();
    const auto border = polygon.peripheryStyle();
    // Both parts must be of the family; otherwise nothing is written, so an area never appears as
    // a lone brush or a lone pen.
    if (!dynamic_cast<const TorvelFillStyle *>(area.get()) || !dynamic_cast<const TorvelLineStyle *>(border.get()))
        return QString();
    return QStringLiteral("%1 %2").arg(brushClause(area.get()), penClause(border.get(), lineKeyword));
}

} // namespace

// Code 5 gives 5 pixels and code 25 gives 1.5 points. Any code outside the two ranges, negative
// ones included, throws std::logic_error, so callers must be ready to catch it.
render::UnitValue torvelToUnitWidth(int code)
{
    if (code >= 0 && code <= MaxPixelCode)
        return render::UnitValue(render::Unit::pixel(), code);
    if (code >= MinPointCode && code <= MaxPointCode)
        return render::UnitValue(render::Unit::point(), (code - 10) / 10.0);
    throw std::logic_error(
        MapBasicStyleTranslator::tr("Неподдерживаемое значение толщины линии %1").arg(code).toLocal8Bit().toStdString());
}

int unitToTorvelWidth(render::UnitValue width)
{
    // Units are compared by address, which works because Unit::pixel() returns a reference to one
    // shared object. Pixel widths are clamped to 1 to 7: 0 is written as 1 and 12 as 7.
    if (width.unit() == &render::Unit::pixel())
        return std::clamp(int(width.value()), 1, MaxPixelCode);
    // 1.5 points give 25, and the fraction of a code is cut off. Results below 11 become 11 and
    // 300 points (3010) become 2047. The negated comparison also sends NaN to the minimum.
    const double code = 10 + 10 * width.value();
    if (!(code >= MinPointCode))
        return MinPointCode;
    return code >= MaxPointCode ? MaxPointCode : int(code);
}

// Gives the renderer's font a size in pixels at the default resolution, at least 1, with 8 points
// standing in for size 0. The nominal size is kept apart in TorvelTextStyleData, and that is the
// one textStringForStyleData writes.
QFont textFontValueForMI(const QString &family, int size)
{
    QFont font(family);
    font.setItalic(false);
    const double x = render::Unit::point().toDeviceUnits(size == 0 ? 8 : size, render::DefaultDpi);
    if (std::abs(x) > 1e-12)
        font.setPixelSize(x < 1 ? 1 : int(std::lround(x)));
    return font;
}

MapBasicStyleTranslator::MapBasicStyleTranslator(const render::StyleTranslationRules &rules) : m_rules(rules) {}

QString MapBasicStyleTranslator::stringFromStyleSimple(const render::Style *style) const
{
    // Bit 4 of the conformance writes line pens with the keyword Line, and bit 2 does the same for
    // area borders. Reading treats both keywords alike.
    const bool lineKeyword = m_rules.conformance & 4;
    const bool borderKeyword = m_rules.conformance & 2;
    if (dynamic_cast<const TorvelLineStyle *>(style))
        return penClause(style, lineKeyword);
    if (dynamic_cast<const TorvelFillStyle *>(style))
        return brushClause(style);
    if (const auto *polygon = dynamic_cast<const TorvelPolygonStyle *>(style))
        return areaClauses(*polygon, borderKeyword);
    // Tested before the general CollectionStyle below because it needs a fixed order: the line's
    // pen must come before the border's, since styleFromSlots takes the first pen as the line.
    if (const auto *collection = dynamic_cast<const TorvelCollectionStyle *>(style)) {
        QString text;
        if (const auto line = collection->lineStyle())
            text += penClause(line.get(), lineKeyword);
        if (const auto polygon = collection->polygonStyle())
            text += areaClauses(*polygon, borderKeyword);
        if (const auto point = collection->pointStyle())
            text += symbolClause(point.get());
        return text;
    }
    if (dynamic_cast<const render::PointStyle *>(style))
        return symbolClause(style);
    if (const auto *text = dynamic_cast<const OverrideTorvelTextStyle *>(style))
        return textStringForStyleData(text->data());
    if (const auto *collection = dynamic_cast<const render::CollectionStyle *>(style)) {
        QString text;
        for (const auto &pair : collection->classStylePairs()) {
            // The rules can name style classes to leave out. The others go through
            // stringFromStyle, so a composite inside a collection is split as well.
            if (pair.second && m_rules.skippedClassNames.contains(pair.second->class_id()))
                continue;
            text += stringFromStyle(pair.second) + QLatin1Char(' ');
        }
        return text.trimmed();
    }
    return QString();
}

QString MapBasicStyleTranslator::stringFromStyle(const render::Style *style) const
{
    const auto *composite = dynamic_cast<const render::CompositeStyle *>(style);
    // Null also takes this path: the type tests in stringFromStyleSimple fail for it and the
    // result is empty text.
    if (!composite)
        return stringFromStyleSimple(style);
    QStringList parts;
    for (const auto &part : composite->styles()) {
        const QString text = stringFromStyleSimple(part.get());
        // Parts with no text form are left out, so no empty piece appears between semicolons.
        if (!text.isEmpty())
            parts.append(text);
    }
    return parts.isEmpty() ? QString() : parts.join(QLatin1Char(';'));
}

QString MapBasicStyleTranslator::stringFromStyle(const std::shared_ptr<render::Style> &style) const
{
    return stringFromStyle(style.get());
}

render::Style *MapBasicStyleTranslator::styleFromString(const QString &text) const
{
    static const QRegExp separators(QStringLiteral("[;|\\|]"));
    if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('|')))
        return styleFromStringSimple(text);
    // Empty pieces are skipped, so "a;;b" has two parts and text made only of separators gives
    // null.
    const QStringList parts = text.split(separators, Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return nullptr;
    if (parts.size() == 1)
        return styleFromStringSimple(parts.first());
    auto composite = std::make_unique<render::CompositeStyle>();
    for (const QString &part : parts) {
        // A part that gives no style is passed over, and the remaining parts still count.
        if (render::Style *style = styleFromStringSimple(part))
            composite->append(render::StylePtr(style));
    }
    if (composite->count() == 0)
        return nullptr;
    // The composite still owns its part and is destroyed on return, so the caller gets a clone of
    // its own.
    if (composite->count() == 1)
        return composite->styles().first()->clone();
    return composite.release();
}

render::Style *MapBasicStyleTranslator::styleFromStringSimple(const QString &text) const
{
    // The lenient form has no anchor, so the search skips unknown text between clauses. The strict
    // form is tied to the current position and accepts only numbers and quoted strings separated
    // by commas, so reading stops at the first thing that does not fit.
    static const QRegExp lenient(clauseHead() +
                                 QStringLiteral("\\(((?:[^\")]*(?:\"[^\"]*\")?[^\")]*))*\\)\\s*"));
    static const QString param = QStringLiteral("\\s*(?:(?:[+-]?\\d*\\.?\\d*)|(?:\"[^\"]*\"))\\s*");
    static const QRegExp strict(QLatin1Char('^') + clauseHead() + QStringLiteral("\\(((?:") + param +
                                QStringLiteral(",)*") + param + QStringLiteral(")\\)\\s*"));
    // Empty text gives the default collection in lenient reading and null in strict reading.
    if (!isStrict())
        return text.isEmpty() ? defaultCollection() : styleFromStringSimpleImpl(text, lenient);
    if (text.isEmpty())
        return nullptr;
    return styleFromStringSimpleImpl(text, strict);
}

render::Style *MapBasicStyleTranslator::styleFromStringSimpleImpl(const QString &text, const QRegExp &clause) const
{
    QRegExp re(clause);
    ClauseSlots s;
    int position = 0;
    int found;
    // CaretAtOffset is what lets the strict expression match again after the first clause. Each
    // match contains at least a keyword and parentheses, so the position moves forward and the
    // loop ends.
    while ((found = re.indexIn(text, position, QRegExp::CaretAtOffset)) != -1) {
        const QString keyword = re.cap(1);
        const QString params = re.cap(2);
        position = found + re.matchedLength();
        if (keyword == QLatin1String("Pen") || keyword == QLatin1String("Line")) {
            auto pen = penFromParams(params);
            // Order decides where a pen goes: to the callout after a Label Line suffix, otherwise
            // to the first slot and then the second. An unreadable pen leaves pen1 empty, so the
            // next pen takes that slot.
            if (s.callout)
                s.callout->setLineStyle(std::dynamic_pointer_cast<render::LineStringStyle>(shared(pen)));
            else if (s.pen1)
                s.pen2 = std::move(pen);
            else
                s.pen1 = std::move(pen);
        } else if (keyword == QLatin1String("Brush")) {
            // A later Brush or Symbol clause replaces the earlier one, even when the later one
            // cannot be read and leaves the slot empty.
            s.brush = brushFromParams(params);
        } else if (keyword == QLatin1String("Symbol")) {
            s.symbol = symbolFromParams(params);
        } else if (keyword == QLatin1String("Font")) {
            bool ok = false;
            TorvelTextStyleData data = styleDataFromParamString(params, ok);
            // An unreadable Font clause also removes the text style of an earlier one.
            s.text.reset();
            if (ok) {
                s.text = std::make_unique<OverrideTorvelTextStyle>(data);
                // The suffixes stand outside the parentheses, so the position must move past them;
                // otherwise the strict expression would stop at a word such as Spacing.
                readTextSuffix(text, position, *s.text, s.callout);
            }
        }
    }
    return styleFromSlots(s);
}

QString MapBasicStyleTranslator::textStringForStyleData(const TorvelTextStyleData &data)
{
    const render::TextRenderer &renderer = data.textRendererRef();
    const QFont &font = renderer.fontRef();
    // Collects the style bits: 1 bold, 2 italic or oblique, 4 underline, 16 box, 32 shadow, 256
    // halo, 512 capitals, 1024 letter spacing. Box and halo exclude each other; bold with a halo
    // gives 257.
    unsigned value = 0;
    if (font.weight() > 57)
        value |= 1;
    if (font.style() != QFont::StyleNormal)
        value |= 2;
    if (font.underline())
        value |= 4;
    if (renderer.hasShadow())
        value |= 32;
    if (renderer.capital())
        value |= 512;
    if (renderer.letterSpacing())
        value |= 1024;
    if (renderer.textBackground() == render::TextRenderer::Halo)
        value |= 256;
    else if (renderer.textBackground() == render::TextRenderer::Box)
        value |= 16;

    QString text = QStringLiteral("Font (\"%1\", %2, %3, %4")
                       .arg(font.family(), QString::number(value), QString::number(std::lround(data.fontSize())),
                            render::mbColorStr(renderer.color()));
    // The background colour is written only for a box or a halo, where one of the bits above says
    // how to use it.
    if (renderer.textBackground() != render::TextRenderer::NoBackground)
        text += QStringLiteral(", ") + render::mbColorStr(renderer.backgroundColor());
    text += QLatin1Char(')');
    // Single spacing and left alignment have no suffix. The suffixes must stay in the order that
    // readTextSuffix expects.
    if (renderer.lineSpace() == render::TextRenderer::OneAndHalf)
        text += QStringLiteral(" Spacing 1.5");
    else if (renderer.lineSpace() == render::TextRenderer::Double)
        text += QStringLiteral(" Spacing 2.0");
    if (renderer.alignment() == Qt::AlignCenter)
        text += QStringLiteral(" Justify Center");
    else if (renderer.alignment() == Qt::AlignRight)
        text += QStringLiteral(" Justify Right");
    // Comes last because the reader gives the pens after Label Line to the callout. The pen is
    // written with the keyword Line whatever the conformance.
    if (data.linePointer() != render::Callout::NoLine) {
        text += QStringLiteral(" Label Line ");
        text += data.linePointer() == render::Callout::ArrowLine ? QStringLiteral("Arrow") : QStringLiteral("Simple");
        if (const QString pen = penClause(data.lineStyle().get(), true); !pen.isEmpty())
            text += QLatin1Char(' ') + pen;
    }
    return text;
}

TorvelTextStyleData MapBasicStyleTranslator::styleDataFromString(const QString &text, bool &ok)
{
    QRegExp re(QStringLiteral("Font\\s+\\((.+)\\)"), Qt::CaseInsensitive);
    // Minimal matching ends the parameters at the first closing parenthesis, so clauses further on
    // are not swallowed. Suffixes are not read here: spacing, alignment and callout keep their
    // defaults.
    re.setMinimal(true);
    if (re.indexIn(text) == -1)
        return TorvelTextStyleData();
    return styleDataFromParamString(re.cap(1), ok);
}

} // namespace norvia
