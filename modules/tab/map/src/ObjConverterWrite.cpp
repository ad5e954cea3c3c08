// The writers of the object converter: record fields, coordinate data and tools.

#include "EngineStatus.h"

#include <norvia/map/ObjConverter.h>
#include <norvia/map/ObjConverterStyles.h>

#include <norvia/Logger.h>
#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/LineString.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/geometry/Surface.h>
#include <norvia/mimap/SpatialFile.h>
#include <norvia/render/CollectionStyle.h>
#include <norvia/style/FontSymbolStyle.h>
#include <norvia/style/OverrideTorvelTextStyle.h>
#include <norvia/style/PictureSymbolStyle.h>
#include <norvia/style/Torvel3SymbolStyle.h>
#include <norvia/style/TorvelCollectionStyle.h>
#include <norvia/style/TorvelFillStyle.h>
#include <norvia/style/TorvelLineStyle.h>
#include <norvia/style/TorvelPolygonStyle.h>
#include <norvia/tab/geometry/ArcImpl.h>
#include <norvia/tab/geometry/EllipseImpl.h>
#include <norvia/tab/geometry/RectangleImpl.h>
#include <norvia/tab/geometry/TextImpl.h>
#include <norvia/utils/Exceptions.h>

#include <QObject>
#include <QTextCodec>
#include <QVariant>

#include <cpl_error.h>

#include <algorithm>
#include <cmath>

namespace norvia::map {

namespace {

using render::StylePtr;

// Converts a map position to the file's integer grid. The writers here pass vertices, label points
// and box corners through it, so everything stored in one file shares the same rounding.
mimap::Point2D<int> toGrid(mimap::SpatialFile &file, const QPointF &p)
{
    mimap::Point2D<int> out;
    file.orvex2Int(mimap::Point2D<double>{p.x(), p.y()}, out);
    return out;
}

// Grid bounds of one line or ring. A failed conversion throws with the rectangle in the message,
// so a section header with undefined bounds cannot be built; the callers do this before they hand
// any bytes to the coordinate block.
mimap::Bounds<int> sectionBounds(mimap::SpatialFile &file, const geometry::Geometry &part)
{
    mimap::Bounds<int> b;
    const QRectF rect = part.boundingRect();
    if (file.rect2Int(rect, b) != 0)
        throw err::UnexpectedValue(QString("rect: %1").arg(QVariant(rect).toString()).toStdString());
    return b;
}

// The origin against which a record's coordinates are compressed, or null when they are stored at
// full width. The append functions take this pointer as the switch between the two forms. It
// points into the header, so the header must outlive it and must have its origin set before
// coordinates are written.
const mimap::Point2D<int> *originOf(const mimap::ObjHeader &header)
{
    if (!header.isCompressedType())
        return nullptr;
    if (auto c = dynamic_cast<const mimap::ObjCompressed *>(&header))
        return &c->compressionOrigin;
    return nullptr;
}

// Uses the file's own codec, or UTF-8 when the file has none. The byte count can therefore differ
// from the character count, and size limits have to be checked on this result.
QByteArray encodeText(const mimap::SpatialFile &file, const QString &text)
{
    return file.textCodec() ? file.textCodec()->fromUnicode(text) : text.toUtf8();
}

// One instance shared by all converters. It must not be modified through a caller: normaliseStyle
// copies its data before putting another font in.
const std::shared_ptr<OverrideTorvelTextStyle> &defaultTextStyle()
{
    static const auto style = std::make_shared<OverrideTorvelTextStyle>();
    return style;
}

// Stores the line style in the file's pen table and its index in the header. A collection style is
// first reduced to its "Linear" member. If no TorvelLineStyle results, a null style included, the
// header keeps the pen id it had.
void writePen(mimap::SpatialFile &file, const StylePtr &style, mimap::ObjHeader &header)
{
    StylePtr line = style;
    if (auto collection = std::dynamic_pointer_cast<render::CollectionStyle>(style))
        line = TorvelCollectionStyle::makeLineStyle(collection->style(QStringLiteral("Linear")));
    if (auto pen = std::dynamic_pointer_cast<TorvelLineStyle>(line))
        header.setPenId(toolIndexByte(file.writePenDef(pen->mitabStyle()), "writePenDef"));
}

// Counterpart of writePen for fills: a style that is not a TorvelFillStyle leaves the brush id as
// it was.
void writeBrush(mimap::SpatialFile &file, const StylePtr &style, mimap::ObjHeader &header)
{
    if (auto brush = std::dynamic_pointer_cast<TorvelFillStyle>(style))
        header.setBrushId(toolIndexByte(file.writeBrushDef(brush->mitabStyle()), "writeBrushDef"));
}

// Sets pen and brush of an area record. A polygon style supplies both, the pen from its periphery
// and the brush from its area style; any other single style can supply a brush but no pen.
void writeAreaStyle(mimap::SpatialFile &file, const StylePtr &style, mimap::ObjHeader &header)
{
    StylePtr area = style;
    if (auto collection = std::dynamic_pointer_cast<render::CollectionStyle>(style)) {
        area = collection->style(QStringLiteral("Polygonal"));
        // For a collection, a "Polygonal" member of another type ends here with both ids
        // untouched, instead of falling through to the brush-only case at the end.
        if (!std::dynamic_pointer_cast<TorvelPolygonStyle>(area))
            return;
    }
    if (auto polygon = std::dynamic_pointer_cast<TorvelPolygonStyle>(area)) {
        writePen(file, polygon->peripheryStyle(), header);
        writeBrush(file, polygon->areaStyle(), header);
        return;
    }
    writeBrush(file, area, header);
}

mimap::TABSymbolDef pictureSymbolDef(const PictureSymbolStyle &style)
{
    mimap::TABSymbolDef def;
    // The clamp comes before the narrowing to 16 bits, as a larger height would otherwise wrap:
    // 40000 is stored as 32767, a negative height as 0, and 12.7 is cut to 12.
    def.pointSize = int16_t(std::clamp(style.unitSize().height(), 0.0, 32767.0));
    // QRgb carries alpha in its top byte, which the mask removes: 0xFFFF8000 becomes 0xFF8000.
    def.rgbColor = int32_t(style.color().rgb() & 0xFFFFFF);
    return def;
}

// Packs the three switches into one bit each: a picture with a background and at actual size, but
// without colour, gives 1 | 4 = 5.
int pictureFlags(const PictureSymbolStyle &style)
{
    return (style.showBackground() ? 0x01 : 0) | (style.applyColor() ? 0x02 : 0) | (style.showActualSize() ? 0x04 : 0);
}

// Enters a name in the file's font table and answers its index, already checked to fit a byte,
// which is why the callers may cast it to uint8_t. Picture symbols use it too, with a file name in
// place of a font family.
int fontIndex(mimap::SpatialFile &file, const QString &name)
{
    return toolIndexByte(file.writeFontDef(makeFontDef(file.textCodec(), name)), "writeFontDef");
}

void writeLineSections(mimap::SpatialFile &file, const mimap::ObjHeader &header, mimap::CoordBuf &buffer, mimap::CoordBlock &block,
                       const std::vector<const geometry::LineString *> &lines)
{
    // Appends all section headers first and then the vertices of all lines, in the same order, so
    // a reader can assign vertices by the point counts. Lines of 3 and 2 points give two headers
    // followed by five points. The caller must have started a new feature on the block, because
    // the bounds are gathered there.
    const int version = codeVersion(header.geomType());
    const mimap::Point2D<int> *origin = originOf(header);
    std::vector<SectionHeader> sections;
    sections.reserve(lines.size());
    for (const geometry::LineString *line : lines) {
        const mimap::Bounds<int> b = sectionBounds(file, *line);
        block.expandFeatureMBR(b);
        // The middle value is the number of holes, which a line does not have.
        sections.push_back({line->pointCount(), 0, b});
    }
    appendSectionHeaders(buffer, origin, version, sections);
    for (const geometry::LineString *line : lines)
        for (const QPointF &p : line->points())
            appendIntPoint(buffer, origin, toGrid(file, p));
}

std::vector<const geometry::LineString *> linesOf(const geometry::Geometry &g)
{
    // Gives single and multiple lines the same form. The pointers are borrowed from the geometry
    // and stay valid as long as it does; any other geometry type throws rather than being written
    // as an empty record.
    std::vector<const geometry::LineString *> lines;
    if (auto multi = dynamic_cast<const geometry::MultiLineStringImpl *>(&g)) {
        for (int i = 0; i < multi->count(); ++i)
            lines.push_back(&multi->partAt(i));
    } else if (auto line = dynamic_cast<const geometry::LineString *>(&g)) {
        lines.push_back(line);
    } else {
        throw err::UnexpectedType(g.class_id().toStdString() + ": expected MultiLineStringImpl or LineString");
    }
    return lines;
}

int writeRegionSections(mimap::SpatialFile &file, const mimap::ObjHeader &header, mimap::CoordBuf &buffer, mimap::CoordBlock &block,
                        const std::vector<const geometry::PolygonImpl *> &polygons)
{
    // Flattens polygons into rings, each exterior followed by its own holes, and then writes
    // headers and vertices in two runs as writeLineSections does. The result is the number of
    // rings, not of polygons, and 0 for an empty list.
    const int version = codeVersion(header.geomType());
    const mimap::Point2D<int> *origin = originOf(header);
    std::vector<SectionHeader> sections;
    std::vector<const geometry::LinearRingImpl *> rings;
    for (const geometry::PolygonImpl *polygon : polygons) {
        const int holes = polygon->interiorsCount();
        for (int r = 0; r <= holes; ++r) {
            // Ring 0 is the exterior, so hole indexes are shifted by one: with two holes, r = 1
            // and r = 2 read interiors 0 and 1.
            const geometry::LinearRingImpl &ring = r == 0 ? polygon->constExteriorRing() : polygon->interiorAt(r - 1);
            const mimap::Bounds<int> b = sectionBounds(file, ring);
            block.expandFeatureMBR(b);
            // Every ring of a polygon carries that polygon's hole count. A polygon with two holes
            // followed by one without gives four sections with the counts 2, 2, 2, 0, which shows
            // where each polygon begins.
            sections.push_back({ring.pointCount(), holes, b});
            rings.push_back(&ring);
        }
    }
    appendSectionHeaders(buffer, origin, version, sections);
    for (const geometry::LinearRingImpl *ring : rings)
        for (const QPointF &p : ring->constPoints())
            appendIntPoint(buffer, origin, toGrid(file, p));
    return int(sections.size());
}

void writeMultiPointCoords(mimap::SpatialFile &file, const mimap::ObjHeader &header, mimap::CoordBuf &buffer, mimap::CoordBlock &block,
                           const std::vector<const geometry::PointImpl *> &points)
{
    // Points have no section headers: the buffer receives bare coordinates and the block's feature
    // bounds grow by one point at a time.
    const mimap::Point2D<int> *origin = originOf(header);
    for (const geometry::PointImpl *point : points) {
        const mimap::Point2D<int> p = toGrid(file, point->point());
        block.expandFeatureMBR(p);
        appendIntPoint(buffer, origin, p);
    }
}

template <class Part, class Multi>
void addParts(std::vector<const Part *> &to, const Multi &multi)
{
    // Collects pointers to the parts without copying them, so the multi-geometry has to outlive
    // the list.
    for (int i = 0; i < multi.count(); ++i)
        to.push_back(&multi.partAt(i));
}

// The parts of a collection as the three kinds its record stores.
struct CollectionParts
{
    // The three lists hold plain pointers, either into the source collection or into the
    // approximations below. Both must live until the record is written.
    std::vector<const geometry::PolygonImpl *> polygons;
    std::vector<const geometry::LineString *> lines;
    std::vector<const geometry::PointImpl *> points;
    std::vector<geometry::GeometryUPtr> approximations; // owners of approximated parts

    // Sorts the parts by type and keeps their order within each kind. Plain points, polygons and
    // lines are tested before the approximable interfaces, so their exact vertices are used and
    // only other shapes are approximated.
    explicit CollectionParts(const geometry::MultiGeometryImpl &collection)
    {
        using namespace geometry;
        for (int i = 0; i < collection.count(); ++i) {
            const Geometry *g = collection.geometryAt(i);
            // Empty slots are skipped and do not count as a part.
            if (!g)
                continue;
            if (auto point = dynamic_cast<const PointImpl *>(g)) {
                points.push_back(point);
            } else if (auto polygon = dynamic_cast<const PolygonImpl *>(g)) {
                polygons.push_back(polygon);
            } else if (auto line = dynamic_cast<const LineString *>(g)) {
                lines.push_back(line);
            } else if (auto surface = dynamic_cast<const ApproximableSurface *>(g)) {
                // An approximation can yield several polygons for one surface, and each becomes a
                // part of its own.
                for (auto &p : surface->approximate(QSizeF(-1, -1)))
                    keep(polygons, std::move(p));
            } else if (auto curve = dynamic_cast<const ApproximableCurve *>(g)) {
                for (auto &l : curve->approximate(QSizeF(-1, -1)))
                    keep(lines, std::move(l));
            } else if (auto multiPolygon = dynamic_cast<const MultiPolygonImpl *>(g)) {
                // Multi-geometries are dissolved into their members: a multipolygon of three adds
                // three polygons, and the grouping is not recorded.
                addParts(polygons, *multiPolygon);
            } else if (auto multiLine = dynamic_cast<const MultiLineStringImpl *>(g)) {
                addParts(lines, *multiLine);
            } else if (auto multiPoint = dynamic_cast<const MultiPointImpl *>(g)) {
                addParts(points, *multiPoint);
            } else {
                // A nested collection has no place in the record; dropping it would lose data unseen.
                throw err::UnexpectedType(g->class_id().toStdString()
                                          + ": expected a point, line or area kind as a collection part");
            }
        }
    }

    template <class Part, class Owned>
    void keep(std::vector<const Part *> &to, std::unique_ptr<Owned> part)
    {
        // The raw pointer has to be taken before the move, which leaves part null. It remains
        // valid when the vector of owners grows, because only the unique_ptr moves and not the
        // geometry.
        to.push_back(part.get());
        approximations.push_back(std::move(part));
    }

    // An estimate for reserving the buffer, counting coordinates at their full 8 bytes per point.
    // If it is too low, the buffer grows and no data is lost.
    size_t reservedBytes() const
    {
        // Three part headers of up to 28 bytes are always counted, even for absent kinds. A
        // collection of one line with 10 points gives 84 + 28 + 80 = 192.
        size_t n = 3 * 28 + 8 * points.size();
        for (const geometry::LineString *l : lines)
            n += 28 + 8 * size_t(l->pointCount());
        // A polygon needs one section header per ring, the exterior included, hence the + 1.
        for (const geometry::PolygonImpl *p : polygons)
            n += 28 * size_t(p->interiorsCount() + 1) + 8 * size_t(polygonVertexCount(*p, p->interiorsCount()));
        return n;
    }
};

// The header of a collection part: for region and polyline parts of version
// 800 the section count, then the label point and the part's bounds.
mimap::CoordBuf collectionPartHeader(const mimap::Point2D<int> *origin, bool withCount, int count, const mimap::Point2D<int> &label,
                              const mimap::Bounds<int> &bounds)
{
    mimap::CoordBuf header;
    // At full width the header takes 4 bytes for the count, 8 for the label and 16 for the bounds.
    header.bytes.reserve(28);
    if (withCount) {
        const int32_t v = count;
        const auto *b = reinterpret_cast<const unsigned char *>(&v);
        header.bytes.insert(header.bytes.end(), b, b + 4);
        // The buffer tracks the kinds of its elements beside the raw bytes. Bytes inserted by hand
        // must be registered too, as writePart sizes its placeholder from the elements alone.
        header.addElement(mimap::elements::Int);
    }
    appendIntPoint(header, origin, label);
    appendIntBounds(header, origin, bounds);
    return header;
}

} // namespace

// Settles the point style and the object code together, because the code decides which record
// class and which writer are used later. Font, picture and Torvel3 styles are kept as they are;
// others are turned into a font symbol where possible.
void ObjConverter::setPointStyle(std::shared_ptr<render::Style> style)
{
    // The result may be null if the collection offers nothing usable; the chain below then treats
    // it like a missing style.
    if (auto collection = std::dynamic_pointer_cast<render::CollectionStyle>(style))
        style = TorvelCollectionStyle::makeGenericPointStyle(collection->style(QStringLiteral("Point")));
    // The font symbol is the default code, so the first branch below has nothing to do, and both
    // generic branches rely on this value.
    int code = mimap::GeomFontSymbol;
    if (std::dynamic_pointer_cast<FontSymbolStyle>(style)) {
    } else if (std::dynamic_pointer_cast<PictureSymbolStyle>(style)) {
        code = mimap::GeomCustomSymbol;
    } else if (std::dynamic_pointer_cast<Torvel3SymbolStyle>(style)) {
        code = mimap::GeomSymbol;
    } else if (!style) {
        // Points without a style are the bulk of many tables: they share one default symbol.
        static const StylePtr generic = TorvelCollectionStyle::makeGenericPointStyle(nullptr);
        style = generic;
    } else {
        StylePtr from = style;
        // An area style lends its outline to the generic symbol, not its fill.
        if (auto polygon = std::dynamic_pointer_cast<TorvelPolygonStyle>(style))
            from = polygon->peripheryStyle();
        style = TorvelCollectionStyle::makeGenericPointStyle(from);
        // A generic style of another type would not match the font symbol code chosen above. It is
        // dropped, and writeFontPoint then stores the position without symbol data.
        if (!std::dynamic_pointer_cast<FontSymbolStyle>(style))
            style.reset();
    }
    setCodeBits(code);
    m_style = std::move(style);
}

// Brings an arbitrary style into the type that the writer of this object kind casts to. It depends
// on the object code, and for text also on the geometry, so both must be set before the call.
void ObjConverter::normaliseStyle(std::shared_ptr<render::Style> style)
{
    // Taken before the switch because the point branch moves style away.
    const auto collection = std::dynamic_pointer_cast<render::CollectionStyle>(style);
    switch (mimap::geomTypeInfo(code()).objKind()) {
    case mimap::ObjKind::Symbol:
    case mimap::ObjKind::FontSymbol:
    case mimap::ObjKind::CustomSymbol:
    case mimap::ObjKind::MultiPoint: setPointStyle(std::move(style)); break;
    case mimap::ObjKind::Line:
    case mimap::ObjKind::Polyline:
    case mimap::ObjKind::MultiPolyline:
    case mimap::ObjKind::Arc:
        m_style = collection ? TorvelCollectionStyle::makeLineStyle(*collection)
                             : TorvelCollectionStyle::makeLineStyle(style);
        break;
    case mimap::ObjKind::Region:
    case mimap::ObjKind::Rectangle:
    case mimap::ObjKind::RoundRect:
    case mimap::ObjKind::Ellipse:
        m_style = collection ? collection->style(QStringLiteral("Polygonal")) : TorvelPolygonStyle::makeAreaStyle(style);
        break;
    case mimap::ObjKind::Text: {
        // The collection picks the text style by the geometry itself and not by a fixed member
        // name as for areas and points.
        if (collection)
            style = collection->style(std::static_pointer_cast<const geometry::Geometry>(m_geometry));
        if (std::dynamic_pointer_cast<OverrideTorvelTextStyle>(style)) {
            m_style = style;
        } else if (auto text = std::dynamic_pointer_cast<render::TextStyle>(style)) {
            // A plain text style lends its font, whether given directly or by a collection.
            auto copy = std::make_shared<OverrideTorvelTextStyle>(defaultTextStyle()->data());
            copy->data().textRendererRef().fontRef() = text->font();
            m_style = copy;
        } else {
            m_style = defaultTextStyle();
        }
        break;
    }
    // The whole collection is kept, because writeCollection takes a separate member from it for
    // areas, lines and points. A single style becomes null here, since the cast above fails for
    // it.
    case mimap::ObjKind::Collection: m_style = collection; break;
    default: m_style.reset(); break;
    }
}

// For geometry that is not a point the result is a value-initialised position, with no sign of
// failure; toPoint is the variant whose result tells the caller.
mimap::Point2D<int> ObjConverter::point(mimap::SpatialFile &file) const
{
    auto p = std::dynamic_pointer_cast<geometry::PointImpl>(m_geometry);
    return p ? toGrid(file, p->point()) : mimap::Point2D<int>{};
}

mimap::Point2D<int> ObjConverter::toPoint(mimap::SpatialFile &file) const
{
    // The smallest int in both coordinates marks "no position". It is answered for a kind other
    // than the three symbol kinds, for geometry that is not a point and for a failed conversion.
    const mimap::Point2D<int> undefined{std::numeric_limits<int>::min(), std::numeric_limits<int>::min()};
    const mimap::ObjKind kind = mimap::geomTypeInfo(code()).objKind();
    auto p = std::dynamic_pointer_cast<geometry::PointImpl>(m_geometry);
    if ((kind != mimap::ObjKind::Symbol && kind != mimap::ObjKind::FontSymbol && kind != mimap::ObjKind::CustomSymbol) || !p)
        return undefined;
    mimap::Point2D<int> out;
    if (file.orvex2Int(mimap::Point2D<double>{p->point().x(), p->point().y()}, out) != 0)
        return undefined;
    return out;
}

// Chooses the writer by the object code. The header must be of the record class belonging to that
// code: the reference casts throw std::bad_cast on a mismatch. A kind without a case writes
// nothing and answers 0.
int ObjConverter::writeRegular(mimap::SpatialFile &file, mimap::ObjHeader &header)
{
    int result = 0;
    switch (mimap::geomTypeInfo(code()).objKind()) {
    case mimap::ObjKind::Symbol: result = writePoint(file, point(file), header); break;
    case mimap::ObjKind::FontSymbol: result = writeFontPoint(file, point(file), header); break;
    case mimap::ObjKind::CustomSymbol: result = writeCustomPoint(file, point(file), header); break;
    case mimap::ObjKind::Region: result = writePolygon(file, dynamic_cast<mimap::ObjPolyline &>(header)); break;
    case mimap::ObjKind::Line:
        result = writeObjLine(file, dynamic_cast<mimap::ObjLine &>(header));
        // The pen is written whatever the result, so a record whose geometry was refused with -1
        // can still receive a pen id.
        writePen(file, m_style, header);
        break;
    case mimap::ObjKind::Polyline:
        result = writeObjPolyline(file, dynamic_cast<mimap::ObjPolyline &>(header));
        writePen(file, m_style, header);
        break;
    case mimap::ObjKind::MultiPolyline:
        result = writeObjMultiPolyline(file, dynamic_cast<mimap::ObjPolyline &>(header));
        writePen(file, m_style, header);
        break;
    case mimap::ObjKind::MultiPoint: {
        auto &record = dynamic_cast<mimap::ObjMultiPoint &>(header);
        result = writeObjMultiPoint(file, record);
        writeMultiPointStyle(file, record);
        break;
    }
    case mimap::ObjKind::Collection: result = writeCollection(file, dynamic_cast<mimap::ObjCollection &>(header)); break;
    case mimap::ObjKind::Rectangle:
    case mimap::ObjKind::RoundRect:
    case mimap::ObjKind::Ellipse: result = writeRectangle(file, dynamic_cast<mimap::ObjRectangular &>(header)); break;
    case mimap::ObjKind::Arc: result = writeArc(file, dynamic_cast<mimap::ObjArc &>(header)); break;
    case mimap::ObjKind::Text: result = writeText(file, dynamic_cast<mimap::ObjText &>(header)); break;
    default: break;
    }
    // Style and geometry are released once written, so the converter needs new ones before the
    // next object. An exception from a writer skips this and leaves both in place.
    m_style.reset();
    m_geometry.reset();
    return result;
}

int ObjConverter::writePoint(mimap::SpatialFile &file, const mimap::Point2D<int> &p, mimap::ObjHeader &record) const
{
    auto &point = dynamic_cast<mimap::ObjPoint &>(record);
    point.point = p;
    // A point has no extent, so its box has equal corners. The position lies in the record itself
    // and the coordinate block is not used.
    point.setMBR({p.x, p.y, p.x, p.y});
    if (auto symbol = std::dynamic_pointer_cast<Torvel3SymbolStyle>(m_style))
        point.symbolId = toolIndexByte(file.writeSymbolDef(symbol->getTorvelStyle()), "writeSymbolDef");
    return 0;
}

int ObjConverter::writeFontPoint(mimap::SpatialFile &file, const mimap::Point2D<int> &p, mimap::ObjHeader &record) const
{
    auto &point = dynamic_cast<mimap::ObjFontPoint &>(record);
    point.point = p;
    point.setMBR({p.x, p.y, p.x, p.y});
    // Without a font symbol style only position and box are set, and the style fields keep the
    // values the record came with.
    if (auto symbol = std::dynamic_pointer_cast<FontSymbolStyle>(m_style)) {
        const mimap::TABSymbolDef d = symbol->getTorvelStyle();
        point.symbolId = clampedByte(d.symbolNo, "Font symbol code");
        point.pointSize = clampedByte(d.pointSize, "Font symbol size");
        point.fontStyle = fontSymbolFlags(*symbol);
        point.rgbColor = d.rgbColor & 0xFFFFFF;
        // This record takes the angle through symbolAngleTenths, while writeMultiPointStyle stores
        // the same rotation as a float without that step.
        point.angle = symbolAngleTenths(symbol->rotation());
        point.fontId = uint8_t(fontIndex(file, symbol->family()));
    }
    return 0;
}

int ObjConverter::writeCustomPoint(mimap::SpatialFile &file, const mimap::Point2D<int> &p, mimap::ObjHeader &record) const
{
    auto &point = dynamic_cast<mimap::ObjCustomPoint &>(record);
    point.point = p;
    point.setMBR({p.x, p.y, p.x, p.y});
    if (auto picture = std::dynamic_pointer_cast<PictureSymbolStyle>(m_style)) {
        point.customStyle = uint8_t(pictureFlags(*picture));
        point.symbolId = toolIndexByte(file.writeSymbolDef(pictureSymbolDef(*picture)), "writeSymbolDef");
        // The picture is referred to by its file name, stored through the font table, so fontId is
        // not a text font here.
        point.fontId = uint8_t(fontIndex(file, picture->filename()));
    }
    return 0;
}

int ObjConverter::writeObjLine(mimap::SpatialFile &file, mimap::ObjLine &record) const
{
    // Clears the last CPL error, which is global to the thread, so that an earlier object's error
    // is not taken for one of this object.
    CPLErrorReset();
    auto line = std::dynamic_pointer_cast<geometry::LineImpl>(m_geometry);
    if (!line)
        return -1;
    // Both ends are stored in the record itself, so a simple line needs no coordinate block and no
    // address.
    const QPolygonF points = line->points();
    record.start = toGrid(file, points.first());
    record.end = toGrid(file, points.last());
    record.setMBR({record.start.x, record.start.y, record.end.x, record.end.y});
    return 0;
}

int ObjConverter::writeObjPolyline(mimap::SpatialFile &file, mimap::ObjPolyline &record) const
{
    CPLErrorReset();
    mimap::CoordBlock *block = file.curCoordBlock();
    auto line = std::dynamic_pointer_cast<geometry::LineString>(m_geometry);
    if (!block || !line)
        return -1;
    // The feature has to be started before its bounds and size are gathered, and the address read
    // before writeBuffer, which moves the block's position past the data.
    block->startNewFeature();
    const int address = block->curAddress();
    const mimap::Point2D<int> *origin = originOf(record);
    const QPolygonF points = line->points();
    mimap::CoordBuf buffer;
    // A compressed point takes 4 bytes and a full one 8, so 100 points reserve 400 or 800 bytes.
    buffer.bytes.reserve(size_t(points.size()) * (origin ? 4 : 8));
    for (const QPointF &p : points) {
        const mimap::Point2D<int> g = toGrid(file, p);
        block->expandFeatureMBR(g);
        appendIntPoint(buffer, origin, g);
    }
    checkEngine(block->writeBuffer(buffer), "coordBlock->WriteIntCoord");
    // The mask clears the top bit, so the stored size is not negative.
    record.setCoordBlock(address, block->featureDataSize & 0x7fffffff);
    // A negative id marks a record without a place in the coordinate cache. The buffer is moved,
    // so this must come after its last use.
    if (record.id >= 0)
        file.cacheCoords(record.id, std::move(buffer));
    // A single polyline is one section by definition, and its vertices are written without a
    // section header.
    record.numLineSections = 1;
    record.mbr = block->featureBounds;
    record.label = toGrid(file, m_centroid);
    return 0;
}

int ObjConverter::writeObjMultiPolyline(mimap::SpatialFile &file, mimap::ObjPolyline &record) const
{
    CPLErrorReset();
    mimap::CoordBlock *block = file.curCoordBlock();
    if (!block || !m_geometry)
        return -1;
    // Collected before the feature is started, so a geometry of the wrong type throws while the
    // block is still untouched. A single line is accepted and written as one section.
    const auto lines = linesOf(*m_geometry);
    block->startNewFeature();
    const int address = block->curAddress();
    mimap::CoordBuf buffer;
    writeLineSections(file, record, buffer, *block, lines);
    checkEngine(block->writeBuffer(buffer), "coordBlock->writeBytes");
    record.setCoordBlock(address, block->featureDataSize & 0x7fffffff);
    if (record.id >= 0)
        file.cacheCoords(record.id, std::move(buffer));
    record.numLineSections = int(lines.size());
    record.mbr = block->featureBounds;
    record.label = toGrid(file, m_centroid);
    return 0;
}

int ObjConverter::writePolygon(mimap::SpatialFile &file, mimap::ObjPolyline &record) const
{
    CPLErrorReset();
    // Failure is the starting value: a missing block or geometry, a geometry that is not a polygon
    // and a region without rings all end with -1.
    int result = -1;
    mimap::CoordBlock *block = file.curCoordBlock();
    if (block && m_geometry) {
        std::vector<const geometry::PolygonImpl *> polygons;
        if (auto multi = dynamic_cast<const geometry::MultiPolygonImpl *>(m_geometry.get())) {
            for (int i = 0; i < multi->count(); ++i)
                polygons.push_back(&multi->partAt(i));
        } else if (auto polygon = dynamic_cast<const geometry::PolygonImpl *>(m_geometry.get())) {
            polygons.push_back(polygon);
        }
        block->startNewFeature();
        const int address = block->curAddress();
        mimap::CoordBuf buffer;
        const int rings = writeRegionSections(file, record, buffer, *block, polygons);
        if (rings > 0) {
            // The engine's status is returned to the caller here, whereas the polyline writers
            // pass it to checkEngine.
            result = block->writeBuffer(buffer);
            if (result == 0) {
                record.setCoordBlock(address, block->featureDataSize & 0x7fffffff);
                if (record.id >= 0)
                    file.cacheCoords(record.id, std::move(buffer));
                record.numLineSections = rings;
                record.mbr = block->featureBounds;
                // An error reported through CPL during the conversion fails the object even though
                // the buffer was written; the record's fields are already filled by then.
                result = CPLGetLastErrorNo() != 0 ? -1 : 0;
            }
        }
        if (result == 0)
            record.label = toGrid(file, m_centroid);
    }
    // Pen and brush are written for failed geometry as well, in line with how writeRegular treats
    // lines.
    writeAreaStyle(file, m_style, record);
    return result;
}

int ObjConverter::writeObjMultiPoint(mimap::SpatialFile &file, mimap::ObjMultiPoint &record) const
{
    auto points = std::dynamic_pointer_cast<geometry::MultiPointImpl>(m_geometry);
    mimap::CoordBlock *block = file.curCoordBlock();
    if (!points || !block)
        return -1;
    record.numPoints = points->count();
    block->startNewFeature();
    const int address = block->curAddress();
    mimap::CoordBuf buffer;
    std::vector<const geometry::PointImpl *> parts;
    // The parts are borrowed from m_geometry, which the local shared pointer keeps alive through
    // the write.
    addParts(parts, *points);
    writeMultiPointCoords(file, record, buffer, *block, parts);
    checkEngine(block->writeBuffer(buffer), "coordBlock->writeIntCoord");
    record.setCoordBlock(address, block->featureDataSize);
    if (record.id >= 0)
        file.cacheCoords(record.id, std::move(buffer));
    record.mbr = block->featureBounds;
    record.label = toGrid(file, m_centroid);
    return 0;
}

// Fills the symbol fields of a multipoint. symbolKind tells how to read the rest: toolIndex is a
// font index for kind 1 and a symbol index for kinds 0 and 2, and styleBytes[0] is a symbol code
// for 0 and 1 but a font table index for 2.
void ObjConverter::writeMultiPointStyle(mimap::SpatialFile &file, mimap::ObjMultiPointBase &block) const
{
    StylePtr style = m_style;
    // This matters for the points of a collection, which arrive with the whole collection style.
    if (auto collection = std::dynamic_pointer_cast<render::CollectionStyle>(style))
        style = TorvelCollectionStyle::makeGenericPointStyle(collection->style(QStringLiteral("Point")));
    if (auto font = std::dynamic_pointer_cast<FontSymbolStyle>(style)) {
        const mimap::TABSymbolDef d = font->getTorvelStyle();
        block.symbolKind = 1;
        block.toolIndex = uint8_t(fontIndex(file, font->family()));
        block.rgbColor = d.rgbColor & 0xFFFFFF;
        block.styleBytes[0] = clampedByte(d.symbolNo, "Font symbol code");
        block.styleBytes[1] = clampedByte(d.pointSize, "Font symbol size");
        block.fontStyle = uint8_t(fontSymbolFlags(*font) & 0xFF);
        block.customStyle = 0;
        block.angle = float(font->rotation());
    } else if (auto picture = std::dynamic_pointer_cast<PictureSymbolStyle>(style)) {
        block.symbolKind = 2;
        block.toolIndex = toolIndexByte(file.writeSymbolDef(pictureSymbolDef(*picture)), "writeSymbolDef");
        block.styleBytes[0] = uint8_t(fontIndex(file, picture->filename()));
        block.fontStyle = 0;
        block.rgbColor = 0;
        block.angle = 0;
        block.customStyle = uint8_t(pictureFlags(*picture));
    } else if (auto symbol = std::dynamic_pointer_cast<Torvel3SymbolStyle>(style)) {
        const mimap::TABSymbolDef d = symbol->getTorvelStyle();
        block.symbolKind = 0;
        block.toolIndex = toolIndexByte(file.writeSymbolDef(d), "writeSymbolDef");
        block.styleBytes[0] = clampedByte(d.symbolNo, "Symbol code");
        block.styleBytes[1] = clampedByte(d.pointSize, "Symbol size");
        block.rgbColor = d.rgbColor & 0xFFFFFF;
    } else {
        // A null or foreign style is logged and not thrown: the points are still written, and the
        // symbol fields keep their former values.
        LOG_ERROR() << QObject::tr("Ошибка приведения стиля");
    }
}

// Rectangles, rounded rectangles and ellipses are stored alike, as a bounding box with corner
// sizes; the object code alone tells them apart.
int ObjConverter::writeRectangle(mimap::SpatialFile &file, mimap::ObjRectangular &record) const
{
    CPLErrorReset();
    if (auto round = std::dynamic_pointer_cast<geometry::RoundRectangleImpl>(m_geometry)) {
        mimap::Point2D<int> corner;
        // The record keeps the full width and height of the corner ellipse, so the radii are
        // doubled: radii of 5 and 3 are converted as 10 and 6.
        file.orvex2IntDist(mimap::Point2D<double>{2 * round->xRadius(), 2 * round->yRadius()}, corner);
        record.cornerWidth = corner.x;
        record.cornerHeight = corner.y;
    } else {
        // Written explicitly so that a reused record does not keep the corners of another object.
        record.cornerWidth = record.cornerHeight = 0;
    }
    mimap::Bounds<int> b;
    file.rect2Int(boundingRect(), b);
    record.setMBR(b);
    writeAreaStyle(file, m_style, record);
    // The conversions above have their status ignored, so the CPL error state decides the result.
    return CPLGetLastErrorNo() != 0 ? -1 : 0;
}

int ObjConverter::writeArc(mimap::SpatialFile &file, mimap::ObjArc &record) const
{
    CPLErrorReset();
    auto arc = std::dynamic_pointer_cast<geometry::ArcImpl>(m_geometry);
    if (!arc)
        return -1;
    if (arc->isClosed()) {
        // Equal stored angles read as an empty sweep elsewhere: a whole
        // ellipse is stored as the files of other programs store it.
        record.startAngle = 0;
        // Angles are kept in tenths of a degree, so 3600 is the full turn.
        record.endAngle = 3600;
    } else {
        const auto [first, second] =
            storedArcAngles(arc->startAngle(), arc->endAngle(), file.headerBlock()->originQuadrant);
        record.startAngle = tenthsOfDegree(first);
        record.endAngle = tenthsOfDegree(second);
    }
    // The record holds two boxes: this one spans the whole ellipse the arc is cut from, the MBR
    // below just the arc. A centre of (10, 10) with radii 4 and 2 gives the corners (6, 8) and
    // (14, 12).
    const QPointF radius(arc->xRadius(), arc->yRadius());
    const mimap::Point2D<int> lo = toGrid(file, arc->center() - radius);
    const mimap::Point2D<int> hi = toGrid(file, arc->center() + radius);
    // The grid may run against the map axes, which would swap the corners, so they are put in
    // order first.
    record.ellipseMbr = mimap::normalized({lo.x, lo.y, hi.x, hi.y});
    mimap::Bounds<int> b;
    file.rect2Int(arc->boundingRect(), b);
    record.setMBR(b);
    writePen(file, m_style, record);
    return CPLGetLastErrorNo() != 0 ? -1 : 0;
}

namespace {

// The largest signed 16-bit value. It limits encoded bytes and not characters: 20000 Cyrillic
// letters take 40000 bytes in UTF-8 and are refused, but fit in a single-byte code page.
constexpr int MaxTextBytes = 32767;

} // namespace

int ObjConverter::writeObjText(mimap::SpatialFile &file, mimap::ObjText &record) const
{
    mimap::CoordBlock *block = file.curCoordBlock();
    auto text = std::dynamic_pointer_cast<geometry::TextImpl>(m_geometry);
    if (!block || !text)
        return -1;
    // Encoded before the block is touched, so a text that is too long throws without having
    // started a feature.
    const QByteArray bytes = encodeText(file, text->text());
    // The record keeps the byte count in 16 bits: a longer string would read back cut or as another text.
    if (bytes.size() > MaxTextBytes)
        throw err::UnexpectedValue(QStringLiteral("The text takes %1 bytes in the file's code page; a text object holds at most %2")
                                       .arg(bytes.size())
                                       .arg(MaxTextBytes)
                                       .toStdString());
    block->startNewFeature();
    const int address = block->curAddress();
    if (!bytes.isEmpty()) {
        mimap::CoordBuf buffer(bytes);
        // A lost string would leave the record pointing at another object's bytes.
        checkEngine(block->writeBuffer(buffer), "coordBlock->writeBytes");
        if (record.id >= 0)
            file.cacheCoords(record.id, std::move(buffer));
    }
    // An empty text occupies nothing in the block, so its address is stored as 0 and not as a
    // position where another object's data will begin.
    record.setCoordBlock(bytes.isEmpty() ? 0 : address, bytes.size());
    record.angle = tenthsOfDegree(text->angle());
    mimap::Bounds<int> b;
    file.rect2Int(boundingRect(), b);
    record.setMBR(b);
    record.lineEnd = toGrid(file, text->lineEndPoint());
    mimap::Point2D<int> height;
    // Converted as a distance and not as a position, so the grid's offset does not enter the
    // height.
    file.orvex2IntDist(mimap::Point2D<double>{0, text->textSize().height()}, height);
    record.height = height.y;

    const auto style = std::dynamic_pointer_cast<OverrideTorvelTextStyle>(m_style);
    // The reference stays valid because its owner is either the local style or the static default.
    const TorvelTextStyleData &data = (style ? style : defaultTextStyle())->data();
    const render::TextRenderer &r = data.textRendererRef();
    record.textFlags = textAlignmentWord(data);
    record.fontStyle = textFontStyle(data);
    record.fgColor = int(r.color().rgb() & 0xFFFFFF);
    record.bgColor = int(r.backgroundColor().rgb() & 0xFFFFFF);
    return 0;
}

// Adds to writeObjText the parts that need the file's tool tables, the font and the pen. Both are
// written even if the text itself was refused with -1.
int ObjConverter::writeText(mimap::SpatialFile &file, mimap::ObjText &record) const
{
    const int result = writeObjText(file, record);
    const auto style = std::dynamic_pointer_cast<OverrideTorvelTextStyle>(m_style);
    const TorvelTextStyleData &data = (style ? style : defaultTextStyle())->data();
    record.fontId = uint8_t(fontIndex(file, data.textRendererRef().fontRef().family()));
    writePen(file, data.lineStyle(), record);
    return result;
}

// Packs up to three parts into one buffer in the order region, polylines, multipoint. Each is a
// part header followed by its coordinates, and the record keeps a byte size and a tool index for
// each. The block receives the buffer in one piece at the end.
int ObjConverter::writeCollection(mimap::SpatialFile &file, mimap::ObjCollection &record) const
{
    auto collection = std::dynamic_pointer_cast<geometry::MultiGeometryImpl>(m_geometry);
    mimap::CoordBlock *block = file.curCoordBlock();
    if (!collection || !block)
        return -1;
    // Sorted first, because an unsupported part throws here, before a feature is started or a tool
    // written.
    const CollectionParts parts(*collection);
    const mimap::Point2D<int> *origin = originOf(record);
    const bool v800 = codeVersion(record.geomType()) >= 800;
    const mimap::Point2D<int> label = toGrid(file, m_centroid);
    block->startNewFeature();
    // Read once for the whole record. It stays correct while the parts are built, since they go to
    // the buffer and the block itself is not written until the end.
    const int address = block->curAddress();
    mimap::CoordBuf buffer;
    buffer.bytes.reserve(parts.reservedBytes());
    mimap::Bounds<int> bounds = mimap::emptyBounds();

    // Writes one part after a placeholder for its header; answers the part's
    // bytes without that header.
    const auto writePart = [&](mimap::ObjCompressed &part, bool withCount, const auto &writeBody) {
        // The parts use the collection's origin, as originOf would otherwise read the unset one of
        // the temporary part record.
        if (origin)
            part.setCompressionOrigin(*origin);
        // The part lies inside the collection and is not written as an object of its own, so the
        // file is told of its type here.
        file.updateMapHeaderInfo(part.geomType());
        // Count and bounds are known only after the body is written. The placeholder is built with
        // the same origin and withCount as the final header, so both have the same length and the
        // body need not move.
        const auto [position, length] =
            buffer.addEmpty(collectionPartHeader(origin, withCount, 0, {}, {}).elements);
        // Starts the bounds afresh for each part; otherwise a part's header would also cover the
        // parts before it.
        block->startNewFeature();
        const int count = writeBody();
        buffer.replaceEmpty(position, collectionPartHeader(origin, withCount, count, label, block->featureBounds));
        mimap::expandBounds(bounds, block->featureBounds);
        // The header is left out of the size: with the placeholder at 100, a length of 28 and a
        // buffer now ending at 328, the body has 200 bytes.
        return int(buffer.bytes.size() - position - length);
    };

    // Zeroed before the test, so that a collection without polygons says so explicitly in its
    // record. The other two kinds do the same.
    record.numRegSections = record.regionDataSize = record.regionPenId = record.regionBrushId = 0;
    if (!parts.polygons.empty()) {
        // A temporary record that serves as a carrier for the type, the origin and the tool ids.
        // The id of -1 marks it as no stored object.
        mimap::ObjPolyline region(v800 ? mimap::GeomV800Region : mimap::GeomV450Region, -1);
        record.regionDataSize = writePart(region, v800, [&] {
            record.numRegSections = writeRegionSections(file, region, buffer, *block, parts.polygons);
            return record.numRegSections;
        });
        // The style is written to the temporary region, since the collection record has its own
        // fields for these ids, and is then copied over.
        writeAreaStyle(file, m_style, region);
        record.regionPenId = region.penId;
        record.regionBrushId = region.brushId;
    }
    record.numPLineSections = record.polylineDataSize = record.polylinePenId = 0;
    if (!parts.lines.empty()) {
        mimap::ObjPolyline polyline(v800 ? mimap::GeomV800MultiPline : mimap::GeomV450MultiPline, -1);
        record.polylineDataSize = writePart(polyline, v800, [&] {
            writeLineSections(file, polyline, buffer, *block, parts.lines);
            record.numPLineSections = int(parts.lines.size());
            return record.numPLineSections;
        });
        writePen(file, m_style, polyline);
        record.polylinePenId = polyline.penId;
    }
    record.numMultiPoints = record.mpointDataSize = record.multiPointSymbolId = 0;
    if (!parts.points.empty()) {
        mimap::ObjMultiPoint multiPoint(v800 ? mimap::GeomV800MultiPoint : mimap::GeomMultiPoint, -1);
        multiPoint.numPoints = int(parts.points.size());
        // The multipoint header has no count in either version; the number of points is kept in
        // the record instead.
        record.mpointDataSize = writePart(multiPoint, false, [&] {
            writeMultiPointCoords(file, multiPoint, buffer, *block, parts.points);
            return multiPoint.numPoints;
        });
        writeMultiPointStyle(file, multiPoint);
        // Copies just the base part, which holds the symbol fields, so the style must have been
        // written to multiPoint before this line.
        static_cast<mimap::ObjMultiPointBase &>(record) = multiPoint;
        record.multiPointSymbolId = multiPoint.toolIndex;
        record.numMultiPoints = multiPoint.numPoints;
    }

    checkEngine(block->writeBuffer(buffer), "coordBlock->writeIntCoord");
    // The size comes from the buffer and not from the block's feature size, because the feature
    // was restarted for each part.
    record.setCoordBlock(address, int(buffer.bytes.size()));
    if (record.id >= 0)
        file.cacheCoords(record.id, std::move(buffer));
    // A collection without parts keeps the bounds of its geometry rather than an inverted box.
    if (bounds.xmin <= bounds.xmax)
        record.mbr = bounds;
    return 0;
}

} // namespace norvia::map
