/*
 * Moves vertex data between memory and chains of coordinate blocks, in which a block starts with
 * its type, a byte count and the address of the next block. Reading follows those links, loading
 * block after block or, for long reads on a read-only device, fetching runs of blocks at once.
 * Writing links a further block when the current one lacks room and commits the old one before
 * leaving it. Buffers keep raw bytes beside a list of item widths, so that writing them back need
 * not split an item between blocks, and a size-limited cache holds such buffers by id.
 */
#include <norvia/mimap/CoordBlock.h>

#include <cpl_error.h>

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>

namespace norvia::mimap {

namespace {
// A read larger than the whole file cannot succeed; refuse it before allocating.
// Small reads are not checked: asking a file for its size is a system call.
bool requestFitsDevice(const CoordBlock &block, size_t n)
{
    // Requests up to 1048576 bytes pass without a check, as does any request on a block that has
    // no device; the read itself then decides.
    constexpr size_t unchecked = 1 << 20;
    const QIODevice *dev = block.getDevice();
    // A negative size must become 0 before the cast, or it would turn into a huge unsigned limit
    // that lets every request through.
    if (n <= unchecked || !dev || n <= size_t(std::max<qint64>(dev->size(), 0)))
        return true;
    CPLError(CE_Failure, CPLE_AppDefined, "ReadBytes(): Attempt to read past end of data block.");
    return false;
}
} // namespace

// Width code 0 stands for single-byte items, so writeBuffer may cut these bytes at any position.
CoordBuf::CoordBuf(const QByteArray &data) : bytes(data.begin(), data.end()) { describe(0, bytes.size()); }

// Extends the last element when the width is the same and the joint count still fits: counts 3 and
// 5 of one width become a single element of 8. Otherwise a new element starts, so the list stays
// in byte order.
void CoordBuf::addElement(BufElement e)
{
    if (!elements.empty()) {
        BufElement &last = elements.back();
        if (elements::widthCode(last) == elements::widthCode(e)
            && elements::count(last) + elements::count(e) <= elements::MaxCount) {
            last = elements::make(elements::widthCode(e), elements::count(last) + elements::count(e));
            return;
        }
    }
    elements.push_back(e);
}

void CoordBuf::addElements(const std::vector<BufElement> &list)
{
    for (BufElement e : list)
        addElement(e);
}

std::pair<size_t, size_t> CoordBuf::addEmpty(const BufElement &e) { return addEmpty(std::vector<BufElement>{e}); }

// Reserves zeroed bytes at the end and describes them in the element list at the same time, which
// keeps both in step. The returned pair is the position and length of the reserved stretch, the
// position being what replaceEmpty expects later.
std::pair<size_t, size_t> CoordBuf::addEmpty(const std::vector<BufElement> &list)
{
    size_t length = 0;
    for (BufElement e : list) {
        addElement(e);
        length += size_t(elements::byteLength(e));
    }
    const size_t position = bytes.size();
    bytes.resize(position + length, 0);
    return {position, length};
}

// Overwrites bytes but leaves the element list as it was at reservation, so the other buffer must
// have the item layout that was reserved. A buffer that is empty or would run past the end changes
// nothing.
void CoordBuf::replaceEmpty(size_t position, const CoordBuf &other)
{
    if (position + other.bytes.size() <= bytes.size() && !other.bytes.empty())
        std::memcpy(bytes.data() + position, other.bytes.data(), other.bytes.size());
}

// Takes a count of items, not bytes, and spreads it over several elements when one cannot hold it.
void CoordBuf::describe(int widthCode, size_t n)
{
    while (n > size_t(elements::MaxCount)) {
        addElement(elements::make(widthCode, elements::MaxCount));
        n -= elements::MaxCount;
    }
    if (n > 0)
        addElement(elements::make(widthCode, int(n)));
}

int CoordBuf::readCoords(CoordBlock &block, unsigned n, bool compressed)
{
    const unsigned item = compressed ? 2 : 4;
    // The size is in bytes and is cut down to whole items: 11 bytes of uncompressed values become
    // 8, and 3 bytes become 0, which succeeds without reading.
    n -= n % item;
    if (n == 0)
        return 0;
    if (!requestFitsDevice(block, n) || n > unsigned(std::numeric_limits<int>::max()))
        return -1;
    const size_t position = bytes.size();
    bytes.resize(position + n, 0);
    if (block.readBytes(int(n), bytes.data() + position) != 0) {
        // The elements are added only after a successful read, so dropping the new bytes here
        // restores the buffer completely.
        bytes.resize(position);
        return -1;
    }
    describe(compressed ? 1 : 2, n / item);
    return 0;
}

int CoordBuf::readData(CoordBlock &block, const std::vector<BufElement> &list)
{
    // The total is summed and checked first, because addEmpty allocates the space before anything
    // is read.
    size_t length = 0;
    for (BufElement e : list)
        length += size_t(elements::byteLength(e));
    if (!requestFitsDevice(block, length) || length > size_t(std::numeric_limits<int>::max()))
        return -1;
    const auto [position, size] = addEmpty(list);
    if (block.readBytes(int(size), bytes.data() + position) != 0) {
        bytes.resize(position);
        return -1;
    }
    return 0;
}

void CoordBuf::clear()
{
    bytes.clear();
    elements.clear();
}

CoordBlock::CoordBlock(QIODevice::OpenMode mode) : RawBlock(mode, true) {}

int CoordBlock::initBlockFromData(Buf data, int size, int used, QIODevice *dev, int offset)
{
    // The header is read through the chain-following readBytes: a count and
    // link left from the block before (or from a failed read) would send it
    // back into the chain, and a block linked to itself into itself for ever.
    numDataBytes = 0;
    nextCoordBlock = 0;
    RawBlock::initBlockFromData(std::move(data), size, used, dev, offset);
    if (readDataBlockStart(CoordBlockType, HeaderSize, "TABMAPCoordBlock", numDataBytes) != 0)
        return -1;
    nextCoordBlock = readInt32();
    // The block's own byte count replaces the used size passed in by the caller, so reads end
    // where the stored data ends.
    sizeUsed = numDataBytes + HeaderSize;
    return 0;
}

// The header is written only in a writable mode and at a nonzero offset. Its type and six zeros
// stand for a count of 0 and no next block; commitToFile puts in the real values.
int CoordBlock::initNewBlock(QIODevice *dev, int size, int offset)
{
    RawBlock::initNewBlock(dev, size, offset);
    numDataBytes = 0;
    nextCoordBlock = 0;
    if ((accessMode & QIODevice::WriteOnly) && offset != 0) {
        if (gotoByteInBlock(0) != 0 || writeInt16(CoordBlockType) != 0 || writeZeros(6) != 0)
            return -1;
    }
    return 0;
}

int CoordBlock::commitToFile()
{
    if (buffer.empty()) {
        CPLError(CE_Failure, CPLE_AssertionFailed, "CommitToFile(): Block has not been initialized yet!");
        return -1;
    }
    if (!modified)
        return 0;
    // The size is taken before the header is rewritten at the start of the block; the stored count
    // leaves out the header, so a block used up to byte 108 with an 8-byte header stores 100.
    const int used = sizeUsed;
    if (gotoByteInBlock(0) != 0 || RawBlock::writeInt16(CoordBlockType) != 0
        || RawBlock::writeInt16(short(used - HeaderSize)) != 0 || RawBlock::writeInt32(nextCoordBlock) != 0)
        return -1;
    return RawBlock::commitToFile();
}

// Marking the block as modified matters when the link is the only change, since commitToFile skips
// unmodified blocks.
void CoordBlock::setNextCoordBlock(int address)
{
    nextCoordBlock = address;
    modified = true;
}

int CoordBlock::seekEnd()
{
    gotoByteInBlock(sizeUsed);
    return sizeUsed;
}

// Resets the bounds and size of the current feature; totalDataSize runs on across features.
void CoordBlock::startNewFeature()
{
    featureBounds = emptyBounds();
    featureDataSize = 0;
}

void CoordBlock::expandFeatureMBR(const Bounds<int> &b) { expandBounds(featureBounds, b); }

void CoordBlock::expandFeatureMBR(const Point2D<int> &p) { expandBounds(featureBounds, p); }

// Copies n bytes by walking the links over raw runs of blocks instead of loading each one. It
// returns 1 when done, -1 when the final block cannot be loaded, and 0 when the case is not
// handled here. On 0 the cursor and the current block are untouched, so the caller can start again
// block by block, even if part of dst has already been filled.
int CoordBlock::readAlongChain(int n, unsigned char *dst)
{
    // The bytes of one run of blocks read ahead at most: below what the MAP
    // reader's device sends past its page cache.
    constexpr int MaxRunBytes = 1 << 16;
    // The runs come straight from the device, so writable modes are excluded: there a block in
    // memory may hold changes the device does not have yet.
    if ((accessMode & QIODevice::ReadWrite) != QIODevice::ReadOnly || !device || !dst || n <= 0
        || blockSize <= HeaderSize || curPos < 0 || size_t(sizeUsed) > buffer.size())
        return 0;
    // Where the block-by-block road stands: the block's bytes, cursor, data end,
    // readable end and link.
    const unsigned char *data = buffer.data();
    int pos = curPos;
    int dataEnd = numDataBytes + HeaderSize;
    int used = sizeUsed;
    int offset = fileOffset;
    int next = nextCoordBlock;
    int lastLink = 0;
    int hops = 0;
    int64_t runStart = 0;
    int64_t runEnd = 0;
    int left = n;
    for (;;) {
        // The current data is used up and a link exists, so step to the next block before copying
        // more.
        if (pos >= dataEnd && next > 0) {
            // A link into the used bytes of the block it leaves does not load a block.
            if (unsigned(next - offset) < unsigned(used))
                return 0;
            // A link is rounded down to its block start: with 512-byte blocks, 1540 gives 1536. A
            // result of 0 would be the start of the file and is left to the ordinary reading.
            const int aligned = blockSize * (next / blockSize);
            if (aligned == 0)
                return 0;
            if (aligned < runStart || int64_t(aligned) + blockSize > runEnd) {
                // Estimates the bytes still needed as full blocks, plus two for the remainder and
                // for partly filled blocks. With 5000 bytes left and 504 data bytes in a 512-byte
                // block this is 9 + 2 = 11 blocks, or 5632 bytes. The cap never falls below one
                // block.
                const int64_t wanted = int64_t(left) / (blockSize - HeaderSize) + 2;
                const int64_t bytes = std::min<int64_t>(wanted * blockSize, std::max(MaxRunBytes, blockSize));
                if (aligned > device->size() || !device->seek(aligned))
                    return 0;
                // Resizing may move the storage that data points into; that is harmless because
                // the old block's bytes are already copied and data is set anew below.
                if (chainRun.size() < size_t(bytes))
                    chainRun.resize(size_t(bytes));
                const qint64 got = device->read(reinterpret_cast<char *>(chainRun.data()), bytes);
                // A short read is fine as long as it holds the first block whole; later blocks
                // that are cut off fail the range test above and start a new run.
                if (got < blockSize)
                    return 0;
                runStart = aligned;
                runEnd = aligned + got;
            }
            data = chainRun.data() + (aligned - runStart);
            // Since a count must be positive, each hop delivers at least one byte. A chain that
            // loops back on itself therefore ends once n bytes are copied.
            const int count = qFromLittleEndian<qint16>(data + 2);
            // Another kind of block, or a count that does not fit, fails the
            // load; an empty block fails the read after it.
            if (data[0] != CoordBlockType || count <= 0 || count + HeaderSize > blockSize)
                return 0;
            dataEnd = count + HeaderSize;
            // A link may point behind the counted data of its block; the readable end then reaches
            // up to that point, as it does for sizeUsed after the final load.
            used = std::max(dataEnd, next - aligned);
            offset = aligned;
            lastLink = next;
            next = qFromLittleEndian<qint32>(data + 4);
            pos = HeaderSize;
            ++hops;
            continue;
        }
        const int avail = dataEnd - pos;
        // The request goes past this block, so take what is left here and let the next turn follow
        // the link.
        if (pos < dataEnd && left > avail && next > 0) {
            std::memcpy(dst, data + pos, size_t(avail));
            dst += avail;
            left -= avail;
            pos = dataEnd;
            continue;
        }
        // The rest must lie within the readable part of this block; a chain that ends too early is
        // handed back, so that the ordinary read reports it.
        if (int64_t(pos) + left > used)
            return 0;
        std::memcpy(dst, data + pos, size_t(left));
        pos += left;
        break;
    }
    // The last block becomes this one, as the block-by-block road leaves it.
    if (readFromFile(*device, offset, blockSize) != 0)
        return -1;
    // Loading has set sizeUsed from the stored count, so the end reached by the last link is
    // applied again. Without any hop lastLink is 0 and the size stays as loaded.
    sizeUsed = std::max(sizeUsed, lastLink - offset);
    curPos = pos;
    numBlocksInChain += hops;
    return 1;
}

// Reads n bytes and crosses into further blocks as needed; a null dst skips them. The run-based
// way is tried when n exceeds what this block and one full successor can hold: the header size
// cancels out of that sum, leaving numDataBytes + blockSize. With 504 data bytes, 512-byte blocks
// and the cursor at 8, it starts above 1008 bytes.
int CoordBlock::readBytes(int n, unsigned char *dst)
{
    // Reads beyond the next block go along the chain in runs.
    if (int64_t(curPos) + n > int64_t(numDataBytes) + blockSize) {
        if (const int done = readAlongChain(n, dst))
            return done > 0 ? 0 : -1;
    }
    for (;;) {
        const int dataEnd = numDataBytes + HeaderSize;
        if (curPos >= dataEnd && nextCoordBlock > 0) {
            // Loading the next block replaces numDataBytes and nextCoordBlock, so the data end is
            // computed afresh on each turn of the loop.
            if (gotoByteInFile(nextCoordBlock, true) != 0)
                return -1;
            gotoByteInBlock(HeaderSize);
            ++numBlocksInChain;
            // An empty block in the chain would make this loop forever; let the plain read fail.
            if (numDataBytes == 0)
                return RawBlock::readBytes(n, dst);
            continue;
        }
        const int avail = dataEnd - curPos;
        // Take the rest of this block; the cursor then stands at the data end and the next turn
        // moves on.
        if (curPos < dataEnd && n > avail && nextCoordBlock > 0) {
            if (RawBlock::readBytes(avail, dst) != 0)
                return -1;
            if (dst)
                dst += avail;
            n -= avail;
            continue;
        }
        // Either the bytes fit here or the chain ends; in the second case the plain read is left
        // to judge the request.
        return RawBlock::readBytes(n, dst);
    }
}

// Writes n bytes, moving to another block when a block manager is set and the rest of this one is
// too small. A request that fits into one block is kept whole, even if that leaves unused bytes
// behind, so a single value is not split. Both size counters grow by the bytes written.
int CoordBlock::writeBytes(int n, const unsigned char *src)
{
    if (checkWriteXS() != 0)
        return -1;
    if (blockManager && blockSize - curPos < n) {
        if (n > blockSize - HeaderSize) {
            // Larger requests are cut to fill each block. With 512-byte blocks, an 8-byte header
            // and the cursor at 500, 1000 bytes go out as 12, 504 and 484. Each piece fits one
            // block, so the recursive call does not split again.
            while (n > 0) {
                int piece = blockSize - curPos;
                if (piece <= 0)
                    piece = blockSize - HeaderSize;
                piece = std::min(piece, n);
                if (const int status = writeBytes(piece, src))
                    return status;
                if (src)
                    src += piece;
                n -= piece;
            }
            return 0;
        }
        if (nextCoordBlock == 0) {
            const int address = blockManager->allocNewBlock();
            // The link must be set before the commit, as it is part of the old block's header, and
            // the commit must come before initNewBlock, which reuses this object for the new block
            // and clears the link.
            setNextCoordBlock(address);
            if (commitToFile() != 0 || initNewBlock(device, blockSize, address) != 0)
                return -1;
            ++numBlocksInChain;
        } else {
            // The chain already continues, so its next block is loaded and overwritten from its
            // first data byte instead of allocating another.
            if (commitToFile() != 0 || readFromFile(*device, nextCoordBlock, blockSize) != 0
                || gotoByteInBlock(HeaderSize) != 0)
                return -1;
        }
    }
    // Bytes below HeaderSize belong to the block's own header and are not counted as coordinate
    // data.
    if (curPos >= HeaderSize) {
        totalDataSize += n;
        featureDataSize += n;
    }
    return RawBlock::writeBytes(n, src);
}

// A null origin means two 32-bit values; otherwise the point is stored as 16-bit deltas from the
// origin.
int CoordBlock::readIntCoord(const Point2D<int> *origin, Point2D<int> &p)
{
    if (origin)
        return readCompressedCoord(p, origin->x, origin->y);
    int v[2];
    if (readInts(v, 2) != 0)
        return -1;
    p = {v[0], v[1]};
    return 0;
}

int CoordBlock::readIntCoords(const Point2D<int> *origin, int n, Point2D<int> *out)
{
    if (n <= 0)
        return 0;
    // Keeps 2 * n within the range of int.
    if (n > std::numeric_limits<int>::max() / 2)
        return -1;
    // Points are filled as a flat run of integers, which relies on Point2D<int> being x directly
    // followed by y.
    int *values = reinterpret_cast<int *>(out);
    if (!origin)
        return readInts(values, 2 * n);
    if (readCompressedInts(values, 2 * n) != 0)
        return -1;
    // Decided once for the whole array: the slower clamped addition is used only if the origin
    // lies so near the int limits that a 16-bit delta could overflow.
    const bool saturate = needSaturate(origin->x) || needSaturate(origin->y);
    for (int i = 0; i < n; ++i) {
        if (saturate) {
            int x = origin->x, y = origin->y;
            saturatedAdd(x, out[i].x);
            saturatedAdd(y, out[i].y);
            out[i] = {x, y};
        } else {
            out[i].x += origin->x;
            out[i].y += origin->y;
        }
    }
    return 0;
}

int CoordBlock::writeIntCoord(const Point2D<int> &p, const Point2D<int> *origin)
{
    return writeIntCoords(&p, 1, origin);
}

// With an origin each point takes 4 bytes instead of 8, and a delta outside the 16-bit range is
// clamped: x 40000 from origin 0 is stored as 32767.
int CoordBlock::writeIntCoords(const Point2D<int> *points, int n, const Point2D<int> *origin)
{
    if (!points || n <= 0)
        return 0;
    for (int i = 0; i < n; ++i) {
        const Point2D<int> &p = points[i];
        if (origin) {
            if (writeInt16(short(tabInt16Diff(p.x, origin->x))) != 0
                || writeInt16(short(tabInt16Diff(p.y, origin->y))) != 0)
                return -1;
        } else if (writeInt32(p.x) != 0 || writeInt32(p.y) != 0) {
            return -1;
        }
    }
    // The feature bounds grow only after all points are written, so a failed call leaves them
    // unchanged.
    for (int i = 0; i < n; ++i)
        expandFeatureMBR(points[i]);
    return 0;
}

// Hands out n bytes directly from the buffer and moves the cursor past them, or returns null
// without moving it if they are not all in this block. The pointer is good only until the buffer
// is replaced, for instance by loading another block.
const unsigned char *CoordBlock::dataInBlock(int n)
{
    if (n <= 0 || curPos < 0 || int64_t(curPos) + n > std::min(numDataBytes + HeaderSize, sizeUsed)
        || size_t(curPos) + size_t(n) > buffer.size())
        return nullptr;
    const unsigned char *at = buffer.data() + curPos;
    curPos += n;
    return at;
}

// Decodes two little-endian 16-bit deltas, x first, with the same overflow rule as readIntCoords:
// origin (1000, 2000) with deltas -5 and 7 gives (995, 2007).
Point2D<int> CoordBlock::compressedCoord(const unsigned char *bytes, const Point2D<int> &origin)
{
    Point2D<int> p{origin.x, origin.y};
    const int dx = qFromLittleEndian<qint16>(bytes);
    const int dy = qFromLittleEndian<qint16>(bytes + 2);
    if (needSaturate(origin.x) || needSaturate(origin.y)) {
        saturatedAdd(p.x, dx);
        saturatedAdd(p.y, dy);
    } else {
        p.x += dx;
        p.y += dy;
    }
    return p;
}

// Reads the section headers and works out where each section's vertices start within the shared
// vertex list. Headers come from one gathered read, from the current block's buffer, or field by
// field when they cross a block border; the results are the same. The output is usable only when 0
// is returned.
int CoordBlock::readCoordSecHdrs(const Point2D<int> *origin, int version, int numSections,
                                 std::vector<CoordSectionHeader> &headers, int &totalVertices)
{
    // The field-by-field reading below detects failures through the last error, so an older error
    // must not linger.
    CPLErrorReset();
    // The limits are the largest int divided by 28 and by 24, the header sizes used for nominal,
    // which therefore cannot overflow.
    if (numSections > (version >= 450 ? 76695844 : 89478485)) {
        CPLError(CE_Failure, CPLE_AssertionFailed, "Invalid numSections");
        return -1;
    }
    totalVertices = 0;
    if (numSections < 1)
        return 0;
    // The vector only grows, so entries beyond numSections may be left from an earlier call.
    if (headers.size() < size_t(numSections))
        headers.resize(size_t(numSections));
    // A vertex takes 4 bytes compressed and 8 otherwise, so the byte size of all vertices still
    // fits an int.
    const int maxVertices = origin ? std::numeric_limits<int>::max() / 4 : std::numeric_limits<int>::max() / 8;
    // Stored data offsets count from this nominal header size, which can differ from the bytes a
    // header really takes (headerSize).
    const int nominal = (version >= 450 ? 28 : 24) * numSections;
    const int countsSize = (version >= 450 ? 4 : 2) + (version >= 800 ? 4 : 2);
    const int headerSize = countsSize + (origin ? 8 : 16) + 4;
    const auto invalid = [](const char *what, int i) {
        CPLError(CE_Failure, CPLE_AssertionFailed, "Invalid %s for section %d", what, i);
        return -1;
    };
    // The last step of both roads; false when the vertices overflow.
    const auto addVertices = [&](CoordSectionHeader &h, int dataOffset) {
        if (int64_t(totalVertices) + h.numVertices > maxVertices)
            return false;
        totalVertices += h.numVertices;
        // Offsets assume 8 bytes per vertex even for compressed data. Two sections before version
        // 450 give a nominal size of 48, so data offset 48 is vertex 0 and 128 is vertex 10.
        h.vertexOffset = (dataOffset - nominal) / 8;
        return true;
    };
    // Decodes the header at b; the checks come in the order the field-by-field road makes them.
    const auto decode = [&](const unsigned char *b, int i) {
        CoordSectionHeader &h = headers[size_t(i)];
        h.numVertices = version >= 450 ? qFromLittleEndian<qint32>(b) : qFromLittleEndian<qint16>(b);
        h.numHoles = version >= 800 ? qFromLittleEndian<qint32>(b + 4)
                                    : qFromLittleEndian<qint16>(b + (version >= 450 ? 4 : 2));
        b += countsSize;
        if (origin) {
            h.minPoint = compressedCoord(b, *origin);
            h.maxPoint = compressedCoord(b + 4, *origin);
            b += 8;
        } else {
            h.minPoint = {qFromLittleEndian<qint32>(b), qFromLittleEndian<qint32>(b + 4)};
            h.maxPoint = {qFromLittleEndian<qint32>(b + 8), qFromLittleEndian<qint32>(b + 12)};
            b += 16;
        }
        const int dataOffset = qFromLittleEndian<qint32>(b);
        if (h.numVertices < 0 || h.numVertices > maxVertices)
            return invalid("number of vertices", i);
        if (h.numHoles < 0)
            return invalid("number of holes", i);
        if (dataOffset < nominal)
            return invalid("data offset", i);
        if (!addVertices(h, dataOffset))
            return invalid("number of vertices", i);
        return 0;
    };
    // Headers over several blocks are gathered in one read along the chain
    // when it holds them all (never more than the file holds); else they are
    // read one by one below.
    const int64_t allBytes = int64_t(headerSize) * numSections;
    int gatheredStatus = 0;
    if (int64_t(curPos) + allBytes > int64_t(numDataBytes) + blockSize && device
        && allBytes <= std::min<int64_t>(device->size(), std::numeric_limits<int>::max())) {
        if (gathered.size() < size_t(allBytes))
            gathered.resize(size_t(allBytes));
        // On success the cursor stands behind the last header; on 0 it has not moved and the loop
        // reads from the same place.
        gatheredStatus = readAlongChain(int(allBytes), gathered.data());
        if (gatheredStatus < 0)
            return -1;
    }
    for (int i = 0; i < numSections; ++i) {
        CoordSectionHeader &h = headers[size_t(i)];
        // A header wholly inside this block's data reads from the buffer: the
        // reads below would all succeed there and give the same values.
        const unsigned char *b =
            gatheredStatus > 0 ? gathered.data() + size_t(i) * size_t(headerSize) : dataInBlock(headerSize);
        if (b) {
            if (decode(b, i) != 0)
                return -1;
            continue;
        }
        h.numVertices = version >= 450 ? readInt32() : readInt16();
        if (h.numVertices < 0 || h.numVertices > maxVertices)
            return invalid("number of vertices", i);
        h.numHoles = version >= 800 ? readInt32() : readInt16();
        if (h.numHoles < 0)
            return invalid("number of holes", i);
        // The results of these reads are not tested one by one; the error state is checked below
        // before the header is accepted.
        readIntCoord(origin, h.minPoint);
        readIntCoord(origin, h.maxPoint);
        const int dataOffset = readInt32();
        if (dataOffset < nominal)
            return invalid("data offset", i);
        if (CPLGetLastErrorType() == CE_Failure)
            return -1;
        if (!addVertices(h, dataOffset))
            return invalid("number of vertices", i);
    }
    // Each section must lie within the common vertex list. For sections of 5 and 7 vertices the
    // total is 12, so the second may start at 5 but not at 6. This has to wait until the total is
    // known.
    for (int i = 0; i < numSections; ++i) {
        const CoordSectionHeader &h = headers[size_t(i)];
        if (h.vertexOffset < 0 || int64_t(h.vertexOffset) + h.numVertices > totalVertices) {
            CPLError(CE_Failure, CPLE_AssertionFailed,
                     "Unsupported case or corrupt file: MULTIPLINE/REGION object vertices do not appear to be "
                     "grouped together.");
            return -1;
        }
    }
    return 0;
}

// Writes the buffer in pieces that end on item borders, so no value is split between two blocks.
// Without a block manager there is no chain to extend and the bytes go out in one call.
int CoordBlock::writeBuffer(const CoordBuf &buf)
{
    if (checkWriteXS() != 0)
        return -1;
    if (!blockManager)
        return writeBytes(int(buf.bytes.size()), buf.bytes.data());

    size_t element = 0;
    int consumed = 0; // items of `element` already written
    size_t position = 0;
    // Bytes of the longest run of whole items from the current item that fits into `room`.
    auto run = [&](int room) {
        int64_t taken = 0;
        for (size_t e = element; e < buf.elements.size(); ++e) {
            const int size = elements::itemSize(buf.elements[e]);
            const int avail = elements::count(buf.elements[e]) - (e == element ? consumed : 0);
            // Whole items that fit: room for 10 bytes takes two 4-byte items, and the run stops
            // there because the element has more to give.
            const int64_t fit = std::min<int64_t>(avail, (room - taken) / size);
            taken += fit * size;
            if (fit < avail)
                break;
        }
        return int(taken);
    };
    while (position < buf.bytes.size()) {
        int n = run(blockSize - curPos);
        // Not even one item fits into the rest of this block, so measure against an empty one;
        // writeBytes then moves on to the next block by itself.
        if (n == 0)
            n = run(blockSize - HeaderSize);
        // No progress is possible, for example when the elements describe fewer bytes than the
        // buffer holds; failing here prevents an endless loop.
        if (n == 0)
            return -1;
        if (writeBytes(n, buf.bytes.data() + position) != 0)
            return -1;
        position += size_t(n);
        // Advance the item cursor by n bytes.
        int left = n;
        while (left > 0 && element < buf.elements.size()) {
            const int size = elements::itemSize(buf.elements[element]);
            const int avail = elements::count(buf.elements[element]) - consumed;
            const int items = std::min(avail, left / size);
            consumed += items;
            left -= items * size;
            // A finished element resets the count, as consumed refers to the current element
            // alone.
            if (consumed == elements::count(buf.elements[element])) {
                ++element;
                consumed = 0;
            }
        }
    }
    return 0;
}

// Keeps the entries sorted by id, with ids at either end added without a search. A repeated id
// goes in front of its older entry, so find returns the newer one. When the byte limit is
// exceeded, the lowest ids are dropped first, and a buffer larger than the limit by itself leaves
// the cache empty.
void CoordCache::insert(int id, CoordBuf buffer)
{
    totalBytes += int64_t(buffer.bytes.size());
    if (entries.empty()) {
        minId = maxId = id;
        entries.emplace_back(id, std::move(buffer));
    } else if (id < minId) {
        minId = id;
        entries.emplace_front(id, std::move(buffer));
    } else if (id > maxId) {
        maxId = id;
        entries.emplace_back(id, std::move(buffer));
    } else {
        const auto it = std::lower_bound(entries.begin(), entries.end(), id,
                                         [](const std::pair<int, CoordBuf> &e, int v) { return e.first < v; });
        entries.emplace(it, id, std::move(buffer));
    }
    while (totalBytes > MaxBytes && !entries.empty()) {
        totalBytes -= int64_t(entries.front().second.bytes.size());
        entries.pop_front();
        if (entries.empty())
            minId = maxId = -1;
        else
            minId = entries.front().first;
    }
}

// Ids outside the stored range are answered without a search. The returned pointer belongs to the
// cache and must not be kept across insert or clear, which may move or drop the entry.
const CoordBuf *CoordCache::find(int id) const
{
    if (entries.empty() || id < minId || id > maxId)
        return nullptr;
    const auto it = std::lower_bound(entries.begin(), entries.end(), id,
                                     [](const std::pair<int, CoordBuf> &e, int v) { return e.first < v; });
    return it != entries.end() && it->first == id ? &it->second : nullptr;
}

void CoordCache::clear()
{
    entries.clear();
    totalBytes = 0;
    minId = maxId = -1;
}

} // namespace norvia::mimap
