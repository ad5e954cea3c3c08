/*
 * Carries the write side of a map file: shared drawing styles, the placing of objects in
 * fixed-size blocks, and the commit that brings it all to disk. An object starts with
 * prepareNewObj, which finds or makes an object block through the spatial index and readies a
 * coordinate block; writeCoords then stores its coordinates and commitNewObj its record. One
 * object block and one coordinate block are current and stay in memory until another block is
 * needed or a sync commits them. A full block is packed first and split if that wins too little.
 * fileState ties the steps together: Writing marks current blocks as pending, Failed refuses
 * further objects and syncs.
 */
#include <norvia/mimap/SpatialFile.h>

#include "SpatialFileParts.h"
#include "Status.h"

#include <cpl_error.h>

#include <algorithm>
#include <set>

namespace norvia::mimap {

namespace {

// The largest coordinate buffer a reader is told to expect, from version 450 on.
constexpr int MaxCoordBufSize = 524288;
// The integer grid spans -GridLimit..GridLimit on both axes.
constexpr int GridLimit = 1000000000;

} // namespace

// ---- Drawing tools ------------------------------------------------------------------

int SpatialFile::initDrawingTools()
{
    if (!header)
        return -1;
    // An existing table is left alone, since building it again would drop styles added but not yet
    // written to the file.
    if (tools)
        return 0;
    tools = std::make_unique<StyleTable>();
    // This is a flag test, so it holds for ReadWrite as well as ReadOnly. A file without a tool
    // block, or one opened for writing alone, starts with an empty table.
    if ((accessMode & QIODevice::ReadOnly) && header->firstToolBlock != 0) {
        auto block = toolBlock(header->firstToolBlock);
        if (!block)
            return -1;
        return tools->readAllToolDefs(*block);
    }
    return 0;
}

bool SpatialFile::ensureTools() { return tools || initDrawingTools() == 0; }

namespace {

// Fills out in both cases: with the found definition and status 0, or with the fallback and -1. A
// caller that ignores the status still holds a usable style.
template <class Def>
int copyDef(Def *found, Def &out, const Def &fallback)
{
    out = found ? *found : fallback;
    return found ? 0 : -1;
}
} // namespace

// Copies the pen out of the table, so def stays independent of later changes there. The same -1
// covers an unknown index and a table that could not be loaded.
int SpatialFile::readPenDef(int i, TABPenDef &def)
{
    TABPenDef fallback;
    fallback.pixelWidth = 1;
    fallback.linePattern = 2;
    return copyDef(ensureTools() ? tools->penDefRef(i) : nullptr, def, fallback);
}

int SpatialFile::readBrushDef(int i, TABBrushDef &def)
{
    TABBrushDef fallback;
    fallback.fillPattern = 1;
    fallback.rgbBGColor = 0xFFFFFF;
    return copyDef(ensureTools() ? tools->brushDefRef(i) : nullptr, def, fallback);
}

int SpatialFile::readFontDef(int i, TABFontDef &def)
{
    TABFontDef fallback;
    // Six characters are copied: the five letters and the terminating null.
    std::copy_n("Arial", 6, fallback.fontName);
    return copyDef(ensureTools() ? tools->fontDefRef(i) : nullptr, def, fallback);
}

int SpatialFile::readSymbolDef(int i, TABSymbolDef &def)
{
    TABSymbolDef fallback;
    fallback.symbolNo = 35;
    fallback.pointSize = 12;
    return copyDef(ensureTools() ? tools->symbolDefRef(i) : nullptr, def, fallback);
}

// Returns what the table returns for the added style, or -1 when the table cannot be set up. The
// style stays in memory until commitDrawingTools writes the table.
int SpatialFile::writePenDef(const TABPenDef &def) { return ensureTools() ? tools->addPenDefRef(def) : -1; }
int SpatialFile::writeBrushDef(const TABBrushDef &def) { return ensureTools() ? tools->addBrushDefRef(def) : -1; }
int SpatialFile::writeFontDef(const TABFontDef &def) { return ensureTools() ? tools->addFontDefRef(def) : -1; }
int SpatialFile::writeSymbolDef(const TABSymbolDef &def) { return ensureTools() ? tools->addSymbolDefRef(def) : -1; }

int SpatialFile::commitDrawingTools()
{
    // Compares the whole mode, not a flag, so ReadWrite passes and plain ReadOnly is refused.
    if (accessMode == QIODevice::ReadOnly || !header) {
        CPLError(CE_Failure, CPLE_AssertionFailed, "CommitDrawingTools() failed: file not opened for write access.");
        return -1;
    }
    // A table that was never loaded or holds no style leaves the tool blocks and the header counts
    // as they are.
    if (!tools || (tools->numPen() == 0 && tools->numBrushes() == 0 && tools->numFonts() == 0 && tools->numSymbols() == 0))
        return 0;
    const int bs = header->regularBlockSize;
    // The continuation blocks of the old chain are freed first; the rewrite takes them back.
    if (header->firstToolBlock > 0) {
        // The visited addresses end the walk when a chain loops, so no block is freed twice. With
        // 1024 -> 1536 -> 2048 -> 1536, the blocks 1536 and 2048 are freed and the second 1536
        // stops the loop. The first block is not freed, because it is reused below.
        std::set<int> seen{header->firstToolBlock};
        for (auto block = toolBlock(header->firstToolBlock); block && block->nextToolBlock > 0;) {
            const int next = block->nextToolBlock;
            if (!seen.insert(next).second)
                break;
            manager.pushGarbageBlock(next);
            block = toolBlock(next);
        }
    }
    ToolBlock block(accessMode);
    const int first = header->firstToolBlock != 0 ? header->firstToolBlock : manager.allocNewBlock();
    block.initNewBlock(mapDevice.get(), bs, first);
    block.setBlockManager(&manager);
    header->firstToolBlock = first;
    header->penCount = uint8_t(tools->numPen());
    header->brushCount = uint8_t(tools->numBrushes());
    header->fontCount = uint8_t(tools->numFonts());
    header->symbolCount = uint8_t(tools->numSymbols());
    const int status = tools->writeAllToolDefs(block);
    // Read after the styles are written, because the chain can grow during that step.
    header->toolBlockCount = uint8_t(block.numBlocksInChain);
    return status;
}

// ---- Placing objects ----------------------------------------------------------------

void SpatialFile::updateMapHeaderInfo(GeomType type)
{
    switch (geomTypeInfo(type).objKind()) {
    case ObjKind::Symbol:
    case ObjKind::FontSymbol:
    case ObjKind::CustomSymbol:
    case ObjKind::MultiPoint: ++header->pointCount; break;
    case ObjKind::Region:
    case ObjKind::Rectangle:
    case ObjKind::RoundRect:
    case ObjKind::Ellipse: ++header->regionCount; break;
    case ObjKind::Line:
    case ObjKind::Polyline:
    case ObjKind::MultiPolyline:
    case ObjKind::Arc: ++header->lineCount; break;
    case ObjKind::Text: ++header->textCount; break;
    default: break;
    }
    // The minimum version can rise but not fall: after an object that needs 450, a later one that
    // needs 300 leaves it at 450. commitAll uses it to decide whether the coordinate buffer size
    // is capped.
    minimumVersion = std::max(minimumVersion, int(geomTypeInfo(type).minVersion));
}

int SpatialFile::saveId(int id, int address) { return idFile ? idFile->setObjPtr(id, address) : -1; }

int SpatialFile::prepareNewObj(ObjHeader &object)
{
    CPLErrorReset();
    const detail::FailureWatch watch(false);
    invalidateCurObj();
    if (accessMode == QIODevice::ReadOnly || !idFile || !header || fileState == State::Failed) {
        CPLError(CE_Failure, CPLE_AssertionFailed, "PrepareNewObj() failed: file not opened for write access.");
        return -1;
    }
    // When writing follows reading, index nodes changed earlier are flushed before the new object
    // alters the tree.
    if (fileState == State::Reading || fileState == State::ModifiedReading) {
        leaveReading();
        if (index)
            index->flush();
    }
    // An object without geometry takes no space in a block: its id is recorded with address 0, and
    // the state does not become Writing.
    if (object.type == GeomNone) {
        curAddress = 0;
        curId = object.id;
        curType = 0;
        return idFile->setObjPtr(object.id, 0);
    }
    updateMapHeaderInfo(object.geomType());
    if (chooseObjectBlock(object) != 0)
        return -1;
    // The type can be settled only now, because it depends on the block that takes the object.
    // Until here chooseObjectBlock worked with an estimated type.
    object.fixType(*curObjectBlock);
    const int address = curObjectBlock->prepareNewObject(object);
    if (address < 0) {
        CPLError(CE_Failure, CPLE_FileIO, "Failed writing object header for feature id %d", object.id);
        return -1;
    }
    curAddress = address;
    curId = object.id;
    curType = object.type;
    idFile->setObjPtr(object.id, address);
    // An object with coordinates gets a coordinate block with room, positioned at its end. For
    // other objects the last coordinate block of this object block is made current, so that the
    // two blocks in memory belong together when they are committed.
    if (header->objectUsesCoordBlock(object.type))
        prepareCoordBlock(*curObjectBlock, curCoord);
    else if (curCoord && curObjectBlock->lastCoordBlock != 0)
        moveCoordBlock(curCoord, curObjectBlock->lastCoordBlock);
    // The results of prepareCoordBlock and moveCoordBlock are not tested above; the watch is asked
    // in their place.
    if (watch.failed())
        return -1;
    fileState = State::Writing;
    return 0;
}

int SpatialFile::chooseObjectBlock(ObjHeader &object)
{
    // On success curObjectBlock has room for the object and the index knows its new bounds and
    // free bytes. The cheapest way is tried first: the block the index proposes, then packing that
    // block, then splitting it.
    SpatialIndex *idx = spatialIndex();
    if (!idx)
        return -1;
    if (!idx->hasChildren(0)) {
        if (commitObjAndCoordBlocks(true) != 0)
            return -1;
        BlockGuard<ObjectBlock> block = newObjBlock(QIODevice::ReadWrite);
        if (!block)
            return -1;
        // Current before it enters the index, which reads it from memory.
        ObjectBlock *current = block.take();
        setCurrentObjectBlock(current);
        current->setMBR(object.mbr);
        return idx->addObjectBlock(object.mbr, current->startAddress());
    }
    // The record size matters to the index only in its BestFit mode; the other modes choose by
    // bounds, fill or free space.
    const int blockAddress = idx->findObjectBlock(object.mbr, uint16_t(recordSizeOf(object.type)));
    if (blockAddress == -1) {
        CPLError(CE_Failure, CPLE_AssertionFailed, "ChooseLeafForInsert failed");
        return -1;
    }
    // Committing with release leaves curObjectBlock null, which is what makes the next test load
    // the proposed block.
    if (curObjectBlock && curObjectBlock->startAddress() != blockAddress && commitObjAndCoordBlocks(true) != 0)
        return -1;
    if (!curObjectBlock && loadObjAndCoordBlocks(blockAddress) != 0)
        return -1;
    curObjectBlock->lockCenter();
    // A block with empty bounds of its own takes those of the index. Otherwise refreshBlockMBR
    // would start again from the new object alone and cut off what the index already covers.
    if (detail::isEmptyBounds(curObjectBlock->mbr()))
        curObjectBlock->setMBR(idx->mbr(blockAddress));
    const int size = header->objectSize(object.estimateType(*curObjectBlock));
    if (size > curObjectBlock->unusedBytes()) {
        auto records = readLiveRecords();
        // Adds up the bytes the surviving records really need. With 480 bytes used and 300 live,
        // packing wins 180; with both equal it would win nothing, and the split follows directly.
        int live = ObjectBlock::HeaderSize;
        for (const auto &r : records)
            live += header->objectSize(r->type);
        if (live < curObjectBlock->usedBytes() && packObjectBlock(records) != 0) {
            fileState = State::Failed;
            return -1;
        }
    }
    // The index is given the free space as it will be once the object is stored: 200 unused bytes
    // and an object of 60 give 140.
    if (size <= curObjectBlock->unusedBytes())
        return refreshBlockMBR(object.mbr, curObjectBlock->unusedBytes() - size);
    const BlockGuard<ObjectBlock> newBlock = splitObjBlock(object, size);
    if (!newBlock) {
        fileState = State::Failed;
        return -1;
    }
    // The current block keeps the new object, and its changed bounds go to the index before the
    // second block is added, so that the insertion compares up-to-date bounds.
    int status = refreshBlockMBR(object.mbr, curObjectBlock->unusedBytes() - size);
    if (idx->addObjectBlock(newBlock->mbr(), newBlock->startAddress()) != 0)
        status = -1;
    return status;
}

int SpatialFile::refreshBlockMBR(const Bounds<int> &objectBounds, int freeBytes)
{
    const Bounds<int> before = curObjectBlock->mbr();
    const Bounds<int> after = detail::isEmptyBounds(before) ? objectBounds : detail::unite(before, objectBounds);
    curObjectBlock->setMBR(after);
    // The centre comes from the old bounds, because the index still holds those and may search for
    // the block by this point. If (0,0)-(100,100) grows to (0,0)-(300,100), it is (50,50) and not
    // (150,50).
    const Point2D<int> centre = rtree::centrePoint(detail::isEmptyBounds(before) ? after : before);
    return index->updateObjectBlock(curObjectBlock->startAddress(), centre, after, freeBytes);
}

std::vector<std::unique_ptr<ObjHeader>> SpatialFile::readLiveRecords()
{
    std::vector<std::unique_ptr<ObjHeader>> records;
    // An estimate that spares reallocation, not a limit: a 512-byte block gives (512 - 20) / 10 =
    // 49 slots.
    records.reserve(size_t(std::max(0, (header->regularBlockSize - 20) / 10)));
    curObjectBlock->rewind();
    while (auto obj = ObjHeader::readNextObj(*curObjectBlock, *header))
        records.push_back(std::move(obj));
    return records;
}

int SpatialFile::carryBuffers(std::vector<std::unique_ptr<ObjHeader>> &records, ObjectBlockBuffers &buffers)
{
    // Collects the coordinates of the given records before their blocks are recycled. What the
    // cache lacks is read from the device, so the current coordinate block must have been
    // committed before; both callers see to that through loadObjCoordBlocks.
    buffers.reserve(header->regularBlockSize);
    const int bs = header->regularBlockSize;
    for (auto &r : records) {
        auto *withCoord = dynamic_cast<ObjHeaderWithCoord *>(r.get());
        if (!withCoord || !header->objectUsesCoordBlock(r->type))
            continue;
        if (!buffers.addCached(coordCache, r->id)) {
            const int ptr = withCoord->coordBlockPtr;
            CoordBlock reader(QIODevice::ReadOnly);
            // The pointer is an absolute offset into the file. With 512-byte blocks, 2600 leads to
            // the block at 2560 and position 40 in it. A pointer to the very start of a block is
            // moved past the block header.
            if (ptr <= 0 || reader.readFromFile(*mapDevice, ptr - ptr % bs, bs) != 0
                || reader.gotoByteInBlock(ptr % bs == 0 ? CoordBlock::HeaderSize : ptr % bs) != 0)
                return -1;
            buffers.addBuffer(withCoord->readCoordBlock(reader), r->id);
        }
        withCoord->coordBlockPtr = 0;
    }
    return 0;
}

int SpatialFile::placeRecord(ObjHeader &record, ObjectBlock &block)
{
    const int address = block.prepareNewObject(record);
    if (address < 0 || block.commitNewObject(record) != 0) {
        CPLError(CE_Failure, CPLE_FileIO, "Failed writing object header for feature id %d", record.id);
        return -1;
    }
    // The id is redirected only after the record is committed, so a failure above leaves the old
    // address in place.
    idFile->setObjPtr(record.id, address);
    return address;
}

int SpatialFile::moveObjToBlock(ObjHeader &record, const ObjectBlockBuffers &buffers, ObjectBlock &block,
                                BlockGuard<CoordBlock> &coordBlock)
{
    if (header->objectUsesCoordBlock(record.type)) {
        auto *withCoord = dynamic_cast<ObjHeaderWithCoord *>(&record);
        if (!withCoord || prepareCoordBlock(block, coordBlock) != 0)
            return -1;
        const CoordBuf *buffer = buffers.findBuffer(record.id);
        if (!buffer) {
            CPLError(CE_Failure, CPLE_FileIO, "Failed locating object %d in cache", record.id);
            return -1;
        }
        // Taken before the write, since writing moves the position away from where this object's
        // coordinates begin.
        const int address = coordBlock->curAddress();
        if (coordBlock->writeBuffer(*buffer) != 0)
            return -1;
        withCoord->coordBlockPtr = address;
        block.addCoordBlockRef(coordBlock->startAddress());
    }
    return placeRecord(record, block);
}

int SpatialFile::packObjectBlock(std::vector<std::unique_ptr<ObjHeader>> &records)
{
    if (loadObjCoordBlocks() != 0)
        return -1;
    if (curCoord) {
        ObjectBlockBuffers buffers;
        // The order matters: coordinates are copied to memory first, and only then is their chain
        // given back for reuse. The new chain may take the same blocks.
        if (carryBuffers(records, buffers) != 0 || recycle(curObjectBlock->firstCoordBlock) != 0)
            return -1;
        curCoord.reset();
        curObjectBlock->resetCoordBlock();
        for (auto &r : records) {
            auto *withCoord = dynamic_cast<ObjHeaderWithCoord *>(r.get());
            const CoordBuf *buffer = buffers.findBuffer(r->id);
            if (!withCoord || !buffer)
                continue;
            if (prepareCoordBlock(*curObjectBlock, curCoord) != 0)
                return -1;
            withCoord->coordBlockPtr = curCoord->curAddress();
            if (curCoord->writeBuffer(*buffer) != 0)
                return -1;
            curObjectBlock->addCoordBlockRef(curCoord->startAddress());
        }
    }
    if (curObjectBlock->clearObjects() != 0)
        return -1;
    for (auto &r : records)
        if (placeRecord(*r, *curObjectBlock) < 0)
            return -1;
    return 0;
}

BlockGuard<ObjectBlock> SpatialFile::splitObjBlock(const ObjHeader &newObject, int size)
{
    // Shares the records between the emptied current block and a new one, and returns the new one
    // already on disk. An empty guard means failure, also when there are fewer than two records to
    // share. The caller enters the new block in the index.
    auto records = readLiveRecords();
    ObjectBlockBuffers buffers;
    if (loadObjCoordBlocks() != 0 || carryBuffers(records, buffers) != 0 || records.size() < 2)
        return {};
    if (curObjectBlock->firstCoordBlock > 0 && recycle(curObjectBlock->firstCoordBlock) != 0)
        return {};
    curCoord.reset();

    ObjectBlock &current = *curObjectBlock;
    const bool wasLocked = current.isCenterLocked();
    current.initNewBlockKeepCenter(mapDevice.get(), header->regularBlockSize, current.startAddress());
    BlockGuard<ObjectBlock> fresh = newObjBlock(accessMode);
    if (!fresh)
        return {};
    fresh->setCenterFromOtherBlock(current);

    size_t i = 0;
    // The records are numbered by their position in the vector, so the two seeds come back as
    // indexes and not as block addresses.
    auto [s1, s2] = rtree::distantEntries(index->getEntriesDistance(),
                                          [&](IndexBlockEntry &e) {
                                              if (i == records.size())
                                                  return false;
                                              e.bounds = records[i]->mbr;
                                              e.childAddress = int(i);
                                              ++i;
                                              return true;
                                          });
    // If both seeds are the same record, another one is taken: s2 = 0 gives s1 = 1, and any other
    // s2 gives s1 = 0.
    if (s1 == s2)
        s1 = s2 == 0 ? 1 : 0;
    // s1 becomes the seed that grows less for the new object. It stays in the current block, where
    // that object will be stored.
    if (computeAreaDiff(records[size_t(s1)]->mbr, newObject.mbr) > computeAreaDiff(records[size_t(s2)]->mbr, newObject.mbr))
        std::swap(s1, s2);

    BlockGuard<CoordBlock> freshCoord;
    bool currentCompressed = false;
    bool freshCompressed = false;
    const auto move = [&](ObjHeader &r, bool toCurrent) {
        (toCurrent ? currentCompressed : freshCompressed) |= r.hasBlockCompression();
        return toCurrent ? moveObjToBlock(r, buffers, current, curCoord)
                         : moveObjToBlock(r, buffers, *fresh, freshCoord);
    };
    bool ok = move(*records[size_t(s1)], true) >= 0 && move(*records[size_t(s2)], false) >= 0;
    for (size_t k = 0; ok && k < records.size(); ++k) {
        if (int(k) == s1 || int(k) == s2)
            continue;
        ObjHeader &r = *records[k];
        // Room for the new object is kept back while the records are shared out. A record of 40
        // bytes and a new object of 60 ask for 100 free bytes; if the current block has 90, the
        // record goes to the new one.
        const int need = header->objectSize(r.type) + size;
        bool toCurrent;
        if (need > current.unusedBytes())
            toCurrent = false;
        else if (need > fresh->unusedBytes())
            toCurrent = true;
        else
            toCurrent = computeAreaDiff(current.mbr(), r.mbr) < computeAreaDiff(fresh->mbr(), r.mbr);
        ok = move(r, toCurrent) >= 0;
    }
    if (ok) {
        // A block that received no record with block compression may move its centre again. The
        // current block stays locked only if it was locked before and still holds such a record.
        if (!freshCompressed)
            fresh->unlockCenter();
        if (!wasLocked || !currentCompressed)
            current.unlockCenter();
        if (freshCoord)
            ok = freshCoord->commitToFile() == 0;
        freshCoord.reset();
        ok = ok && fresh->commitToFile() == 0;
    }
    if (!ok)
        return {};
    return fresh;
}

int SpatialFile::writeCoords(const CoordBuf &buffer, CoordBlock *&block, ObjHeaderWithCoord &object)
{
    if (!block)
        block = curCoord.get();
    if (!block)
        return -1;
    const int address = block->curAddress();
    const int status = block->writeBuffer(buffer);
    if (status == 0)
        object.coordBlockPtr = address;
    return status;
}

int SpatialFile::commitNewObj(const ObjHeader &object)
{
    if (object.type == GeomNone)
        return 0;
    // Writing may have carried the coordinates on into a further block, so the one reached last is
    // registered with the object block.
    if (curCoord && header->objectUsesCoordBlock(object.type))
        curObjectBlock->addCoordBlockRef(curCoord->startAddress());
    if (index)
        takeIndexBounds();
    return curObjectBlock->commitNewObject(object);
}

BlockGuard<ObjectBlock> SpatialFile::newObjBlock(QIODevice::OpenMode mode)
{
    BlockGuard<ObjectBlock> block = store(std::make_unique<ObjectBlock>(mode));
    if (block->initNewBlock(mapDevice.get(), header->regularBlockSize, manager.allocNewBlock()) != 0)
        return {};
    return block;
}

int SpatialFile::initObjBlock()
{
    curObjectBlock = store(std::make_unique<ObjectBlock>(accessMode));
    return curObjectBlock->initNewBlock(mapDevice.get(), header->regularBlockSize, 0);
}

int SpatialFile::commitObjBlock(BlockGuard<ObjectBlock> block)
{
    SpatialIndex *idx = spatialIndex();
    if (!idx)
        return -1;
    // Written before it enters the index, because the index may read the block back by its
    // address.
    int status = block->commitToFile();
    if (status == 0)
        status = idx->addObjectBlock(block->mbr(), block->startAddress());
    return status;
}

int SpatialFile::prepareCoordBlock(ObjectBlock &block, BlockGuard<CoordBlock> &coordBlock)
{
    CPLErrorReset();
    const detail::FailureWatch watch(false);
    const int bs = header->regularBlockSize;
    if (block.lastCoordBlock < 1) {
        coordBlock.reset();
        coordBlock = store(std::make_unique<CoordBlock>(accessMode));
        coordBlock->initNewBlock(mapDevice.get(), bs, manager.allocNewBlock());
        coordBlock->setBlockManager(&manager);
        block.addCoordBlockRef(coordBlock->startAddress());
    } else if (moveCoordBlock(coordBlock, block.lastCoordBlock) != 0) {
        return -1;
    }
    // The full block must know its successor before it is committed, as the same memory is then
    // set up anew for the next address.
    if (coordBlock->unusedBytes() < 4) {
        const int next = manager.allocNewBlock();
        coordBlock->setNextCoordBlock(next);
        coordBlock->commitToFile();
        coordBlock->initNewBlock(mapDevice.get(), bs, next);
        block.addCoordBlockRef(next);
    }
    coordBlock->seekEnd();
    return watch.failed() ? -1 : 0;
}

int SpatialFile::moveCoordBlock(BlockGuard<CoordBlock> &coordBlock, int address)
{
    // Keeping the loaded block preserves coordinates that are not yet on disk.
    if (coordBlock && coordBlock->startAddress() == address)
        return 0;
    BlockGuard<RawBlock> raw = fetchBlock(address);
    auto *coord = dynamic_cast<CoordBlock *>(raw.get());
    if (!coord) {
        raw.reset();
        CPLError(CE_Failure, CPLE_FileIO, "LoadObjAndCoordBlocks() failed for coord block at %d.", address);
        return -1;
    }
    // Gives up ownership before the new guard takes the same pointer, so that one guard alone
    // releases the block.
    raw.take();
    coordBlock = BlockGuard<CoordBlock>(storage, coord);
    coordBlock->setBlockManager(&manager);
    return 0;
}

int SpatialFile::loadObjAndCoordBlocks(int address)
{
    if ((accessMode & QIODevice::WriteOnly) && curObjectBlock) {
        const int status = commitObjAndCoordBlocks(true);
        if (status != 0)
            return status;
    }
    BlockGuard<RawBlock> raw = fetchBlock(address);
    auto *block = dynamic_cast<ObjectBlock *>(raw.get());
    if (!block) {
        raw.reset();
        CPLError(CE_Failure, CPLE_FileIO, "LoadObjAndCoordBlocks() failed for object block at %d.", address);
        return -1;
    }
    raw.take();
    setCurrentObjectBlock(block);
    return loadObjCoordBlocks();
}

int SpatialFile::loadObjCoordBlocks()
{
    if (curCoord) {
        // Committed before it is dropped, so that the block fetched below contains the latest
        // coordinates.
        curCoord->commitToFile();
        curCoord.reset();
    }
    if (curObjectBlock && curObjectBlock->lastCoordBlock != 0)
        return moveCoordBlock(curCoord, curObjectBlock->lastCoordBlock);
    return 0;
}

int SpatialFile::commitObjAndCoordBlocks(bool release)
{
    if (!curObjectBlock)
        return 0;
    if (accessMode == QIODevice::ReadOnly) {
        CPLError(CE_Failure, CPLE_AssertionFailed,
                 "CommitObjAndCoordBlocks() failed: file not opened for write access.");
        return -1;
    }
    const auto forget = [this] {
        curCoord.reset();
        curObjectBlock.reset();
    };
    // Only the Writing state has something to commit. In other states the blocks are just let go
    // when release is set.
    if (fileState != State::Writing) {
        if (release)
            forget();
        return 0;
    }
    fileState = State::Modified;
    int status = 0;
    if (curCoord) {
        status = curCoord->commitToFile();
        if (status == 0) {
            // The chain length bounds what a reader must buffer for one object.
            const int bs = header->regularBlockSize;
            // The chain is walked on the device, which is why the current coordinate block was
            // committed first. Three blocks of 512 bytes give 1536; the header keeps the largest
            // such figure, and the set of visited addresses stops a chain that loops.
            int count = 0;
            int last = 0;
            std::set<int> seen;
            for (int a = curObjectBlock->firstCoordBlock; a > 0 && seen.insert(a).second; ++count) {
                CoordBlock reader(QIODevice::ReadOnly);
                if (reader.readFromFile(*mapDevice, a, bs) != 0)
                    break;
                last = a;
                a = reader.nextCoordBlock;
            }
            header->maxCoordBufSize = std::max(header->maxCoordBufSize, count * bs);
            if (last > 0)
                curObjectBlock->addCoordBlockRef(last);
        }
    }
    if (status == 0 || !release) {
        const int written = curObjectBlock->commitToFile();
        if (status == 0)
            status = written;
    }
    if (release)
        forget();
    return status;
}

int SpatialFile::syncToDisk()
{
    if (accessMode == QIODevice::ReadOnly) {
        CPLError(CE_Failure, CPLE_NotSupported, "SyncToDisk() can be used only with Write access.");
        return -1;
    }
    if (fileState == State::Failed) {
        CPLError(CE_Failure, CPLE_FileIO, "SyncToDisk(): %s is in a failed state after a failed write.", name.c_str());
        return -1;
    }
    if (!isUnsynced())
        return 0;
    // Remembered before the commit, so that a file in the middle of reading goes back to Reading
    // and not to Clean.
    const bool reading = fileState == State::ModifiedReading;
    if (commitAll() != 0) {
        // What reached the disk is not what the file holds: no later sync or close may pass for a good one.
        fileState = State::Failed;
        return -1;
    }
    fileState = reading ? State::Reading : State::Clean;
    return 0;
}

int SpatialFile::commitAll()
{
    // These steps change header fields such as the first tool block, its counts and the coordinate
    // buffer size, so the header is written after them.
    if (commitObjAndCoordBlocks(false) != 0 || commitDrawingTools() != 0 || commitSpatialIndex() != 0)
        return -1;
    if (header) {
        if (minimumVersion >= 450)
            header->maxCoordBufSize = std::min(header->maxCoordBufSize, MaxCoordBufSize);
        header->firstGarbageBlock = manager.firstGarbageBlock();
        if (header->firstGarbageBlock != 0 && commitGarbage() != 0)
            return -1;
        if (header->commitToFile() != 0)
            return -1;
    }
    // Such objects do not fail the sync. The two corners of the integer grid, converted to map
    // coordinates, give the area named in the warning.
    if (header && header->boundsOverflow) {
        Point2D<double> a, b;
        header->int2Orvex({-GridLimit, -GridLimit}, a);
        header->int2Orvex({GridLimit, GridLimit}, b);
        CPLError(CE_Warning, CPLErrorNum(503),
                 "Some objects were written outside of the file's predefined bounds.\nThese objects may have invalid "
                 "coordinates when the file is reopened.\nPredefined bounds: (%.15g,%.15g)-(%.15g,%.15g)\n",
                 a.x, a.y, b.x, b.y);
    }
    if (idFile && idFile->syncToDisk() != 0)
        return -1;
    if (!flushDevice(mapDevice.get())) {
        CPLError(CE_Failure, CPLE_FileIO, "SyncToDisk() failed writing %s", name.c_str());
        return -1;
    }
    return 0;
}

} // namespace norvia::mimap
