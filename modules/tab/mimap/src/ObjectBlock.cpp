/*
 * Walks, filters and fills a block that holds a short header followed by packed object records,
 * each starting with a type byte and a 32-bit id. The walk state is the offset, type and id of the
 * current record: a step adds that record's length to its offset, and window searches and bounds
 * lookups start from the same state. Compressed coordinates are stored as 16-bit deltas from the
 * block centre, so reading, writing and bounds decoding must agree on that centre. Adding a record
 * takes two calls, first prepareNewObject to fix its place and then commitNewObject to write it
 * there. The header fields live in members and reach the buffer when the block is committed.
 */
#include <norvia/mimap/ObjectBlock.h>

#include <norvia/mimap/HeaderBlock.h>
#include <norvia/mimap/ObjHeader.h>

#include "Status.h"

#include <QtEndian>

#include <cpl_error.h>

#include <algorithm>
#include <limits>

namespace norvia::mimap {

namespace {
// Either of the two top bits marks a deleted record, so 0x40000005 is deleted and so is every
// negative id. That leaves -1 free to mean the end of a walk.
bool isDeletedId(int id) { return (unsigned(id) & 0xC0000000u) != 0; }
constexpr int smallestRecord = 5; // type byte and id

bool isRecordKind(ObjKind kind) { return kind != ObjKind::Invalid && kind != ObjKind::None; }

int int16At(const unsigned char *p) { return qFromLittleEndian<qint16>(p); }
int int32At(const unsigned char *p) { return qFromLittleEndian<qint32>(p); }

Point2D<int> offsetFrom(Point2D<int> origin, int dx, int dy)
{
    saturatedAdd(origin.x, dx);
    saturatedAdd(origin.y, dy);
    return origin;
}

// The fields of one record after its type and id, with the block's compression origin.
class RecordBytes
{
public:
    // Keeps a bare pointer into the block buffer and checks no lengths, so the caller must first
    // make sure that the fields it asks for lie inside the data.
    RecordBytes(const unsigned char *fields, bool compressedType, Point2D<int> origin)
        : at(fields), compressed(compressedType), centre(origin)
    {
    }
    int pointSize() const { return compressed ? 4 : 8; }
    int int16(int offset) const { return int16At(at + offset); }
    int int32(int offset) const { return int32At(at + offset); }
    Point2D<int> point(int offset) const
    {
        if (compressed)
            return offsetFrom(centre, int16(offset), int16(offset + 2));
        return {int32(offset), int32(offset + 4)};
    }
    // Returns the two corners in stored order. Callers normalize them where the record's reader
    // does.
    Bounds<int> corners(int offset) const
    {
        const Point2D<int> a = point(offset);
        const Point2D<int> b = point(offset + pointSize());
        return {a.x, a.y, b.x, b.y};
    }
    // Label point, then bounds: compressed as deltas from the record's own origin.
    Bounds<int> labelledBounds(int offset) const
    {
        if (!compressed)
            return normalized({int32(offset + 8), int32(offset + 12), int32(offset + 16), int32(offset + 20)});
        // The compressed form has a 4-byte label point, an 8-byte origin at 4 and four deltas from
        // 12, 20 bytes in all. The block centre plays no part: origin (1000, 2000) with deltas
        // -10, -20, 30, 40 gives 990..1030 by 1980..2040.
        const Point2D<int> origin{int32(offset + 4), int32(offset + 8)};
        const Point2D<int> a = offsetFrom(origin, int16(offset + 12), int16(offset + 14));
        const Point2D<int> b = offsetFrom(origin, int16(offset + 16), int16(offset + 18));
        return normalized({a.x, a.y, b.x, b.y});
    }
    int labelSize() const { return compressed ? 20 : 24; }

private:
    const unsigned char *at;
    bool compressed;
    Point2D<int> centre;
};

Bounds<int> pointBounds(const Point2D<int> &p) { return {p.x, p.y, p.x, p.y}; }
} // namespace

ObjectBlock::ObjectBlock(QIODevice::OpenMode mode) : RawBlock(mode, true) {}

// An offset of -1 makes the next step start at the first record after the header.
void ObjectBlock::resetCurrent()
{
    curObjectOffset = -1;
    curObjectId = -1;
    curObjectType = NoObjectType;
}

int ObjectBlock::initBlockFromData(Buf data, int size, int used, QIODevice *dev, int offset)
{
    RawBlock::initBlockFromData(std::move(data), size, used, dev, offset);
    if (readDataBlockStart(ObjectBlockType, HeaderSize, "TABMAPObjectBlock", numDataBytes) != 0)
        return -1;
    center.x = readInt32();
    center.y = readInt32();
    firstCoordBlock = readInt32();
    lastCoordBlock = readInt32();
    resetCurrent();
    objectsMbr = emptyBounds();
    centerLocked = false;
    // The used size comes from the count stored in the header, not from the used argument, so
    // later bounds checks follow what the block says it holds.
    sizeUsed = numDataBytes + HeaderSize;
    return 0;
}

int ObjectBlock::initNewBlock(QIODevice *dev, int size, int offset)
{
    RawBlock::initNewBlock(dev, size, offset);
    resetCurrent();
    objectsMbr = emptyBounds();
    center = {0, 0};
    numDataBytes = 0;
    firstCoordBlock = lastCoordBlock = 0;
    if ((accessMode & QIODevice::WriteOnly) && offset != 0) {
        // The type code and 18 zero bytes fill the 20-byte header, so records start right after
        // it. commitToFile puts the real values in later.
        if (gotoByteInBlock(0) != 0 || writeInt16(ObjectBlockType) != 0 || writeZeros(18) != 0)
            return -1;
    }
    return 0;
}

int ObjectBlock::initNewBlockKeepCenter(QIODevice *dev, int size, int offset)
{
    // initNewBlock zeroes the centre, so it is saved first. Compressed points written after the
    // call then use the same base as before it.
    const Point2D<int> kept = center;
    const int status = initNewBlock(dev, size, offset);
    center = kept;
    return status;
}

int ObjectBlock::commitToFile()
{
    if (buffer.empty()) {
        CPLError(CE_Failure, CPLE_AssertionFailed, "TABMAPObjectBlock::CommitToFile(): Block has not been initialized yet!");
        return -1;
    }
    if (!modified)
        return 0;
    if (gotoByteInBlock(0) != 0)
        return -1;
    // The count is taken from the used size at commit time: 120 used bytes with a 20-byte header
    // give 100 data bytes.
    numDataBytes = sizeUsed - HeaderSize;
    detail::FirstFailure f;
    // The operands of << run from left to right, which gives the header its field order. A failed
    // write does not stop the later ones; the status is looked at once, after the chain.
    f << writeInt16(ObjectBlockType) << writeInt16(short(numDataBytes)) << writeInt32(center.x)
      << writeInt32(center.y) << writeInt32(firstCoordBlock) << writeInt32(lastCoordBlock);
    if (f.status != 0)
        return -1;
    return RawBlock::commitToFile();
}

void ObjectBlock::rewind() { resetCurrent(); }

// Moves to the next record that is not deleted and returns its id, leaving the position just after
// the id for a reader to go on. An id of 0 is returned like any other. At the end it returns -1
// and resets the walk, so one more call starts again at the first record.
inline int ObjectBlock::stepToNextObject(const HeaderBlock &header)
{
    const Buf &lengths = header.data();
    for (;;) {
        int offset = HeaderSize;
        if (curObjectOffset >= 0) {
            // A damaged length table could make the walk stand still.
            const int size =
                size_t(curObjectType) < lengths.size() ? lengths[curObjectType] & 0x7F : header.objectSize(curObjectType);
            if (size < smallestRecord)
                break;
            offset = curObjectOffset + size;
        }
        curObjectOffset = offset;
        // A record must start at least six bytes before the end of the data. With 100 data bytes
        // and a 20-byte header the last offset tried is 114.
        if (offset > numDataBytes + HeaderSize - 6)
            break;
        if (offset + smallestRecord <= sizeUsed) {
            // Type and id straight from the bytes, where the checked reads could not fail.
            const unsigned char *record = buffer.data() + offset;
            curObjectType = record[0];
            curPos = offset + 1;
            if (!isRecordKind(geomTypeInfo(curObjectType).objKind()))
                break;
            curObjectId = int32At(record + 1);
            curPos = offset + smallestRecord;
        } else {
            // The checked reads report the record cut short.
            if (gotoByteInBlock(offset) != 0)
                break;
            curObjectType = readByte();
            if (!isRecordKind(geomTypeInfo(curObjectType).objKind()))
                break;
            curObjectId = readInt32();
        }
        // A deleted record still becomes the current one for the moment, because its type gives
        // the length needed to step over it.
        if (!isDeletedId(curObjectId))
            return curObjectId;
    }
    resetCurrent();
    return -1;
}

int ObjectBlock::advanceToNextObject(const HeaderBlock &header) { return stepToNextObject(header); }

namespace {

// Where the three point kinds keep their point in the fields after the id,
// and the bytes their readers take after it; false for other kinds.
struct PointLayout
{
    int at = 0;
    int tail = 0;
};

bool pointLayout(ObjKind kind, PointLayout &layout)
{
    switch (kind) {
    case ObjKind::Symbol: layout = {0, 1}; return true;
    case ObjKind::FontSymbol: layout = {12, 1}; return true;
    case ObjKind::CustomSymbol: layout = {2, 2}; return true;
    default: return false;
    }
}

// The bounds of the record of type `type` at `offset` as its reader sets them; false where only the reader can tell.
bool recordMbr(const Buf &buffer, int sizeUsed, int offset, uint8_t type, Point2D<int> center, Bounds<int> &mbr)
{
    const int start = offset + smallestRecord;
    const GeomTypeInfo &info = geomTypeInfo(type);
    const RecordBytes r(buffer.data() + start, info.compressed, center);
    const int p = r.pointSize();
    // Bytes the record reader takes, checked against the data before any is read.
    const auto fits = [&](int length) { return int64_t(start) + length <= sizeUsed; };
    switch (info.objKind()) {
    case ObjKind::Symbol:
    case ObjKind::FontSymbol:
    case ObjKind::CustomSymbol: {
        PointLayout layout;
        // The result can be ignored because the three case labels are exactly the kinds that
        // pointLayout accepts.
        pointLayout(info.objKind(), layout);
        // A compressed custom symbol needs 2 + 4 + 2 = 8 bytes after its id.
        if (!fits(layout.at + p + layout.tail))
            return false;
        mbr = pointBounds(r.point(layout.at));
        return true;
    }
    case ObjKind::Line:
        if (!fits(2 * p + 1))
            return false;
        mbr = normalized(r.corners(0));
        return true;
    case ObjKind::Arc:
        // Four leading bytes, two point pairs and one last byte; the bounds are the second pair.
        // Compressed, they start at 12 and the record needs 21 bytes after the id.
        if (!fits(4 + 4 * p + 1))
            return false;
        mbr = normalized(r.corners(4 + 2 * p));
        return true;
    case ObjKind::Rectangle:
    case ObjKind::RoundRect:
    case ObjKind::Ellipse: {
        // A rounded rectangle stores one extra point-sized pair before its bounds.
        const int corner = info.objKind() == ObjKind::RoundRect ? p : 0;
        if (!fits(corner + 2 * p + 2))
            return false;
        // The reader keeps these corners as stored.
        mbr = r.corners(corner);
        return true;
    }
    case ObjKind::Text: {
        const int height = info.compressed ? 2 : 4;
        // The bounds start at 25 when compressed (18 + 4 + 2 + 1) and at 31 otherwise (18 + 8 + 4
        // + 1).
        const int bounds = 18 + p + height + 1;
        if (!fits(bounds + 2 * p + 1) || r.int16(4) < 0)
            return false;
        mbr = normalized(r.corners(bounds));
        return true;
    }
    case ObjKind::Polyline:
    case ObjKind::Region:
    case ObjKind::MultiPolyline: {
        const bool intSections = type == GeomV800RegionC || type == GeomV800Region
            || type == GeomV800MultiPlineC || type == GeomV800MultiPline;
        // The section count is absent for a plain polyline, two bytes wide in the older types and
        // four in the V800 ones, which add 33 more bytes. The label therefore starts at 8, 10 or
        // 45.
        const int sections = info.objKind() == ObjKind::Polyline ? 0 : intSections ? 4 + 33 : 2;
        const int label = 8 + sections;
        if (!fits(label + r.labelSize() + (info.objKind() == ObjKind::Region ? 2 : 1)))
            return false;
        // A negative section count gives no bounds here, so the record goes to its reader.
        if (sections != 0 && (intSections ? r.int32(8) : r.int16(8)) < 0)
            return false;
        mbr = r.labelledBounds(label);
        return true;
    }
    case ObjKind::MultiPoint: {
        const bool v800 = type == GeomV800MultiPointC || type == GeomV800MultiPoint;
        const int label = 8 + 15 + (v800 ? 33 : 0) + 2;
        if (!fits(label + r.labelSize()))
            return false;
        const int points = r.int32(4);
        // Dividing first keeps the test itself from overflowing: points times the point size must
        // fit an int, which allows up to 536870911 compressed points.
        if (points < 0 || points > std::numeric_limits<int>::max() / p)
            return false;
        mbr = r.labelledBounds(label);
        return true;
    }
    case ObjKind::Collection:
    case ObjKind::None:
    case ObjKind::Invalid: break;
    }
    return false;
}

// Edges count as inside, so boxes that only touch do intersect.
bool intersects(const Bounds<int> &w, const Bounds<int> &b)
{
    return w.xmax >= b.xmin && w.xmin <= b.xmax && w.ymax >= b.ymin && w.ymin <= b.ymax;
}

} // namespace

// Returns false and leaves mbr alone when there is no current record or when only the record's
// reader can tell the bounds.
bool ObjectBlock::currentObjectMbr(Bounds<int> &mbr) const
{
    if (curObjectOffset < 0 || buffer.empty())
        return false;
    return recordMbr(buffer, sizeUsed, curObjectOffset, curObjectType, center, mbr);
}

// Returns the id of the next record that meets the window, -1 at the end, or NeedsReader when the
// bounds cannot be taken from the bytes. A match leaves the position at the start of the record,
// whereas NeedsReader leaves it after the id with that record current. Records with id 0 are
// skipped.
int ObjectBlock::advanceToNextObjectIn(const HeaderBlock &header, const Bounds<int> &window)
{
    for (;;) {
        // Here -1 only means that the run of points gave no match; the ordinary step below decides
        // whether the walk is over.
        if (const int id = skipPointRun(header, window); id != -1)
            return id;
        const int id = stepToNextObject(header);
        if (id == 0)
            continue;
        if (id == -1)
            return -1;
        Bounds<int> mbr;
        if (!recordMbr(buffer, sizeUsed, curObjectOffset, curObjectType, center, mbr))
            return NeedsReader;
        if (intersects(window, mbr)) {
            // The whole record lies in the data: its start is a valid position.
            curPos = curObjectOffset;
            return id;
        }
    }
}

int ObjectBlock::skipPointRun(const HeaderBlock &header, const Bounds<int> &window)
{
    const Buf &lengths = header.data();
    if (curObjectOffset < 0 || size_t(curObjectType) >= lengths.size())
        return -1;
    const GeomTypeInfo &info = geomTypeInfo(curObjectType);
    PointLayout layout;
    // The same mask as in the ordinary step, so both land on the same record offsets.
    const int size = lengths[curObjectType] & 0x7F;
    if (!pointLayout(info.objKind(), layout) || size < smallestRecord)
        return -1;
    // Records after the current one with its code, each wholly inside the data
    // (where the step and the bounds read could not fail), with the point at
    // the same place. Any other record is left to the step.
    const int pointSize = info.compressed ? 4 : 8;
    // The smaller of the step's own limit and the last start that leaves room for the whole point.
    // With 120 used bytes, a compressed symbol needs 5 + 0 + 4 + 1 = 10, so the limit is 110
    // rather than 114.
    const int last =
        std::min(numDataBytes + HeaderSize - 6, sizeUsed - (smallestRecord + layout.at + pointSize + layout.tail));
    const unsigned char *data = buffer.data();
    const uint8_t code = curObjectType;
    int offset = curObjectOffset + size;
    for (; offset <= last && data[offset] == code; offset += size) {
        const int id = int32At(data + offset + 1);
        if (id == 0 || isDeletedId(id))
            continue;
        const Point2D<int> p = RecordBytes(data + offset + smallestRecord, info.compressed, center).point(layout.at);
        // The same inclusive test as intersects, reduced to a single point.
        if (p.x >= window.xmin && p.x <= window.xmax && p.y >= window.ymin && p.y <= window.ymax) {
            // The type needs no update because the loop only accepts records with the current
            // code.
            curObjectOffset = offset;
            curObjectId = id;
            curPos = offset;
            return id;
        }
    }
    // The step goes on from the last record passed over.
    curObjectOffset = offset - size;
    return -1;
}

// Returns the file address for the new record, 0 for an object without geometry and -1 on failure.
// The bounds grow and the centre is set before the object is written, since compressed coordinates
// depend on that centre.
int ObjectBlock::prepareNewObject(ObjHeader &obj)
{
    if (obj.type == GeomNone)
        return 0;
    expandBounds(objectsMbr, Point2D<int>{obj.mbr.xmin, obj.mbr.ymin});
    expandBounds(objectsMbr, Point2D<int>{obj.mbr.xmax, obj.mbr.ymax});
    setCenter();
    const int address = firstUnusedByteOffset();
    const Bounds<int> savedMbr = objectsMbr;
    const bool savedLock = centerLocked;
    if (gotoByteInFile(address, false, false) != 0)
        return -1;
    // Bounds and lock are put back after the move and the centre is derived again, so they do not
    // depend on what the move does to the block.
    objectsMbr = savedMbr;
    centerLocked = savedLock;
    setCenter();
    curObjectOffset = address - fileOffset;
    curObjectType = obj.type;
    curObjectId = obj.id;
    return address;
}

int ObjectBlock::commitNewObject(const ObjHeader &obj)
{
    if (obj.type == GeomNone)
        return 0;
    if (gotoByteInBlock(curObjectOffset) != 0)
        return -1;
    const int status = obj.writeObj(*this);
    // The count grows only after a successful write, so a walk does not take in a record whose
    // write failed.
    if (status == 0)
        numDataBytes = sizeUsed - HeaderSize;
    return status;
}

int ObjectBlock::clearObjects()
{
    detail::FirstFailure f;
    f << gotoByteInBlock(HeaderSize) << writeZeros(blockSize - HeaderSize) << gotoByteInBlock(HeaderSize);
    // Set after the zeros are written, since writing moves the used size forward. Marking the
    // block modified keeps commitToFile from returning early.
    sizeUsed = HeaderSize;
    modified = true;
    return f.status;
}

int ObjectBlock::readIntCoord(bool compressed, Point2D<int> &p)
{
    if (compressed)
        return readCompressedCoord(p, center.x, center.y);
    int v[2];
    if (readInts(v, 2) != 0)
        return -1;
    p = {v[0], v[1]};
    return 0;
}

// Must mirror readIntCoord: with a centre x of 1000, a compressed x of 1250 is stored as 250. A
// failed x write returns before y is written.
int ObjectBlock::writeIntCoord(const Point2D<int> &p, bool compressed)
{
    if (compressed) {
        detail::FirstFailure f;
        f << writeInt16(short(tabInt16Diff(p.x, center.x)));
        if (f.status)
            return f.status;
        return writeInt16(short(tabInt16Diff(p.y, center.y)));
    }
    if (const int status = writeInt32(p.x))
        return status;
    return writeInt32(p.y);
}

// The corners are put in order first, so the minimum corner is written before the maximum even
// when the caller's box is reversed.
int ObjectBlock::writeIntMBRCoord(Bounds<int> b, bool compressed)
{
    b = normalized(b);
    if (const int status = writeIntCoord({b.xmin, b.ymin}, compressed))
        return status;
    return writeIntCoord({b.xmax, b.ymax}, compressed);
}

void ObjectBlock::addCoordBlockRef(int address)
{
    // Address 0 means that there is no coordinate block yet. After adding 512 and then 1024, the
    // first is 512 and the last 1024.
    lastCoordBlock = address;
    if (firstCoordBlock == 0)
        firstCoordBlock = address;
    modified = true;
}

void ObjectBlock::resetCoordBlock() { firstCoordBlock = lastCoordBlock = 0; }

void ObjectBlock::setMBR(const Bounds<int> &b)
{
    objectsMbr = b;
    setCenter();
}

// Leaves the centre where it is; it follows the new bounds at the next setCenter if it is not
// locked.
void ObjectBlock::expandMBR(const Point2D<int> &p) { expandBounds(objectsMbr, p); }

// Moving the centre changes what compressed records already in the block decode to. The lock holds
// it still.
void ObjectBlock::setCenter()
{
    if (!centerLocked)
        center = centerOf(objectsMbr);
}

// Leaves the stored bounds alone, so a later setCenter without a lock replaces this centre.
void ObjectBlock::setCenterByMBR(const Bounds<int> &b)
{
    if (!centerLocked)
        center = centerOf(b);
}

void ObjectBlock::unlockCenter()
{
    centerLocked = false;
    center = centerOf(objectsMbr);
}

void ObjectBlock::setCenterFromOtherBlock(ObjectBlock &other)
{
    // Locking the copied centre keeps later bounds changes from moving it away from the other
    // block's, so deltas in both blocks have the same base.
    center = other.center;
    centerLocked = true;
}

int ObjectBlock::objectCount(const HeaderBlock &header)
{
    // The walk state is shared, so counting drops the caller's current record.
    rewind();
    int count = 0;
    while (ObjHeader::readNextObj(*this, header))
        ++count;
    rewind();
    return count;
}

Bounds<int> ObjectBlock::actualMBR(const HeaderBlock &header)
{
    rewind();
    Bounds<int> result = emptyBounds();
    MbrProbe probe;
    for (int id = advanceToNextObject(header); id != -1; id = advanceToNextObject(header)) {
        // The plain step has left the position just after the id, where readObj goes on. A record
        // that cannot be read ends the loop, and the result then covers only the records before
        // it.
        ObjHeader *obj = probe.object(GeomType(currentObjectType()), id);
        if (!obj || obj->readObj(*this) != 0)
            break;
        expandBounds(result, obj->mbr);
    }
    rewind();
    return result;
}

int ObjectBlock::actualUsedBytes(const HeaderBlock &header)
{
    rewind();
    int used = HeaderSize;
    while (const auto obj = ObjHeader::readNextObj(*this, header))
        used += recordSize(obj->type);
    rewind();
    return used;
}

const CoordBuf *ObjectBlockBuffers::findBuffer(int id) const
{
    const auto it = map.find(id);
    return it == map.end() ? nullptr : it->second;
}

// Block sizes below the 20-byte header would give a negative count, hence the floor of 0. A
// 512-byte block reserves 49 entries.
void ObjectBlockBuffers::reserve(int blockSize) { map.reserve(size_t(std::max(0, (blockSize - 20) / 10))); }

bool ObjectBlockBuffers::addCached(const CoordCache &cache, int id)
{
    const CoordBuf *cached = cache.find(id);
    if (!cached)
        return false;
    // Only the pointer is kept, so the cache must keep its buffer alive as long as this entry is
    // used.
    map[id] = cached;
    return true;
}

void ObjectBlockBuffers::addBuffer(CoordBuf buffer, int id)
{
    owned.push_back(std::move(buffer));
    // The map points into owned, so later additions must not move its elements. A second buffer
    // for the same id replaces the map entry while the first stays in owned.
    map[id] = &owned.back();
}

} // namespace norvia::mimap
