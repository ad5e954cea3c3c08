/*
 * Turns the style clauses of MIF text (pen, brush, symbol and font) into style objects. Like the
 * geometry extensions, a class here registers its keywords with a program in fillTrie and builds
 * the object in cast, but it uses the style slot of the tries and returns an array whose geometry
 * entry is null. Colours pass through mifColor or mifQColor. Symbols have several argument forms,
 * so readSymbolArguments reads the whole list as one value, and cast picks the style from its
 * length and first element. Writing styles as tokens is not done here.
 */
#include <norvia/tab/mif/StyleMifExtensions.h>

#include <norvia/style/FontSymbolStyle.h>
#include <norvia/style/MapBasicStyleTranslator.h>
#include <norvia/style/OverrideTorvelTextStyle.h>
#include <norvia/style/PictureSymbolStyle.h>
#include <norvia/style/Torvel3SymbolStyle.h>
#include <norvia/style/TorvelFillStyle.h>
#include <norvia/style/TorvelLineStyle.h>

#include <cmath>

namespace norvia::geometry {

namespace {

constexpr int Opt = MifCommand::Optional;

// Keeps the layout of the geometry results, with the geometry at index 0 and the style at index 1;
// the null pointer holds the first place.
SerializableArray styleResult(serialization::SerializablePtr style)
{
    return {serialization::SerializablePtr(), std::move(style)};
}

const MifProgram &emptyProgram()
{
    static const MifProgram program;
    return program;
}

// Accepts decimal digits of other scripts besides ASCII. A sign is not a digit, so an argument
// that starts with one is read as a string.
bool startsWithDigit(QStringView text)
{
    if (text.isEmpty())
        return false;
    const QChar c = text[0];
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c.unicode() > 0x7f && c.category() == QChar::Number_DecimalDigit);
}

} // namespace

// Negative and non-finite numbers give all bits set. From 0 up to but not including 1 the value is
// a grey level with an opaque top byte; from 1 on it is a packed RGB number.
unsigned int mifColor(double value)
{
    if (value < 0)
        return 0xFFFFFFFFu;
    if (value < 1) {
        // For example 0.5 * 255 = 127.5 rounds to 128, and multiplying 0x80 by 0x010101 copies it
        // into the three channels: 0xFF808080.
        const unsigned int g = static_cast<unsigned int>(std::lround(value * 255)) & 0xFFu;
        return 0xFF000000u + g * 0x010101u;
    }
    // NaN arrives here because it fails both comparisons above. It has to be caught before the
    // conversion to an integer.
    if (!std::isfinite(value))
        return 0xFFFFFFFFu;
    // The low 32 bits of the integer part, also of numbers no integer type holds.
    return static_cast<unsigned int>(std::fmod(std::floor(value), 4294967296.0));
}

// Drops the top byte, so 16711680 (0xFF0000) is red and a negative value becomes white.
QColor mifQColor(double value)
{
    const unsigned int v = mifColor(value);
    return QColor(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF));
}

// Reads the arguments of a symbol in one of two forms, a numeric code or a string first, and
// returns them as a list. Work is done on rest, and text is advanced only at the end, so a failure
// leaves the caller's position unchanged.
QVariant readSymbolArguments(QStringView &text, const MifParser &parser, const MifSetup &setup)
{
    QStringView rest = text;
    MifParser::skipBlanks(rest);
    const QChar separator = setup.separator;
    const int firstKind = startsWithDigit(rest) ? MifCommand::Integer : MifCommand::String;
    const QVariant first = parser.readValue(firstKind, rest, emptyProgram(), setup, separator);
    if (!first.isValid())
        return {};
    QVariantList values;
    QVector<MifSentence> next;
    bool integer = false;
    const int code = first.toString().toInt(&integer, 10);
    if (integer && firstKind == MifCommand::Integer) {
        // Stored as an int, while the other form stores a string; SymbolStyleMifExtension::cast
        // relies on this type when the list has four entries.
        values << code;
        next = {MifCommand::Color, MifCommand::Number, MifCommand::String | Opt, MifCommand::Integer | Opt,
                MifCommand::Number | Opt};
    } else {
        values << first;
        next = {MifCommand::Color, MifCommand::Number, MifCommand::Integer};
    }
    for (const MifSentence &s : next) {
        // A missing separator means the argument was left out: fatal for a required one, a
        // placeholder for an optional one. Once the separator is there, a value must follow.
        if (!MifParser::readDelimiter(rest, separator)) {
            if (!s.optional)
                return {};
            values << QVariant();
            continue;
        }
        bool ok = false;
        const QVariant v = parser.readValue(s.command, rest, emptyProgram(), setup, separator, &ok);
        if (!ok)
            return {};
        values << v;
    }
    // Trailing placeholders are removed so that the length shows which arguments were given:
    // 35,255,12 first yields six entries and is returned as three.
    while (!values.isEmpty() && !values.last().isValid())
        values.removeLast();
    text = rest;
    return values;
}

std::shared_ptr<FontSymbolStyle> makeFontSymbolStyle(int code, const QColor &color, double size, const QString &family,
                                                     unsigned int style, double rotation)
{
    // The size is set separately because the QFont constructor takes whole points and the size may
    // be fractional.
    QFont font(family.isEmpty() ? QStringLiteral("Norvia MI MapSymbols") : family, -1, -1, false);
    font.setPointSizeF(size);
    auto symbol = std::make_shared<FontSymbolStyle>(font, FontSymbolStyle::codeToChar(code), color, rotation, false);
    if (style != 0)
        symbol->setStyle(style);
    return symbol;
}

MifTokens StyleMifExtension::serialize(const SerializableArray &, const MifSetup &) const
{
    return {};
}

void StyleMifExtension::enter(MifTries &tries, std::initializer_list<const char *> keywords,
                              std::initializer_list<MifSentence> sentences) const
{
    for (const char *keyword : keywords)
        tries[1].insert(QString::fromUtf8(keyword), MifProgram(this, sentences));
}

QStringList LineStyleMifExtension::fillTrie(MifTries &tries) const
{
    // Width, pattern and colour are required, hence the exact count of three in cast.
    enter(tries, {"Pen", "Перо", "Line", "Линия"}, {MifCommand::Integer, MifCommand::Integer, MifCommand::Color});
    return {QStringLiteral("TorvelLineStyle")};
}

SerializableArray LineStyleMifExtension::cast(const QList<QVariant> &values) const
{
    if (values.size() != 3)
        return {};
    const QColor color = mifQColor(values[2].toDouble());
    const PatternCode pattern(values[1].toInt());
    const render::UnitValue width = torvelToUnitWidth(values[0].toInt());
    return styleResult(std::make_shared<TorvelLineStyle>(width, pattern, color));
}

QStringList FillStyleMifExtension::fillTrie(MifTries &tries) const
{
    enter(tries, {"Brush", "Кисть", "Fill", "Заполнение"}, {MifCommand::Integer, MifCommand::Color, MifCommand::Color | Opt});
    return {QStringLiteral("TorvelFillStyle")};
}

SerializableArray FillStyleMifExtension::cast(const QList<QVariant> &values) const
{
    if (values.size() != 3)
        return {};
    // The background starts transparent and is replaced when a second colour was given: with 2,255
    // the fill is blue on a transparent ground.
    auto fill = std::make_shared<TorvelFillStyle>(values[0].toInt(), mifQColor(values[1].toDouble()), QColor(Qt::transparent));
    if (values[2].isValid())
        fill->setBgColor(mifQColor(values[2].toDouble()));
    return styleResult(fill);
}

QStringList SymbolStyleMifExtension::fillTrie(MifTries &tries) const
{
    // One sentence with its own reader covers the whole argument list, so cast receives a single
    // value that is itself a list.
    enter(tries, {"Symbol", "Символ", "Point", "Точка"}, {MifSentence(MifCommand::String, &readSymbolArguments)});
    return {QStringLiteral("Torvel3SymbolStyle"), QStringLiteral("PictureSymbolStyle"), QStringLiteral("FontSymbolStyle")};
}

SerializableArray SymbolStyleMifExtension::cast(const QList<QVariant> &values) const
{
    if (values.size() != 1)
        return {};
    const QVariantList v = values[0].toList();
    // The lambdas index v without checking it. They must be called only inside the cases below,
    // where the length guarantees the entries they read.
    const auto color = [&v] { return mifQColor(v[1].toDouble()); };
    const auto fontSymbol = [&](unsigned int style, double rotation) {
        return makeFontSymbolStyle(v[0].toInt(), color(), v[2].toDouble(), v[3].toString(), style, rotation);
    };
    switch (v.size()) {
    case 3:
        return styleResult(std::make_shared<Torvel3SymbolStyle>(v[2].toInt(), v[0].toInt() + 1, color()));
    case 4:
        // Four entries fit both forms: picture name, colour, size and flags, or code, colour, size
        // and font name. The type of the first entry decides.
        if (v[0].userType() == QMetaType::QString) {
            const double s = v[2].toDouble();
            auto picture = std::make_shared<PictureSymbolStyle>(render::UnitSize(render::Unit::point(), s, s), v[0].toString());
            picture->setColor(color());
            // Bit 1 applies the colour and bit 0 shows the background, so 3 turns on both.
            const int c = v[3].toInt();
            picture->setApplyColor((c & 2) != 0);
            picture->setShowBackGround((c & 1) != 0);
            return styleResult(picture);
        }
        return styleResult(fontSymbol(0, 0));
    case 5:
        return styleResult(fontSymbol(v[4].toUInt(), 0));
    case 6:
        return styleResult(fontSymbol(v[4].toUInt(), v[5].toDouble()));
    default:
        return {};
    }
}

QStringList TextStyleMifExtension::fillTrie(MifTries &tries) const
{
    enter(tries, {"Font", "Шрифт"},
          {MifCommand::String, MifCommand::Integer, MifCommand::Number, MifCommand::Color, MifCommand::Color | Opt});
    return {QStringLiteral("OverrideTorvelTextStyle")};
}

SerializableArray TextStyleMifExtension::cast(const QList<QVariant> &values) const
{
    if (values.size() != 5)
        return {};
    auto style = std::make_shared<OverrideTorvelTextStyle>();
    TorvelTextStyleData &data = style->data();
    // data and renderer are references into the style, so the calls below change the object that
    // is returned.
    render::TextRenderer &renderer = data.textRendererRef();
    const QString family = values[0].toString().trimmed();
    if (!family.isEmpty())
        renderer.fontRef().setFamily(family);
    data.setMifStyle(values[1].toUInt());
    const double size = values[2].toDouble();
    // An empty family or a size below 1 leaves the default of the new style in force.
    if (size >= 1)
        style->setFontSize(size);
    renderer.setColor(mifQColor(values[3].toDouble()));
    // The background takes the packed number with its top byte, unlike the text colour, which goes
    // through QColor.
    if (values[4].isValid())
        data.setBackgroundColor(mifColor(values[4].toDouble()));
    return styleResult(style);
}

} // namespace norvia::geometry
