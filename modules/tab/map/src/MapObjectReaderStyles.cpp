// The style side of the object reader: tool caches and the styles of the record kinds.

#include <norvia/map/MapObjectReader.h>

#include <norvia/Logger.h>
#include <norvia/geometry/LineString.h>
#include <norvia/mimap/ObjHeader.h>
#include <norvia/mimap/ToolBlock.h>
#include <norvia/style/FontSymbolStyle.h>
#include <norvia/style/OverrideTorvelTextStyle.h>
#include <norvia/style/PictureSymbolStyle.h>
#include <norvia/style/Torvel3SymbolStyle.h>
#include <norvia/style/TorvelCollectionStyle.h>
#include <norvia/style/TorvelFillStyle.h>
#include <norvia/style/TorvelLineStyle.h>
#include <norvia/style/TorvelPolygonStyle.h>

#include <QObject>
#include <QTextCodec>

namespace norvia::map {

using mimap::ObjKind;

MapObjectSource::~MapObjectSource() = default;

// Fallback for sources without a batch conversion: it makes one virtual toOrvex call per point and
// hands each result to convertEach for the output array.
void MapObjectSource::toOrvexMany(const mimap::Point2D<int> *in, int n, QPointF *out) const
{
    mimap::convertEach(in, n, out, [this](const mimap::Point2D<int> &p, mimap::Point2D<double> &o) { toOrvex(p, o); });
}

MapObjectReader::MapObjectReader(std::shared_ptr<cs::CoordSystem> cs) : m_cs(std::move(cs)) {}

MapObjectReader::~MapObjectReader() = default;

// The pen definition is read on first use and the same style object is returned from then on, so
// changing a returned style changes it for every object drawn with that pen. Slots are keyed by
// index alone and do not record which file filled them.
std::shared_ptr<TorvelLineStyle> MapObjectReader::cachedPenStyle(MapObjectSource &file, int index)
{
    // The mask keeps the slot number within 0 to 255.
    auto &slot = m_pens[size_t(index & 0xFF)];
    if (!slot) {
        mimap::TABPenDef def;
        file.readPenDef(index, def);
        slot = std::make_shared<TorvelLineStyle>(def);
    }
    return slot;
}

std::shared_ptr<TorvelFillStyle> MapObjectReader::cachedBrushStyle(MapObjectSource &file, int index)
{
    auto &slot = m_brushes[size_t(index & 0xFF)];
    if (!slot) {
        mimap::TABBrushDef def;
        file.readBrushDef(index, def);
        slot = std::make_shared<TorvelFillStyle>(def);
    }
    return slot;
}

// Works like the pen and brush caches, but serves point symbols that are defined in the file's
// symbol table rather than in the record itself.
std::shared_ptr<Torvel3SymbolStyle> MapObjectReader::cachedSymbolStyle(MapObjectSource &file, int index)
{
    auto &slot = m_symbols[size_t(index & 0xFF)];
    if (!slot) {
        mimap::TABSymbolDef def;
        file.readSymbolDef(index, def);
        slot = std::make_shared<Torvel3SymbolStyle>(def);
    }
    return slot;
}

QString MapObjectReader::cachedFontName(MapObjectSource &file, int index)
{
    auto &slot = m_fontNames[size_t(index & 0xFF)];
    // An empty string doubles as the mark for a slot not yet read, so a name that decodes to
    // nothing is looked up again on each call.
    if (slot.isEmpty()) {
        mimap::TABFontDef def;
        file.readFontDef(index, def);
        // The length stops at the first zero byte or at the end of the buffer, so a name that
        // fills the whole buffer with no terminator is not read past its end.
        const QByteArray name(def.fontName, int(qstrnlen(def.fontName, sizeof(def.fontName))));
        QTextCodec *codec = file.textCodec();
        slot = codec ? codec->toUnicode(name) : QString::fromUtf8(name);
    }
    return slot;
}

std::shared_ptr<TorvelPolygonStyle> MapObjectReader::areaStyle(unsigned char pen, unsigned char brush) const
{
    // The key holds the pen in the high byte and the brush in the low one: pen 2 with brush 5
    // gives 0x0205. setAreaStyle has to build it the same way, or lookups would miss.
    const auto it = m_areaStyles.find((unsigned short)((pen << 8) | brush));
    return it == m_areaStyles.end() ? nullptr : it->second;
}

void MapObjectReader::setAreaStyle(unsigned char pen, unsigned char brush,
                                   const std::shared_ptr<TorvelPolygonStyle> &style)
{
    m_areaStyles[(unsigned short)((pen << 8) | brush)] = style;
}

std::shared_ptr<TorvelPolygonStyle> MapObjectReader::polygonStyleFor(MapObjectSource &file, int pen, int brush)
{
    // Narrowing both numbers first makes the combined key and the two tool lookups use the same
    // values.
    const auto p = (unsigned char)pen;
    const auto b = (unsigned char)brush;
    if (auto style = areaStyle(p, b))
        return style;
    auto style = std::make_shared<TorvelPolygonStyle>(cachedPenStyle(file, p), cachedBrushStyle(file, b));
    setAreaStyle(p, b, style);
    return style;
}

// Shares equal styles between records: a linear search returns the earlier equal object and the
// new one is dropped. The cost grows with the number of distinct styles. A returned style may
// already be in use elsewhere, so changing it would affect other records too.
std::shared_ptr<render::Style> MapObjectReader::cacheStyle(std::shared_ptr<render::Style> style)
{
    // Null is passed back and not stored, which lets the loop below dereference each entry
    // unchecked.
    if (!style)
        return style;
    for (const auto &cached : m_equalStyles)
        if (cached->isEqual(style.get()))
            return cached;
    m_equalStyles.push_back(style);
    return style;
}

void MapObjectReader::applyFontSymbolFlags(FontSymbolStyle &style, int flags)
{
    if (flags & 0x0001)
        style.setBold(true);
    if (flags & 0x0020)
        style.setShadow(true);
    if (flags & 0x0200)
        style.setOutline(render::PointStyle::WhiteOutline);
    // Tested after the white outline, so when both bits are set black is the last value applied.
    if (flags & 0x0010)
        style.setOutline(render::PointStyle::BlackOutline);
}

// The bits are independent, and a clear bit leaves the style's default alone: flags 0x05 turn on
// the background and actual size but not the colour.
void MapObjectReader::applyPictureSymbolFlags(PictureSymbolStyle &style, int flags)
{
    if (flags & 0x01)
        style.setShowBackGround(true);
    if (flags & 0x02)
        style.setApplyColor(true);
    if (flags & 0x04)
        style.setShowActualSize(true);
}

// Symbol number, size and colour come from the record itself; only the font name is looked up in
// the file.
std::shared_ptr<render::Style> MapObjectReader::fontPointStyle(MapObjectSource &file,
                                                               const mimap::ObjFontPoint &header)
{
    mimap::TABSymbolDef def;
    def.symbolNo = header.symbolId;
    def.pointSize = header.pointSize;
    def.rgbColor = header.rgbColor & 0xFFFFFF;
    const QString name = cachedFontName(file, header.fontId);
    // With no font name the same definition becomes a plain Torvel3SymbolStyle, and the font flags
    // and angle are not applied.
    if (name.isEmpty())
        return std::make_shared<Torvel3SymbolStyle>(def);
    auto style = std::make_shared<FontSymbolStyle>(def, name);
    applyFontSymbolFlags(*style, header.fontStyle);
    // The record's angle is in tenths of a degree, so 450 becomes 45.0.
    style->setRotation(header.angle / 10.0);
    return style;
}

// Combines two tables: the symbol definition gives size and colour, while the picture's name is
// taken from the font table through fileIndex. The size is square, so a point size of 12 gives 12
// by 12 points.
std::shared_ptr<PictureSymbolStyle> MapObjectReader::customPointStyle(MapObjectSource &file, int symbolIndex,
                                                                      int fileIndex, int flags)
{
    mimap::TABSymbolDef def;
    file.readSymbolDef(symbolIndex, def);
    const double size = def.pointSize;
    auto style = std::make_shared<PictureSymbolStyle>(render::UnitSize(render::Unit::point(), QSizeF(size, size)),
                                                      cachedFontName(file, fileIndex));
    style->setColor(QColor(QRgb(unsigned(def.rgbColor) & 0xFFFFFFu)));
    applyPictureSymbolFlags(*style, flags);
    return style;
}

// symbolKind decides how the other fields are read. toolIndex is a symbol index for kinds 0 and 2
// but a font index for kind 1. Any other kind gives null.
std::shared_ptr<render::Style> MapObjectReader::multiPointSymbolStyle(MapObjectSource &file,
                                                                      const mimap::ObjMultiPointBase &rendition)
{
    switch (rendition.symbolKind) {
    case 0: return cachedSymbolStyle(file, rendition.toolIndex);
    case 1: {
        mimap::TABSymbolDef def;
        // Here the first style byte is the symbol number and the second the size; in kind 2 the
        // first byte is a font table index instead.
        def.symbolNo = rendition.styleBytes[0];
        def.pointSize = rendition.styleBytes[1];
        def.rgbColor = rendition.rgbColor & 0xFFFFFF;
        auto style = std::make_shared<FontSymbolStyle>(def, cachedFontName(file, rendition.toolIndex));
        applyFontSymbolFlags(*style, rendition.fontStyle);
        style->setRotation(double(rendition.angle));
        return cacheStyle(style);
    }
    case 2:
        return cacheStyle(customPointStyle(file, rendition.toolIndex, rendition.styleBytes[0], rendition.customStyle));
    default: return nullptr;
    }
}

// Builds a new collection style on each call and sets only the parts whose section or point count
// is above zero. The pens and brushes inside it are still the shared cached ones.
std::shared_ptr<TorvelCollectionStyle> MapObjectReader::collectionStyle(MapObjectSource &file,
                                                                        const mimap::ObjCollection &header)
{
    auto style = std::make_shared<TorvelCollectionStyle>();
    if (header.numRegSections > 0)
        style->setPolygonStyle(cachedPenStyle(file, header.regionPenId), cachedBrushStyle(file, header.regionBrushId));
    if (header.numPLineSections > 0)
        style->setLineStyle(cachedPenStyle(file, header.polylinePenId));
    // The cast yields null if the symbol style is missing or is not a PointStyle, and that null is
    // what gets set.
    if (header.numMultiPoints > 0)
        style->setPointStyle(std::dynamic_pointer_cast<render::PointStyle>(multiPointSymbolStyle(file, header)));
    return style;
}

// Builds a fresh style for each text record in two stages: layout from textFlags through a copy of
// the renderer, then font, colours and background through a reference to the stored one.
std::shared_ptr<OverrideTorvelTextStyle> MapObjectReader::textStyle(MapObjectSource &file, const mimap::ObjText &header)
{
    auto style = std::make_shared<OverrideTorvelTextStyle>();
    TorvelTextStyleData &data = style->data();
    const int align = header.textFlags;
    const int font = header.fontStyle;

    render::TextRenderer renderer = data.textRenderer();
    // The tests are ordered, so the centre bit wins if both alignment bits are set. Flags of
    // 0x0C00 give right alignment with one-and-a-half spacing.
    if (align & 0x0200)
        renderer.setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    else if (align & 0x0400)
        renderer.setAlignment(Qt::AlignRight);
    else
        renderer.setAlignment(Qt::AlignLeft);
    if (align & 0x0800)
        renderer.setLineSpace(render::TextRenderer::OneAndHalf);
    else if (align & 0x1000)
        renderer.setLineSpace(render::TextRenderer::Double);
    else
        renderer.setLineSpace(render::TextRenderer::Single);
    // The edited copy has to be stored before the reference below is used; storing it later would
    // overwrite the font and colour settings with old values.
    data.setTextRenderer(renderer);
    // The simple line is tested first and wins over the arrow when both bits are set.
    data.setLinePointer(align & 0x2000   ? render::Callout::SimpleLine
                        : align & 0x4000 ? render::Callout::ArrowLine
                                         : render::Callout::NoLine);

    render::TextRenderer &r = data.textRendererRef();
    QFont qfont = r.fontRef();
    // On QFont's scale here, 75 is bold and 50 is normal.
    qfont.setWeight(font & 0x0001 ? 75 : 50);
    qfont.setItalic(font & 0x0002);
    qfont.setUnderline(font & 0x0004);
    data.setShadow(font & 0x0020);
    r.setFont(qfont);
    r.setLetterSpacing(font & 0x0800);
    r.setCapital(font & 0x0400);
    // Box takes precedence over halo; with neither bit the renderer keeps its default background.
    if (font & 0x0100)
        r.setTextBackground(render::TextRenderer::Box);
    else if (font & 0x0200)
        r.setTextBackground(render::TextRenderer::Halo);
    r.setColor(QColor(QRgb(unsigned(header.fgColor) & 0xFFFFFFu)));
    r.setBackgroundColor(QColor(QRgb(unsigned(header.bgColor) & 0xFFFFFFu)));

    // Takes the font again rather than reusing qfont, so anything the setters since setFont did to
    // it is kept when the family is added.
    QFont named = r.fontRef();
    named.setFamily(cachedFontName(file, header.fontId));
    r.setFont(named);
    data.setLineStyle(cachedPenStyle(file, header.penId));
    return style;
}

// Picks the style by record kind. The casts are unchecked, so header.kind() must match the
// record's real type. Pens, brushes and table symbols come from the index caches, while font and
// picture symbols go through cacheStyle.
std::shared_ptr<render::Style> MapObjectReader::readStyle(MapObjectSource *file, const mimap::ObjHeader &header)
{
    if (!file)
        return nullptr;
    const ObjKind kind = header.kind();
    switch (kind) {
    case ObjKind::Symbol: return cachedSymbolStyle(*file, static_cast<const mimap::ObjPoint &>(header).symbolId);
    case ObjKind::FontSymbol:
        return cacheStyle(fontPointStyle(*file, static_cast<const mimap::ObjFontPoint &>(header)));
    case ObjKind::CustomSymbol: {
        const auto &p = static_cast<const mimap::ObjCustomPoint &>(header);
        return cacheStyle(customPointStyle(*file, p.symbolId, p.fontId, p.customStyle));
    }
    case ObjKind::Region: {
        // Regions are read through the same record type as polylines, but use its brush as well as
        // its pen.
        const auto &p = static_cast<const mimap::ObjPolyline &>(header);
        return polygonStyleFor(*file, p.penId, p.brushId);
    }
    case ObjKind::Line: return cachedPenStyle(*file, static_cast<const mimap::ObjLine &>(header).penId);
    case ObjKind::Polyline:
    case ObjKind::MultiPolyline: return cachedPenStyle(*file, static_cast<const mimap::ObjPolyline &>(header).penId);
    case ObjKind::MultiPoint:
        return multiPointSymbolStyle(*file, static_cast<const mimap::ObjMultiPoint &>(header));
    case ObjKind::Collection: return collectionStyle(*file, static_cast<const mimap::ObjCollection &>(header));
    case ObjKind::Rectangle:
    case ObjKind::RoundRect:
    case ObjKind::Ellipse: {
        const auto &r = static_cast<const mimap::ObjRectangular &>(header);
        return polygonStyleFor(*file, r.penId, r.brushId);
    }
    case ObjKind::Arc: return cachedPenStyle(*file, static_cast<const mimap::ObjArc &>(header).penId);
    // Returns null without logging; text records get their style from textStyle instead.
    case ObjKind::Text: return nullptr;
    // The switch has no default, so these kinds and any value not listed reach the log message
    // below and give null.
    case ObjKind::None:
    case ObjKind::Invalid: break;
    }
    LOG_DEBUG("%s", qPrintable(QObject::tr("Неподдерживаемый тип геометрии %1").arg(int(kind))));
    return nullptr;
}

} // namespace norvia::map
