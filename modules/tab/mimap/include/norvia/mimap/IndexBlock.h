/*
 * Holds the entries of one R-tree node in a vector beside the raw block, to be read, appended or
 * looked up by index. Room is worked out from the vector's size and the block size, so the two
 * must stay in step.
 */
#pragma once
// An inner node of the R-tree: up to (blockSize - 4) / 20 entries of bounds and child address.

#include <norvia/mimap/RawBlock.h>

#include <vector>

namespace norvia::mimap {

struct IndexBlockEntry
{
    Bounds<int> bounds;
    int childAddress = 0;
};

class IndexBlock : public RawBlock
{
public:
    static constexpr int HeaderSize = 4;
    static constexpr int EntrySize = 20;

    explicit IndexBlock(QIODevice::OpenMode mode);

    int initBlockFromData(Buf data, int blockSize, int sizeUsed, QIODevice *device, int offset) override;
    int initNewBlock(QIODevice *device, int blockSize, int offset) override;
    int commitToFile() override;
    int blockClass() const override { return IndexBlockType; }

    int readAllEntries(int n);
    int readNextEntry(IndexBlockEntry &entry);
    int writeNextEntry(const IndexBlockEntry &entry);
    int insertEntry(const Bounds<int> &bounds, int childAddress);
    const IndexBlockEntry *entry(int i) const;
    int numEntries() const { return int(entries.size()); }
    // The division drops a remainder too small for an entry: a 512-byte block gives (512 - 4) / 20
    // = 25 entries and leaves 8 bytes unused.
    int numFreeEntries() const { return (blockSize - HeaderSize) / EntrySize - numEntries(); }

private:
    int readEntry(IndexBlockEntry &entry);

    std::vector<IndexBlockEntry> entries;
};

} // namespace norvia::mimap
