/*
 * Reads a MAP file from its header outwards and returns the disagreements it finds as text, one
 * per line. The tree walk and the tool chain first gather the addresses in use; the free chain is
 * then held against that set, and the ID entries last, against the object blocks the walk
 * recorded. That order matters, since each later step relies on sets filled earlier. The header,
 * block size and fault text are members reset by each check, so one checker can serve several
 * files in turn but not at the same time.
 */
#pragma once
// Structural checks of a MAP/ID pair on disk: the tree, the free chain and
// the ID file agree with one another. Every spatial-file test runs them.

#include "MapWalk.h"

#include <norvia/mimap/SpatialFile.h>

#include <QFile>
#include <QString>

#include <map>
#include <set>
#include <sstream>
#include <string>

namespace norvia::mimap::testing {

struct MapFacts
{
    std::set<int> objectBlocks;
    std::set<int> indexBlocks;
    std::set<int> freeBlocks;
    // Holds only the entries that passed the ID checks; an entry that raised a fault is left out.
    std::map<int, int> liveRecords; // id -> address
    // A root that is itself an object block gives 2, and an index root directly above object
    // blocks gives 3.
    int depth = 0;
};

class InvariantChecker
{
public:
    // Empty when every invariant holds, else the faults found.
    std::string check(const QString &mapPath, const QString &idPath, MapFacts *facts = nullptr)
    {
        faults.str({});
        MapFacts f;
        QFile map(mapPath);
        if (!map.open(QIODevice::ReadOnly))
            return "cannot open MAP";
        header = readHeader(map);
        if (!header)
            return "no header";
        bs = header->regularBlockSize;
        // Addresses 0 and 512 count as taken from the start, so a tree entry pointing at either is
        // reported as reached twice, and a free block at 512 as both live and free.
        std::set<int> live{0, 512};
        if (header->firstIndexBlock != 0)
            walk(map, header->firstIndexBlock, nullptr, 1, f, live);
        // The tool chain only adds to the live set. The guard ends the loop after 300 blocks
        // should the chain never terminate.
        for (int a = header->firstToolBlock, guard = 0; a > 0 && guard < 300; ++guard) {
            live.insert(a);
            ToolBlock t(QIODevice::ReadOnly);
            if (t.readFromFile(map, a, bs) != 0)
                break;
            a = t.nextToolBlock;
        }
        for (int a = header->firstGarbageBlock, guard = 0; a != 0 && guard < 100000; ++guard) {
            // A failed insert means the address was already visited, which catches a cycle on its
            // first repeat.
            if (!f.freeBlocks.insert(a).second) {
                fault("free chain loops at " + std::to_string(a));
                break;
            }
            RawBlock b(QIODevice::ReadOnly, true);
            if (b.readFromFile(map, a, bs) != 0 || b.blockType() != GarbageBlockType) {
                fault("free chain block " + std::to_string(a) + " is not free");
                break;
            }
            // A free block keeps the address of the next one at byte 2; 0 ends the chain.
            b.gotoByteInBlock(2);
            a = b.readInt32();
        }
        for (int a : f.freeBlocks)
            if (live.count(a))
                fault("block " + std::to_string(a) + " is live and free");
        QFile id(idPath);
        if (!id.open(QIODevice::ReadOnly))
            fault("cannot open ID");
        const QByteArray ids = id.readAll();
        for (int i = 0; i + 4 <= ids.size(); i += 4) {
            const int ptr = qFromLittleEndian<qint32>(ids.constData() + i);
            // Ids start at 1 and take four bytes each, so bytes 8 to 11 belong to id 3.
            const int objId = i / 4 + 1;
            // An id without a positive address has no record to look up and is not a fault.
            if (ptr <= 0)
                continue;
            ObjectBlock block(QIODevice::ReadOnly);
            auto rec = readRecordAt(map, *header, ptr, block);
            if (!rec || rec->id != objId)
                fault("ID entry " + std::to_string(objId) + " points at no such record");
            else if (!f.objectBlocks.count(ptr - ptr % bs))
                fault("ID entry " + std::to_string(objId) + " points into a block outside the tree");
            else
                f.liveRecords[objId] = ptr;
        }
        // Reached only when the MAP opened and had a header; after an earlier return the caller's
        // facts are unchanged.
        if (facts)
            *facts = f;
        return faults.str();
    }

    // The in-memory free set of an open, synchronised file against its chain on disk.
    static std::set<int> freeSet(const SpatialFile &file)
    {
        std::set<int> r;
        // Popping consumes the chain, so it is done on a local copy of the block manager, until
        // its first free address is 0.
        for (BlockManager rest = file.blockManager(); rest.firstGarbageBlock() != 0;)
            r.insert(rest.popGarbageBlock());
        return r;
    }

private:
    void fault(const std::string &s) { faults << s << "\n"; }

    // Edges are inclusive, so a box that touches or equals the outer one passes.
    static bool within(const Bounds<int> &inner, const Bounds<int> &outer)
    {
        return outer.xmin <= inner.xmin && inner.xmax <= outer.xmax && outer.ymin <= inner.ymin
            && inner.ymax <= outer.ymax;
    }

    void walk(QFile &map, int address, const Bounds<int> *parentBounds, int level, MapFacts &f, std::set<int> &live)
    {
        // Marking the address before descending also stops the recursion when an index entry
        // points back to an ancestor.
        if (!live.insert(address).second) {
            fault("block " + std::to_string(address) + " reached twice");
            return;
        }
        f.depth = std::max(f.depth, level + 1);
        // The block is first read untyped, because its first byte decides which class should read
        // it again.
        RawBlock probe(QIODevice::ReadOnly, true);
        if (probe.readFromFile(map, address, bs) != 0) {
            fault("unreadable block " + std::to_string(address));
            return;
        }
        if (probe.data()[0] == IndexBlockType) {
            IndexBlock block(QIODevice::ReadOnly);
            block.readFromFile(map, address, bs);
            f.indexBlocks.insert(address);
            // With 512-byte blocks the limit is (512 - 4) / 20, which is 25 entries.
            if (block.numEntries() > (bs - 4) / 20)
                fault("index block over capacity");
            Bounds<int> all = emptyBounds();
            for (int i = 0; i < block.numEntries(); ++i)
                expandBounds(all, block.entry(i)->bounds);
            // Only the root has no parent bounds. The union of its entries must equal the header
            // bounds exactly, while lower levels need only lie inside their parent entry.
            if (!parentBounds && block.numEntries() > 0 && all != header->bounds)
                fault("header bounds differ from the root's");
            for (int i = 0; i < block.numEntries(); ++i) {
                const IndexBlockEntry e = *block.entry(i);
                if (parentBounds && !within(e.bounds, *parentBounds))
                    fault("child " + std::to_string(e.childAddress) + " outside its parent's bounds");
                walk(map, e.childAddress, &e.bounds, level + 1, f, live);
            }
            return;
        }
        if (probe.data()[0] != ObjectBlockType) {
            fault("block " + std::to_string(address) + " in the tree is neither index nor object block");
            return;
        }
        ObjectBlock block(QIODevice::ReadOnly);
        block.readFromFile(map, address, bs);
        f.objectBlocks.insert(address);
        const Bounds<int> actual = block.actualMBR(*header);
        // A box with xmin above xmax holds no extent, so it is not compared with the index entry.
        if (parentBounds && actual.xmin <= actual.xmax && !within(actual, *parentBounds))
            fault("objects of block " + std::to_string(address) + " outside its index entry");
        for (int a = block.firstCoordBlock, guard = 0; a > 0 && guard < 10000; ++guard) {
            if (!live.insert(a).second && guard == 0)
                fault("coordinate block " + std::to_string(a) + " shared");
            CoordBlock c(QIODevice::ReadOnly);
            if (c.readFromFile(map, a, bs) != 0)
                break;
            a = c.nextCoordBlock;
        }
    }

    // Set by check before walk runs, which dereferences it without testing.
    std::unique_ptr<HeaderBlock> header;
    // Replaced by the header's block size on each check, before any tree, tool or free block is
    // read.
    int bs = 512;
    std::ostringstream faults;
};

} // namespace norvia::mimap::testing
