/*
 * Reads a MAP file from a QIODevice with the library's block classes and turns its coordinate data
 * into vertex lists with a small decoder of its own. The header comes first, because its block
 * size and version steer the later reads. A record is then found either by its address or by going
 * through the object blocks, its coordinate bytes are fetched into a buffer, and the record's
 * class decides how those bytes are cut into parts. Failures come back as a null pointer, an empty
 * result or a flag on the byte reader, so damaged input simply shortens the walk.
 */
#pragma once
// Test-side helpers over the block and record layer: reading the header the
// way the spatial file does, finding an object's record through the ID file,
// decoding coordinate data into grid vertices, and walking every block of a
// file (the walk the corruption and mutation tests run).

#include <norvia/mimap/CoordBlock.h>
#include <norvia/mimap/HeaderBlock.h>
#include <norvia/mimap/IndexBlock.h>
#include <norvia/mimap/ObjHeader.h>
#include <norvia/mimap/ObjectBlock.h>
#include <norvia/mimap/ToolBlock.h>

#include <QtEndian>

#include <algorithm>
#include <memory>
#include <vector>

namespace norvia::mimap::testing {

using Vertices = std::vector<Point2D<int>>;

// 512 bytes first; again with 1024 for version 500 and later (the affine part lives there).
inline std::unique_ptr<HeaderBlock> readHeader(QIODevice &device, QIODevice::OpenMode mode = QIODevice::ReadOnly)
{
    auto header = std::make_unique<HeaderBlock>(mode);
    if (header->readFromFile(device, 0, 512) != 0)
        return nullptr;
    if (header->version >= 500 && header->readFromFile(device, 0, HeaderBlock::Size) != 0)
        return nullptr;
    return header;
}

// The record at `address`, read from its object block.
inline std::unique_ptr<ObjHeader> readRecordAt(QIODevice &device, const HeaderBlock &header, int address,
                                               ObjectBlock &block)
{
    // An address is a position in the file: with 512-byte blocks, 1300 lies in the block at 1024.
    // The caller's block serves as the buffer and stays positioned on the record that was found.
    const int bs = header.regularBlockSize;
    if (address <= 0 || block.readFromFile(device, address - address % bs, bs) != 0)
        return nullptr;
    block.rewind();
    // Ends on the exact address or at the block's last readable record, so an address that points
    // between two records gives null.
    for (;;) {
        auto obj = ObjHeader::readNextObj(block, header);
        if (!obj)
            return nullptr;
        if (block.startAddress() + block.currentObjectOffset() == address)
            return obj;
    }
}

inline CoordBuf readCoordData(QIODevice &device, const HeaderBlock &header, const ObjHeaderWithCoord &obj)
{
    // The pointer splits into a block start and a byte inside the block, so 1300 with 512-byte
    // blocks becomes 1024 and 276. A missing pointer, a failed read and a failed seek give the
    // same empty buffer.
    const int bs = header.regularBlockSize;
    CoordBlock block(QIODevice::ReadOnly);
    const int ptr = obj.coordBlockPtr;
    if (ptr <= 0 || block.readFromFile(device, ptr - ptr % bs, bs) != 0 || block.gotoByteInBlock(ptr % bs) != 0)
        return CoordBuf();
    return obj.readCoordBlock(block);
}

// Reads values of `size` bytes (2 or 4) from a little-endian byte stream.
class ValueReader
{
public:
    // Keeps a reference to the bytes, so the vector must outlive the reader.
    ValueReader(const std::vector<unsigned char> &bytes, size_t pos = 0) : data(bytes), at(pos) {}
    bool ok(size_t n) const { return at + n <= data.size(); }
    // Past the end it sets the flag, returns 0 and does not advance. The flag is not cleared here,
    // so callers can read a batch and test once. Two-byte values are signed: FF FF gives -1.
    int value(int size)
    {
        if (!ok(size_t(size))) {
            failed = true;
            return 0;
        }
        const int v = size == 2 ? qFromLittleEndian<qint16>(data.data() + at) : qFromLittleEndian<qint32>(data.data() + at);
        at += size_t(size);
        return v;
    }
    Point2D<int> point(int size, const Point2D<int> *origin)
    {
        // Elements of a braced list are evaluated left to right, which is what makes x come out of
        // the stream before y.
        Point2D<int> p{value(size), value(size)};
        if (origin) {
            saturatedAdd(p.x, origin->x);
            saturatedAdd(p.y, origin->y);
        }
        return p;
    }
    size_t pos() const { return at; }
    // The clamp matters when the start position lies beyond the data: the unsigned subtraction
    // would otherwise wrap to a huge count.
    size_t remaining() const { return data.size() - std::min(at, data.size()); }
    bool failed = false;

private:
    const std::vector<unsigned char> &data;
    size_t at;
};

// Section headers followed by the vertices; each section becomes one part.
inline std::vector<Vertices> decodeSections(ValueReader &r, int sections, int version, bool compressed,
                                            const Point2D<int> *origin)
{
    const int vs = compressed ? 2 : 4;
    // Compressed data below version 450 takes 2 + 2 + 4 * 2 + 4 = 16 bytes per header;
    // uncompressed data from version 800 on takes 4 + 4 + 16 + 4 = 28.
    const size_t headerSize = size_t((version < 450 ? 2 : 4) + (version < 800 ? 2 : 4) + 4 * vs + 4);
    // Checked before the allocation, so a wild section count cannot ask for more headers than the
    // bytes can hold. It also means the header reads below do not run out of data.
    if (sections <= 0 || size_t(sections) * headerSize > r.remaining())
        return {};
    std::vector<CoordSectionHeader> headers(static_cast<size_t>(sections));
    int total = 0;
    for (auto &h : headers) {
        h.numVertices = r.value(version < 450 ? 2 : 4);
        h.numHoles = r.value(version < 800 ? 2 : 4);
        h.minPoint = r.point(vs, origin);
        h.maxPoint = r.point(vs, origin);
        // Stored offsets count from the first section header as if headers and vertices were
        // uncompressed, at 8 bytes a vertex, even when the data is compressed. With two sections
        // below version 450 the nominal size is 48, so a stored 88 means vertex (88 - 48) / 8 = 5.
        const int nominal = (version >= 450 ? 28 : 24) * sections;
        h.vertexOffset = (r.value(4) - nominal) / 8;
        total += h.numVertices;
    }
    // The vertices of all sections follow the last header in one run, so they are read together
    // and cut by offset afterwards. A large total costs little, as the loop stops once the bytes
    // are used up.
    Vertices all;
    for (int i = 0; i < total && !r.failed; ++i)
        all.push_back(r.point(vs, origin));
    std::vector<Vertices> parts;
    for (const auto &h : headers) {
        if (h.vertexOffset < 0 || size_t(h.vertexOffset) + size_t(h.numVertices) > all.size())
            return {};
        parts.emplace_back(all.begin() + h.vertexOffset, all.begin() + h.vertexOffset + h.numVertices);
    }
    return parts;
}

// The grid vertices of an object with coordinate data, part by part.
inline std::vector<Vertices> decodeParts(const ObjHeaderWithCoord &obj, const CoordBuf &buf)
{
    ValueReader r(buf.bytes);
    const bool compressed = obj.isCompressedType();
    const int vs = compressed ? 2 : 4;
    // The layout follows the version of the record itself, not that of the file header.
    const int version = int(obj.info().minVersion);
    const auto *withOrigin = dynamic_cast<const ObjCompressed *>(&obj);
    // Only compressed values are relative to an origin; with a null pointer they are taken as
    // stored.
    const Point2D<int> *origin = compressed && withOrigin ? &withOrigin->compressionOrigin : nullptr;
    std::vector<Vertices> parts;
    if (const auto *pline = dynamic_cast<const ObjPolyline *>(&obj)) {
        // A simple polyline has no section headers and takes its length from the buffer: whole
        // coordinate pairs are read until fewer bytes than one pair remain.
        if (pline->isSimplePolyLine()) {
            Vertices v;
            while (r.ok(size_t(2 * vs)))
                v.push_back(r.point(vs, origin));
            parts.push_back(v);
        } else {
            parts = decodeSections(r, pline->numLineSections, version, compressed, origin);
        }
    } else if (const auto *mpoint = dynamic_cast<const ObjMultiPoint *>(&obj)) {
        for (int i = 0; i < mpoint->numPoints && r.ok(size_t(2 * vs)); ++i)
            parts.push_back({r.point(vs, origin)});
    } else if (const auto *coll = dynamic_cast<const ObjCollection *>(&obj)) {
        const bool v800 = version >= 800;
        // Regions, polylines and points share one reader, so they must be taken in this order. The
        // values ahead of the section headers are read only to move the position, hence the null
        // origin.
        const auto part = [&](int sections) {
            if (v800)
                r.value(4);
            r.point(vs, nullptr);
            r.point(vs, nullptr);
            r.point(vs, nullptr);
            for (auto &p : decodeSections(r, sections, version, compressed, origin))
                parts.push_back(p);
        };
        if (coll->numRegSections > 0)
            part(coll->numRegSections);
        if (coll->numPLineSections > 0)
            part(coll->numPLineSections);
        if (coll->numMultiPoints > 0) {
            for (int i = 0; i < 3; ++i)
                r.point(vs, nullptr);
            for (int i = 0; i < coll->numMultiPoints && r.ok(size_t(2 * vs)); ++i)
                parts.push_back({r.point(vs, origin)});
        }
    }
    return parts;
}

// Everything a reader of the file touches: header, every block by its type,
// every record with its coordinate data, and the tool chain. Failures are
// fine; the walk must simply never crash or hang. Returns the records read.
inline int walkEverything(QIODevice &device)
{
    const auto header = readHeader(device);
    if (!header)
        return 0;
    const int bs = header->regularBlockSize;
    int records = 0;
    BlockStorage storage;
    const qint64 size = device.size();
    // The 64-bit address keeps the sum from overflowing, and the limit of 1 << 24 ends the walk at
    // 16 MiB. With 512-byte blocks, the one at 512 is skipped as still part of the header.
    for (qint64 address = bs; address + bs <= size && address < (1 << 24); address += bs) {
        if (address < HeaderBlock::Size)
            continue;
        RawBlock *block = RawBlock::createBlockFromFile(storage, device, int(address), bs, true, QIODevice::ReadOnly);
        if (!block)
            continue;
        block->blockType();
        if (auto *index = dynamic_cast<IndexBlock *>(block)) {
            IndexBlockEntry e;
            index->gotoByteInBlock(0);
            while (index->readNextEntry(e) == 0) {
            }
        } else if (auto *objects = dynamic_cast<ObjectBlock *>(block)) {
            objects->rewind();
            while (auto obj = ObjHeader::readNextObj(*objects, *header)) {
                ++records;
                // The vertices are thrown away; running the decoder is the point. The coordinates
                // go through a block of their own, so the scan of the object block keeps its
                // place.
                if (const auto *withCoord = dynamic_cast<const ObjHeaderWithCoord *>(obj.get()))
                    decodeParts(*withCoord, readCoordData(device, *header, *withCoord));
            }
            objects->objectCount(*header);
            objects->actualMBR(*header);
            objects->actualUsedBytes(*header);
        }
        storage.release(block);
    }
    if (header->firstToolBlock > 0) {
        ToolBlock tools(QIODevice::ReadOnly);
        // Definitions start at byte 8, after the block's own header.
        if (tools.readFromFile(device, header->firstToolBlock, bs) == 0 && tools.gotoByteInBlock(8) == 0) {
            StyleTable table;
            table.readAllToolDefs(tools);
        }
    }
    return records;
}

} // namespace norvia::mimap::testing
