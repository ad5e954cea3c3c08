/*
 * Positions the file on an object, either by id through the id file or by walking the blocks that
 * meet the spatial filter, and reads the raw blocks for both. In a walk, nextFeatureId()
 * alternates between making the next matching block current and stepping through its records. A
 * read-only file walks a ReadOnlyTree that is kept between walks; otherwise a cursor on the
 * editable index finds the blocks. The current block, address, type and id form the position that
 * these methods share. For memory-mapped files the walk can also be split into collecting block
 * addresses and then reading ids from them.
 */
#include <norvia/mimap/SpatialFile.h>

#include "SpatialFileParts.h"

#include <norvia/utils/RandomFile.h>

#include <cpl_error.h>

#include <algorithm>

namespace norvia::mimap {

// ---- The reading position --------------------------------------------------------

void SpatialFile::invalidateCurObj()
{
    curType = NoObjectType;
    curAddress = -1;
    // With no current id, nextFeatureId() refuses to go on from an earlier one and has to be
    // started again with 0 or -1.
    curId = -1;
}

// Looks up the record's address by id and checks that the id stored there agrees. Address 0 means
// the object has no record in the map file: the call succeeds with type 0. On a failed lookup,
// read or comparison the position is invalidated, so no stale object stays current.
int SpatialFile::moveToObjId(int id)
{
    if (fileState == State::Writing) {
        CPLError(CE_Failure, CPLE_AppDefined, "MoveToObjId() cannot be called after write operation");
        return -1;
    }
    if (accessMode == QIODevice::WriteOnly && reopenReadWrite() != 0)
        return -1;
    enterReading();
    // Without a map file each id is accepted as an object that has no record.
    if (!mapDevice) {
        curAddress = 0;
        curId = id;
        curType = 0;
        return 0;
    }
    if (!idFile) {
        CPLError(CE_Failure, CPLE_AssertionFailed, "MoveToObjId(): file not opened!");
        invalidateCurObj();
        return -1;
    }
    // The current object's address is already known, which saves the lookup.
    const int address = id == curId ? curAddress : idFile->objPtr(id);
    if (address == -1) {
        invalidateCurObj();
        return -1;
    }
    if (address == 0) {
        curAddress = 0;
        curId = id;
        curType = 0;
        return 0;
    }
    if (!curObjectBlock) {
        CPLError(CE_Failure, CPLE_AssertionFailed, "MoveToObjId(): no current object block!");
        invalidateCurObj();
        return -1;
    }
    if (curObjectBlock->gotoByteInFile(address, true) != 0) {
        invalidateCurObj();
        return -1;
    }
    curAddress = address;
    curType = curObjectBlock->readByte();
    const int readId = curObjectBlock->readInt32();
    curId = readId;
    if (readId == id)
        return 0;
    if (readId == (id | detail::DeletedBit))
        CPLError(CE_Failure, CPLE_FileIO,
                 "Object %d is marked as deleted in the .MAP file but not in the .ID file. File may be corrupt.", id);
    else if (readId & detail::DeletedBit)
        CPLError(CE_Failure, CPLE_FileIO,
                 "Object ID from the .ID file (%d) differs from the deleted value in the .MAP file (%d). File may be "
                 "corrupt.",
                 id, readId & (detail::DeletedBit - 1));
    else
        CPLError(CE_Failure, CPLE_FileIO,
                 "Object ID from the .ID file (%d) differs from the value in the .MAP file (%d). File may be corrupt.",
                 id, readId);
    invalidateCurObj();
    return -1;
}

// Makes the block around curAddress current and leaves it just behind the record's type and id,
// ready for its fields. The position must already name a record with a valid type.
int SpatialFile::loadCurrentBlock()
{
    if (curType < 1 || curType > GeomV800Collection || !isValidGeomType(curType) || !header)
        return -1;
    const int bs = header->regularBlockSize;
    // Rounds down to the block start: address 1300 with 512-byte blocks is 1300 - 276 = 1024.
    const int blockAddress = curAddress - curAddress % bs;
    if (!curObjectBlock || curObjectBlock->startAddress() != blockAddress) {
        BlockGuard<RawBlock> raw = indexObjectBlock(blockAddress);
        auto *block = dynamic_cast<ObjectBlock *>(raw.get());
        // The cast alone proves little, since indexObjectBlock() builds an ObjectBlock for
        // whatever is not an index block; the type byte has to match too.
        if (!block || raw->data()[0] != ObjectBlockType)
            return -1;
        // The guard gives up the block here, because setCurrentObjectBlock() takes over its
        // ownership.
        raw.take();
        setCurrentObjectBlock(block);
    }
    // Stepping from the start of the block confirms that curAddress is the start of a record and
    // not a place inside one, and it sets the block's own record offset.
    curObjectBlock->rewind();
    while (curObjectBlock->advanceToNextObject(*header) != -1)
        if (curObjectBlock->startAddress() + curObjectBlock->currentObjectOffset() == curAddress)
            return curObjectBlock->gotoByteInFile(curAddress + detail::RecordPrefixSize);
    return -1;
}

// Returns the next id that meets the filter, or -1 at the end or on failure. 0 or -1 starts a new
// walk; any other value must be the current id, so a walk cannot be resumed after the position has
// moved to another object.
int SpatialFile::nextFeatureId(int previousId)
{
    if (fileState == State::Writing) {
        CPLError(CE_Failure, CPLE_AppDefined, "GetNextFeatureId() cannot be called after write operation");
        return -1;
    }
    if (accessMode == QIODevice::WriteOnly && reopenReadWrite() != 0)
        return -1;
    enterReading();
    if (!mapDevice)
        return -1;
    if (previousId == -1 || previousId == 0) {
        curId = -1;
        if (!loadNextMatchingObjectBlock(true))
            return -1;
    } else if (previousId != curId) {
        CPLError(CE_Failure, CPLE_AppDefined, "TABMAPFile::GetNextFeatureId(%d) called out of sequence.", previousId);
        return -1;
    }
    // A block can meet the window while none of its records does, so blocks are loaded until one
    // yields an id.
    for (;;) {
        const int id = advanceToNextSpatialObject();
        if (id != -1) {
            curType = curObjectBlock->currentObjectType();
            curId = id;
            curAddress = curObjectBlock->startAddress() + curObjectBlock->currentObjectOffset();
            return id;
        }
        if (!loadNextMatchingObjectBlock(false))
            return -1;
    }
}

bool SpatialFile::loadNextMatchingObjectBlock(bool first)
{
    if (first) {
        if (!header || header->firstIndexBlock == 0)
            return false;
        // The walk works on its own copy of the filter, so a filter changed halfway does not alter
        // which records of this walk match.
        walkWindow = filter;
        if (accessMode == QIODevice::ReadOnly)
            return startTreeWalk() && nextTreeBlock();
        cursor = indexCursor();
    }
    if (treeWalk)
        return nextTreeBlock();
    if (!cursor || !cursor->moveNext())
        return false;
    return pushBlock(cursor->item().block) != nullptr;
}

bool SpatialFile::startTreeWalk()
{
    // Cleared first, so that a failed start does not leave an earlier walk running.
    treeWalk = false;
    // The tree is built once and reused; later walks only restart it with their window.
    if (!readOnlyTree) {
        const int root = header->firstIndexBlock;
        const auto reader = [this](int address, std::vector<IndexBlockEntry> &entries) {
            return readWalkBlock(address, entries);
        };
        std::vector<IndexBlockEntry> entries;
        switch (readWalkBlock(root, entries)) {
        case ReadOnlyTree::Kind::Index:
            readOnlyTree = std::make_unique<ReadOnlyTree>(
                header->regularBlockSize, int(mapDevice->size() / header->regularBlockSize), root, entries, reader);
            break;
        case ReadOnlyTree::Kind::Object:
            // A file of one object block: no entry gives its bounds, its objects do.
            readOnlyTree = std::make_unique<ReadOnlyTree>(root, walkBlock->actualMBR(*header), reader);
            break;
        default:
            CPLError(CE_Failure, CPLE_AppDefined, "Cannot find first index block at offset %d", root);
            return false;
        }
    }
    readOnlyTree->start(walkWindow);
    treeWalk = true;
    return true;
}

bool SpatialFile::nextTreeBlock()
{
    const int address = readOnlyTree ? readOnlyTree->next() : -1;
    if (address < 0)
        return false;
    // The block just read becomes current; the one walked before takes the next read.
    std::swap(curObjectBlock, walkBlock);
    curAddress = address;
    // The block is current but no record in it is selected yet; nextFeatureId() fills in type, id
    // and address once one matches.
    curType = 0;
    curId = -1;
    return true;
}

// Reads one block for the tree and reports its kind. Entries of an index block are appended, so
// the caller passes in an empty vector; an object block is left in walkBlock for nextTreeBlock()
// to swap in. The byte buffer and both block objects are reused from call to call.
ReadOnlyTree::Kind SpatialFile::readWalkBlock(int address, std::vector<IndexBlockEntry> &entries)
{
    if (!readBlockBytes(address, walkBytes))
        return ReadOnlyTree::Kind::Unread;
    const int bs = header->regularBlockSize;
    if (walkBytes[0] == IndexBlockType) {
        if (!walkIndexBlock)
            walkIndexBlock = std::make_unique<IndexBlock>(accessMode);
        if (walkIndexBlock->initBlockFromSwap(walkBytes, bs, bs, mapDevice.get(), address) != 0)
            return ReadOnlyTree::Kind::Unread;
        for (int i = 0; i < walkIndexBlock->numEntries(); ++i)
            entries.push_back(*walkIndexBlock->entry(i));
        return ReadOnlyTree::Kind::Index;
    }
    // Needed again after the first swap if there was no current block to trade for.
    if (!walkBlock)
        walkBlock = store(std::make_unique<ObjectBlock>(accessMode));
    return walkBlock->initBlockFromSwap(walkBytes, bs, bs, mapDevice.get(), address) == 0 ? ReadOnlyTree::Kind::Object
                                                                                        : ReadOnlyTree::Kind::Unread;
}

// Returns the next matching id in the current block, or -1 when the block is done. Outside a walk
// the window is not applied and each record with a nonzero id counts.
int SpatialFile::advanceToNextSpatialObject()
{
    if (!curObjectBlock)
        return -1;
    for (;;) {
        if (!cursor && !treeWalk) {
            const int id = curObjectBlock->advanceToNextObject(*header);
            // Ids start at 1; a damaged record's 0 would make the caller's next call start the walk again.
            if (id != 0)
                return id;
            continue;
        }
        // Most records keep their bounds at a fixed place: no object is built for a record the window skips.
        const int id = curObjectBlock->advanceToNextObjectIn(*header, walkWindow);
        if (id != ObjectBlock::NeedsReader)
            return id;
        // Reading the object moves the block's position, so the record's offset and id are saved
        // first.
        const int offset = curObjectBlock->currentObjectOffset();
        const int readerId = curObjectBlock->currentObjectId();
        ObjHeader *obj = mbrProbe.object(GeomType(curObjectBlock->currentObjectType()), readerId);
        if (!obj || obj->readObj(*curObjectBlock) != 0) {
            curObjectBlock->rewind();
            return -1;
        }
        if (SpatialIndex::Cursor::isIntersecting(walkWindow, obj->mbr)) {
            // Back to the record itself, as if its bounds had not been read.
            curObjectBlock->gotoByteInBlock(offset);
            return readerId;
        }
    }
}

// Lists the object blocks that meet the filter, for windowIds() to read afterwards. The list is
// also empty when the file is not read-only and memory-mapped, so an empty result does not prove
// that nothing matches.
std::vector<int> SpatialFile::windowObjectBlocks()
{
    std::vector<int> blocks;
    const auto *file = dynamic_cast<const utils::RandomFile *>(mapDevice.get());
    if (fileState == State::Writing || accessMode != QIODevice::ReadOnly || !file || !file->mappedData() || !header
        || header->firstIndexBlock == 0)
        return blocks;
    enterReading();
    walkWindow = filter;
    if (!startTreeWalk())
        return blocks;
    for (int address = readOnlyTree->next(false); address >= 0; address = readOnlyTree->next(false))
        blocks.push_back(address);
    // The next walk starts from the tree's root again.
    treeWalk = false;
    invalidateCurObj();
    return blocks;
}

// Appends the matching ids of the given blocks. It works on a local block and the mapped bytes,
// leaving the device position and the current object alone, and tests against the walkWindow that
// windowObjectBlocks() set. On -1 the vector may already hold ids from earlier blocks.
int SpatialFile::windowIds(const int *blocks, std::size_t count, std::vector<int> &ids) const
{
    const auto *file = dynamic_cast<const utils::RandomFile *>(mapDevice.get());
    const uchar *bytes = file ? file->mappedData() : nullptr;
    if (!bytes || !header)
        return -1;
    const int bs = header->regularBlockSize;
    const qint64 size = file->size();
    ObjectBlock block(QIODevice::ReadOnly);
    Buf data;
    for (std::size_t i = 0; i < count; ++i) {
        const int address = blocks[i];
        // Widened to 64 bits, since address + bs could overflow an int near the 2 GiB limit.
        if (bs <= 0 || address < 0 || qint64(address) + bs > size)
            return -1;
        data.assign(bytes + address, bytes + address + bs);
        if (block.initBlockFromSwap(data, bs, bs, nullptr, address) != 0)
            return -1;
        for (int id = block.advanceToNextObjectIn(*header, walkWindow); id != -1;
             id = block.advanceToNextObjectIn(*header, walkWindow)) {
            // Bounds that need a full object cannot be tested here; the whole call gives up, as
            // mbrProbe belongs to the ordinary walk.
            if (id == ObjectBlock::NeedsReader)
                return -1;
            ids.push_back(id);
        }
    }
    return 0;
}

// Ends both kinds of walk and writes out what is pending. Once the state is no longer Writing,
// moveToObjId() and nextFeatureId() stop refusing calls.
void SpatialFile::resetReading()
{
    if (fileState == State::Writing)
        commitObjAndCoordBlocks(false);
    if (index)
        index->flush();
    cursor.reset();
    treeWalk = false;
    if (fileState == State::Writing)
        fileState = State::Modified;
    leaveReading();
}

Bounds<int> SpatialFile::curObjectBlockMBR()
{
    if (!curObjectBlock || !header)
        return emptyBounds();
    // Measuring the block may move its position, so the caller's place is saved and put back.
    const int pos = curObjectBlock->curPosition();
    const Bounds<int> b = curObjectBlock->actualMBR(*header);
    curObjectBlock->gotoByteInBlock(pos);
    return b;
}

// ---- Blocks for readers ----------------------------------------------------------

void SpatialFile::setCurrentObjectBlock(ObjectBlock *block)
{
    // Takes ownership, so the caller must have released its own guard. A new guard on the block
    // already held would free it while still pointing to it.
    if (curObjectBlock.get() != block)
        curObjectBlock = BlockGuard<ObjectBlock>(storage, block);
}

// Fills the buffer with exactly one block. A short read counts as failure, so an incomplete block
// at the end of the file is refused. Success implies a positive block size, which lets callers
// look at the first byte without a check.
bool SpatialFile::readBlockBytes(int address, Buf &data)
{
    const int bs = header ? header->regularBlockSize : 0;
    data.resize(size_t(std::max(bs, 0)));
    if (!mapDevice || bs <= 0 || address < 0 || address > mapDevice->size() || !mapDevice->seek(address)
        || mapDevice->read(reinterpret_cast<char *>(data.data()), bs) != bs) {
        CPLError(CE_Failure, CPLE_FileIO, "GetIndexBlock() failed reading %d bytes at offset %d.", bs, address);
        return false;
    }
    return true;
}

BlockGuard<RawBlock> SpatialFile::indexObjectBlock(int address)
{
    const int bs = header ? header->regularBlockSize : 0;
    Buf data;
    if (!readBlockBytes(address, data))
        return {};
    std::unique_ptr<RawBlock> made;
    if (data[0] == IndexBlockType)
        made = std::make_unique<IndexBlock>(accessMode);
    else
        made = std::make_unique<ObjectBlock>(accessMode);
    BlockGuard<RawBlock> block = store(std::move(made));
    if (block->initBlockFromData(std::move(data), bs, bs, mapDevice.get(), address) != 0)
        return {};
    return block;
}

// Makes the object block at this address current with no record selected. The returned pointer
// stays owned by the file; null means the block could not be read or holds no objects, and the old
// position is then kept.
RawBlock *SpatialFile::pushBlock(int address)
{
    BlockGuard<RawBlock> block = indexObjectBlock(address);
    auto *objects = dynamic_cast<ObjectBlock *>(block.get());
    if (!objects || block->data()[0] != ObjectBlockType)
        return nullptr;
    block.take();
    setCurrentObjectBlock(objects);
    curAddress = address;
    curType = 0;
    curId = -1;
    return objects;
}

// The caller owns the result, which is placed just behind the block header.
std::unique_ptr<ToolBlock> SpatialFile::toolBlock(int address)
{
    auto block = std::make_unique<ToolBlock>(QIODevice::ReadOnly);
    if (!mapDevice || !header || block->readFromFile(*mapDevice, address, header->regularBlockSize) != 0
        || block->gotoByteInBlock(ToolBlock::HeaderSize) != 0)
        return nullptr;
    return block;
}

// The caller must make sure that the device and the header exist.
BlockGuard<RawBlock> SpatialFile::fetchBlock(int address)
{
    return {storage, RawBlock::createBlockFromFile(storage, *mapDevice, address, header->regularBlockSize, true,
                                                   QIODevice::ReadWrite)};
}

void SpatialFile::ensureCoordBlock()
{
    if (curCoord)
        return;
    curCoord = store(std::make_unique<CoordBlock>(accessMode));
    // Address 0 is only a start value; coordBlock() moves the block to the wanted address.
    curCoord->initNewBlock(mapDevice.get(), header->regularBlockSize, 0);
    curCoord->setBlockManager(&manager);
}

RawBlock *SpatialFile::coordBlock(int address)
{
    if (!header || !mapDevice)
        return nullptr;
    ensureCoordBlock();
    const int bs = header->regularBlockSize;
    if (curCoord->gotoByteInFile(address, true) != 0)
        return nullptr;
    // An address at a block start would point to the header, so reading begins behind it. With
    // 512-byte blocks this applies to 1024 but not to 1100.
    if (address % bs == 0 && curCoord->gotoByteInBlock(CoordBlock::HeaderSize) != 0)
        return nullptr;
    return curCoord.get();
}

// Reads the link of a free block: two bytes of type, then four bytes of address, low byte first.
// The link is 0 at the end of the chain and also on failure.
int SpatialFile::garbageBlock(int address, int &next)
{
    next = 0;
    unsigned char bytes[6];
    if (!mapDevice || address < 0 || address > mapDevice->size() || !mapDevice->seek(address)
        || mapDevice->read(reinterpret_cast<char *>(bytes), 6) != 6) {
        CPLError(CE_Failure, CPLE_AppDefined, "Cannot read garbage block at offset %d", address);
        return -1;
    }
    const int type = bytes[0] | bytes[1] << 8;
    if (type != GarbageBlockType) {
        CPLError(CE_Failure, CPLE_AppDefined, "Got block type (%d) instead of %d at offset %d", type,
                 int(GarbageBlockType), address);
        return -1;
    }
    // Built byte by byte, so the host's byte order does not matter: 00 06 00 00 gives 6 << 8 =
    // 1536. The unsigned casts keep a high top byte from being shifted into an int's sign bit.
    next = int(unsigned(bytes[2]) | unsigned(bytes[3]) << 8 | unsigned(bytes[4]) << 16 | unsigned(bytes[5]) << 24);
    return 0;
}

} // namespace norvia::mimap
