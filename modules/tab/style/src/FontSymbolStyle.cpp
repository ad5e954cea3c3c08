/*
 * Draws a point as a single font glyph and converts that style to and from TAB symbol definitions,
 * OGR text and archives. The object keeps only a font id: setters fetch the font from the global
 * GlyphMap, change the copy and register it again, which renews the id and the centring offset
 * together. Symbol numbers in files are the stored character plus 4096, modulo 65536.
 */
#include <norvia/style/FontSymbolStyle.h>

#include "FontFamilies.h"

#include <norvia/render/Context.h>
#include <norvia/render/GlyphMap.h>
#include <norvia/serialization/Serialization.h>
#include <norvia/utils/Numbers.h>

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace norvia {

namespace {

// Weights on the Qt 5 scale from 0 to 99. The threshold is Medium (57), so Medium does not count
// as bold while DemiBold (63) does.
constexpr int BoldWeight = 75;
constexpr int NormalWeight = 50;
constexpr int BoldThreshold = 57;
constexpr double MinPointSize = 1.0;
constexpr double MaxPointSize = 240.0;
constexpr int FirstClauseCode = 32;
constexpr int LastClauseCode = 287;

// Subtracting 4096 modulo 65536 equals adding 0xF000, which moves a code into the private use area
// where symbol fonts keep their glyphs: 65 becomes 0xF041.
char16_t mapNumberToChar(int number)
{
    return char16_t((number - 4096) & 0xFFFF);
}

// The factor that brings the glyph path to the target's resolution. With ScaleTo96 a 192 dpi
// target gives 2.
double symbolScale(const render::Context &ctx)
{
    switch (ctx.symbolScaling()) {
    case render::Context::ScaleToScreen:
        return ctx.dpi() / render::defaultScreenLogicalDpi();
    case render::Context::ScaleTo96:
        return ctx.dpi() / 96.0;
    case render::Context::ScaleReferenceToScreen:
        return ctx.dpiScale() * 96.0 / render::defaultScreenLogicalDpi();
    default:
        return ctx.dpiScale();
    }
}

} // namespace

const char *const FontSymbolStyle::DefaultFamily = "Norvia MI MapSymbols";

FontSymbolStyle::FontSymbolStyle() : m_symbol(DefaultSymbol), m_outline(0), m_shadow(0)
{
    setFont(QFont(QString::fromLatin1(DefaultFamily)));
}

FontSymbolStyle::FontSymbolStyle(const QFont &font, QChar symbol, const QColor &color, double rotation, bool shadow)
    : m_rotation(rotation), m_color(color), m_symbol(symbol.unicode() ? symbol.unicode() : DefaultSymbol), m_outline(0),
      m_shadow(shadow)
{
    setFont(font);
}

FontSymbolStyle::FontSymbolStyle(const mimap::TABSymbolDef &def, QString fontName)
    : m_color(QColor(QRgb(quint32(def.rgbColor) | 0xFF000000u))), m_outline(0), m_shadow(0)
{
    // The mask turns a negative 16-bit number into its unsigned value. Number 4096 would map to
    // character 0, so it becomes the default symbol, as 0 does.
    const int number = def.symbolNo & 0xFFFF;
    m_symbol = (number == 0 || number == 4096) ? DefaultSymbol : mapNumberToChar(number);
    QFont font(fontName);
    // Qt rejects point sizes of zero or less, so such a definition keeps the size QFont starts
    // with.
    if (def.pointSize > 0)
        font.setPointSize(def.pointSize);
    setFont(font);
}

QString FontSymbolStyle::class_id() const
{
    return QStringLiteral("FontSymbolStyle");
}

FontSymbolStyle *FontSymbolStyle::clone() const
{
    return new FontSymbolStyle(*this);
}

// For fonts from outside, whose family name may need substitution. The other setters start from
// font(), which has been through this already, and call registerFont directly.
void FontSymbolStyle::setFont(QFont font)
{
    font.setFamily(font::substitute(font.family()));
    registerFont(font);
}

void FontSymbolStyle::registerFont(const QFont &font)
{
    render::GlyphMap &map = render::GlyphMapFactory::global();
    m_fontId = map.registerFont(font);
    // A host without a GUI application (an SQLite shell reading tables) loads no fonts; the offset only serves drawing.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    const auto metrics = map.metrics(m_fontId);
    const QFontMetricsF m = metrics ? *metrics : QFontMetricsF(font);
    // The middle of the line relative to the baseline, with y pointing down. Ascent 12 and descent
    // 4 give -4, and drawPoint moves the path by the opposite, 4 down.
    m_centringOffset = (m.descent() - m.ascent()) / 2;
}

QFont FontSymbolStyle::font() const
{
    return render::GlyphMapFactory::global().font(m_fontId).value_or(QFont());
}

QString FontSymbolStyle::family() const
{
    return font::override(font().family());
}

bool FontSymbolStyle::bold() const
{
    return font().weight() > BoldThreshold;
}

void FontSymbolStyle::setWeight(int weight)
{
    QFont f = font();
    f.setWeight(weight);
    registerFont(f);
}

void FontSymbolStyle::setBold(bool bold)
{
    setWeight(bold ? BoldWeight : NormalWeight);
}

void FontSymbolStyle::setFontPointSize(int size)
{
    QFont f = font();
    f.setPointSize(std::clamp(size, int(MinPointSize), int(MaxPointSize)));
    registerFont(f);
}

render::UnitSize FontSymbolStyle::unitSize() const
{
    return render::UnitSize(render::Unit::point(), font().pointSizeF());
}

void FontSymbolStyle::setUnitSize(const render::UnitSize &size)
{
    QFont f = font();
    // Converted to points before clamping, because the limits are in points; 300 pt becomes 240
    // pt.
    f.setPointSizeF(std::clamp(size.convertedTo(render::Unit::point()).height(), MinPointSize, MaxPointSize));
    registerFont(f);
}

void FontSymbolStyle::setSymbol(const QChar &symbol)
{
    m_symbol = symbol.unicode() ? symbol.unicode() : DefaultSymbol;
}

// Codes 32 to 287 give characters 0xF020 to 0xF11F; any other code gives the default symbol.
QChar FontSymbolStyle::codeToChar(int number)
{
    if (number < FirstClauseCode || number > LastClauseCode)
        return QChar(DefaultSymbol);
    return QChar(mapNumberToChar(number));
}

void FontSymbolStyle::setSymbolCode(int number)
{
    m_symbol = codeToChar(number).unicode();
}

// Takes the full 16-bit range, unlike setSymbolCode. Number 4096 is replaced because it would give
// character 0.
void FontSymbolStyle::setSymbolTorvel(int number)
{
    m_symbol = (number & 0xFFFF) == 4096 ? DefaultSymbol : mapNumberToChar(number);
}

// The reverse of mapNumberToChar: 0xF041 is written as 65. The size is rounded to whole points,
// 10.5 to 11. Rotation, weight, outline and shadow are not part of the result.
mimap::TABSymbolDef FontSymbolStyle::getTorvelStyle() const
{
    mimap::TABSymbolDef def;
    def.refCount = 0;
    def.symbolNo = int16_t((m_symbol + 4096) & 0xFFFF);
    def.pointSize = int16_t(std::floor(font().pointSizeF() + 0.5));
    def.style = 0;
    def.rgbColor = int32_t(m_color.rgb() & 0xFFFFFF);
    return def;
}

// Replaces weight, outline and shadow together, so a missing bit switches its property off. 0x21
// gives bold with a shadow; if both outline bits are set, black wins.
void FontSymbolStyle::setStyle(unsigned flags)
{
    setBold(flags & 0x01);
    if (flags & 0x10)
        m_outline = BlackOutline;
    else if (flags & 0x100)
        m_outline = WhiteOutline;
    else
        m_outline = NoOutline;
    m_shadow = (flags & 0x20) != 0;
}

QPen FontSymbolStyle::outlinePen(double dpi) const
{
    QPen pen(Qt::NoPen);
    if (m_outline == BlackOutline)
        pen = QPen(Qt::black);
    else if (m_outline == WhiteOutline)
        pen = QPen(Qt::white);
    // One device unit plus a sixteenth of the symbol height, so a symbol 32 units high gets a pen
    // 3 wide.
    pen.setWidthF(1.0 + unitSize().toDeviceUnits(dpi).height() / 16.0);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

void FontSymbolStyle::drawOutline(QPainter &painter, const QPainterPath &path, double dpi) const
{
    if (m_outline == NoOutline)
        return;
    painter.strokePath(path, outlinePen(dpi));
}

void FontSymbolStyle::drawPoint(QPointF point, const render::Context &ctx) const
{
    if (m_symbol == BlankSymbol)
        return;
    const render::GlyphPathPtr glyph = render::GlyphMapFactory::global().getPath(m_fontId, symbol());
    if (!glyph)
        return;
    // The width covers both ink and advance, so an overhanging glyph is centred with its overhang.
    // Ink from 1 to 9 with advance 12 gives 0 to 12 and a shift of -6.
    const double left = std::min(glyph->boundingRect.left(), 0.0);
    const double right = std::max(glyph->boundingRect.right(), glyph->advance);
    QPainterPath path = glyph->path.translated(-(left + right) / 2, -m_centringOffset);
    const double h = symbolScale(ctx);
    if (!qFuzzyCompare(h, 1.0))
        path = QTransform::fromScale(h, h).map(path);

    QPainter *painter = ctx.painter();
    const QTransform remembered = painter->transform();
    QTransform placed = QTransform::fromTranslate(point.x(), point.y());
    // QPainter turns clockwise for positive angles, so the sign is changed to make a positive
    // rotation counter-clockwise.
    if (m_rotation != 0)
        placed.rotate(-m_rotation);
    painter->setTransform(placed, true);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    // Shadow, outline and fill are painted in this order: the fill covers the inner half of the
    // outline stroke, and both lie over the shadow. The shadow's shift is made in the turned
    // coordinates, so it turns with the symbol.
    if (m_shadow) {
        const QRectF box = path.controlPointRect();
        painter->fillPath(path.translated(box.width() / 16, box.height() / 16), QBrush(Qt::gray));
    }
    drawOutline(*painter, path, ctx.dpi());
    painter->setPen(Qt::NoPen);
    painter->fillPath(path, QBrush(m_color));
    painter->setTransform(remembered);
}

bool FontSymbolStyle::isEqual_impl(const render::Style *other) const
{
    const auto *that = dynamic_cast<const FontSymbolStyle *>(other);
    if (!that)
        return false;
    // Fonts are compared by their registered id, not by family and size.
    return m_fontId == that->m_fontId && flagsWord() == that->flagsWord() && m_color == that->m_color &&
           utils::fuzzyEq(utils::normalizeAngle(m_rotation, 360), utils::normalizeAngle(that->m_rotation, 360), 1e12);
}

QString FontSymbolStyle::toOgrString() const
{
    return QStringLiteral("SYMBOL(a:%1,c:%2,s:%3pt,id:\"mapinfo-sym-35\")")
        .arg(m_rotation)
        .arg(m_color.name())
        .arg(font().pointSizeF());
}

void FontSymbolStyle::save(serialization::OutputArchive &archive, quint16) const
{
    using namespace serialization;
    // The family is written through override and read back through substitute in setFont, so the
    // archive holds the stored name. Keys and numbers must match those in load.
    saveItem(archive, {"fontName", 0}, family());
    saveItem(archive, {"fontSize", 1}, font().pointSizeF());
    saveItem(archive, {"fontBold", 2}, bold());
    saveItem(archive, {"symbol", 3}, quint16(m_symbol));
    saveNestedItem(archive, {"color", 4}, m_color);
    saveItem(archive, {"rotation", 5}, m_rotation);
    saveItem(archive, {"shadow", 6}, bool(m_shadow));
    saveItem(archive, {"outline", 7}, int(m_outline));
}

// Items may be missing. Font and symbol then fall back to their defaults, while colour, rotation,
// shadow and outline keep the values the object already has.
void FontSymbolStyle::load(serialization::InputArchive &archive, quint16)
{
    using namespace serialization;
    QString family = QString::fromLatin1(DefaultFamily);
    loadItem(archive, {"fontName", 0}, family);
    QFont f(family);
    double size = f.pointSizeF();
    loadItem(archive, {"fontSize", 1}, size);
    bool isBold = false;
    loadItem(archive, {"fontBold", 2}, isBold);
    f.setPointSizeF(size);
    f.setWeight(isBold ? BoldWeight : NormalWeight);
    setFont(f);
    quint16 symbol = DefaultSymbol;
    loadItem(archive, {"symbol", 3}, symbol);
    setSymbol(QChar(symbol));
    loadNestedItem(archive, {"color", 4}, m_color);
    loadItem(archive, {"rotation", 5}, m_rotation);
    bool shadow = m_shadow;
    if (loadItem(archive, {"shadow", 6}, shadow))
        m_shadow = shadow;
    int outline = m_outline;
    if (loadItem(archive, {"outline", 7}, outline))
        m_outline = quint32(outline) & 0x3;
}

} // namespace norvia
