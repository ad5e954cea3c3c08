#pragma once
// One open MAP file with its ID file: header, loaded blocks, the R-tree,
// drawing tools and the reading position; places, packs, splits and deletes
// objects. Operations answer 0 or -1 (null) and report through CPLError.

#include <norvia/mimap/CoordBlock.h>
#include <norvia/mimap/HeaderBlock.h>
#include <norvia/mimap/IdFile.h>
#include <norvia/mimap/IndexBlock.h>
#include <norvia/mimap/ObjHeader.h>
#include <norvia/mimap/ObjectBlock.h>
#include <norvia/mimap/RTree.h>
#include <norvia/mimap/SpatialIndex.h>
#include <norvia/mimap/ToolBlock.h>

#include <QRectF>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTextCodec;

namespace norvia::mimap {

class SpatialFile
{
public:
    std::function<int(const Point2D<int> &, Point2D<double> &)> int2OrvexFunc;
    std::function<int(int, int, double &, double &)> int2OrvexDistFunc;
    QTextCodec *codec = nullptr;

    SpatialFile();
    ~SpatialFile();
    SpatialFile(const SpatialFile &) = delete;
    SpatialFile &operator=(const SpatialFile &) = delete;

    int open(const DeviceFactory &factory, QIODevice::OpenMode mode, bool missingIsEmpty = false, int blockSize = 512);
    int open(const char *path, QIODevice::OpenMode mode, bool missingIsEmpty = false, int blockSize = 512);
    int open(const char *path, const char *access, bool missingIsEmpty = false, int blockSize = 512);
    int close();
    int reopenReadWrite();
    void setXsMode(QIODevice::OpenMode mode);
    QIODevice::OpenMode mode() const { return accessMode; }
    bool isWritable() const { return accessMode & QIODevice::WriteOnly; }
    bool isFailed() const { return failed; }
    const std::string &fileName() const { return name; }
    QIODevice *device() const { return mapDevice.get(); }

    HeaderBlock *headerBlock() const { return header; }
    Bounds<int> maxMBR() const { return header->bounds; }
    int maxObjId() const { return idFile ? idFile->maxObjId() : -1; }
    int blockCount() const;
    BlockManager &blockManager() { return manager; }
    const BlockManager &blockManager() const { return manager; }
    IdFile *idFileObject() const { return idFile.get(); }

    int int2Orvex(const Point2D<int> &p, Point2D<double> &out) const;
    int orvex2Int(const Point2D<double> &p, Point2D<int> &out, bool ignoreOverflow = false);
    int int2OrvexDist(int dx, int dy, double &x, double &y) const;
    int orvex2IntDist(const Point2D<double> &d, Point2D<int> &out) const;
    int rect2Int(const QRectF &r, Bounds<int> &out);
    int setOrvexBounds(const Bounds<double> &b);
    void setCoordFilter(const Bounds<double> &b);
    void setIntCoordFilter(const Bounds<int> &b) { filter = normalized(b); }
    void resetCoordFilter();
    Bounds<double> coordFilter() const;
    Bounds<int> intCoordFilter() const { return filter; }

    // Reading.
    int moveToObjId(int id);
    int nextFeatureId(int previousId);
    void resetReading();
    int loadCurrentBlock();
    void invalidateCurObj();
    int curObjType() const { return curType; }
    int curObjId() const { return curId; }
    int curObjAddress() const { return curAddress; }
    ObjectBlock *curObjBlock() const { return curObjectBlock; }
    CoordBlock *curCoordBlock() const { return curCoordBlockPtr; }
    Bounds<int> curObjectBlockMBR();
    void cacheCoords(int id, CoordBuf buffer) { coordCache.insert(id, std::move(buffer)); }
    void clearCache() { coordCache.clear(); }

    // Spatial index.
    bool loadSpatialIndex();
    SpatialIndex *spatialIndex();
    void setMapTreeProperties(rtree::MapTreeProperties properties);
    std::unique_ptr<SpatialIndex::Cursor> indexCursor(SpatialIndex::Predicate predicate = {});

    // Blocks for the index and other readers.
    RawBlock *indexObjectBlock(int address);
    RawBlock *pushBlock(int address);
    void releaseBlock(RawBlock *block);
    IndexBlock *addIndexBlock(int address);
    std::unique_ptr<ToolBlock> toolBlock(int address);
    RawBlock *coordBlock(int address);
    int garbageBlock(int address, int &next);
    bool isGarbageBlock(int address) const { return manager.isGarbageBlock(address); }
    void eraseBlock(int address) { manager.pushGarbageBlock(address); }

    // Drawing tools.
    int initDrawingTools();
    bool ensureTools();
    int readPenDef(int index, TABPenDef &def);
    int readBrushDef(int index, TABBrushDef &def);
    int readFontDef(int index, TABFontDef &def);
    int readSymbolDef(int index, TABSymbolDef &def);
    int writePenDef(const TABPenDef &def);
    int writeBrushDef(const TABBrushDef &def);
    int writeFontDef(const TABFontDef &def);
    int writeSymbolDef(const TABSymbolDef &def);
    int commitDrawingTools();

    // Writing: the single-object path.
    int prepareNewObj(ObjHeader &object);
    int commitNewObj(const ObjHeader &object);
    int writeCoords(const CoordBuf &buffer, CoordBlock *&block, ObjHeaderWithCoord &object);
    void updateMapHeaderInfo(GeomType type);
    void markLastWrite() { updated = lastWasWrite = true; }
    int saveId(int id, int address);

    // Writing: the bulk path.
    ObjectBlock *newObjBlock(QIODevice::OpenMode mode);
    int initObjBlock();
    int commitObjBlock(ObjectBlock *block);

    int prepareCoordBlock(ObjectBlock &block, CoordBlock *&coordBlock);
    int moveCoordBlock(CoordBlock *&coordBlock, int address);
    int loadObjAndCoordBlocks(int address);
    int loadObjCoordBlocks();
    int recycle(CoordBlock &block, int firstAddress);

    int commitObjAndCoordBlocks(bool release);
    int commitSpatialIndex();
    int commitGarbage();
    int initBlockManager();
    int syncToDisk();

    // Deleting.
    int markAsDeleted();
    int removeCurrentObjectCoordBlocks();
    int removeCurrentBlock(int address);
    void cleanup();

    int minVersion() const { return minimumVersion; }

private:
    bool loadNextMatchingObjectBlock(bool first);
    int advanceToNextSpatialObject();
    int commitAll();
    void eraseStored(RawBlock *&block);
    void setCurrentObjectBlock(ObjectBlock *block);
    void ensureCoordBlock();
    int chooseObjectBlock(ObjHeader &object);
    int refreshBlockMBR(const Bounds<int> &objectBounds, int freeBytes);
    std::vector<std::unique_ptr<ObjHeader>> readLiveRecords();
    int carryBuffers(std::vector<std::unique_ptr<ObjHeader>> &records, ObjectBlockBuffers &buffers);
    int packObjectBlock(std::vector<std::unique_ptr<ObjHeader>> &records);
    ObjectBlock *splitObjBlock(const ObjHeader &newObject, int size);
    int moveObjToBlock(ObjHeader &record, const ObjectBlockBuffers &buffers, ObjectBlock &block,
                       CoordBlock *&coordBlock);
    int placeRecord(ObjHeader &record, ObjectBlock &block);
    int recordSizeOf(int type) const;
    void takeIndexBounds();

    bool updated = false;
    bool lastWasRead = false;
    bool lastWasWrite = false;
    bool failed = false;
    int curType = 127;
    int minimumVersion = 300;
    std::string name;
    DevicePtr mapDevice;
    QIODevice::OpenMode accessMode = QIODevice::ReadOnly;
    BlockManager manager;
    HeaderBlock *header = nullptr;
    std::unique_ptr<SpatialIndex> index;
    std::unique_ptr<SpatialIndex::Cursor> cursor;
    std::unique_ptr<IdFile> idFile;
    ObjectBlock *curObjectBlock = nullptr;
    int curAddress = -1;
    int curId = -1;
    CoordBlock *curCoordBlockPtr = nullptr;
    std::unique_ptr<StyleTable> tools;
    Bounds<int> filter = emptyBounds();
    BlockStorage storage;
    CoordCache coordCache;
};

} // namespace norvia::mimap
