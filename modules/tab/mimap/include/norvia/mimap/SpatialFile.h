#pragma once
// One open MAP file with its ID file: header, loaded blocks, the R-tree,
// drawing tools and the reading position; places, packs, splits and deletes
// objects. Operations answer 0 or -1 (null) and report through CPLError.
//
// The members fall in three roles, each in its own source file: reading
// (SpatialFileRead.cpp: the position, the walk under the filter, blocks for
// readers), writing (SpatialFileWrite.cpp: placing objects, packing and
// splitting object blocks, drawing tools, syncing) and index maintenance
// (SpatialFileIndex.cpp: the R-tree, deleting, freed blocks). Opening,
// closing, the grid and the state live in SpatialFile.cpp.
//
// States of an open file (state()), and what moves between them:
//
//   Clean            Nothing waits for the disk. Opening an existing file
//                    starts here.
//   Reading          A read (moveToObjId, nextFeatureId) moved the position;
//                    nothing waits for the disk. The first write from here
//                    flushes the index's read state.
//   Writing          The current object block holds objects written since its
//                    last commit (prepareNewObj, markLastWrite). Reads are
//                    refused until resetReading() commits the blocks, which
//                    leads to Modified.
//   Modified         Blocks are committed, but header, tools, index or ID file
//                    wait for syncToDisk(). A new file starts here; a delete
//                    leads here.
//   ModifiedReading  A read after changes; they still wait for syncToDisk().
//   Failed           A write failed part way: the disk no longer holds what the
//                    file does. prepareNewObj and syncToDisk are refused,
//                    resetReading commits nothing, and close() reports the file
//                    as left unsynchronised. Reads still work. Only close() (or
//                    a new open()) leaves it.
//
// syncToDisk() leads from Writing, Modified and ModifiedReading back to Clean
// (Reading when a read was in progress) or, when it fails, to Failed.
// close() syncs first when the file is writable and has changes waiting.

#include <norvia/mimap/BlockGuard.h>
#include <norvia/mimap/CoordBlock.h>
#include <norvia/mimap/GridConversion.h>
#include <norvia/mimap/HeaderBlock.h>
#include <norvia/mimap/IdFile.h>
#include <norvia/mimap/IndexBlock.h>
#include <norvia/mimap/ObjHeader.h>
#include <norvia/mimap/ObjectBlock.h>
#include <norvia/mimap/RTree.h>
#include <norvia/mimap/ReadOnlyTree.h>
#include <norvia/mimap/SpatialIndex.h>
#include <norvia/mimap/ToolBlock.h>

#include <QRectF>

#include <memory>
#include <string>
#include <vector>

class QTextCodec;

namespace norvia::mimap {

class SpatialFile
{
public:
    enum class State : uint8_t { Clean, Reading, Writing, Modified, ModifiedReading, Failed };

    // Block size of a new file unless told otherwise, and the first bytes of every header.
    static constexpr int DefaultBlockSize = 512;
    static constexpr int MaxBlockSize = 32256;

    SpatialFile();
    ~SpatialFile();
    SpatialFile(const SpatialFile &) = delete;
    SpatialFile &operator=(const SpatialFile &) = delete;

    // ---- Opening, closing and state
    int open(const DeviceFactory &factory, QIODevice::OpenMode mode, bool missingIsEmpty = false,
             int blockSize = DefaultBlockSize);
    int open(const char *path, QIODevice::OpenMode mode, bool missingIsEmpty = false, int blockSize = DefaultBlockSize);
    int open(const char *path, const char *access, bool missingIsEmpty = false, int blockSize = DefaultBlockSize);
    int close();
    // For the opens by path that follow: read-only ones map the MAP and ID
    // files into memory (see utils::RandomFileSetup::mapReadOnly).
    void setMemoryMapped(bool mapped) { mapFiles = mapped; }
    void setXsMode(QIODevice::OpenMode mode);
    QIODevice::OpenMode mode() const { return accessMode; }
    bool isWritable() const { return accessMode & QIODevice::WriteOnly; }
    State state() const { return fileState; }
    bool isFailed() const { return fileState == State::Failed; }
    const std::string &fileName() const { return name; }
    QIODevice *device() const { return mapDevice.get(); }

    HeaderBlock *headerBlock() const { return header.get(); }
    Bounds<int> maxMBR() const { return header->bounds; }
    int maxObjId() const { return idFile ? idFile->maxObjId() : -1; }
    int blockCount() const;
    const BlockManager &blockManager() const { return manager; }
    IdFile *idFileObject() const { return idFile.get(); }

    // ---- The integer grid and the filter, from the header
    int int2Orvex(const Point2D<int> &p, Point2D<double> &out) const;
    int orvex2Int(const Point2D<double> &p, Point2D<int> &out, bool ignoreOverflow = false);
    int int2OrvexDist(int dx, int dy, double &x, double &y) const;
    int orvex2IntDist(const Point2D<double> &d, Point2D<int> &out) const;
    int rect2Int(const QRectF &r, Bounds<int> &out);
    int setOrvexBounds(const Bounds<double> &b);
    void setCoordFilter(const Bounds<double> &b);
    void resetCoordFilter();
    Bounds<double> coordFilter() const;

    // The conversion of read objects: the header's until one is installed
    // (null goes back to the header's). It stays across close and open.
    void setReadConversion(std::shared_ptr<const GridConversion> conversion) { readConversion = std::move(conversion); }
    int readInt2Orvex(const Point2D<int> &p, Point2D<double> &out) const
    {
        return readConversion ? readConversion->toOrvex(p, out) : int2Orvex(p, out);
    }
    void readInt2OrvexMany(const Point2D<int> *in, int n, QPointF *out) const
    {
        if (readConversion) {
            readConversion->toOrvexMany(in, n, out);
            return;
        }
        convertEach(in, n, out, [this](const Point2D<int> &p, Point2D<double> &o) { int2Orvex(p, o); });
    }
    int readInt2OrvexDist(int dx, int dy, double &x, double &y) const
    {
        return readConversion ? readConversion->toOrvexDist(dx, dy, x, y) : int2OrvexDist(dx, dy, x, y);
    }
    // Text of objects and fonts; null: UTF-8.
    void setTextCodec(QTextCodec *textCodec) { codec = textCodec; }
    QTextCodec *textCodec() const { return codec; }

    // ---- Reading
    int moveToObjId(int id);
    int nextFeatureId(int previousId);
    void resetReading();
    int loadCurrentBlock();
    // A window's walk split for readers of the bytes themselves: the object
    // blocks the walk under the current filter visits, in its order (none
    // unless the file is read-only and mapped into memory), and the ids
    // nextFeatureId gives from blocks[0, count), read from the mapping
    // alone (any thread may call it at once). -1 where only the walk can
    // tell: a block it could not take, a record only its reader bounds.
    std::vector<int> windowObjectBlocks();
    int windowIds(const int *blocks, std::size_t count, std::vector<int> &ids) const;
    int curObjType() const { return curType; }
    int curObjId() const { return curId; }
    int curObjAddress() const { return curAddress; }
    ObjectBlock *curObjBlock() const { return curObjectBlock.get(); }
    CoordBlock *curCoordBlock() const { return curCoord.get(); }
    void cacheCoords(int id, CoordBuf buffer) { coordCache.insert(id, std::move(buffer)); }
    void clearCache() { coordCache.clear(); }

    // Blocks for readers: a fetched index or object block, the shared
    // coordinate block moved to an address, a tool block, a freed block's link.
    BlockGuard<RawBlock> indexObjectBlock(int address);
    RawBlock *coordBlock(int address);
    std::unique_ptr<ToolBlock> toolBlock(int address);
    int garbageBlock(int address, int &next);

    // ---- Drawing tools
    int readPenDef(int index, TABPenDef &def);
    int readBrushDef(int index, TABBrushDef &def);
    int readFontDef(int index, TABFontDef &def);
    int readSymbolDef(int index, TABSymbolDef &def);
    int writePenDef(const TABPenDef &def);
    int writeBrushDef(const TABBrushDef &def);
    int writeFontDef(const TABFontDef &def);
    int writeSymbolDef(const TABSymbolDef &def);
    int commitDrawingTools();

    // ---- Writing: the single-object path
    int prepareNewObj(ObjHeader &object);
    int commitNewObj(const ObjHeader &object);
    int writeCoords(const CoordBuf &buffer, CoordBlock *&block, ObjHeaderWithCoord &object);
    void updateMapHeaderInfo(GeomType type);
    void markLastWrite() { fileState = fileState == State::Failed ? State::Failed : State::Writing; }
    int saveId(int id, int address);
    int syncToDisk();
    int minVersion() const { return minimumVersion; }

    // ---- Writing: the bulk path. A new block is filled by the caller and
    // handed back whole; one dropped on the way is released unwritten.
    BlockGuard<ObjectBlock> newObjBlock(QIODevice::OpenMode mode);
    int commitObjBlock(BlockGuard<ObjectBlock> block);

    // ---- Index maintenance
    SpatialIndex *spatialIndex();
    void setMapTreeProperties(rtree::MapTreeProperties properties);
    std::unique_ptr<SpatialIndex::Cursor> indexCursor(SpatialIndex::Predicate predicate = {});
    int markAsDeleted();
    void cleanup();

private:
    // The tree's own blocks: a new one at address (at a new address when it
    // is not above 0), and one the tree no longer uses.
    friend class SpatialIndex;
    BlockGuard<IndexBlock> addIndexBlock(int address);
    void eraseBlock(int address) { manager.pushGarbageBlock(address); }

    // Opening and state.
    int reopenReadWrite();
    int readHeader(QIODevice &dev);
    bool isUnsynced() const;
    void enterReading();
    void leaveReading();
    void markModified();

    // Reading.
    void invalidateCurObj();
    bool loadNextMatchingObjectBlock(bool first);
    // The walk of a read-only file goes through its flat tree, read once.
    bool startTreeWalk();
    bool nextTreeBlock();
    ReadOnlyTree::Kind readWalkBlock(int address, std::vector<IndexBlockEntry> &entries);
    // The block's bytes at address; false, reported, when they cannot all be read.
    bool readBlockBytes(int address, Buf &data);
    int advanceToNextSpatialObject();
    RawBlock *pushBlock(int address);
    Bounds<int> curObjectBlockMBR();
    void setCurrentObjectBlock(ObjectBlock *block);
    void ensureCoordBlock();
    // A block of any kind read from address into the storage.
    BlockGuard<RawBlock> fetchBlock(int address);
    template <class Block>
    BlockGuard<Block> store(std::unique_ptr<Block> block)
    {
        Block *held = block.get();
        storage.add(std::move(block));
        return {storage, held};
    }

    // Writing.
    int commitAll();
    int initObjBlock();
    int chooseObjectBlock(ObjHeader &object);
    int refreshBlockMBR(const Bounds<int> &objectBounds, int freeBytes);
    std::vector<std::unique_ptr<ObjHeader>> readLiveRecords();
    int carryBuffers(std::vector<std::unique_ptr<ObjHeader>> &records, ObjectBlockBuffers &buffers);
    int packObjectBlock(std::vector<std::unique_ptr<ObjHeader>> &records);
    BlockGuard<ObjectBlock> splitObjBlock(const ObjHeader &newObject, int size);
    int moveObjToBlock(ObjHeader &record, const ObjectBlockBuffers &buffers, ObjectBlock &block,
                       BlockGuard<CoordBlock> &coordBlock);
    int placeRecord(ObjHeader &record, ObjectBlock &block);
    int prepareCoordBlock(ObjectBlock &block, BlockGuard<CoordBlock> &coordBlock);
    int moveCoordBlock(BlockGuard<CoordBlock> &coordBlock, int address);
    int loadObjAndCoordBlocks(int address);
    int loadObjCoordBlocks();
    int commitObjAndCoordBlocks(bool release);
    int initDrawingTools();
    bool ensureTools();

    // Index maintenance.
    bool loadSpatialIndex();
    int commitSpatialIndex();
    int commitGarbage();
    int initBlockManager();
    int recycle(int firstAddress);
    int removeCurrentObjectCoordBlocks();
    int removeCurrentBlock(int address);
    int recordSizeOf(int type) const;
    void takeIndexBounds();

    State fileState = State::Clean;
    bool mapFiles = false;
    int curType = NoObjectType;
    int minimumVersion = 300;
    std::string name;
    DevicePtr mapDevice;
    QIODevice::OpenMode accessMode = QIODevice::ReadOnly;
    BlockManager manager;
    std::unique_ptr<HeaderBlock> header;
    std::unique_ptr<SpatialIndex> index;
    std::unique_ptr<SpatialIndex::Cursor> cursor;
    // What a filtered walk reads objects into for their MBR.
    MbrProbe mbrProbe;
    std::unique_ptr<IdFile> idFile;
    // Owns every block in memory but the header; guards below release from it.
    BlockStorage storage;
    BlockGuard<ObjectBlock> curObjectBlock;
    BlockGuard<CoordBlock> curCoord;
    // The tree of a read-only file, the block its walk reads next and the
    // bytes and index block it reads them through: reused, block after block.
    std::unique_ptr<ReadOnlyTree> readOnlyTree;
    bool treeWalk = false;
    BlockGuard<ObjectBlock> walkBlock;
    Buf walkBytes;
    std::unique_ptr<IndexBlock> walkIndexBlock;
    int curAddress = -1;
    int curId = -1;
    std::unique_ptr<StyleTable> tools;
    Bounds<int> filter = emptyBounds();
    // The filter as the walk in progress started with it.
    Bounds<int> walkWindow = emptyBounds();
    CoordCache coordCache;
    std::shared_ptr<const GridConversion> readConversion;
    QTextCodec *codec = nullptr;
};

} // namespace norvia::mimap
