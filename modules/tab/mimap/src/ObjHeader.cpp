/*
 * Reads and writes the records of map objects, one class per group of geometry types.
 * readNextObj() lets the ObjectBlock step to the next record, newObj() picks the class through the
 * type table, and that class's readObj() takes the fields in file order; writeObj() puts them back
 * in the same order after type and id. The type code decides the layout, including whether
 * coordinates are stored as two-byte offsets, so fixType() has to settle it before writing.
 * Vertices and text lie in a CoordBlock, which readCoordBlock() reads with the counts and sizes
 * that readObj() left behind.
 */
#include <norvia/mimap/ObjHeader.h>

#include <norvia/mimap/HeaderBlock.h>
#include <norvia/mimap/ObjectBlock.h>

#include "Status.h"

#include <QtEndian>

#include <cpl_error.h>

#include <array>
#include <cmath>
#include <limits>

namespace norvia::mimap {

namespace {
using detail::FailureWatch;
using detail::FirstFailure;

// Stands in replacedAt for types that no later type takes over.
constexpr unsigned noVersion = 4095;

constexpr GeomTypeInfo entry(int code, bool compressed, ObjKind kind, unsigned minVersion, unsigned replacedAt)
{
    return GeomTypeInfo{uint64_t(code), uint64_t(compressed), uint64_t(kind), minVersion, replacedAt};
}

// Each row yields two table entries, one for the compressed code and one for the full code.
// minVersion matters beyond the table: it selects the field widths in readSections() and in the
// collection records.
struct KindRow
{
    int fullCode; // the compressed code is fullCode - 1
    ObjKind kind;
    unsigned minVersion;
    unsigned replacedAt;
};

// A kind may have several rows, one per format generation, where replacedAt equals the minVersion
// of the next: Region runs from 300 to 450, from 450 to 800, and from 800 on.
constexpr KindRow kindRows[] = {
    {GeomSymbol, ObjKind::Symbol, 300, noVersion},
    {GeomLine, ObjKind::Line, 300, noVersion},
    {GeomPline, ObjKind::Polyline, 300, noVersion},
    {GeomArc, ObjKind::Arc, 300, noVersion},
    {GeomRegion, ObjKind::Region, 300, 450},
    {GeomText, ObjKind::Text, 300, noVersion},
    {GeomRect, ObjKind::Rectangle, 300, noVersion},
    {GeomRoundRect, ObjKind::RoundRect, 300, noVersion},
    {GeomEllipse, ObjKind::Ellipse, 300, noVersion},
    {GeomMultiPline, ObjKind::MultiPolyline, 300, 450},
    {GeomFontSymbol, ObjKind::FontSymbol, 300, noVersion},
    {GeomCustomSymbol, ObjKind::CustomSymbol, 300, noVersion},
    {GeomV450Region, ObjKind::Region, 450, 800},
    {GeomV450MultiPline, ObjKind::MultiPolyline, 450, 800},
    {GeomMultiPoint, ObjKind::MultiPoint, 650, 800},
    {GeomCollection, ObjKind::Collection, 650, 800},
    {GeomV800Region, ObjKind::Region, 800, noVersion},
    {GeomV800MultiPline, ObjKind::MultiPolyline, 800, noVersion},
    {GeomV800MultiPoint, ObjKind::MultiPoint, 800, noVersion},
    {GeomV800Collection, ObjKind::Collection, 800, noVersion},
};

constexpr std::array<GeomTypeInfo, 72> makeTypeTable()
{
    std::array<GeomTypeInfo, 72> table{};
    // Marks the whole table invalid first, so that codes without a row stay Invalid; the rows then
    // overwrite their own two places. As the table is a compile-time constant, a row with a code
    // above 71 would not compile.
    for (int c = 0; c < 72; ++c)
        table[size_t(c)] = entry(NoObjectType, false, ObjKind::Invalid, 0, noVersion);
    table[0] = entry(GeomNone, false, ObjKind::None, 300, noVersion);
    for (const KindRow &row : kindRows) {
        table[size_t(row.fullCode - 1)] = entry(row.fullCode - 1, true, row.kind, row.minVersion, row.replacedAt);
        table[size_t(row.fullCode)] = entry(row.fullCode, false, row.kind, row.minVersion, row.replacedAt);
    }
    return table;
}


Bounds<int> pointBox(const Point2D<int> &p) { return {p.x, p.y, p.x, p.y}; }

Point2D<int> offsetPoint(const Point2D<int> &origin, int dx, int dy)
{
    // Origin and offsets come straight from the file, so a plain sum could overflow int; hence
    // saturatedAdd().
    Point2D<int> p = origin;
    saturatedAdd(p.x, dx);
    saturatedAdd(p.y, dy);
    return p;
}

int readColor(RawBlock &block)
{
    // Separate statements fix the order of the reads, which the operands of a single | expression
    // would not. The bytes 0x12, 0x34, 0x56 give 0x123456.
    const int r = block.readByte();
    const int g = block.readByte();
    const int b = block.readByte();
    return (r << 16) | (g << 8) | b;
}

void writeColor(FirstFailure &f, RawBlock &block, int rgb)
{
    f << block.writeByte(uint8_t(tabColorRed(unsigned(rgb)))) << block.writeByte(uint8_t(tabColorGreen(unsigned(rgb))))
      << block.writeByte(uint8_t(tabColorBlue(unsigned(rgb))));
}

short delta(int value, int origin) { return short(tabInt16Diff(value, origin)); }

// Elements of n one-byte items.
std::vector<BufElement> byteElements(int n)
{
    // Splits n into runs of at most MaxCount items. The last run, which may be exactly MaxCount
    // long, comes from make(); zero or a negative n gives an empty list.
    std::vector<BufElement> list;
    for (; n > elements::MaxCount; n -= elements::MaxCount)
        list.push_back(elements::FullBytes);
    if (n > 0)
        list.push_back(elements::make(0, n));
    return list;
}

// Whether n bytes can be read at all; large requests are checked against the file's size.
bool fitsDevice(const CoordBlock &block, int64_t n)
{
    // Requests up to 1048576 bytes skip the size query, so a small one may still run past the end
    // and is left to the read itself. Larger ones are refused up front, before a damaged count can
    // cause a huge allocation.
    constexpr int64_t unchecked = 1 << 20;
    const QIODevice *dev = block.getDevice();
    return n >= 0 && n <= std::numeric_limits<int>::max() && (n <= unchecked || !dev || n <= dev->size());
}

// Section headers, then the vertices of all sections (their count summed from the headers).
int readSections(CoordBuf &buf, CoordBlock &block, int numSections, int version, bool compressed)
{
    if (numSections <= 0)
        return 0;
    // The widths follow the version of the object type: a compressed header takes 2 + 2 + 8 + 4 =
    // 16 bytes at version 300, an uncompressed one 4 + 2 + 16 + 4 = 26 at version 450 and 28 at
    // version 800.
    const int countSize = version < 450 ? 2 : 4;
    const int holesSize = version < 800 ? 2 : 4;
    const int valueSize = compressed ? 2 : 4;
    const int headerSize = countSize + holesSize + 4 * valueSize + 4;
    if (!fitsDevice(block, int64_t(numSections) * headerSize)) {
        CPLError(CE_Failure, CPLE_AppDefined, "ReadBytes(): Attempt to read past end of data block.");
        return -1;
    }
    const std::vector<BufElement> one = {countSize == 2 ? elements::Short : elements::Int,
                                         holesSize == 2 ? elements::Short : elements::Int,
                                         compressed ? elements::CompressedBounds : elements::IntBounds, elements::Int};
    std::vector<BufElement> all;
    all.reserve(one.size() * size_t(numSections));
    for (int i = 0; i < numSections; ++i)
        all.insert(all.end(), one.begin(), one.end());
    // The buffer may already hold earlier parts of a collection, so the headers begin here and not
    // at 0.
    const size_t start = buf.bytes.size();
    if (buf.readData(block, all) != 0)
        return -1;
    int64_t vertices = 0;
    for (int i = 0; i < numSections; ++i) {
        // The pointer is taken after readData(), which may have moved the buffer. The bytes are
        // still in file layout, so the vertex count is the first field of each header.
        const unsigned char *h = buf.bytes.data() + start + size_t(i) * size_t(headerSize);
        const int64_t n = countSize == 2 ? qFromLittleEndian<qint16>(h) : qFromLittleEndian<qint32>(h);
        // A negative count would lower the sum and hide a damaged header behind a plausible total.
        if (n < 0)
            return -1;
        vertices += n;
    }
    // Two values per vertex: 10 vertices take 40 bytes compressed and 80 uncompressed. The 64-bit
    // sum is checked against int's range before it is narrowed for readCoords().
    const int64_t bytes = vertices * 2 * valueSize;
    if (!fitsDevice(block, bytes)) {
        CPLError(CE_Failure, CPLE_AppDefined, "ReadBytes(): Attempt to read past end of data block.");
        return -1;
    }
    return buf.readCoords(block, unsigned(bytes), compressed);
}

// Label point and bounds of a collection part: six values.
std::vector<BufElement> miniHeader(bool withSectionCount, bool compressed)
{
    // Has to agree with ObjCollection::miniHeaderSize(), which counts the same bytes.
    std::vector<BufElement> list;
    if (withSectionCount)
        list.push_back(elements::Int);
    list.push_back(compressed ? elements::CompressedPoint : elements::Point);
    list.push_back(compressed ? elements::CompressedBounds : elements::IntBounds);
    return list;
}
} // namespace

constexpr std::array<GeomTypeInfo, 72> detail::geomTypes = makeTypeTable();

// The length is in the low seven bits of a table entry. A code outside 0 to 72 gives 0 rather than
// an error.
int recordSize(int code) { return code >= 0 && code <= 72 ? objectLengthTable[code] & 0x7F : 0; }

// Code 0 counts as valid too, since its kind is None and not Invalid.
bool isValidGeomType(int code) { return geomTypeInfo(code).objKind() != ObjKind::Invalid; }

ObjHeader::ObjHeader(GeomType t, int objId, bool blockCentreObject)
    : type(uint8_t(t) & 0x7F), compressionRequest(0), blockCentre(blockCentreObject ? 1 : 0), id(objId)
{
}

ObjHeader::~ObjHeader() = default;

int ObjHeader::writeObj(ObjectBlock &) const { return -1; }

// A class without its own readObj() fails here, and readNextObj() then returns nullptr for it.
int ObjHeader::readObj(ObjectBlock &) { return -1; }

// Several kinds share a class, which later asks its own type for the differences. The switch has
// no default, so a compiler can warn when a new ObjKind is not handled.
std::unique_ptr<ObjHeader> ObjHeader::newObj(GeomType t, int objId)
{
    switch (geomTypeInfo(t).objKind()) {
    case ObjKind::None: return std::make_unique<ObjNone>(objId);
    case ObjKind::Symbol: return std::make_unique<ObjPoint>(t, objId);
    case ObjKind::FontSymbol: return std::make_unique<ObjFontPoint>(t, objId);
    case ObjKind::CustomSymbol: return std::make_unique<ObjCustomPoint>(t, objId);
    case ObjKind::Region:
    case ObjKind::Polyline:
    case ObjKind::MultiPolyline: return std::make_unique<ObjPolyline>(t, objId);
    case ObjKind::MultiPoint: return std::make_unique<ObjMultiPoint>(t, objId);
    case ObjKind::Collection: return std::make_unique<ObjCollection>(t, objId);
    case ObjKind::Rectangle:
    case ObjKind::RoundRect:
    case ObjKind::Ellipse: return std::make_unique<ObjRectangular>(t, objId);
    case ObjKind::Arc: return std::make_unique<ObjArc>(t, objId);
    case ObjKind::Text: return std::make_unique<ObjText>(t, objId);
    case ObjKind::Line: return std::make_unique<ObjLine>(t, objId);
    case ObjKind::Invalid: break;
    }
    CPLError(CE_Failure, CPLE_AssertionFailed, "TABMAPObjHdr::NewObj(): Unsupported object type %d", int(t));
    return nullptr;
}

// nullptr means the end of the block as well as an unsupported type or a failed read. Type and id
// come from the block, so readObj() starts at the field after them.
std::unique_ptr<ObjHeader> ObjHeader::readNextObj(ObjectBlock &block, const HeaderBlock &header)
{
    const int objId = block.advanceToNextObject(header);
    if (objId == -1)
        return nullptr;
    auto obj = newObj(GeomType(block.currentObjectType()), objId);
    if (!obj || obj->readObj(block) != 0)
        return nullptr;
    return obj;
}

ObjHeader *MbrProbe::object(GeomType type, int id)
{
    const ObjKind kind = geomTypeInfo(type).objKind();
    const bool symbol = kind == ObjKind::Symbol || kind == ObjKind::FontSymbol || kind == ObjKind::CustomSymbol;
    // Consecutive symbols of the same type share one object, which saves an allocation per point.
    // This works because the readObj() of the three symbol classes sets their fields anew each
    // time; id is not among them and is set here. The probe owns the object, and a call with
    // another type destroys it.
    if (symbol && m_object && m_object->geomType() == type) {
        m_object->id = id;
        return m_object.get();
    }
    m_object = ObjHeader::newObj(type, id);
    return m_object.get();
}

int ObjHeader::writeObjTypeAndId(ObjectBlock &block) const
{
    // These five bytes open the record; the id is not written if the type byte fails.
    if (const int status = block.writeByte(type))
        return status;
    return block.writeInt32(id);
}

// Tests whether the corners of mbr fit into signed 16-bit offsets from the centre: around 0,
// -32768 fits but 32768 does not. mbr must be set before and enclose the object's points. The
// 64-bit difference cannot overflow for far corners.
bool ObjHeader::canBeCompressed(Point2D<int> c) const
{
    const auto fits = [](int v, int centre) {
        const int64_t d = int64_t(v) - centre;
        return d >= -32768 && d <= 32767;
    };
    return fits(mbr.xmin, c.x) && fits(mbr.ymin, c.y) && fits(mbr.xmax, c.x) && fits(mbr.ymax, c.y);
}

GeomType ObjHeader::estimateType(ObjectBlock &block) const
{
    if (!compressionRequest || isCompressedType())
        return geomType();
    // Without a lock, the centre is taken from the object's own box, because fixType() would move
    // the block's centre there.
    const Point2D<int> centre = block.isCenterLocked() ? block.getCenter() : centerOf(mbr);
    return canBeCompressed(centre) ? compressedType() : geomType();
}

// Call this before writeObj(), as the type decides the size of the record. The first object that
// gets compressed sets the block's centre and locks it; later ones have to fit around that same
// centre, since offsets already written depend on it.
void ObjHeader::fixType(ObjectBlock &block)
{
    const GeomType estimated = estimateType(block);
    if (estimated == geomType())
        return;
    type = uint8_t(estimated);
    if (!block.isCenterLocked()) {
        block.setCenterByMBR(mbr);
        block.lockCenter();
    }
}

// The object's own type tells whether the point is stored in short or full form, so the type must
// be known before any coordinate is read or written.
int ObjHeader::readPoint(ObjectBlock &block, Point2D<int> &p) const
{
    return block.readIntCoord(isCompressedType(), p);
}

int ObjHeader::writePoint(ObjectBlock &block, const Point2D<int> &p) const
{
    return block.writeIntCoord(p, isCompressedType());
}

// --- symbols -------------------------------------------------------------

int ObjPoint::readObj(ObjectBlock &block)
{
    // Only the block's own reads can fail here: their statuses tell it without
    // the error state's thread-local look-ups, which cost more than the point.
    unsigned char symbol = 0;
    // If the point fails, the symbol is not read and symbolId becomes 0. The fields are set in
    // either case, so the status has to be checked.
    const bool read = readPoint(block, point) == 0 && block.readBytes(1, &symbol) == 0;
    symbolId = symbol;
    mbr = pointBox(point);
    return read ? 0 : -1;
}

int ObjPoint::writeObj(ObjectBlock &block) const
{
    FirstFailure f;
    // Each call writes at the block's current position, so the order of the chain is the layout of
    // the record. It relies on C++17, which evaluates the operands of << from left to right. The
    // later writes still run after one has failed.
    f << writeObjTypeAndId(block) << writePoint(block, point) << block.writeByte(symbolId);
    return f.status;
}

int ObjFontPoint::readObj(ObjectBlock &block)
{
    // The single-value reads return data instead of a status, so the watch has to be in place
    // before the first of them to notice a failure.
    const FailureWatch watch(true);
    symbolId = block.readByte();
    pointSize = block.readByte();
    fontStyle = block.readInt16();
    rgbColor = readColor(block);
    // Skipped without being kept; writeObj() fills these three bytes with zeros.
    block.readBytes(3, nullptr);
    angle = block.readInt16();
    readPoint(block, point);
    fontId = block.readByte();
    mbr = pointBox(point);
    return watch.failed() ? -1 : 0;
}

int ObjFontPoint::writeObj(ObjectBlock &block) const
{
    FirstFailure f;
    f << writeObjTypeAndId(block) << block.writeByte(symbolId) << block.writeByte(pointSize)
      << block.writeInt16(short(fontStyle));
    writeColor(f, block, rgbColor);
    f << block.writeZeros(3) << block.writeInt16(short(angle)) << writePoint(block, point) << block.writeByte(fontId);
    return f.status;
}

int ObjCustomPoint::readObj(ObjectBlock &block)
{
    const FailureWatch watch(true);
    // Kept unchanged so that writeObj() can put the same value back.
    unknownByte = block.readByte();
    customStyle = block.readByte();
    readPoint(block, point);
    symbolId = block.readByte();
    fontId = block.readByte();
    mbr = pointBox(point);
    return watch.failed() ? -1 : 0;
}

int ObjCustomPoint::writeObj(ObjectBlock &block) const
{
    FirstFailure f;
    f << writeObjTypeAndId(block) << block.writeByte(unknownByte) << block.writeByte(customStyle)
      << writePoint(block, point) << block.writeByte(symbolId) << block.writeByte(fontId);
    return f.status;
}

// --- lines and areas -----------------------------------------------------

int ObjLine::readObj(ObjectBlock &block)
{
    const FailureWatch watch(false);
    readPoint(block, start);
    readPoint(block, end);
    penId = block.readByte();
    // The ends of a line come in any order and need not be a minimum and a maximum, so the box
    // goes through setMBR() instead of straight into mbr.
    setMBR({start.x, start.y, end.x, end.y});
    return watch.failed() ? -1 : 0;
}

int ObjLine::writeObj(ObjectBlock &block) const
{
    FirstFailure f;
    f << writeObjTypeAndId(block) << writePoint(block, start) << writePoint(block, end) << block.writeByte(penId);
    return f.status;
}

int ObjArc::readObj(ObjectBlock &block)
{
    const FailureWatch watch(true);
    startAngle = block.readInt16();
    endAngle = block.readInt16();
    // The record holds two boxes: first that of the full ellipse, which the angles refer to, then
    // that of the arc itself, which becomes mbr.
    Point2D<int> a, b;
    readPoint(block, a);
    readPoint(block, b);
    ellipseMbr = {a.x, a.y, b.x, b.y};
    readPoint(block, a);
    readPoint(block, b);
    setMBR({a.x, a.y, b.x, b.y});
    penId = block.readByte();
    return watch.failed() ? -1 : 0;
}

int ObjArc::writeObj(ObjectBlock &block) const
{
    FirstFailure f;
    f << writeObjTypeAndId(block) << block.writeInt16(short(startAngle)) << block.writeInt16(short(endAngle))
      << block.writeIntMBRCoord(ellipseMbr, isCompressedType()) << block.writeIntMBRCoord(mbr, isCompressedType())
      << block.writeByte(penId);
    return f.status;
}

int ObjRectangular::readObj(ObjectBlock &block)
{
    const FailureWatch watch(true);
    // Rectangles and ellipses have no corner fields, so their records go straight on to the box.
    // For rounded ones the width of these fields follows the compression, like that of the
    // coordinates.
    if (isRoundRect()) {
        if (isCompressedType()) {
            cornerWidth = block.readInt16();
            cornerHeight = block.readInt16();
        } else {
            cornerWidth = block.readInt32();
            cornerHeight = block.readInt32();
        }
    }
    Point2D<int> a, b;
    readPoint(block, a);
    readPoint(block, b);
    mbr = {a.x, a.y, b.x, b.y};
    penId = block.readByte();
    brushId = block.readByte();
    return watch.failed() ? -1 : 0;
}

int ObjRectangular::writeObj(ObjectBlock &block) const
{
    const FailureWatch watch(true);
    FirstFailure f;
    f << writeObjTypeAndId(block);
    if (isRoundRect()) {
        if (isCompressedType())
            f << block.writeInt16(short(cornerWidth)) << block.writeInt16(short(cornerHeight));
        else
            f << block.writeInt32(cornerWidth) << block.writeInt32(cornerHeight);
    }
    f << block.writeIntMBRCoord(mbr, isCompressedType()) << block.writeByte(penId) << block.writeByte(brushId);
    // Either sign of failure counts: an error seen by the watch or a bad status from one of the
    // writes.
    return watch.failed() ? -1 : f.status;
}

// --- text ----------------------------------------------------------------

int ObjText::readObj(ObjectBlock &block)
{
    const FailureWatch watch(true);
    coordBlockPtr = block.readInt32();
    coordDataSize = block.readInt16();
    // The size is read as a signed short, so a damaged one can turn up negative. Returning here
    // leaves the remaining fields unread.
    if (coordDataSize < 0) {
        CPLError(CE_Failure, CPLE_AssertionFailed, "m_nCoordDataSize < 0");
        return -1;
    }
    textFlags = block.readInt16();
    angle = block.readInt16();
    fontStyle = block.readInt16();
    fgColor = readColor(block);
    bgColor = readColor(block);
    readPoint(block, lineEnd);
    height = isCompressedType() ? block.readInt16() : block.readInt32();
    // A compressed height is a 16-bit value read as signed: 40000 is stored by writeObj() as
    // -25536, and adding 65536 brings it back.
    if (height < 0)
        height += 65536;
    fontId = block.readByte();
    Point2D<int> a, b;
    readPoint(block, a);
    readPoint(block, b);
    setMBR({a.x, a.y, b.x, b.y});
    penId = block.readByte();
    return watch.failed() ? -1 : 0;
}

int ObjText::writeObj(ObjectBlock &block) const
{
    FirstFailure f;
    f << writeObjTypeAndId(block) << block.writeInt32(coordBlockPtr) << block.writeInt16(short(coordDataSize))
      << block.writeInt16(short(textFlags)) << block.writeInt16(short(angle)) << block.writeInt16(short(fontStyle));
    writeColor(f, block, fgColor);
    writeColor(f, block, bgColor);
    f << writePoint(block, lineEnd);
    if (isCompressedType())
        f << block.writeInt16(short(height));
    else
        f << block.writeInt32(height);
    f << block.writeByte(fontId) << block.writeIntMBRCoord(mbr, isCompressedType()) << block.writeByte(penId);
    return f.status;
}

CoordBuf ObjText::readCoordBlock(CoordBlock &block) const
{
    CoordBuf buf;
    // A text of length 0 gives an empty buffer, just as a failed read does.
    if (coordDataSize > 0 && buf.readData(block, byteElements(coordDataSize)) != 0)
        buf.clear();
    return buf;
}

// --- polylines and regions ----------------------------------------------

void ObjCompressed::setCompressionOrigin(Point2D<int> origin)
{
    compressionOrigin = origin;
    // Setting an origin also switches the object to its compressed type, so label and box must
    // then lie within 16-bit reach of it.
    if (!isCompressedType())
        setCompressedType();
}

// Returns 0 in every case; callers find failed reads through their own watch.
int ObjWithCentroid::readLabel(ObjectBlock &block)
{
    if (isCompressedType()) {
        // The label's offsets stand before the origin they refer to, so they are held until it has
        // been read. With origin x 1000, an offset of 10 gives 1010.
        const int dx = block.readInt16();
        const int dy = block.readInt16();
        compressionOrigin.x = block.readInt32();
        compressionOrigin.y = block.readInt32();
        label = offsetPoint(compressionOrigin, dx, dy);
        int d[4];
        // The offsets come as xmin, ymin, xmax, ymax, the order in which writeLabel() stores them.
        for (int &v : d)
            v = block.readInt16();
        const Point2D<int> a = offsetPoint(compressionOrigin, d[0], d[1]);
        const Point2D<int> b = offsetPoint(compressionOrigin, d[2], d[3]);
        setMBR({a.x, a.y, b.x, b.y});
    } else {
        label.x = block.readInt32();
        label.y = block.readInt32();
        int v[4];
        for (int &x : v)
            x = block.readInt32();
        setMBR({v[0], v[1], v[2], v[3]});
        // The full form stores no origin. The centre of the box takes its place, so
        // compressionOrigin is set in both forms.
        compressionOrigin = centerOf(mbr);
    }
    return 0;
}

// Mirrors readLabel(): 20 bytes compressed and 24 in full. The compressed form stores differences
// from compressionOrigin, which therefore has to match the current label and box.
int ObjWithCentroid::writeLabel(ObjectBlock &block) const
{
    FirstFailure f;
    if (isCompressedType()) {
        const Point2D<int> &o = compressionOrigin;
        f << block.writeInt16(delta(label.x, o.x)) << block.writeInt16(delta(label.y, o.y)) << block.writeInt32(o.x)
          << block.writeInt32(o.y) << block.writeInt16(delta(mbr.xmin, o.x)) << block.writeInt16(delta(mbr.ymin, o.y))
          << block.writeInt16(delta(mbr.xmax, o.x)) << block.writeInt16(delta(mbr.ymax, o.y));
    } else {
        f << block.writeInt32(label.x) << block.writeInt32(label.y) << block.writeBounds(mbr);
    }
    return f.status;
}

int ObjPolyline::readObj(ObjectBlock &block)
{
    const FailureWatch watch(true);
    coordBlockPtr = block.readInt32();
    // The top bit is the smooth flag and the other 31 bits are the size: 0x80000064 means smooth
    // with 100 bytes. Unsigned arithmetic keeps the flag from acting as a sign.
    const unsigned size = unsigned(block.readInt32());
    smooth = (size & 0x80000000u) != 0;
    coordDataSize = int(size & 0x7FFFFFFFu);
    if (isSimplePolyLine()) {
        // The record of a simple polyline has no section count; one section is implied.
        numLineSections = 1;
    } else if (hasIntSections()) {
        numLineSections = block.readInt32();
        // These 33 bytes belong to types with 32-bit section counts; writeObj() writes them as
        // zeros.
        block.readBytes(33, nullptr);
    } else {
        numLineSections = block.readInt16();
    }
    // The count later sizes a list and drives loops in readSections(), so a negative one stops
    // here.
    if (numLineSections < 0) {
        CPLError(CE_Failure, CPLE_AssertionFailed, "Invalid numLineSections");
        return -1;
    }
    readLabel(block);
    penId = block.readByte();
    // Only regions store a brush byte; reading one for a line would run into the next record.
    brushId = isRegion() ? block.readByte() : 0;
    return watch.failed() ? -1 : 0;
}

int ObjPolyline::writeObj(ObjectBlock &block) const
{
    const FailureWatch watch(true);
    FirstFailure f;
    f << writeObjTypeAndId(block) << block.writeInt32(coordBlockPtr)
      << block.writeInt32(int(unsigned(coordDataSize) | (smooth ? 0x80000000u : 0u)));
    // The same three-way choice as in readObj(): a 32-bit count with 33 zeros, a 16-bit count, or
    // none for a simple polyline.
    if (hasIntSections())
        f << block.writeInt32(numLineSections) << block.writeZeros(33);
    else if (!isSimplePolyLine())
        f << block.writeInt16(short(numLineSections));
    f << writeLabel(block) << block.writeByte(penId);
    if (isRegion())
        f << block.writeByte(brushId);
    return watch.failed() ? -1 : f.status;
}

CoordBuf ObjPolyline::readCoordBlock(CoordBlock &block) const
{
    CoordBuf buf;
    // A simple polyline is coordDataSize bytes of plain vertices. The others start with section
    // headers whose widths depend on the version of the type, not of the file, and their vertex
    // count comes from those headers rather than from coordDataSize.
    const int status = isSimplePolyLine()
        ? buf.readCoords(block, unsigned(std::max(coordDataSize, 0)), isCompressedType())
        : readSections(buf, block, numLineSections, int(info().minVersion), isCompressedType());
    if (status != 0)
        buf.clear();
    return buf;
}

// --- multipoints and collections -----------------------------------------

int ObjMultiPointBase::readRendition(ObjectBlock &block)
{
    // Read first because it decides what the two style bytes here and the two bytes in
    // readRendition2() mean.
    symbolKind = block.readByte();
    const uint8_t a = block.readByte();
    const uint8_t b = block.readByte();
    styleBytes[0] = symbolKind == 1 ? a : 0;
    styleBytes[1] = symbolKind == 1 ? b : 0;
    fontStyle = block.readByte();
    block.readByte();
    rgbColor = readColor(block);
    block.readBytes(3, nullptr);
    // The file holds tenths: 455 becomes 45.5.
    angle = float(block.readInt16() / 10.0);
    block.readByte();
    customStyle = block.readByte();
    return 0;
}

// Needs symbolKind from readRendition(). It is separate because a version 800 multipoint has 33
// bytes between the two parts. Kind 1 has its index in the second byte, kinds 0 and 2 in the
// first, and kind 2 also stores a style byte. For another kind toolIndex keeps its old value.
int ObjMultiPointBase::readRendition2(ObjectBlock &block)
{
    const uint8_t a = block.readByte();
    const uint8_t b = block.readByte();
    switch (symbolKind) {
    case 0: toolIndex = a; break;
    case 1: toolIndex = b; break;
    case 2:
        toolIndex = a;
        styleBytes[0] = b;
        break;
    default: break;
    }
    return 0;
}

int ObjMultiPointBase::writeRendition(ObjectBlock &block) const
{
    FirstFailure f;
    // Style bytes and angle are written for kind 1 alone; other kinds get zeros there, so an angle
    // read for them is not written back.
    const bool font = symbolKind == 1;
    f << block.writeByte(symbolKind) << block.writeByte(font ? styleBytes[0] : 0)
      << block.writeByte(font ? styleBytes[1] : 0) << block.writeByte(fontStyle) << block.writeByte(0);
    writeColor(f, block, rgbColor);
    f << block.writeZeros(3) << block.writeInt16(font ? short(std::trunc(angle * 10.0)) : short(0))
      << block.writeByte(0) << block.writeByte(customStyle);
    return f.status;
}

int ObjMultiPointBase::writeRendition2(ObjectBlock &block) const
{
    FirstFailure f;
    switch (symbolKind) {
    case 0: f << block.writeByte(toolIndex) << block.writeByte(0); break;
    case 1: f << block.writeByte(0) << block.writeByte(toolIndex); break;
    case 2: f << block.writeByte(toolIndex) << block.writeByte(styleBytes[0]); break;
    // An unknown kind only warns and still writes two bytes, so that the fields after it stay in
    // place.
    default:
        CPLError(CE_Warning, CPLE_AppDefined, "Unknown symbol type %d", int(symbolKind));
        f << block.writeByte(0) << block.writeByte(0);
        break;
    }
    return f.status;
}

int ObjMultiPoint::readObj(ObjectBlock &block)
{
    const FailureWatch watch(true);
    coordBlockPtr = block.readInt32();
    numPoints = block.readInt32();
    const int pointSize = isCompressedType() ? 4 : 8;
    // Keeps the product below within int: at most 536870911 compressed points of 4 bytes or
    // 268435455 full ones of 8.
    if (numPoints < 0 || numPoints > std::numeric_limits<int>::max() / pointSize) {
        CPLError(CE_Failure, CPLE_AssertionFailed, "Invalid m_nNumPoints = %d", numPoints);
        return -1;
    }
    // The record holds no data size, so it is derived: 10 compressed points give 40 bytes.
    coordDataSize = numPoints * pointSize;
    readRendition(block);
    if (is800MultiPoint())
        block.readBytes(33, nullptr);
    readRendition2(block);
    readLabel(block);
    return watch.failed() ? -1 : 0;
}

int ObjMultiPoint::writeObj(ObjectBlock &block) const
{
    const FailureWatch watch(true);
    FirstFailure f;
    f << writeObjTypeAndId(block) << block.writeInt32(coordBlockPtr) << block.writeInt32(numPoints)
      << writeRendition(block);
    if (is800MultiPoint())
        f << block.writeZeros(33);
    f << writeRendition2(block) << writeLabel(block);
    return watch.failed() ? -1 : f.status;
}

CoordBuf ObjMultiPoint::readCoordBlock(CoordBlock &block) const
{
    CoordBuf buf;
    const int pointSize = isCompressedType() ? 4 : 8;
    if (buf.readCoords(block, unsigned(numPoints) * unsigned(pointSize), isCompressedType()) != 0)
        buf.clear();
    return buf;
}

int ObjCollection::miniHeaderSize(bool withSectionCount) const
{
    // Six values, label point and box, take 12 bytes as shorts or 24 as ints. From version 800 on,
    // parts with sections start with a four-byte section count as well.
    return (isCompressedType() ? 12 : 24) + (withSectionCount && info().minVersion >= 800 ? 4 : 0);
}

int ObjCollection::readObj(ObjectBlock &block)
{
    const FailureWatch watch(true);
    // Version 800 widens the section counts from 16 to 32 bits and adds a marker byte before the
    // rendition.
    const bool v800 = info().minVersion >= 800;
    const bool compressed = isCompressedType();
    coordBlockPtr = block.readInt32();
    numMultiPoints = block.readInt32();
    regionDataSize = block.readInt32();
    polylineDataSize = block.readInt32();
    if (v800) {
        numRegSections = block.readInt32();
        numPLineSections = block.readInt32();
    } else {
        numRegSections = block.readInt16();
        numPLineSections = block.readInt16();
    }
    if (regionDataSize < 0 || polylineDataSize < 0) {
        CPLError(CE_Failure, CPLE_AssertionFailed, "Invalid m_nRegionDataSize");
        return -1;
    }
    // The limits keep mpointDataSize, at 4 or 8 bytes per point, within int.
    if (numMultiPoints < 0 || numMultiPoints > (compressed ? 536870911 : 268435455)) {
        CPLError(CE_Failure, CPLE_AssertionFailed, "Invalid m_nNumMultiPoints");
        return -1;
    }
    // Up to 1073741823 sections, twice the count still fits an int, so the check on the size
    // cannot overflow. It also keeps the subtraction below from going negative.
    if (numRegSections < 0 || numRegSections > 1073741823 || regionDataSize < 2 * numRegSections) {
        CPLError(CE_Failure, CPLE_AssertionFailed, "Invalid m_nNumRegSections / m_nRegionDataSize");
        return -1;
    }
    if (numPLineSections < 0 || numPLineSections > 1073741823 || polylineDataSize < 2 * numPLineSections) {
        CPLError(CE_Failure, CPLE_AssertionFailed, "Invalid m_nNumPLineSections / m_nPolylineDataSize");
        return -1;
    }
    // The stored sizes include two bytes per section that the members leave out: 120 with 3
    // sections becomes 114. writeObj() adds them again.
    regionDataSize -= 2 * numRegSections;
    polylineDataSize -= 2 * numPLineSections;
    mpointDataSize = numMultiPoints * (compressed ? 4 : 8);
    int64_t total = 0;
    // Sums in 64 bits and stops as soon as the total leaves the range of int, so the narrowing
    // into coordDataSize loses nothing.
    const auto add = [&total](int64_t part, const char *message) {
        total += part;
        if (total > std::numeric_limits<int>::max()) {
            CPLError(CE_Failure, CPLE_AssertionFailed, "%s", message);
            return false;
        }
        return true;
    };
    // A part without sections or points has no mini header either and adds nothing;
    // readCoordBlock() skips the same parts.
    if (numRegSections > 0
        && !add(int64_t(regionDataSize) + miniHeaderSize(true), "Invalid m_nCoordDataSize / m_nRegionDataSize"))
        return -1;
    if (numPLineSections > 0
        && !add(int64_t(polylineDataSize) + miniHeaderSize(true), "Invalid m_nCoordDataSize / m_nPolylineDataSize"))
        return -1;
    if (numMultiPoints > 0
        && !add(int64_t(mpointDataSize) + miniHeaderSize(false), "Invalid m_nCoordDataSize / m_nMPointDataSize"))
        return -1;
    coordDataSize = int(total);
    if (v800) {
        // writeObj() stores 4 here. Any other value is reported, but reading goes on, so the
        // fields behind it are still filled.
        const int marker = block.readByte();
        if (marker != 4)
            CPLError(CE_Failure, CPLE_AssertionFailed,
                     "TABMAPObjCollection::ReadObj(): Byte 29 in Collection object header not equal to 4 as "
                     "expected. Value is %d. Please report this error to the MITAB list so that MITAB can be "
                     "extended to support this case.",
                     marker);
    }
    readRendition(block);
    readRendition2(block);
    // A copy for the multipoint part; writeRendition2() writes toolIndex, so the two have to be
    // kept equal.
    multiPointSymbolId = toolIndex;
    regionPenId = block.readByte();
    polylinePenId = block.readByte();
    regionBrushId = block.readByte();
    // Like readLabel() but without a label: the origin comes first and the box offsets follow.
    if (compressed) {
        compressionOrigin.x = block.readInt32();
        compressionOrigin.y = block.readInt32();
        int d[4];
        for (int &v : d)
            v = block.readInt16();
        const Point2D<int> a = offsetPoint(compressionOrigin, d[0], d[1]);
        const Point2D<int> b = offsetPoint(compressionOrigin, d[2], d[3]);
        setMBR({a.x, a.y, b.x, b.y});
    } else {
        int v[4];
        for (int &x : v)
            x = block.readInt32();
        setMBR({v[0], v[1], v[2], v[3]});
        compressionOrigin = centerOf(mbr);
    }
    return watch.failed() ? -1 : 0;
}

int ObjCollection::writeObj(ObjectBlock &block) const
{
    const FailureWatch watch(true);
    const bool v800 = info().minVersion >= 800;
    FirstFailure f;
    // The two data sizes get their two bytes per section back, undoing the subtraction in
    // readObj().
    f << writeObjTypeAndId(block) << block.writeInt32(coordBlockPtr) << block.writeInt32(numMultiPoints)
      << block.writeInt32(regionDataSize + 2 * numRegSections)
      << block.writeInt32(polylineDataSize + 2 * numPLineSections);
    if (v800)
        f << block.writeInt32(numRegSections) << block.writeInt32(numPLineSections) << block.writeByte(4);
    else
        f << block.writeInt16(short(numRegSections)) << block.writeInt16(short(numPLineSections));
    f << writeRendition(block) << writeRendition2(block) << block.writeByte(regionPenId)
      << block.writeByte(polylinePenId) << block.writeByte(regionBrushId);
    if (isCompressedType()) {
        const Point2D<int> &o = compressionOrigin;
        f << block.writeInt32(o.x) << block.writeInt32(o.y) << block.writeInt16(delta(mbr.xmin, o.x))
          << block.writeInt16(delta(mbr.ymin, o.y)) << block.writeInt16(delta(mbr.xmax, o.x))
          << block.writeInt16(delta(mbr.ymax, o.y));
    } else {
        f << block.writeBounds(mbr);
    }
    return watch.failed() ? -1 : f.status;
}

CoordBuf ObjCollection::readCoordBlock(CoordBlock &block) const
{
    CoordBuf buf;
    const bool compressed = isCompressedType();
    const bool v800 = info().minVersion >= 800;
    const int version = int(info().minVersion);
    // Reads a region or polyline part: the mini header, which has a section count from version 800
    // on, then the section headers and vertices. Both are appended to the same buffer.
    const auto part = [&](int sections) {
        return buf.readData(block, miniHeader(v800, compressed)) == 0
            && readSections(buf, block, sections, version, compressed) == 0;
    };
    // The parts lie in the file as regions, polylines, points. Each read starts where the last one
    // ended, so the order is fixed and the first failure ends the sequence.
    bool ok = true;
    if (numRegSections > 0)
        ok = part(numRegSections);
    if (ok && numPLineSections > 0)
        ok = part(numPLineSections);
    // Points have no sections: the mini header omits the count, and mpointDataSize from readObj()
    // gives the number of bytes.
    if (ok && numMultiPoints > 0)
        ok = buf.readData(block, miniHeader(false, compressed)) == 0
            && buf.readCoords(block, unsigned(mpointDataSize), compressed) == 0;
    // A partly filled buffer is never returned; callers see either the complete data or an empty
    // buffer.
    if (!ok)
        buf.clear();
    return buf;
}

} // namespace norvia::mimap
