/*
 * Holds one block of a .MAP file in memory and moves a cursor over it. Bytes come in through
 * readFromFile() or initNewBlock(), typed access goes through readBytes() and writeBytes(), and
 * commitToFile() puts a changed buffer back. These share curPos, sizeUsed and modified, and
 * gotoByteInFile() commits the current block before it moves to another. Numbers are stored
 * little-endian. createBlockFromFile() picks the block class and gives ownership to a
 * BlockStorage, while BlockManager hands out block addresses, freed ones first.
 */
#include <norvia/mimap/RawBlock.h>

#include <norvia/mimap/CoordBlock.h>
#include <norvia/mimap/HeaderBlock.h>
#include <norvia/mimap/IndexBlock.h>
#include <norvia/mimap/ObjectBlock.h>
#include <norvia/mimap/ToolBlock.h>

#include <norvia/utils/RandomFile.h>

#include <QDateTime>
#include <QFileDevice>
#include <QFileInfo>
#include <QtEndian>

#include <cpl_error.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace norvia {

// Subtracts in 64 bits and then clamps, so values far apart end at the int16 limit instead of
// wrapping: 2000000000 and -2000000000 differ by 4000000000, which gives 32767.
int tabInt16Diff(int a, int b)
{
    const int64_t d = int64_t(a) - int64_t(b);
    return int(std::clamp<int64_t>(d, -32768, 32767));
}

bool isShort(int v) { return v >= -32768 && v <= 32767; }

// These are the first values from which a 16-bit offset can leave the int range: 2147450881 +
// 32767 is 2147483648, one too many, and -2147450881 - 32768 is one too few. At 2147450880 plain
// int addition still fits.
bool needSaturate(int v) { return v >= 2147450881 || v <= -2147450881; }

void saturatedAdd(int &a, int b)
{
    const int64_t s = int64_t(a) + int64_t(b);
    a = int(std::clamp<int64_t>(s, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Compares the open device with what its path names now, by size and modification time. A device
// that is not a file, or has no name, has nothing to be compared with and counts as current.
bool isFileActual(const QIODevice *device)
{
    const auto *file = qobject_cast<const QFileDevice *>(device);
    if (!file || file->fileName().isEmpty())
        return true;
    const QFileInfo info(file->fileName());
    // A vanished (e.g. unlinked) file is not current: saves would go to a dead inode.
    if (!info.exists())
        return false;
    return info.size() == file->size()
        && info.lastModified() == file->fileTime(QFileDevice::FileModificationTime);
}

QByteArray fileName(const QIODevice *device)
{
    const auto *file = qobject_cast<const QFileDevice *>(device);
    return file ? file->fileName().toUtf8() : QByteArray();
}

// A closed device counts as flushed, yet a RandomFile still fails here if it has a write error on
// record. SpatialFile::close() relies on that, as it asks after closing the device.
bool flushDevice(QIODevice *device)
{
    if (auto *cached = qobject_cast<utils::RandomFile *>(device))
        return (!cached->isOpen() || cached->flush()) && !cached->hasWriteError();
    auto *file = qobject_cast<QFileDevice *>(device);
    return !file || !file->isOpen() || file->flush();
}

// An entry inside the node gives its own area minus the node's, zero or less: for a node of 10 by
// 10 and an entry of 2 by 2, 4 - 100 = -96. Any other entry gives the area the node would gain:
// stretching that node to 20 by 10 gives 200 - 100 = 100.
int64_t computeAreaDiff(const mimap::Bounds<int> &node, const mimap::Bounds<int> &entry)
{
    const int64_t areaNode = (int64_t(node.xmax) - node.xmin) * (int64_t(node.ymax) - node.ymin);
    if (entry.xmin >= node.xmin && entry.xmax <= node.xmax && entry.ymin >= node.ymin && entry.ymax <= node.ymax)
        return (int64_t(entry.xmax) - entry.xmin) * (int64_t(entry.ymax) - entry.ymin) - areaNode;
    const int64_t xmin = std::min(node.xmin, entry.xmin), ymin = std::min(node.ymin, entry.ymin);
    const int64_t xmax = std::max(node.xmax, entry.xmax), ymax = std::max(node.ymax, entry.ymax);
    return (xmax - xmin) * (ymax - ymin) - areaNode;
}

} // namespace norvia

namespace norvia::mimap {

namespace {
const unsigned char zeros64[64] = {};
}

// A hard block is read and written at its full size. Otherwise readFromFile() accepts a short read
// at the end of the file, and a commit writes sizeUsed bytes.
RawBlock::RawBlock(QIODevice::OpenMode mode, bool hard) : accessMode(mode), hardBlockSize(hard) {}

RawBlock::~RawBlock() = default;

// Any uncommitted change to the block held before is dropped, so a caller that may have one
// commits first, as switchToNewBlock() does.
int RawBlock::readFromFile(QIODevice &dev, int offset, int size)
{
    if (!dev.isOpen() || size <= 0) {
        CPLError(CE_Failure, CPLE_AssertionFailed, "TABRawBinBlock::ReadFromFile(): Assertion Failed!");
        return -1;
    }
    device = &dev;
    // One size query per read: on a file each one is a system call.
    const qint64 deviceSize = dev.size();
    fileSize = int(std::min<qint64>(deviceSize, std::numeric_limits<int>::max()));
    fileOffset = offset;
    curPos = 0;
    modified = false;

    // The storage of the block read before takes the bytes: a walk along a
    // chain allocated and cleared a new buffer for every block.
    Buf tmp = std::move(spareBuffer);
    tmp.resize(size_t(size));
    if (offset >= 0 && offset <= deviceSize && (dev.pos() == offset || dev.seek(offset))) {
        const qint64 got = dev.read(reinterpret_cast<char *>(tmp.data()), size);
        if (got > 0 && (got == size || !hardBlockSize)) {
            // The reused storage may still hold bytes of an earlier block, so the part that a
            // short read did not reach has to be cleared: with size 512 and got 300, bytes 300 to
            // 511.
            std::fill(tmp.begin() + got, tmp.end(), 0);
            spareBuffer = std::move(buffer);
            return initBlockFromData(std::move(tmp), size, int(got), &dev, offset);
        }
    }
    spareBuffer = std::move(tmp);
    CPLError(CE_Failure, CPLE_FileIO, "ReadFromFile() failed reading %d bytes at offset %d.", size, offset);
    return -1;
}

int RawBlock::initBlockFromData(Buf data, int size, int used, QIODevice *dev, int offset)
{
    device = dev;
    fileOffset = offset;
    curPos = 0;
    modified = false;
    buffer = std::move(data);
    blockSize = size;
    sizeUsed = used;
    // The block at offset 0 is known by its place, not by its first byte, so its type is set to 0.
    // createBlockFromFile() treats offset 0 the same way.
    typeByte = (offset == 0 || buffer.empty()) ? 0 : buffer[0];
    return 0;
}

int RawBlock::initBlockFromCopy(const Buf &data, int size, int used, QIODevice *dev, int offset)
{
    Buf copy = std::move(spareBuffer);
    copy.assign(data.begin(), data.end());
    spareBuffer = std::move(buffer);
    return initBlockFromData(std::move(copy), size, used, dev, offset);
}

// Exchanges buffers without copying: afterwards data holds the former bytes of this block, and its
// storage can be used again by the caller.
int RawBlock::initBlockFromSwap(Buf &data, int size, int used, QIODevice *dev, int offset)
{
    Buf taken = std::move(data);
    data = std::move(buffer);
    return initBlockFromData(std::move(taken), size, used, dev, offset);
}

// Prepares a zero-filled block in memory. It is not marked modified, so commitToFile() writes
// nothing until a write call has changed it.
int RawBlock::initNewBlock(QIODevice *dev, int size, int offset)
{
    device = dev;
    blockSize = size;
    sizeUsed = 0;
    curPos = 0;
    modified = false;
    fileOffset = std::max(offset, 0);
    if (dev && dev->isOpen() && fileSize < 0 && (accessMode & QIODevice::ReadWrite) == QIODevice::ReadWrite)
        fileSize = int(dev->pos());
    typeByte = 0xFF;
    buffer.assign(size_t(std::max(size, 0)), 0);
    return 0;
}

// modified is cleared after a successful write and not before, so a failed commit can be tried
// again.
int RawBlock::commitToFile()
{
    if (!device || blockSize <= 0 || buffer.empty() || fileOffset < 0) {
        CPLError(CE_Failure, CPLE_AssertionFailed, "TABRawBinBlock::CommitToFile(): Block has not been initialized yet!");
        return -1;
    }
    if (!modified)
        return 0;
    // A block past the end leaves a gap (blocks are taken before they are
    // written). The page cache fills it with zeros below; resizing it would
    // write out every cached page first.
    if (device->size() < fileOffset && !qobject_cast<utils::RandomFile *>(device))
        resizeFile();
    const int count = hardBlockSize ? blockSize : sizeUsed;
    // seek() refuses an address past the end, which leads into the zero fill. With 512 bytes on
    // the device and fileOffset 1536, the loop appends 1024 zeros in 16 pieces of 64.
    if (!seek(fileOffset)) {
        bool chunkFailed = false;
        if (device->pos() < fileOffset && device->seek(device->size())) {
            while (device->pos() < fileOffset) {
                const int chunk = int(std::min<qint64>(64, fileOffset - device->pos()));
                if (device->write(reinterpret_cast<const char *>(zeros64), chunk) != chunk) {
                    CPLError(CE_Failure, CPLE_FileIO, "Failed writing %d byte at offset %d.", chunk, int(device->pos()));
                    chunkFailed = true;
                    break;
                }
            }
        }
        // Whatever made the seek fail, writing goes on if the device now stands exactly at
        // fileOffset. At any other position the block would land on other data.
        if (chunkFailed || device->pos() != fileOffset) {
            CPLError(CE_Failure, CPLE_FileIO, "Failed writing %d bytes at offset %d.", count, fileOffset);
            return -1;
        }
    }
    if (device->write(reinterpret_cast<const char *>(buffer.data()), count) != count) {
        CPLError(CE_Failure, CPLE_FileIO, "Failed writing %d bytes at offset %d.", count, fileOffset);
        return -1;
    }
    fileSize = std::max(fileSize, fileOffset + count);
    flush();
    modified = false;
    return 0;
}

// Turns the block into a link of the garbage chain: a two-byte type, then the four-byte address of
// the next free block. The bytes behind them keep their old content. sizeUsed is cleared after the
// commit, because a block that is not hard writes that many bytes.
int RawBlock::commitAsDeleted(int nextGarbage)
{
    if (buffer.empty()) {
        CPLError(CE_Failure, CPLE_AssertionFailed, "CommitAsDeleted(): Block has not been initialized yet!");
        return -1;
    }
    gotoByteInBlock(0);
    int status = writeInt16(GarbageBlockType);
    if (status == 0)
        status = writeInt32(nextGarbage);
    if (status != 0)
        return status;
    status = commitToFile();
    sizeUsed = 0;
    return status;
}

int RawBlock::blockType()
{
    if (buffer.empty()) {
        CPLError(CE_Failure, CPLE_AppDefined, "GetBlockType(): Block has not been initialized.");
        return -1;
    }
    // Read as signed, the 0xFF of a new block is -1 and passes this limit, so such a block reports
    // 255.
    const auto asSigned = static_cast<signed char>(typeByte);
    if (asSigned > ToolBlockType) {
        CPLError(CE_Failure, CPLE_NotSupported, "GetBlockType(): Unsupported block type %d.", int(asSigned));
        return -1;
    }
    return typeByte;
}

int RawBlock::validateBlockType(MapBlock expected)
{
    if (typeByte != expected) {
        CPLError(CE_Failure, CPLE_FileIO, "InitBlockFromData(): Invalid Block Type: got %d expected %d", int(typeByte),
                 int(expected));
        return -1;
    }
    return 0;
}

// Shared start for blocks that keep their type at byte 0 and a data byte count at byte 2. The
// count must not be negative and must fit behind the header: with a block of 512 and a header of
// 20, up to 492. On success the cursor is left at byte 4, where the caller reads on.
int RawBlock::readDataBlockStart(MapBlock expected, int headerSize, const char *blockName, int &numDataBytes)
{
    if (validateBlockType(expected) != 0) {
        clearBuffer();
        return -1;
    }
    gotoByteInBlock(2);
    numDataBytes = readInt16();
    if (numDataBytes < 0 || numDataBytes + headerSize > blockSize) {
        CPLError(CE_Failure, CPLE_FileIO, "%s::InitBlockFromData(): m_numDataBytes=%d incompatible with block size %d",
                 blockName, numDataBytes, blockSize);
        clearBuffer();
        return -1;
    }
    return 0;
}

// A writable block can be entered anywhere up to blockSize, a read-only one within its used bytes;
// the end position itself is allowed in both. Moving forward past sizeUsed makes the skipped bytes
// count as used.
int RawBlock::gotoByteInBlock(int pos)
{
    const int limit = (accessMode & QIODevice::WriteOnly) ? blockSize : sizeUsed;
    if (pos > limit) {
        CPLError(CE_Failure, CPLE_AppDefined, "GotoByteInBlock(): Attempt to go past end of data block.");
        return -1;
    }
    if (pos < 0) {
        CPLError(CE_Failure, CPLE_AppDefined, "GotoByteInBlock(): Attempt to go before start of data block.");
        return -1;
    }
    curPos = pos;
    sizeUsed = std::max(sizeUsed, pos);
    return 0;
}

// The commit has to come first, since loading another block replaces the buffer and clears
// modified. If it fails, the current block stays and the move is given up.
int RawBlock::switchToNewBlock(int address, bool read)
{
    if (commitToFile() != 0)
        return -1;
    if (read)
        return readFromFile(*device, address, blockSize);
    return initNewBlock(device, blockSize, address);
}

int RawBlock::gotoByteInFile(int address, bool forceReadFromFile, bool offsetIsEndOfData)
{
    if (address < 0) {
        CPLError(CE_Failure, CPLE_AppDefined, "GotoByteInFile(): Attempt to go before start of file.");
        return -1;
    }
    if (!device || blockSize <= 0) {
        // Nothing to step from: the block was never read or created.
        CPLError(CE_Failure, CPLE_AssertionFailed, "GotoByteInFile(): Block has not been initialized yet!");
        return -1;
    }
    const int newBlock = blockSize * (address / blockSize);
    // An address before fileOffset turns into a huge unsigned number, so one comparison rejects
    // both sides of the block: 100 - 512 becomes 4294966884.
    const unsigned rel = unsigned(address - fileOffset);
    const bool inside = rel < unsigned(blockSize);
    const auto mode = accessMode & QIODevice::ReadWrite;

    if (mode == QIODevice::ReadOnly) {
        if (rel >= unsigned(sizeUsed) && readFromFile(*device, newBlock, blockSize) != 0)
            return -1;
    } else if (mode == QIODevice::WriteOnly) {
        if (!inside && switchToNewBlock(newBlock, false) != 0)
            return -1;
    } else if (mode == QIODevice::ReadWrite) {
        // An end of data on a block border belongs to the block it closes. With blocks of 512,
        // address 1536 selects the block at 1024 with the cursor at 512, unless the block at 1536
        // is already the current one.
        if (offsetIsEndOfData && address % blockSize == 0) {
            if (!inside && switchToNewBlock(newBlock - blockSize, forceReadFromFile) != 0)
                return -1;
        } else if (!forceReadFromFile && address < fileSize) {
            // Below fileSize the file already has bytes that a blank block would wipe on commit,
            // so the block is read. Beyond it, the next branch starts a blank one unless a read is
            // forced.
            if (!(inside && rel < unsigned(sizeUsed)) && switchToNewBlock(newBlock, true) != 0)
                return -1;
        } else if (!inside && switchToNewBlock(newBlock, forceReadFromFile) != 0) {
            return -1;
        }
    } else {
        CPLError(CE_Failure, CPLE_NotSupported, "Access mode not supported yet!");
        return -1;
    }
    curPos = address - fileOffset;
    sizeUsed = std::max(sizeUsed, curPos);
    return 0;
}

// The typed reads all pass through here. A null dst skips n bytes. On failure the cursor does not
// move, and the 64-bit sum keeps a large n from wrapping past the limit check.
int RawBlock::readBytes(int n, unsigned char *dst)
{
    if (buffer.empty()) {
        CPLError(CE_Failure, CPLE_AppDefined, "ReadBytes(): Block has not been initialized.");
        return -1;
    }
    if (n < 0 || int64_t(curPos) + n > sizeUsed) {
        CPLError(CE_Failure, CPLE_AppDefined, "ReadBytes(): Attempt to read past end of data block.");
        return -1;
    }
    if (dst && n > 0)
        std::memcpy(dst, buffer.data() + curPos, size_t(n));
    curPos += n;
    return 0;
}

// The typed writes all pass through here. The limit is blockSize rather than sizeUsed, so writing
// can extend the used part. A null src leaves the bytes as they are but still advances the cursor
// and marks the block modified.
int RawBlock::writeBytes(int n, const unsigned char *src)
{
    if (buffer.empty()) {
        CPLError(CE_Failure, CPLE_AppDefined, "WriteBytes(): Block has not been initialized.");
        return -1;
    }
    if (!(accessMode & QIODevice::WriteOnly)) {
        CPLError(CE_Failure, CPLE_AppDefined, "WriteBytes(): Block does not support write operations.");
        return -1;
    }
    if (n < 0 || int64_t(curPos) + n > blockSize) {
        CPLError(CE_Failure, CPLE_AppDefined, "WriteBytes(): Attempt to write past end of data block.");
        return -1;
    }
    if (src && n > 0)
        std::memcpy(buffer.data() + curPos, src, size_t(n));
    curPos += n;
    sizeUsed = std::max(sizeUsed, curPos);
    modified = true;
    return 0;
}

int RawBlock::checkWriteXS()
{
    if (!(accessMode & QIODevice::WriteOnly)) {
        CPLError(CE_Failure, CPLE_AppDefined, "WriteBytes(): Block does not support write operations.");
        return -1;
    }
    return 0;
}

// Like the other single-value readers, this returns 0 on failure, which looks the same as a stored
// 0; the reported error is what tells them apart.
unsigned char RawBlock::readByte()
{
    unsigned char v = 0;
    return readBytes(1, &v) == 0 ? v : 0;
}

short RawBlock::readInt16()
{
    unsigned char b[2];
    return readBytes(2, b) == 0 ? qFromLittleEndian<qint16>(b) : 0;
}

int RawBlock::readInt32()
{
    unsigned char b[4];
    return readBytes(4, b) == 0 ? qFromLittleEndian<qint32>(b) : 0;
}

float RawBlock::readFloat()
{
    unsigned char b[4];
    if (readBytes(4, b) != 0)
        return 0;
    const quint32 bits = qFromLittleEndian<quint32>(b);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

double RawBlock::readDouble()
{
    unsigned char b[8];
    if (readBytes(8, b) != 0)
        return 0;
    const quint64 bits = qFromLittleEndian<quint64>(b);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

// The bytes go straight into dst, which on a little-endian host already gives the right values.
// The bound on n keeps 4 * n within int.
int RawBlock::readInts(int *dst, int n)
{
    if (n < 0 || n > std::numeric_limits<int>::max() / 4)
        return -1;
    if (readBytes(4 * n, reinterpret_cast<unsigned char *>(dst)) != 0)
        return -1;
    if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN) {
        for (int i = 0; i < n; ++i)
            dst[i] = qFromLittleEndian(dst[i]);
    }
    return 0;
}

// dst itself serves as the input buffer: 2 * n bytes land in its front half and are then widened,
// so it must have room for n full ints.
int RawBlock::readCompressedInts(int *dst, int n)
{
    if (n < 0 || n > std::numeric_limits<int>::max() / 2)
        return -1;
    auto *bytes = reinterpret_cast<unsigned char *>(dst);
    if (readBytes(2 * n, bytes) != 0)
        return -1;
    // Widen in place from the last element down, so no element is overwritten before it is read.
    for (int i = n - 1; i >= 0; --i)
        dst[i] = qFromLittleEndian<qint16>(bytes + 2 * i);
    return 0;
}

// The stored pair is a signed 16-bit offset from the origin. If either origin coordinate is near
// the int limits, both sums are clamped: 2147480000 + 10000 becomes 2147483647. p is left alone
// when the read fails.
int RawBlock::readCompressedCoord(Point2D<int> &p, int originX, int originY)
{
    unsigned char b[4];
    if (readBytes(4, b) != 0)
        return -1;
    const int dx = qFromLittleEndian<qint16>(b);
    const int dy = qFromLittleEndian<qint16>(b + 2);
    if (needSaturate(originX) || needSaturate(originY)) {
        p.x = originX;
        p.y = originY;
        saturatedAdd(p.x, dx);
        saturatedAdd(p.y, dy);
    } else {
        p.x = originX + dx;
        p.y = originY + dy;
    }
    return 0;
}

int RawBlock::writeByte(unsigned char v) { return writeBytes(1, &v); }

int RawBlock::writeInt16(short v)
{
    unsigned char b[2];
    qToLittleEndian<qint16>(v, b);
    return writeBytes(2, b);
}

int RawBlock::writeInt32(int v)
{
    unsigned char b[4];
    qToLittleEndian<qint32>(v, b);
    return writeBytes(4, b);
}

int RawBlock::writeFloat(float v)
{
    quint32 bits;
    std::memcpy(&bits, &v, 4);
    unsigned char b[4];
    qToLittleEndian(bits, b);
    return writeBytes(4, b);
}

int RawBlock::writeDouble(double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    unsigned char b[8];
    qToLittleEndian(bits, b);
    return writeBytes(8, b);
}

int RawBlock::writeInts(const int *src, int n)
{
    for (int i = 0; i < n; ++i)
        if (const int status = writeInt32(src[i]))
            return status;
    return 0;
}

int RawBlock::writeShorts(const short *src, int n)
{
    for (int i = 0; i < n; ++i)
        if (const int status = writeInt16(src[i]))
            return status;
    return 0;
}

int RawBlock::writeBounds(const Bounds<int> &b)
{
    const int v[4] = {b.xmin, b.ymin, b.xmax, b.ymax};
    return writeInts(v, 4);
}

// Pieces of at most 32 stay within zeros64: 70 becomes 32, 32 and 6. Zero or a negative n writes
// nothing and succeeds.
int RawBlock::writeZeros(int n)
{
    while (n > 0) {
        const int piece = std::min(n, 32);
        if (const int status = writeBytes(piece, zeros64))
            return status;
        n -= piece;
    }
    return 0;
}

// read() and write() work on the device at its own position, past the buffer, and leave curPos and
// modified alone.
qint64 RawBlock::read(void *dst, int n) { return device ? device->read(static_cast<char *>(dst), n) : 0; }

qint64 RawBlock::write(const void *src, int n) { return device ? device->write(static_cast<const char *>(src), n) : 0; }

// Qt lets a file be positioned beyond its end, so the size is checked here. commitToFile() needs
// this refusal to notice a gap before the block.
bool RawBlock::seek(int address)
{
    if (!device || address < 0 || address > device->size())
        return false;
    return device->seek(address);
}

void RawBlock::flush()
{
    if (auto *file = qobject_cast<QFileDevice *>(device))
        file->flush();
}

// Grows the file to the start of this block, so that commitToFile() can seek there. The caller
// first checks that the file is shorter, as resizing would otherwise cut it.
bool RawBlock::resizeFile()
{
    auto *file = qobject_cast<QFileDevice *>(device);
    return file && file->resize(fileOffset);
}

// The returned block belongs to storage, so a caller gives it back through BlockStorage::release()
// and does not delete it. Unlike in readFromFile(), a short read fails here even for a block that
// is not hard.
RawBlock *RawBlock::createBlockFromFile(BlockStorage &storage, QIODevice &dev, int offset, int size, bool hard,
                                        QIODevice::OpenMode mode)
{
    if (!dev.isOpen() || size <= 0) {
        CPLError(CE_Failure, CPLE_AssertionFailed, "TABCreateMAPBlockFromFile(): Assertion Failed!");
        return nullptr;
    }
    Buf data(size_t(size), 0);
    if (offset < 0 || offset > dev.size() || !dev.seek(offset)
        || dev.read(reinterpret_cast<char *>(data.data()), size) != size) {
        CPLError(CE_Failure, CPLE_FileIO, "TABCreateMAPBlockFromFile() failed reading %d bytes at offset %d.", size,
                 offset);
        return nullptr;
    }
    std::unique_ptr<RawBlock> block;
    if (offset == 0) {
        block = std::make_unique<HeaderBlock>(mode);
    } else {
        switch (data[0]) {
        case IndexBlockType: block = std::make_unique<IndexBlock>(mode); break;
        case ObjectBlockType: block = std::make_unique<ObjectBlock>(mode); break;
        case CoordBlockType: block = std::make_unique<CoordBlock>(mode); break;
        case ToolBlockType: block = std::make_unique<ToolBlock>(mode); break;
        default: block = std::make_unique<RawBlock>(mode, hard); break;
        }
    }
    RawBlock *raw = storage.add(std::move(block));
    if (raw->initBlockFromData(std::move(data), size, size, &dev, offset) != 0) {
        storage.release(raw);
        return nullptr;
    }
    return raw;
}

// Freed blocks are reused before the file grows. After reset(), with blocks of 512, the addresses
// run 0, 512, 1024.
int BlockManager::allocNewBlock()
{
    if (!garbage.empty())
        return popGarbageBlock();
    lastAllocated = lastAllocated == -1 ? 0 : lastAllocated + blockSize;
    return lastAllocated;
}

void BlockManager::reset()
{
    lastAllocated = -1;
    garbage.clear();
}

int BlockManager::firstGarbageBlock() const { return garbage.empty() ? 0 : *garbage.begin(); }

int BlockManager::popGarbageBlock()
{
    if (garbage.empty())
        return 0;
    const int address = *garbage.begin();
    garbage.erase(garbage.begin());
    return address;
}

// Address 0 is not kept, since firstGarbageBlock() and popGarbageBlock() return 0 to say that
// there is none.
void BlockManager::pushGarbageBlock(int address)
{
    if (address != 0)
        garbage.insert(address);
}

bool BlockManager::isGarbageBlock(int address) const { return garbage.count(address) != 0; }

RawBlock *BlockStorage::add(std::unique_ptr<RawBlock> block)
{
    RawBlock *raw = block.get();
    blocks.insert(std::move(block));
    return raw;
}

// Destroys the block, so the pointer must not be used after true. A pointer that the storage does
// not hold is left alone and gives false.
bool BlockStorage::release(RawBlock *block)
{
    const auto it = blocks.find(block);
    if (it == blocks.end())
        return false;
    blocks.erase(it);
    return true;
}

bool BlockStorage::contains(const RawBlock *block) const { return blocks.find(block) != blocks.end(); }

} // namespace norvia::mimap
