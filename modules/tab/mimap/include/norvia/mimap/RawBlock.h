#pragma once
// One block of a MAP (or ID) file held in memory, with a cursor, typed
// little-endian readers and writers, and moves to other blocks of the file.
// Failures are reported through CPLError and answered with -1 (or null).

#include <norvia/mimap/Types.h>

#include <QIODevice>

#include <memory>
#include <set>

namespace norvia::mimap {

class BlockStorage;

class RawBlock
{
public:
    RawBlock(QIODevice::OpenMode mode, bool hardBlockSize);
    virtual ~RawBlock();
    RawBlock(const RawBlock &) = delete;
    RawBlock &operator=(const RawBlock &) = delete;

    virtual int readFromFile(QIODevice &device, int offset, int size);
    virtual int commitToFile();
    virtual int initBlockFromData(Buf data, int blockSize, int sizeUsed, QIODevice *device, int offset);
    // initBlockFromData with a copy of bytes read elsewhere, in storage the block held before.
    int initBlockFromCopy(const Buf &data, int blockSize, int sizeUsed, QIODevice *device, int offset);
    // The same without a copy: the block takes `data`, and `data` takes the
    // block's former bytes, for the caller's next read.
    int initBlockFromSwap(Buf &data, int blockSize, int sizeUsed, QIODevice *device, int offset);
    virtual int initNewBlock(QIODevice *device, int blockSize, int offset);
    virtual int blockClass() const { return NoBlockType; }
    virtual int readBytes(int n, unsigned char *dst);
    virtual int writeBytes(int n, const unsigned char *src);

    int commitAsDeleted(int nextGarbage);
    int blockType();
    int validateBlockType(MapBlock expected);

    int gotoByteInBlock(int pos);
    int gotoByteInFile(int address, bool forceReadFromFile = false, bool offsetIsEndOfData = false);

    unsigned char readByte();
    short readInt16();
    int readInt32();
    float readFloat();
    double readDouble();
    int readInts(int *dst, int n);
    int readCompressedInts(int *dst, int n);
    int readCompressedCoord(Point2D<int> &p, int originX, int originY);

    int writeByte(unsigned char v);
    int writeInt16(short v);
    int writeInt32(int v);
    int writeFloat(float v);
    int writeDouble(double v);
    int writeInts(const int *src, int n);
    int writeShorts(const short *src, int n);
    int writeBounds(const Bounds<int> &b);
    int writeZeros(int n);

    int checkWriteXS();

    int usedBytes() const { return sizeUsed; }
    int unusedBytes() const { return blockSize - sizeUsed; }
    int firstUnusedByteOffset() const { return sizeUsed < blockSize ? fileOffset + sizeUsed : -1; }
    int curAddress() const { return fileOffset + curPos; }
    bool isOffsetIn(int address, unsigned n) const { return unsigned(address - fileOffset) < n; }
    bool isCurOffset(int address) const { return isOffsetIn(address, unsigned(blockSize)); }
    bool isUsedOffset(int address) const { return isOffsetIn(address, unsigned(sizeUsed)); }

    int startAddress() const { return fileOffset; }
    int getBlockSize() const { return blockSize; }
    int curPosition() const { return curPos; }
    bool isModified() const { return modified; }
    bool isInitialized() const { return !buffer.empty(); }
    QIODevice *getDevice() const { return device; }
    QIODevice::OpenMode mode() const { return accessMode; }
    const Buf &data() const { return buffer; }

    qint64 read(void *dst, int n);
    qint64 write(const void *src, int n);
    bool seek(int address);
    void flush();
    bool resizeFile();

    static RawBlock *createBlockFromFile(BlockStorage &storage, QIODevice &device, int offset, int size,
                                         bool hardBlockSize, QIODevice::OpenMode mode);

protected:
    int switchToNewBlock(int address, bool read);
    void clearBuffer() { buffer.clear(); }
    // The start shared by the data-carrying kinds: the type byte, then the
    // data-byte count at byte 2 into numDataBytes. Answers 0, or -1 with the
    // buffer cleared when the type or the count does not fit this block.
    int readDataBlockStart(MapBlock expected, int headerSize, const char *blockName, int &numDataBytes);

    QIODevice *device = nullptr;
    QIODevice::OpenMode accessMode;
    unsigned char typeByte = 0;
    bool hardBlockSize = false;
    bool modified = false;
    Buf buffer;
    // Storage of an earlier buffer, for the next read from the file.
    Buf spareBuffer;
    int blockSize = 0;
    int sizeUsed = 0;
    int fileOffset = 0;
    int curPos = 0;
    int fileSize = -1;
};

// Hands out addresses for new blocks and keeps the freed ones (lowest reused first).
class BlockManager
{
public:
    void setBlockSize(int size) { blockSize = size; }
    int getBlockSize() const { return blockSize; }
    void setLastPtr(int address) { lastAllocated = address; }
    int lastPtr() const { return lastAllocated; }
    int allocNewBlock();
    void reset();
    int firstGarbageBlock() const;
    int popGarbageBlock();
    void pushGarbageBlock(int address);
    bool isGarbageBlock(int address) const;

private:
    int blockSize = 0;
    int lastAllocated = -1;
    std::set<int> garbage;
};

// Owner of the live block objects of one open MAP file.
class BlockStorage
{
public:
    RawBlock *add(std::unique_ptr<RawBlock> block);
    // Destroys the block; false when the storage does not hold it.
    bool release(RawBlock *block);
    bool contains(const RawBlock *block) const;
    size_t size() const { return blocks.size(); }
    void clear() { blocks.clear(); }

private:
    struct ByAddress
    {
        using is_transparent = void;
        bool operator()(const std::unique_ptr<RawBlock> &a, const std::unique_ptr<RawBlock> &b) const { return a.get() < b.get(); }
        bool operator()(const std::unique_ptr<RawBlock> &a, const RawBlock *b) const { return a.get() < b; }
        bool operator()(const RawBlock *a, const std::unique_ptr<RawBlock> &b) const { return a < b.get(); }
    };
    std::set<std::unique_ptr<RawBlock>, ByAddress> blocks;
};

} // namespace norvia::mimap
