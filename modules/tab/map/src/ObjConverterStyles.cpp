/*
 * Turns font, text and symbol style settings into the flag words, bytes and font definition that a
 * MAP file stores. Each function works on its arguments alone. Values that do not fit are handled
 * by kind: names are shortened, plain values clamped with a warning, and table indexes refused.
 */
#include <norvia/map/ObjConverterStyles.h>

#include <norvia/Logger.h>
#include <norvia/style/FontSymbolStyle.h>
#include <norvia/style/TorvelTextStyleData.h>
#include <norvia/utils/Exceptions.h>

#include <QTextCodec>

#include <cmath>
#include <cstring>

namespace norvia::map {

// The two outline bits land apart, at 0x10 and 0x200: bold with both of them gives 0x211.
int fontSymbolFlags(const FontSymbolStyle &style)
{
    const int outline = int(style.outline());
    return (style.bold() ? 0x1 : 0) | ((outline & 1) ? 0x10 : 0) | (style.shadow() ? 0x20 : 0)
           | ((outline & 2) ? 0x200 : 0);
}

mimap::TABFontDef makeFontDef(const QTextCodec *codec, const QString &name)
{
    constexpr int MaxBytes = int(sizeof(mimap::TABFontDef::fontName)) - 2;
    auto encode = [codec](const QString &s) { return codec ? codec->fromUnicode(s) : s.toUtf8(); };
    QByteArray bytes = encode(name);
    if (bytes.size() > MaxBytes) {
        // Longest prefix of whole characters (surrogate pairs kept together) that fits.
        int length = 0;
        for (int i = 0; i < name.size();) {
            const int next = i + ((name.at(i).isHighSurrogate() && i + 1 < name.size()) ? 2 : 1);
            // The encoded size depends on the codec, so each longer prefix is encoded anew and the
            // last one that fits is kept.
            if (encode(name.left(next)).size() > MaxBytes)
                break;
            length = i = next;
        }
        bytes = encode(name.left(length));
    }
    mimap::TABFontDef def;
    std::memcpy(def.fontName, bytes.constData(), size_t(bytes.size()));
    return def;
}

int textAlignmentWord(const TorvelTextStyleData &data)
{
    const render::TextRenderer &r = data.textRendererRef();
    const Qt::Alignment a = r.alignment();
    int word = 0;
    // Vertical centring alone also sets the centre flag. In each of the three groups the first
    // match wins; right alignment, line spacing 2 and pointer 1 give 0x3400.
    if (a & (Qt::AlignHCenter | Qt::AlignVCenter))
        word |= 0x200;
    else if (a & Qt::AlignRight)
        word |= 0x400;
    const int space = int(r.lineSpace());
    if (space & 1)
        word |= 0x800;
    else if (space & 2)
        word |= 0x1000;
    const int pointer = int(data.linePointer());
    if (pointer & 1)
        word |= 0x2000;
    else if (pointer & 2)
        word |= 0x4000;
    return word;
}

int textFontStyle(const TorvelTextStyleData &data)
{
    const render::TextRenderer &r = data.textRendererRef();
    const QFont &font = r.fontRef();
    int style = 0;
    // A weight of exactly 57 does not count as bold.
    if (font.weight() > 57)
        style |= 0x1;
    if (font.style() != QFont::StyleNormal)
        style |= 0x2;
    if (font.underline())
        style |= 0x4;
    if (data.shadow())
        style |= 0x20;
    if (r.textBackground() == render::TextRenderer::Box)
        style |= 0x100;
    else if (r.textBackground() == render::TextRenderer::Halo)
        style |= 0x200;
    if (r.capital())
        style |= 0x400;
    if (r.letterSpacing())
        style |= 0x800;
    return style;
}

// The remainder keeps its sign: 450 gives 900 and -90 gives -900. Rounding can still reach a full
// turn, as 359.97 gives 3600.
int symbolAngleTenths(double rotation) { return int(std::round(std::fmod(rotation, 360.0) * 10)); }

uint8_t toolIndexByte(int index, const char *tool)
{
    // An index is refused rather than clamped, because a clamped one would point to a different
    // table entry.
    if (index < 0 || index > 255)
        throw err::FunctionReturnsErrorCode(std::string(tool) + ": the drawing-tool table cannot take the definition");
    return uint8_t(index);
}

uint8_t clampedByte(int value, const char *field)
{
    if (value >= 0 && value <= 255)
        return uint8_t(value);
    // -5 is stored as 0 and 300 as 255.
    const int clamped = value < 0 ? 0 : 255;
    LOG_WARNING("%s %d does not fit the MAP record; %d is stored", field, value, clamped);
    return uint8_t(clamped);
}

} // namespace norvia::map
