/*
 * Loads the R-tree of the map file, keeps its list of free blocks and deletes objects. The tree is
 * created on first use and then shared by cursors, bounds updates and the final commit. Deletion
 * ties the parts together: the record is flagged, then the tree either gets the block's new bounds
 * or, when no live record is left, loses the block. Freed addresses gather in the block manager,
 * which is filled from a chain of blocks in the file and written back as one.
 */
#include <norvia/mimap/SpatialFile.h>

#include "SpatialFileParts.h"

#include <cpl_error.h>

#include <set>

namespace norvia::mimap {

// ---- The R-tree ------------------------------------------------------------------

bool SpatialFile::loadSpatialIndex()
{
    // A cursor is built on the index object, so it goes before the index it refers to.
    cursor.reset();
    index.reset();
    if (!header)
        return false;
    index = std::make_unique<SpatialIndex>(*this);
    if (!index->hasBounds(0)) {
        CPLError(CE_Failure, CPLE_AppDefined, "Cannot find first index block at offset %d", header->firstIndexBlock);
        index.reset();
        return false;
    }
    return true;
}

// Loads the tree on first use. A failed load leaves the pointer null, so the next call tries again
// and callers must check the result.
SpatialIndex *SpatialFile::spatialIndex()
{
    if (!index)
        loadSpatialIndex();
    return index.get();
}

void SpatialFile::setMapTreeProperties(rtree::MapTreeProperties properties)
{
    SpatialIndex *idx = spatialIndex();
    if (!idx)
        return;
    idx->setSearchMode(properties.searchMode());
    idx->setFillLevel(properties.fillLevel());
    idx->setEntriesDistance(properties.entriesDistance());
}

std::unique_ptr<SpatialIndex::Cursor> SpatialFile::indexCursor(SpatialIndex::Predicate predicate)
{
    SpatialIndex *idx = spatialIndex();
    if (!idx)
        return nullptr;
    return std::make_unique<SpatialIndex::Cursor>(*idx, filter, std::move(predicate));
}

BlockGuard<IndexBlock> SpatialFile::addIndexBlock(int address)
{
    if (!header)
        return {};
    const int bs = header->regularBlockSize;
    if (address <= 0) {
        if (accessMode == QIODevice::ReadOnly) {
            // Nothing is allocated without write access: the address is the file size rounded up
            // to a whole block. With 512-byte blocks, 1300 bytes give (1300 + 511) / 512 = 3, so
            // 1536.
            const qint64 size = mapDevice ? mapDevice->size() : 0;
            address = int((size + bs - 1) / bs * bs);
        } else {
            address = manager.allocNewBlock();
        }
    }
    BlockGuard<IndexBlock> block = store(std::make_unique<IndexBlock>(accessMode));
    if (block->initNewBlock(mapDevice.get(), bs, address) != 0)
        return {};
    return block;
}

int SpatialFile::recordSizeOf(int type) const
{
    const ObjKind kind = geomTypeInfo(type).objKind();
    return kind != ObjKind::Invalid && kind != ObjKind::None ? recordSize(type) : 255;
}

// Hands each block of a coordinate chain to the manager. An address of 0 or less ends the chain,
// so an empty one succeeds. A link back to a visited block returns -1, and the blocks pushed until
// then stay in the manager.
int SpatialFile::recycle(int firstAddress)
{
    std::set<int> seen;
    const int bs = header->regularBlockSize;
    for (int address = firstAddress; address > 0;) {
        if (!seen.insert(address).second)
            return -1;
        CoordBlock reader(QIODevice::ReadOnly);
        if (reader.readFromFile(*mapDevice, address, bs) != 0)
            return -1;
        manager.pushGarbageBlock(address);
        address = reader.nextCoordBlock;
    }
    return 0;
}

void SpatialFile::takeIndexBounds()
{
    // An emptied tree has no bounds; the header keeps its last ones rather than invalid ones.
    const Bounds<int> b = index->mbr(0);
    if (!detail::isEmptyBounds(b))
        header->bounds = b;
}

int SpatialFile::commitSpatialIndex()
{
    if (accessMode == QIODevice::ReadOnly || !header) {
        CPLError(CE_Failure, CPLE_AssertionFailed, "CommitSpatialIndex() failed: file not opened for write access.");
        return -1;
    }
    if (!index)
        return 0;
    takeIndexBounds();
    return index->flush();
}

int SpatialFile::commitGarbage()
{
    std::vector<int> all;
    // Popping empties a list, so a copy is popped and the live manager keeps its free blocks.
    for (BlockManager rest = manager; rest.firstGarbageBlock() != 0;)
        all.push_back(rest.popGarbageBlock());
    for (size_t i = 0; i < all.size(); ++i) {
        RawBlock block(accessMode, true);
        block.initNewBlock(mapDevice.get(), header->regularBlockSize, all[i]);
        // Each block stores the address of the next and the last stores 0: for 1536 and 1024,
        // block 1536 points to 1024 and block 1024 to 0.
        const int status = block.commitAsDeleted(i + 1 < all.size() ? all[i + 1] : 0);
        if (status != 0)
            return status;
    }
    return 0;
}

int SpatialFile::initBlockManager()
{
    const qint64 size = mapDevice ? mapDevice->size() : -1;
    if (size < 0) {
        close();
        return -1;
    }
    const int bs = header->regularBlockSize;
    manager.setBlockSize(bs);
    // The start of the last block, even an incomplete one: 1300 bytes in 512-byte blocks give 1299
    // / 512 = 2, so 1024.
    manager.setLastPtr(int(bs * ((size - 1) / bs)));
    std::set<int> seen;
    // The set ends the walk if the chain loops back on itself.
    for (int a = header->firstGarbageBlock; a != 0 && seen.insert(a).second;) {
        manager.pushGarbageBlock(a);
        int next = 0;
        if (garbageBlock(a, next) != 0)
            break;
        a = next;
    }
    return 0;
}

// ---- Deleting and freed blocks -------------------------------------------------------

int SpatialFile::removeCurrentObjectCoordBlocks()
{
    if (loadObjCoordBlocks() != 0)
        return 0;
    int status = 0;
    if (curCoord && curObjectBlock->firstCoordBlock > 0)
        status = recycle(curObjectBlock->firstCoordBlock);
    // The loaded coordinate block may belong to the chain just freed, so it must not stay in use.
    curCoord.reset();
    curObjectBlock->resetCoordBlock();
    curObjectBlock->rewind();
    return status;
}

int SpatialFile::removeCurrentBlock(int address)
{
    const int status = removeCurrentObjectCoordBlocks();
    manager.pushGarbageBlock(address);
    return status;
}

int SpatialFile::markAsDeleted()
{
    if (accessMode == QIODevice::ReadOnly || !curObjectBlock || !header)
        return -1;
    if (curAddress <= 0)
        return 0;
    int status = 0;
    if (curType != GeomNone) {
        // The index is loaded first: without it a block could not be told from its neighbours.
        SpatialIndex *idx = spatialIndex();
        const int blockAddress = curObjectBlock->startAddress();
        // Taken before the record is flagged, because the index calls below need the bounds the
        // block had until now.
        const Bounds<int> before = curObjectBlockMBR();
        // The id follows the type byte, hence + 1. Setting the bit keeps the id readable: 7
        // becomes 0x40000007.
        if (curObjectBlock->gotoByteInFile(curAddress + 1) != 0)
            return -1;
        curObjectBlock->writeInt32(curId | detail::DeletedBit);
        if (curObjectBlock->commitToFile() != 0)
            status = -1;
        const Bounds<int> after = curObjectBlockMBR();
        if (detail::isEmptyBounds(after)) {
            // Freed only when no live record is left in it.
            if (idx) {
                removeCurrentObjectCoordBlocks();
                if (idx->removeObjectBlock(blockAddress, rtree::centrePoint(before)) != 0)
                    status = -1;
            } else if (removeCurrentBlock(blockAddress) != 0) {
                status = -1;
            }
        } else if (idx) {
            // Compressed records stay relative to the centre they were written with.
            curObjectBlock->lockCenter();
            curObjectBlock->setMBR(after);
            if (idx->updateObjectBlockBounds(blockAddress, before, after, recordSizeOf(curType)) != 0)
                status = -1;
        }
    }
    const int idStatus = idFile ? idFile->setObjPtr(curId, 0) : -1;
    invalidateCurObj();
    markModified();
    return idStatus != 0 ? -1 : status;
}

void SpatialFile::cleanup()
{
    // Commits pending writes, so it has to run before the blocks holding them are replaced or
    // dropped.
    resetReading();
    initObjBlock();
    invalidateCurObj();
    curCoord.reset();
    if (header)
        resetCoordFilter();
}

} // namespace norvia::mimap
