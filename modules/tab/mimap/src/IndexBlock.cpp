/*
 * Holds one index block as a vector of entries, each a bounding box and a child address, on top of
 * the byte buffer of RawBlock. initBlockFromData() fills the vector from the buffer, insertEntry()
 * changes the vector alone, and commitToFile() writes header and entries back into the buffer
 * before the base class stores it. readNextEntry() and writeNextEntry() work on the buffer instead
 * and share its position curPos.
 */
#include <norvia/mimap/IndexBlock.h>

#include <cpl_error.h>

namespace norvia::mimap {

IndexBlock::IndexBlock(QIODevice::OpenMode mode) : RawBlock(mode, true)
{
    // Room for the entries of a 512-byte block; larger blocks grow it once.
    entries.reserve(25);
}

int IndexBlock::initBlockFromData(Buf data, int size, int used, QIODevice *dev, int offset)
{
    RawBlock::initBlockFromData(std::move(data), size, used, dev, offset);
    entries.clear();
    if (validateBlockType(IndexBlockType) != 0) {
        // An empty buffer marks the block as unusable: commitToFile() then refuses it.
        clearBuffer();
        return -1;
    }
    // The entry count follows the two-byte block type; zero or less leaves the block without
    // entries.
    gotoByteInBlock(2);
    const int n = readInt16();
    if (n > 0 && readAllEntries(n) != 0) {
        entries.clear();
        clearBuffer();
        return -1;
    }
    return 0;
}

int IndexBlock::readAllEntries(int n)
{
    if (n <= 0)
        return 0;
    if (gotoByteInBlock(HeaderSize) != 0)
        return -1;
    entries.assign(size_t(n), IndexBlockEntry{{-1, -1, -1, -1}, -1});
    for (IndexBlockEntry &e : entries)
        if (readEntry(e) != 0)
            return -1;
    return 0;
}

int IndexBlock::readEntry(IndexBlockEntry &e)
{
    int v[5];
    // Reading into a local array first leaves e untouched if the read fails.
    if (readInts(v, 5) != 0)
        return -1;
    e.bounds = {v[0], v[1], v[2], v[3]};
    e.childAddress = v[4];
    return 0;
}

// Returns -1 at the end of the entries as well as on failure. A position inside the header is
// moved to the first entry.
int IndexBlock::readNextEntry(IndexBlockEntry &e)
{
    if (curPos < HeaderSize && gotoByteInBlock(HeaderSize) != 0)
        return -1;
    if (curPos >= HeaderSize + EntrySize * numEntries())
        return -1;
    return readEntry(e);
}

int IndexBlock::writeNextEntry(const IndexBlockEntry &e)
{
    // In commitToFile() the two shorts of the header have already moved the position to 4, so the
    // entries follow on without a jump.
    if (curPos <= 3 && gotoByteInBlock(HeaderSize) != 0)
        return -1;
    if (writeBounds(e.bounds) != 0 || writeInt32(e.childAddress) != 0)
        return -1;
    return 0;
}

int IndexBlock::insertEntry(const Bounds<int> &b, int childAddress)
{
    if (!(accessMode & QIODevice::WriteOnly)) {
        CPLError(CE_Failure, CPLE_AssertionFailed, "Failed adding index entry: File not opened for write access.");
        return -1;
    }
    if (numFreeEntries() <= 0) {
        CPLError(CE_Failure, CPLE_AssertionFailed, "Current Block Index is full, cannot add new entry.");
        return -1;
    }
    entries.push_back({b, childAddress});
    modified = true;
    return 0;
}

// The pointer leads into the vector, so a later insertEntry() may invalidate it.
const IndexBlockEntry *IndexBlock::entry(int i) const
{
    return i >= 0 && i < numEntries() ? &entries[size_t(i)] : nullptr;
}

int IndexBlock::commitToFile()
{
    if (buffer.empty()) {
        CPLError(CE_Failure, CPLE_AssertionFailed, "CommitToFile(): Block has not been initialized yet!");
        return -1;
    }
    if (!modified)
        return 0;
    if (gotoByteInBlock(0) != 0 || writeInt16(IndexBlockType) != 0 || writeInt16(short(numEntries())) != 0)
        return -1;
    for (const IndexBlockEntry &e : entries)
        if (writeNextEntry(e) != 0)
            return -1;
    return RawBlock::commitToFile();
}

int IndexBlock::initNewBlock(QIODevice *dev, int size, int offset)
{
    RawBlock::initNewBlock(dev, size, offset);
    entries.clear();
    // A block at offset 0 gets no header here; commitToFile() writes one once the block is
    // modified.
    if ((accessMode & QIODevice::WriteOnly) && offset != 0) {
        if (gotoByteInBlock(0) != 0 || writeInt16(IndexBlockType) != 0 || writeInt16(0) != 0)
            return -1;
    }
    return 0;
}

} // namespace norvia::mimap
