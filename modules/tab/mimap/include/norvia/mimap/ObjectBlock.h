#pragma once
// A leaf of the R-tree: object records after a 20-byte header that holds the
// compression origin and the coordinate blocks of the block's objects.

#include <norvia/mimap/CoordBlock.h>
#include <norvia/mimap/RawBlock.h>

#include <list>
#include <unordered_map>

namespace norvia::mimap {

class HeaderBlock;
class ObjHeader;

class ObjectBlock : public RawBlock
{
public:
    static constexpr int HeaderSize = 20;

    explicit ObjectBlock(QIODevice::OpenMode mode);

    int initBlockFromData(Buf data, int blockSize, int sizeUsed, QIODevice *device, int offset) override;
    int initNewBlock(QIODevice *device, int blockSize, int offset) override;
    int commitToFile() override;
    int blockClass() const override { return ObjectBlockType; }
    virtual int readIntCoord(bool compressed, Point2D<int> &p);

    int initNewBlockKeepCenter(QIODevice *device, int blockSize, int offset);
    void rewind();
    int advanceToNextObject(const HeaderBlock &header);
    int prepareNewObject(ObjHeader &obj);
    int commitNewObject(const ObjHeader &obj);
    int clearObjects();

    int writeIntCoord(const Point2D<int> &p, bool compressed);
    int writeIntMBRCoord(Bounds<int> b, bool compressed);

    void addCoordBlockRef(int address);
    void resetCoordBlock();

    Bounds<int> mbr() const { return objectsMbr; }
    void setMBR(const Bounds<int> &b);
    void expandMBR(const Point2D<int> &p);
    void setCenter();
    void setCenterByMBR(const Bounds<int> &b);
    void lockCenter() { centerLocked = true; }
    void unlockCenter();
    void setCenterFromOtherBlock(ObjectBlock &other);
    bool isCenterLocked() const { return centerLocked; }
    Point2D<int> getCenter() const { return center; }

    int objectCount(const HeaderBlock &header);
    Bounds<int> actualMBR(const HeaderBlock &header);
    int actualUsedBytes(const HeaderBlock &header);
    int actualUnusedBytes(const HeaderBlock &header) { return blockSize - actualUsedBytes(header); }

    int currentObjectOffset() const { return curObjectOffset; }
    int currentObjectId() const { return curObjectId; }
    int currentObjectType() const { return curObjectType; }
    // The current object's bounds read straight from the block's bytes, as its
    // record reader sets them. False where only that reader can tell: a
    // collection, a count the reader refuses, a record that runs past the
    // block's data (the reader reports those).
    bool currentObjectMbr(Bounds<int> &mbr) const;
    // The walk of a window in one pass over the bytes: the next live record
    // after the current one, not numbered 0, whose bounds as currentObjectMbr
    // reads them meet window; it becomes current, the position at its start.
    // -1 at the end of the block; NeedsReader for a record whose bounds only
    // its reader can tell (current, the position after its id).
    static constexpr int NeedsReader = -2;
    int advanceToNextObjectIn(const HeaderBlock &header, const Bounds<int> &window);

    int numDataBytes = 0;
    int firstCoordBlock = 0;
    int lastCoordBlock = 0;

private:
    void resetCurrent();
    int stepToNextObject(const HeaderBlock &header);
    int skipPointRun(const HeaderBlock &header, const Bounds<int> &window);

    int curObjectOffset = -1;
    int curObjectId = -1;
    uint8_t curObjectType = NoObjectType;
    bool centerLocked = false;
    Point2D<int> center;
    Bounds<int> objectsMbr = emptyBounds();
};

// The coordinate data of one block's objects while the block is packed or split.
class ObjectBlockBuffers
{
public:
    const CoordBuf *findBuffer(int id) const;
    void reserve(int blockSize);
    bool addCached(const CoordCache &cache, int id);
    void addBuffer(CoordBuf buffer, int id);

private:
    std::unordered_map<int, const CoordBuf *> map;
    std::list<CoordBuf> owned;
};

} // namespace norvia::mimap
