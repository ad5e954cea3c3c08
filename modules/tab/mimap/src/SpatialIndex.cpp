/*
 * Keeps the R-tree that leads from an area to the object blocks of a map file, and chooses the
 * block for a new object. The tree lives in maps keyed by block address, with 0 for the root, and
 * ensureLoaded reads a node when a walk or a choice reaches it. Insertion runs from addObjectBlock
 * through chooseIndexBlock to addBlock, which splits full nodes upwards; removal dissolves nodes
 * with too few children and inserts their object blocks again. Changed nodes are gathered in dirty
 * and written by flush. Cached positions point into the maps, so erasing an entry must reset them.
 */
#include <norvia/mimap/SpatialFile.h>
#include <norvia/mimap/SpatialIndex.h>

#include <cpl_error.h>

#include <algorithm>
#include <limits>

namespace norvia::mimap {

namespace {

constexpr int64_t Largest = std::numeric_limits<int64_t>::max();

// A point or a line, where minimum and maximum are equal, is valid; only inverted bounds are not.
bool valid(const Bounds<int> &b) { return b.xmax >= b.xmin && b.ymax >= b.ymin; }

// Widened to 64 bits before the subtraction: a box of 100000 by 100000 already has an area of
// 10000000000. Points and lines have area 0.
int64_t area(const Bounds<int> &b) { return (int64_t(b.xmax) - b.xmin) * (int64_t(b.ymax) - b.ymin); }

Bounds<int> unite(Bounds<int> a, const Bounds<int> &b)
{
    a.xmin = std::min(a.xmin, b.xmin);
    a.ymin = std::min(a.ymin, b.ymin);
    a.xmax = std::max(a.xmax, b.xmax);
    a.ymax = std::max(a.ymax, b.ymax);
    return a;
}

// Takes the inner box first and the enclosing one second, while growth and intersects take the
// stored box first. Shared edges count as inside.
bool inside(const Bounds<int> &n, const Bounds<int> &b)
{
    return b.xmin <= n.xmin && n.xmax <= b.xmax && b.ymin <= n.ymin && n.ymax <= b.ymax;
}

bool intersects(const Bounds<int> &b, const Bounds<int> &n)
{
    return b.xmin <= n.xmax && n.xmin <= b.xmax && b.ymin <= n.ymax && n.ymin <= b.ymax;
}

// The area b must gain to cover n: (0,0)-(10,10) and the point (15,0) give 150 - 100 = 50. Zero
// does not prove that n lies inside, since two points on one horizontal line unite to a box
// without area.
int64_t growth(const Bounds<int> &b, const Bounds<int> &n) { return area(unite(b, n)) - area(b); }

} // namespace

namespace rtree {

std::pair<int, int> distantEntriesGuttmanLinear(const EntryGenerator &next)
{
    IndexBlockEntry e;
    Bounds<int> all = emptyBounds();
    IndexBlockEntry hiXmin, loXmax, hiYmin, loYmax;
    bool any = false;
    while (next(e)) {
        if (!any) {
            // The first entry stands for all four extremes, so a single entry yields the same
            // address twice. Callers must replace one of the two.
            hiXmin = loXmax = hiYmin = loYmax = e;
            any = true;
        } else {
            if (e.bounds.xmin > hiXmin.bounds.xmin) hiXmin = e;
            if (e.bounds.xmax < loXmax.bounds.xmax) loXmax = e;
            if (e.bounds.ymin > hiYmin.bounds.ymin) hiYmin = e;
            if (e.bounds.ymax < loYmax.bounds.ymax) loYmax = e;
        }
        all = unite(all, e.bounds);
    }
    if (!any)
        return {-1, -1};
    // The gap on each axis is weighed against the full extent on that axis. With a gap of 20 in a
    // width of 100 and a gap of 15 in a height of 50, 100 * 15 is not less than 50 * 20, so the
    // vertical pair wins. Multiplying crosswise also avoids dividing by an extent of 0.
    const int64_t sepX = int64_t(hiXmin.bounds.xmin) - loXmax.bounds.xmax;
    const int64_t sepY = int64_t(hiYmin.bounds.ymin) - loYmax.bounds.ymax;
    const int64_t width = int64_t(all.xmax) - all.xmin;
    const int64_t height = int64_t(all.ymax) - all.ymin;
    // Compared in long double: the products of 32-bit spans may pass 63 bits.
    if ((long double)width * sepY < (long double)height * sepX)
        return {hiXmin.childAddress, loXmax.childAddress};
    return {hiYmin.childAddress, loYmax.childAddress};
}

std::pair<int, int> distantEntriesGuttmanQuadratic(const EntryGenerator &next)
{
    std::vector<IndexBlockEntry> seen;
    IndexBlockEntry e;
    std::pair<int, int> best{-1, -1};
    int64_t bestD = std::numeric_limits<int64_t>::min();
    bool found = false;
    while (next(e)) {
        for (const auto &p : seen) {
            // The area wasted if both boxes shared a node. Two boxes of 10 by 10 with a gap of 10
            // between them unite to 300, so d is 300 - 200 = 100. Overlapping boxes can give a
            // negative value, hence the very low start of bestD.
            const int64_t d = area(unite(p.bounds, e.bounds)) - area(p.bounds) - area(e.bounds);
            if (!found || d > bestD) {
                bestD = d;
                best = {p.childAddress, e.childAddress};
                found = true;
            }
        }
        seen.push_back(e);
    }
    return best;
}

std::pair<int, int> distantEntries(EntriesDistance distance, const EntryGenerator &next)
{
    return distance == EntriesDistance::GuttmanQuadratic ? distantEntriesGuttmanQuadratic(next)
                                                          : distantEntriesGuttmanLinear(next);
}

Point2D<int> centrePoint(const Bounds<int> &b)
{
    // Rounds towards minus infinity on both sides of zero: 3 and 4 give 3, -4 and -3 give -4. The
    // sum is formed in 64 bits so that two large coordinates cannot overflow.
    const auto mid = [](int a, int c) {
        const int64_t s = int64_t(a) + c;
        return int(s >= 0 ? s / 2 : -((-s + 1) / 2));
    };
    return {mid(b.xmin, b.xmax), mid(b.ymin, b.ymax)};
}

} // namespace rtree

// ---- Cursor ----------------------------------------------------------------

bool SpatialIndex::Cursor::isIn(const Bounds<int> &w, const Bounds<int> &b) { return inside(w, b); }

// Without a predicate the walk accepts blocks that intersect the window. The constructor already
// goes to the first match, so creating a cursor can read blocks from the file.
SpatialIndex::Cursor::Cursor(SpatialIndex &tree, const Bounds<int> &searchWindow, Predicate accepts)
    : index(tree), window(searchWindow), intersecting(!accepts),
      predicate(accepts ? std::move(accepts) : Predicate(&Cursor::isIntersecting))
{
    loadChain(current, 0);
}

// Looks among the children of node above the address after for the first that leads to an accepted
// object block, and extends chain down to it. When there is none, the result is false and chain is
// as it was.
bool SpatialIndex::Cursor::scanChildren(std::vector<int> &chain, int node, int after)
{
    // Children are re-read from the tree at each step: loading may add pairs.
    for (auto it = index.children.upper_bound({node, after}); it != index.children.end() && it->first == node;) {
        const int c = it->second;
        // The parent's entry gave the child's bounds: a child outside the window is not read at all.
        const auto known = index.bounds.find(c);
        const bool passes = known == index.bounds.end() || predicate(window, known->second);
        if (tooDeep)
            return false;
        // The bounds are tested before enter, so a child outside the window is not marked as
        // visited. Bounds not known yet let the child pass; they are tested below once the block
        // is read.
        const EntryPos e = passes && enter(chain, c) ? index.ensureLoaded(c, node) : index.end();
        const auto b = index.bounds.find(c);
        if (e != index.end() && b != index.bounds.end() && predicate(window, b->second)) {
            if (e->second.isObjectBlock) {
                chain.push_back(c);
                return true;
            }
            if (loadChain(chain, c))
                return true;
        }
        it = index.children.upper_bound({node, c});
    }
    return false;
}

// Guards the walk against damaged trees. Too great a depth sets tooDeep and ends the whole walk,
// while a block reached a second time is only skipped, so a loop of nodes cannot run forever.
bool SpatialIndex::Cursor::enter(const std::vector<int> &chain, int node)
{
    if (chain.size() >= MaxDepth) {
        CPLError(CE_Failure, CPLE_FileIO, "Index block at offset %d lies deeper than %d levels: the spatial index is damaged",
                 node, int(MaxDepth));
        tooDeep = true;
        return false;
    }
    if (!entered.insert(node).second) {
        CPLError(CE_Warning, CPLE_FileIO, "Block at offset %d is reached twice in the spatial index: read once", node);
        return false;
    }
    return true;
}

bool SpatialIndex::Cursor::loadChain(std::vector<int> &chain, int node)
{
    // Only the root is loaded here; scanChildren loads any other node before it calls this method.
    if (node == 0 && index.ensureLoaded(0, 0) == index.end())
        return false;
    chain.push_back(node);
    // The lowest int lies below every block address, so the scan starts with the first child.
    if (scanChildren(chain, node, INT32_MIN))
        return true;
    chain.pop_back();
    return false;
}

// Continues behind the last block found. From the chain 0, 1024, 4096 it drops 4096 and scans the
// children of 1024 above 4096; if there are none, it drops 1024 and scans the root above 1024.
// Dropping the root leaves the chain empty, which ends the walk.
void SpatialIndex::Cursor::advanceChain(std::vector<int> &chain)
{
    while (!chain.empty() && !tooDeep) {
        const int a = chain.back();
        chain.pop_back();
        if (a == 0 || chain.empty())
            return;
        if (scanChildren(chain, chain.back(), a))
            return;
    }
}

bool SpatialIndex::Cursor::moveNext()
{
    // The next block is found only when asked for: a walk that stops early reads no block beyond.
    if (started && !current.empty())
        advanceChain(current);
    started = true;
    // A damaged tree ends the walk without an item, even if part of a path had been built.
    if (tooDeep)
        current.clear();
    return !current.empty();
}

IndexEntry SpatialIndex::Cursor::item() const
{
    IndexEntry r;
    if (current.empty())
        return r;
    const int block = current.back();
    const auto b = index.bounds.find(block);
    if (b == index.bounds.end())
        return r;
    r.bounds = b->second;
    r.block = block;
    r.parent = current.size() >= 2 ? current[current.size() - 2] : 0;
    return r;
}

// ---- Loading and upkeep ------------------------------------------------------

SpatialIndex::SpatialIndex(SpatialFile &owner) : file(owner)
{
    const int size = file.headerBlock()->regularBlockSize;
    // Sizes are counted in units of 512 bytes, so a block of 2048 bytes gives 4. The capacity is
    // the number of whole entries that fit behind the block header, and a node is meant to keep
    // about a third of them when it is split.
    blockUnits = (size / 512) % 64;
    nodeCapacity = ((blockUnits * 512 - IndexBlock::HeaderSize) / IndexBlock::EntrySize) % 2048;
    minFill = nodeCapacity / 3;
    // Brings in the root at once. In a writable file without an index this creates it.
    ensureLoaded(0, 0);
}

// The status of this flush is lost, so an owner that must know whether the index reached the file
// has to call flush before. The file must outlive the index, because flushing works through it.
SpatialIndex::~SpatialIndex() { flush(); }

bool SpatialIndex::writable() const { return file.isWritable(); }

// The set of free space is kept only in the two modes that choose by it, and only for writers.
bool SpatialIndex::maintainsFree() const
{
    return writable() && (searchMode == rtree::SearchMode::Free || searchMode == rtree::SearchMode::BestFit);
}

bool SpatialIndex::hasChildren(int address) const
{
    const auto it = firstChild(address);
    return it != children.end() && it->first == address;
}

std::vector<int> SpatialIndex::childrenOf(int address) const
{
    std::vector<int> r;
    for (auto it = firstChild(address); it != children.end() && it->first == address; ++it)
        r.push_back(it->second);
    return r;
}

Bounds<int> SpatialIndex::mbr(int address) const
{
    if (hasChosen && chosen->first == address)
        return chosenBounds->second;
    // Blocks lie at positive addresses, so the root (0) is the first key:
    // a writer asks for its bounds after every object.
    const bool root = address == 0 && !bounds.empty() && bounds.begin()->first == 0;
    const auto it = root ? bounds.begin() : bounds.find(address);
    return it == bounds.end() ? emptyBounds() : it->second;
}

int SpatialIndex::freeBytes(int address) const
{
    const auto it = entries.find(address);
    return it == entries.end() ? -1 : int(it->second.unusedBytes);
}

int SpatialIndex::createIndexBlock()
{
    // Address 0 asks for a new block. Just its address is kept here; the contents are written from
    // the maps by flush.
    const BlockGuard<IndexBlock> block = file.addIndexBlock(0);
    return block ? block->startAddress() : -1;
}

SpatialIndex::EntryPos SpatialIndex::createRoot()
{
    HeaderBlock &h = *file.headerBlock();
    Entry root;
    root.unusedBytes = uint32_t(nodeCapacity * IndexBlock::EntrySize);
    const EntryPos e = entries.emplace(0, root).first;
    bounds[0] = h.bounds;
    // The maps know the root by the key 0, while this field holds its real place in the file.
    // flush translates one to the other.
    h.firstIndexBlock = createIndexBlock();
    dirty.insert(0);
    h.maxIndexDepth = 2;
    // Every later node is made in memory or read beside the only object block.
    complete = true;
    return e;
}

// Returns the known entry or reads the block and enters it with its parent. end() means that the
// block could not be read, is of another kind, or names invalid children, so callers must test for
// it.
SpatialIndex::EntryPos SpatialIndex::ensureLoaded(int address, int parent)
{
    const auto found = entries.find(address);
    if (found != entries.end())
        return found;
    HeaderBlock *h = file.headerBlock();
    if (!h)
        return end();
    int at = address;
    if (address == 0) {
        at = h->firstIndexBlock;
        if (at == 0)
            return writable() ? createRoot() : end();
    }
    // The current object block is taken from memory, as its latest objects may not be on disk yet.
    ObjectBlock *current = file.curObjBlock();
    if (current && current->startAddress() == at && at != 0)
        return loadObjectBlock(*current, at, parent);
    BlockGuard<RawBlock> raw = file.indexObjectBlock(at);
    if (!raw)
        return end();
    // The class of the block and its first byte must agree before its contents are used.
    if (auto *ib = dynamic_cast<IndexBlock *>(raw.get()); ib && raw->data()[0] == IndexBlockType)
        return loadIndexBlock(*ib, at, parent);
    if (auto *ob = dynamic_cast<ObjectBlock *>(raw.get()); ob && raw->data()[0] == ObjectBlockType)
        return loadObjectBlock(*ob, at, parent);
    return end();
}

SpatialIndex::EntryPos SpatialIndex::loadIndexBlock(const IndexBlock &block, int address, int parent)
{
    const HeaderBlock &h = *file.headerBlock();
    const int bs = h.regularBlockSize;
    int name = address;
    if (address != h.firstIndexBlock && address != 0) {
        if (!children.count({parent, address}))
            addChild(parent, address);
        // Bounds given by the parent's entry are kept. They are worked out from the node's own
        // entries only if none are known.
        if (!bounds.count(address)) {
            Bounds<int> u = emptyBounds();
            for (int i = 0; i < block.numEntries(); ++i)
                u = unite(u, block.entry(i)->bounds);
            bounds[address] = u;
        }
    } else {
        bounds[0] = h.bounds;
        name = 0;
    }
    auto e = entries.find(name);
    if (e == entries.end()) {
        Entry n;
        n.parent = parent;
        n.unusedBytes = uint32_t(nodeCapacity * IndexBlock::EntrySize);
        e = entries.emplace(name, n).first;
    }
    for (int i = 0; i < block.numEntries(); ++i) {
        const IndexBlockEntry &c = *block.entry(i);
        // A child must start at a positive multiple of the block size and must not be the node
        // itself. With 512-byte blocks 1536 passes and 1540 ends the load with end().
        if (c.childAddress == address || bs <= 0 || c.childAddress <= 0 || c.childAddress % bs != 0)
            return end();
        // Records only the link and the bounds. The child itself is read when a walk or a choice
        // reaches it.
        addToParent(c.childAddress, c.bounds, name);
    }
    return e;
}

SpatialIndex::EntryPos SpatialIndex::loadObjectBlock(ObjectBlock &block, int address, int parent)
{
    HeaderBlock &h = *file.headerBlock();
    if (address == h.firstIndexBlock) {
        // A file with a single object block and no index block yet.
        createRoot();
        // createRoot has given the file an index block, and the object block becomes a child of
        // that new root.
        parent = 0;
    }
    auto e = entries.find(address);
    if (e == entries.end()) {
        Entry n;
        n.parent = parent;
        n.isObjectBlock = 1;
        // Only writers place objects by free space, and counting it decodes every object of the block.
        n.unusedBytes = writable() ? uint32_t(block.actualUnusedBytes(h) % 32768) : 0;
        e = entries.emplace(address, n).first;
        if (maintainsFree())
            updateFree(address, int(n.unusedBytes));
    }
    // A block its parent's entry already names keeps the bounds that entry gave:
    // working out its own decodes every object in it.
    if (!children.count({parent, address})) {
        // Stored bounds are preferred, since working out the actual ones decodes the objects of
        // the block.
        const Bounds<int> stored = block.mbr();
        addToParent(address, valid(stored) ? stored : block.actualMBR(h), parent);
    }
    return e;
}

void SpatialIndex::addChild(int parent, int child)
{
    // A repeated pair changes nothing; otherwise childCount would drift away from the real number
    // of children.
    if (!children.insert({parent, child}).second)
        return;
    if (const auto cached = slotCache.find(parent); cached != slotCache.end()) {
        Slots &kids = cached->second;
        const auto at = std::lower_bound(kids.begin(), kids.end(), child,
                                         [](const Slot &s, int c) { return s.child < c; });
        // Keeps the slots in address order, like the pairs in children. The positions may still be
        // end() for a child that has not been entered yet; the users of the slots look those up
        // again.
        kids.insert(at, {child, entries.find(child), bounds.find(child)});
    }
    const auto p = entries.find(parent);
    if (p != entries.end()) {
        p->second.childCount = p->second.childCount + 1;
        p->second.unusedBytes = uint32_t(indexUnusedBytes(int(p->second.childCount)));
    }
}

void SpatialIndex::removeChild(int parent, int child)
{
    // Removes only the link. The child's own entry and bounds stay, because it may just be moving
    // to another node.
    if (!children.erase({parent, child}))
        return;
    if (const auto cached = slotCache.find(parent); cached != slotCache.end()) {
        Slots &kids = cached->second;
        kids.erase(std::remove_if(kids.begin(), kids.end(), [child](const Slot &s) { return s.child == child; }),
                   kids.end());
    }
    const auto p = entries.find(parent);
    if (p != entries.end()) {
        p->second.childCount = p->second.childCount - 1;
        p->second.unusedBytes = uint32_t(indexUnusedBytes(int(p->second.childCount)));
    }
}

void SpatialIndex::addToParent(int child, const Bounds<int> &b, int parent)
{
    // A known link keeps its bounds, which may have been changed in memory since the block was
    // written.
    if (children.count({parent, child}))
        return;
    addChild(parent, child);
    if (valid(b))
        bounds[child] = b;
}

void SpatialIndex::updateBounds(int address)
{
    int n = address;
    for (;;) {
        // Marked even if the bounds of n turn out the same, because the entry for one of its
        // children may have changed.
        dirty.insert(n);
        Bounds<int> u = emptyBounds();
        Slots scratch;
        for (Slot &s : slotsOf(n, scratch)) {
            const auto b = boundsOf(s);
            if (b != bounds.end())
                u = unite(u, b->second);
        }
        const auto own = bounds.find(n);
        // Once a node's bounds stay the same, nothing above it can change, so the climb stops
        // before the root.
        if (own == bounds.end() || own->second == u)
            return;
        own->second = u;
        if (n == 0)
            return;
        const auto e = entries.find(n);
        if (e == entries.end())
            return;
        n = e->second.parent;
    }
}

void SpatialIndex::updateFree(int block, int unused)
{
    const auto pos = freePos.find(block);
    const std::pair<uint16_t, int> pair{uint16_t(unused), block};
    if (pos != freePos.end()) {
        // freePos remembers where each block sits in the ordered set. A new amount therefore moves
        // the pair without a search, and an equal amount needs no move.
        if (pos->second->first == pair.first)
            return;
        freeSet.erase(pos->second);
        pos->second = freeSet.insert(pair).first;
        return;
    }
    freePos.emplace(block, freeSet.insert(pair).first);
}

void SpatialIndex::removeFree(int block)
{
    const auto pos = freePos.find(block);
    if (pos == freePos.end())
        return;
    freeSet.erase(pos->second);
    freePos.erase(pos);
}

void SpatialIndex::constructFreeIndex()
{
    // The object blocks read so far; the others enter as operations reach them.
    freeSet.clear();
    freePos.clear();
    for (const auto &[address, e] : entries)
        if (address > 0 && e.isObjectBlock && bounds.count(address))
            updateFree(address, int(e.unusedBytes));
}

void SpatialIndex::loadPathOf(const Bounds<int> &n)
{
    // A tree read from the file is known only where operations went: the
    // blocks on the new object's path join the candidates first.
    if (!complete)
        chooseObjectBlockLazy(n);
}

void SpatialIndex::setSearchMode(rtree::SearchMode mode)
{
    if (mode == searchMode)
        return;
    const auto freeKind = [](rtree::SearchMode m) { return m == rtree::SearchMode::Free || m == rtree::SearchMode::BestFit; };
    const bool oldFree = freeKind(searchMode);
    // Leaving the modes that use free space drops the set. A change between Free and BestFit keeps
    // it, since both use the same one.
    if (!writable() || (!freeKind(mode) && oldFree)) {
        freeSet.clear();
        freePos.clear();
    }
    searchMode = mode;
    if (writable() && !oldFree && freeKind(mode))
        constructFreeIndex();
}

void SpatialIndex::modeChanged()
{
    if (maintainsFree())
        constructFreeIndex();
}

std::vector<std::pair<int, int>> SpatialIndex::freeSpace() const
{
    std::vector<std::pair<int, int>> r;
    for (const auto &p : freeSet)
        r.emplace_back(p.first, p.second);
    return r;
}

int SpatialIndex::flush()
{
    int status = 0;
    if (writable()) {
        HeaderBlock &h = *file.headerBlock();
        for (const int a : dirty) {
            const auto e = entries.find(a);
            if (e == entries.end())
                continue;
            // Each changed node is written whole from children and bounds. A failure is noted in
            // the status, but the remaining nodes are still tried.
            const BlockGuard<IndexBlock> block = file.addIndexBlock(a == 0 ? h.firstIndexBlock : a);
            if (!block) {
                status = -1;
                continue;
            }
            for (auto it = firstChild(a); it != children.end() && it->first == a; ++it) {
                const auto b = bounds.find(it->second);
                if (b != bounds.end() && block->insertEntry(b->second, it->second) != 0)
                    status = -1;
            }
            if (block->commitToFile() != 0)
                status = -1;
        }
    }
    dirty.clear();
    return status;
}

// ---- Choosing an object block ------------------------------------------------

SpatialIndex::EntryPos SpatialIndex::warmupBlock(int block, const Point2D<int> &point)
{
    if (hasChosen && chosen->first == block)
        return chosen;
    const auto found = entries.find(block);
    if (found != entries.end())
        return found;
    // A block not read yet is searched by a point: only nodes whose bounds contain it are entered.
    // The caller must therefore pass the centre of the bounds the tree holds now, not of those it
    // is about to get.
    Cursor walk(*this, {point.x, point.y, point.x, point.y}, &Cursor::isIn);
    while (walk.moveNext()) {
        const IndexEntry it = walk.item();
        if (it.block == block)
            return ensureLoaded(block, it.parent);
    }
    return end();
}

int SpatialIndex::findObjectBlock(const Bounds<int> &n, uint16_t size)
{
    const EntryPos e = chooseObjectBlock(n, size);
    return e == end() ? -1 : e->first;
}

SpatialIndex::EntryPos SpatialIndex::chooseObjectBlock(const Bounds<int> &n, uint16_t size)
{
    switch (searchMode) {
    case rtree::SearchMode::Lazy: return chooseObjectBlockLazy(n);
    case rtree::SearchMode::Best: return chooseBestObjectBlock(n);
    case rtree::SearchMode::Free: return chooseFreeObjectBlock(n);
    case rtree::SearchMode::BestFit: return size ? chooseBestFitObjectBlock(n, size) : chooseFreeObjectBlock(n);
    }
    return end();
}

// Makes emptier blocks look cheaper. In a block of 512 bytes with 128 unused, a growth of 1000
// counts as 750 at fill level 1 and as 562 at level 2. The modes that choose by free space use the
// plain growth.
int64_t SpatialIndex::correctedDifference(int64_t g, const Entry &e) const
{
    if (searchMode == rtree::SearchMode::Free || searchMode == rtree::SearchMode::BestFit)
        return g;
    const int64_t size = int64_t(blockUnits) * 512;
    const int64_t used = size - e.unusedBytes;
    switch (fillLevel) {
    case 1: return g * used / size;
    case 2: return g * used * used / (size * size);
    default: return g;
    }
}

// With blocks of 512 bytes, unused space counts as too small below 128 at fill level 0, below 256
// at level 1, below 384 at level 2 and below 512 otherwise. A higher level thus ends the search
// among free blocks sooner.
bool SpatialIndex::tooSmallSize(unsigned unused) const
{
    const unsigned size = unsigned(blockUnits) * 512;
    switch (fillLevel) {
    case 0: return 4 * unused < size;
    case 1: return 2 * unused < size;
    case 2: return 4 * unused < 3 * size;
    default: return unused < size;
    }
}

// Decides when a node is dissolved after a removal. With a capacity of 24 that happens below 6
// children in Lazy mode, below 12 in Best mode and below 4 in the others.
bool SpatialIndex::tooSmallCount(unsigned count) const
{
    const unsigned cap = unsigned(nodeCapacity);
    switch (searchMode) {
    case rtree::SearchMode::Lazy: return 4 * count < cap;
    case rtree::SearchMode::Best: return 2 * count < cap;
    default: return 6 * count < cap;
    }
}

// Picks the child of node that needs the least corrected growth to take n. Equal scores keep the
// child with the lower address. A child that already encloses n is settled by scanNested, and
// end() means that no child could be used.
SpatialIndex::EntryPos SpatialIndex::findInBlock(int node, const Bounds<int> &n)
{
    EntryPos best = end();
    BoundsPos bestBounds = bounds.end();
    int64_t min = Largest;
    Slots scratch;
    Slots &kids = slotsOf(node, scratch);
    for (size_t i = 0; i < kids.size(); ++i) {
        Slot &s = kids[i];
        if (s.entry == end())
            s.entry = ensureLoaded(s.child, node);
        const EntryPos e = s.entry;
        const auto b = boundsOf(s);
        if (e == end() || b == bounds.end())
            continue;
        if (inside(n, b->second))
            return scanNested(kids, i, e, n);
        const int64_t w = correctedDifference(growth(b->second, n), e->second);
        if (w < min) {
            best = e;
            bestBounds = b;
            if (w == 0)
                return noteChosen(e, b);
            min = w;
        }
    }
    return best == end() ? best : noteChosen(best, bestBounds);
}

// Remembers the last choice, so that updating the same block right afterwards needs no new search.
// detach withdraws it.
SpatialIndex::EntryPos SpatialIndex::noteChosen(EntryPos entry, BoundsPos at)
{
    hasChosen = true;
    chosen = entry;
    chosenBounds = at;
    return entry;
}

// Of the children from at onwards that enclose n, takes the one with the most unused bytes: 100,
// 300 and 200 lead to the second. Siblings that have not been read are passed over, because their
// free space is not known.
SpatialIndex::EntryPos SpatialIndex::scanNested(Slots &kids, size_t at, EntryPos found, const Bounds<int> &n)
{
    EntryPos best = found;
    BoundsPos bestBounds = kids[at].bounds;
    unsigned most = best->second.unusedBytes;
    for (size_t i = at + 1; i < kids.size(); ++i) {
        Slot &s = kids[i];
        const auto b = boundsOf(s);
        if (s.entry == entries.end())
            s.entry = entries.find(s.child);
        const auto e = s.entry;
        if (b != bounds.end() && inside(n, b->second) && e != entries.end() && e->second.unusedBytes > most) {
            best = e;
            bestBounds = b;
            most = e->second.unusedBytes;
        }
    }
    return noteChosen(best, bestBounds);
}

// An end position stands for a lookup that has not succeeded yet, so it is repeated on each call
// until the bounds exist.
SpatialIndex::BoundsPos SpatialIndex::boundsOf(Slot &slot)
{
    if (slot.bounds == bounds.end())
        slot.bounds = bounds.find(slot.child);
    return slot.bounds;
}

SpatialIndex::Slots &SpatialIndex::slotsOf(int node, Slots &scratch)
{
    // A tree read lazily may load blocks on the way: its slots are looked up afresh.
    if (!complete) {
        scratch.clear();
        for (auto it = firstChild(node); it != children.end() && it->first == node; ++it)
            scratch.push_back({it->second, entries.end(), bounds.end()});
        return scratch;
    }
    // In a complete tree the slots of a node are kept between calls. addChild and removeChild keep
    // them in step, and detach drops them all.
    const auto [it, fresh] = slotCache.try_emplace(node);
    if (fresh) {
        for (auto c = firstChild(node); c != children.end() && c->first == node; ++c)
            it->second.push_back({c->second, entries.find(c->second), bounds.find(c->second)});
    }
    return it->second;
}

SpatialIndex::EntryPos SpatialIndex::chooseObjectBlockLazy(const Bounds<int> &n)
{
    // Goes down one child per level and does not return to another branch, so it reads few blocks
    // but may miss a better one elsewhere.
    int node = 0;
    for (;;) {
        const EntryPos r = findInBlock(node, n);
        if (r == end() || r->second.isObjectBlock)
            return r;
        node = r->first;
    }
}

SpatialIndex::EntryPos SpatialIndex::chooseBestObjectBlock(const Bounds<int> &n)
{
    // Follows several branches at once. A child that encloses n has class 2, one that touches it
    // class 1, any other class 0, and within a node only candidates of the best class stay.
    EntryPos best = end();
    int64_t min = Largest;
    int bestClass = 0;
    std::function<void(int)> search = [&](int node) {
        std::vector<EntryPos> candidates;
        candidates.reserve(size_t(nodeCapacity));
        // Starting from the best class found so far makes a branch drop out when it offers only
        // worse candidates than a block already chosen.
        int levelClass = bestClass;
        for (const int c : childrenOf(node)) {
            const EntryPos e = ensureLoaded(c, node);
            const auto b = bounds.find(c);
            if (e == end() || b == bounds.end())
                continue;
            if (inside(n, b->second)) {
                if (levelClass < 2) {
                    // The first child of a higher class replaces all candidates gathered before
                    // it.
                    candidates.assign(1, e);
                    levelClass = 2;
                } else if (levelClass == 2) {
                    candidates.push_back(e);
                }
            } else if (intersects(b->second, n)) {
                if (levelClass == 0) {
                    candidates.assign(1, e);
                    levelClass = 1;
                } else if (levelClass == 1) {
                    candidates.push_back(e);
                }
            } else if (levelClass == 0) {
                candidates.push_back(e);
            }
        }
        if (candidates.empty())
            return;
        // A node holds either index nodes or object blocks, so the first candidate tells the kind
        // of all of them.
        if (!candidates.front()->second.isObjectBlock) {
            for (const EntryPos &c : candidates)
                search(c->first);
            return;
        }
        if (levelClass == 2) {
            if (bestClass < 2) {
                bestClass = 2;
                min = Largest;
            }
            for (const EntryPos &c : candidates) {
                // Blocks that enclose n need no growth, so the used bytes decide and the emptiest
                // wins: in blocks of 512 bytes, 200 unused score 312 and 50 unused score 462.
                // Because this is no longer an area, min was reset when the class rose to 2.
                const int64_t score = int64_t(blockUnits) * 512 - c->second.unusedBytes;
                if (score < min) {
                    min = score;
                    best = c;
                }
            }
            return;
        }
        bestClass = levelClass;
        for (const EntryPos &c : candidates) {
            const int64_t score = correctedDifference(growth(bounds[c->first], n), c->second);
            if (score < min) {
                min = score;
                best = c;
            }
        }
    };
    search(0);
    return best;
}

SpatialIndex::EntryPos SpatialIndex::chooseFreeObjectBlock(const Bounds<int> &n)
{
    loadPathOf(n);
    if (freeSet.empty())
        return end();
    // Fill level 3 ignores the position and takes the block at the head of the set, which has the
    // most free space.
    if (fillLevel == 3)
        return entries.find(freeSet.begin()->second);
    int best = -1;
    int64_t min = Largest;
    for (const auto &[unused, block] : freeSet) {
        const auto b = bounds.find(block);
        if (b == bounds.end())
            continue;
        if (inside(n, b->second)) {
            best = block;
            break;
        }
        const int64_t g = growth(b->second, n);
        if (g < min) {
            best = block;
            if (g == 0)
                break;
            min = g;
        }
        // The set runs from the most free space to the least, so all later blocks are at least as
        // full as this one. The test follows the scoring, so the first block is considered in any
        // case.
        if (tooSmallSize(unused))
            break;
    }
    return best < 0 ? end() : entries.find(best);
}

SpatialIndex::EntryPos SpatialIndex::chooseBestFitObjectBlock(const Bounds<int> &n, uint16_t size)
{
    loadPathOf(n);
    // Passes over all blocks with enough room; the one before p is then the tightest fit. With
    // 300, 200 and 80 bytes free and a size of 100, that is the block with 200. If no block has
    // room, the choice falls back to the Free method.
    auto p = freeSet.begin();
    while (p != freeSet.end() && p->first >= size)
        ++p;
    if (p == freeSet.begin())
        return chooseFreeObjectBlock(n);
    auto t = std::prev(p);
    int choice = t->second;
    if (fillLevel == 3 || t == freeSet.begin())
        return entries.find(choice);
    // From the tightest fit the search goes back towards blocks with more room, through at most
    // this many different amounts. Fill level 1 allows 2, so with 200, 150, 120 and 120 bytes free
    // both blocks of 120 and the one of 150 are compared by growth.
    const int classes = 3 - fillLevel;
    int count = 0;
    unsigned cls = t->first;
    int64_t min = Largest;
    for (auto it = t;;) {
        if (it->first != cls) {
            if (++count == classes)
                break;
            cls = it->first;
        }
        const auto b = bounds.find(it->second);
        if (b != bounds.end()) {
            if (inside(n, b->second))
                return entries.find(it->second);
            const int64_t g = growth(b->second, n);
            if (g < min) {
                choice = it->second;
                if (g == 0)
                    return entries.find(choice);
                min = g;
            }
        }
        --it;
        if (it == freeSet.begin())
            break;
    }
    return entries.find(choice);
}

// ---- Insertion and split -----------------------------------------------------

SpatialIndex::EntryPos SpatialIndex::chooseIndexBlock(const Bounds<int> &n)
{
    // Goes down to the index node directly above the object blocks, which the kind of its first
    // child reveals. An empty root is accepted as that node, while any other node without children
    // ends the search with end().
    int node = 0;
    int parent = 0;
    for (;;) {
        const EntryPos e = ensureLoaded(node, parent);
        if (e == end())
            return end();
        if (node == 0 && !hasChildren(0))
            return e;
        if (!hasChildren(node))
            return end();
        const int first = firstChild(node)->second;
        const EntryPos fe = ensureLoaded(first, node);
        if (fe != end() && fe->second.isObjectBlock)
            return e;
        const EntryPos c = findInBlock(node, n);
        if (c == end())
            return end();
        parent = node;
        node = c->first;
    }
}

int SpatialIndex::addObjectBlock(const Bounds<int> &b, int block)
{
    if (!writable()) {
        CPLError(CE_Failure, CPLE_NoWriteAccess, "Failed adding index entry: File not opened for write access.");
        return -1;
    }
    const EntryPos leaf = chooseIndexBlock(b);
    if (leaf == end()) {
        CPLError(CE_Failure, CPLE_NotSupported, "Failed adding index entry: Corrupted index structure.");
        return -1;
    }
    return addBlock(leaf->first, block, b);
}

// Adds the child if the node has room and then corrects the bounds up to the root. A full node
// goes to splitNode, which calls back here for the parent, so a split can climb level by level.
int SpatialIndex::addBlock(int node, int child, const Bounds<int> &b)
{
    const auto e = entries.find(node);
    if (e == entries.end())
        return -1;
    if (int(e->second.childCount) < nodeCapacity) {
        insertLoadedEntry(node, ensureLoaded(child, node), b);
        updateBounds(node);
        return 0;
    }
    return splitNode(node, child, b);
}

void SpatialIndex::insertLoadedEntry(int node, EntryPos child, const Bounds<int> &b)
{
    if (child == end())
        return;
    const int c = child->first;
    // A child that comes from another node is unlinked there, so it hangs below one parent and
    // both child counts stay right.
    if (child->second.parent != node) {
        const int old = child->second.parent;
        child->second.parent = node;
        removeChild(old, c);
    }
    if (child->second.isObjectBlock && maintainsFree())
        updateFree(c, int(child->second.unusedBytes));
    dirty.insert(node);
    addChild(node, c);
    // Bounds already known win; b only fills the gap for a child that has none.
    if (!bounds.count(c))
        bounds[c] = b;
}

std::pair<int, int> SpatialIndex::pickSeedsForSplit(int node, const Bounds<int> &newB)
{
    const std::vector<int> kids = childrenOf(node);
    size_t i = 0;
    auto [s1, s2] = rtree::distantEntries(entriesDistance, [&](IndexBlockEntry &e) {
        while (i < kids.size()) {
            const int c = kids[i++];
            const auto b = bounds.find(c);
            if (b != bounds.end()) {
                e.bounds = b->second;
                e.childAddress = c;
                return true;
            }
        }
        return false;
    });
    // Seeds that fall together are separated by taking the first other child as the second one.
    if (s1 == s2) {
        for (const int c : kids)
            if (c != s1) {
                s2 = c;
                break;
            }
    }
    // The first seed returned is the one that grows less for the new entry. In splitNode it stays
    // in the old node together with that entry.
    const int64_t d1 = computeAreaDiff(mbr(s1), newB);
    const int64_t d2 = computeAreaDiff(mbr(s2), newB);
    return d1 > d2 ? std::make_pair(s2, s1) : std::make_pair(s1, s2);
}

// The root keeps its key and its block. Its children move down into the new node a, which becomes
// the root's only child, and the tree grows by one level. splitNode then divides a.
int SpatialIndex::splitRootNode()
{
    const int a = createIndexBlock();
    if (a <= 0)
        return -1;
    Entry copy = entries[0];
    copy.childCount = 0;
    copy.unusedBytes = uint32_t(nodeCapacity * IndexBlock::EntrySize);
    entries.emplace(a, copy);
    // childrenOf returns a copy, so the links can be changed during the loop.
    for (const int c : childrenOf(0)) {
        addChild(a, c);
        const auto e = entries.find(c);
        if (e != entries.end())
            e->second.parent = a;
        removeChild(0, c);
    }
    if (bounds.count(0) && !bounds.count(a))
        bounds[a] = bounds[0];
    addChild(0, a);
    dirty.insert(0);
    dirty.insert(a);
    HeaderBlock &h = *file.headerBlock();
    h.maxIndexDepth = uint8_t(h.maxIndexDepth + 1);
    return a;
}

// Divides a full node: n keeps s1, the new child and the first k items, and the new node q takes
// s2 and the rest. A failure is reported with -1.
int SpatialIndex::splitNode(int node, int newChild, const Bounds<int> &newB)
{
    int n = node;
    if (n == 0) {
        n = splitRootNode();
        if (n < 0)
            return -1;
    }
    const auto [s1, s2] = pickSeedsForSplit(n, newB);
    if (!bounds.count(s1) || !bounds.count(s2))
        return -1;
    struct Item
    {
        int address;
        Bounds<int> b;
        int64_t diff;
    };
    std::vector<Item> items;
    for (const int c : childrenOf(n)) {
        // The new child can already be linked, because this method links q to the parent before
        // addBlock places it there. It is handled separately below.
        if (c == s1 || c == s2 || c == newChild)
            continue;
        const auto b = bounds.find(c);
        if (b == bounds.end())
            continue;
        // A negative value means the item suits s1 better: a growth of 20 there against 90 at s2
        // gives -70. After sorting, the items for s1 come first.
        items.push_back({c, b->second, computeAreaDiff(bounds[s1], b->second) - computeAreaDiff(bounds[s2], b->second)});
    }
    std::sort(items.begin(), items.end(), [](const Item &a, const Item &b) { return a.diff < b.diff; });
    const int ni = int(items.size());
    int p = ni;
    for (int i = 0; i < ni; ++i)
        if (items[size_t(i)].diff >= -1) {
            p = i;
            break;
        }
    // k is the number of items that stay, bent so that both nodes reach minFill. With 22 items and
    // minFill 8, p = 1 gives k = 6, which with s1 and the new child makes 8. If all items prefer
    // s1, k is 22 - 7 = 15, and the 7 left make 8 with s2.
    int k;
    if (p == ni)
        k = ni - (minFill - 1);
    else if (p + 1 < minFill - 2)
        k = minFill - 2;
    else
        k = std::min(p + 1, ni - (minFill - 1));
    k = std::clamp(k, 0, ni);

    // The new node takes a block before anything moves, so a failure leaves the tree intact.
    const int q = createIndexBlock();
    if (q <= 0)
        return -1;
    const int parent = entries[n].parent;
    Entry qe;
    qe.parent = parent;
    qe.unusedBytes = uint32_t(nodeCapacity * IndexBlock::EntrySize);
    entries.emplace(q, qe);
    addChild(parent, q);
    dirty.insert(q);

    Bounds<int> acc2 = bounds[s2];
    // Inserting into q also unlinks the child from n, since its parent changes.
    insertLoadedEntry(q, ensureLoaded(s2, n), bounds[s2]);
    insertLoadedEntry(n, ensureLoaded(newChild, n), newB);
    Bounds<int> acc1 = unite(newB, bounds[s1]);
    for (int i = 0; i < k; ++i)
        acc1 = unite(acc1, items[size_t(i)].b);
    for (int i = k; i < ni; ++i) {
        insertLoadedEntry(q, ensureLoaded(items[size_t(i)].address, n), items[size_t(i)].b);
        acc2 = unite(acc2, items[size_t(i)].b);
    }
    bounds[q] = acc2;
    bounds[n] = acc1;
    dirty.insert(n);
    // The parent may be full as well, in which case it is split in turn.
    return addBlock(parent, q, acc2);
}

// ---- Updates and removal -----------------------------------------------------

int SpatialIndex::updateObjectBlock(int block, const Point2D<int> &centre, const Bounds<int> &b, int unusedBytes)
{
    const EntryPos e = warmupBlock(block, centre);
    if (e == end())
        return -1;
    const auto own = bounds.find(block);
    if (own == bounds.end() || own->second != b) {
        bounds[block] = b;
        // Only the nodes above are corrected; the block's own bounds were set directly.
        updateBounds(e->second.parent);
    }
    // A negative value leaves the recorded free space as it is.
    if (unusedBytes >= 0) {
        e->second.unusedBytes = uint32_t(unusedBytes) & 0x7FFF;
        if (maintainsFree())
            updateFree(block, int(e->second.unusedBytes));
    }
    return 0;
}

int SpatialIndex::updateObjectBlockBounds(int block, const Bounds<int> &oldB, const Bounds<int> &newB, int freed)
{
    if (oldB == newB && freed == 0)
        return 0;
    // A block not read yet keeps its entry on disk: bounds that still enclose
    // its objects leave the tree valid, and its unused bytes are counted when
    // an operation reads it. Finding its path could read the whole tree.
    if (!present(block) && inside(newB, oldB))
        return 0;
    // The old bounds give the search point, because the tree still holds the block under them.
    const EntryPos e = warmupBlock(block, rtree::centrePoint(oldB));
    if (e == end())
        return -1;
    if (oldB != newB) {
        bounds[block] = newB;
        updateBounds(e->second.parent);
    }
    if (freed != 0) {
        // freed is a difference, unlike the absolute amount in updateObjectBlock: 120 unused bytes
        // and 60 freed make 180.
        e->second.unusedBytes = uint32_t(int(e->second.unusedBytes) + freed) % 32768;
        if (maintainsFree())
            updateFree(block, int(e->second.unusedBytes));
    }
    return 0;
}

int SpatialIndex::removeObjectBlock(int block, const Point2D<int> &centre)
{
    const EntryPos e = warmupBlock(block, centre);
    if (e == end())
        return -1;
    // Collects the object blocks of dissolved nodes. They are put back only after the removal has
    // finished, so that the insertion works on a settled tree.
    std::list<IndexBlockEntry> setAside;
    const int r = removeBlock(block, setAside);
    if (r != 0)
        return r;
    for (const IndexBlockEntry &item : setAside) {
        const EntryPos leaf = chooseIndexBlock(item.bounds);
        if (leaf == end()) {
            CPLError(CE_Failure, CPLE_NotSupported, "Failed adding index entry: Corrupted index structure.");
            return -1;
        }
        if (addBlock(leaf->first, item.childAddress, item.bounds) != 0)
            return -1;
    }
    return 0;
}

int SpatialIndex::removeBlock(int address, std::list<IndexBlockEntry> &setAside)
{
    int a = address;
    for (;;) {
        const auto e = entries.find(a);
        if (e == entries.end())
            return -1;
        const int p = e->second.parent;
        const auto pe = entries.find(p);
        if (pe == entries.end())
            return -1;
        removeChild(p, a);
        detach(a);
        // The root may have any number of children. Another node that falls below the minimum
        // gives up its remaining blocks and is removed in the next round. With a capacity of 24 in
        // Lazy mode, going from 6 children to 5 is enough.
        if (p != 0 && tooSmallCount(pe->second.childCount)) {
            detachObjectBlocks(p, setAside);
            a = p;
            continue;
        }
        updateBounds(p);
        return 0;
    }
}

// Empties a whole subtree. Object blocks lose only their link and keep their entry and bounds for
// the new insertion, while index nodes are emptied first and then given back to the file.
void SpatialIndex::detachObjectBlocks(int node, std::list<IndexBlockEntry> &setAside)
{
    for (const int c : childrenOf(node)) {
        // Read first: an object block not yet read must be set aside, not freed.
        const auto e = ensureLoaded(c, node);
        const auto b = bounds.find(c);
        if (b != bounds.end() && e != entries.end() && e->second.isObjectBlock) {
            setAside.push_back({b->second, c});
            removeChild(node, c);
        } else if (b != bounds.end() && e != entries.end()) {
            detachObjectBlocks(c, setAside);
            removeChild(node, c);
            detach(c);
        } else {
            removeChild(node, c);
            detach(c);
        }
    }
}

void SpatialIndex::detach(int address)
{
    // The slots and the remembered choice hold positions in entries and bounds. They are dropped
    // before the erasing below, which would leave them pointing at removed elements.
    slotCache.clear();
    hasChosen = false;
    bounds.erase(address);
    entries.erase(address);
    dirty.erase(address);
    file.eraseBlock(address);
    removeFree(address);
}

} // namespace norvia::mimap
