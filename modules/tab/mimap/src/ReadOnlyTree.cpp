/*
 * Walks a spatial index depth first and hands out, one per next() call, the addresses of object
 * blocks whose bounds meet a window. start() sets the window and must come before next(), which
 * returns -1 when the walk is over. Index blocks are fetched through the reader when a walk first
 * reaches them and are then kept as nodes, so later walks reuse them. Blocks, nodes and children
 * refer to each other by position, because their vectors grow during a walk.
 */
#include <norvia/mimap/ReadOnlyTree.h>

#include <cpl_error.h>

#include <algorithm>

namespace norvia::mimap {

namespace {

bool valid(const Bounds<int> &b) { return b.xmax >= b.xmin && b.ymax >= b.ymin; }

// Bounds that merely touch at an edge count as meeting.
bool meets(const Bounds<int> &w, const Bounds<int> &b)
{
    return w.xmax >= b.xmin && w.xmin <= b.xmax && w.ymax >= b.ymin && w.ymin <= b.ymax;
}

// Entries up to the first that cannot name a child block of the block at address.
size_t validEntries(const std::vector<IndexBlockEntry> &entries, int address, int blockSize)
{
    // With blocks of 512 a child at 1024 passes, while 0, 1000 or the address of the block itself
    // ends the list.
    const auto bad = std::find_if(entries.begin(), entries.end(), [&](const IndexBlockEntry &e) {
        return e.childAddress == address || blockSize <= 0 || e.childAddress <= 0 || e.childAddress % blockSize != 0;
    });
    return size_t(bad - entries.begin());
}

} // namespace

ReadOnlyTree::ReadOnlyTree(int size, int blocksInFile, int rootAddress, const std::vector<IndexBlockEntry> &rootEntries,
                           Reader reader)
    : blockSize(size), fileBlocks(blocksInFile), read(std::move(reader))
{
    // An entry further down that leads back to the root is then skipped in next() instead of
    // starting a loop.
    blocks[size_t(blockAt(rootAddress))].kind = Kind::Nowhere;
    addNode(rootEntries, validEntries(rootEntries, rootAddress, blockSize));
}

ReadOnlyTree::ReadOnlyTree(int address, const Bounds<int> &bounds, Reader reader) : read(std::move(reader))
{
    addNode({IndexBlockEntry{bounds, address}}, 1);
}

// Gives the position of an address in blocks, adding a record on first sight. Aligned addresses
// inside the file use a direct table, so 1536 with blocks of 512 is entry 3; others go through the
// blockOf map.
int ReadOnlyTree::blockAt(int address)
{
    int *record = nullptr;
    if (blockSize > 0 && address >= 0 && address % blockSize == 0 && address / blockSize < fileBlocks) {
        if (blockOfNumber.empty())
            blockOfNumber.assign(size_t(fileBlocks), -1);
        record = &blockOfNumber[size_t(address / blockSize)];
    } else {
        record = &blockOf.try_emplace(address, -1).first->second;
    }
    if (*record < 0) {
        *record = int(blocks.size());
        blocks.push_back(Block{address});
    }
    return *record;
}

int ReadOnlyTree::addNode(const std::vector<IndexBlockEntry> &entries, size_t count)
{
    Node node;
    node.first = children.size();
    for (const IndexBlockEntry &e : entries)
        expandBounds(node.bounds, e.bounds);
    for (size_t i = 0; i < count; ++i) {
        const IndexBlockEntry &e = entries[i];
        children.push_back(Slot{e.bounds, blockAt(e.childAddress), valid(e.bounds)});
    }
    // A child named twice in one block is one child, with the bounds its first entry gave.
    const auto begin = children.begin() + std::ptrdiff_t(node.first);
    // Sorting by address lets a walk visit siblings in file order. It has to be stable, so that
    // the first entry for a child stands ahead of its repeats when unique() drops them.
    std::stable_sort(begin, children.end(), [this](const Slot &a, const Slot &b) {
        return blocks[size_t(a.block)].address < blocks[size_t(b.block)].address;
    });
    children.erase(std::unique(begin, children.end(), [](const Slot &a, const Slot &b) { return a.block == b.block; }),
                children.end());
    node.count = children.size() - node.first;
    nodes.push_back(node);
    return int(nodes.size()) - 1;
}

void ReadOnlyTree::start(const Bounds<int> &w)
{
    window = w;
    path.clear();
    // A new walk number makes the marks left by enter() stale without clearing them one by one.
    ++walk;
    if (!nodes.empty())
        path.push_back({0, nodes[0].first});
}

// A path that is too deep is cleared, which ends the whole walk, whereas a block already met in
// this walk is just skipped.
bool ReadOnlyTree::enter(int block)
{
    Block &b = blocks[size_t(block)];
    if (path.size() >= MaxDepth) {
        CPLError(CE_Failure, CPLE_FileIO, "Index block at offset %d lies deeper than %d levels: the spatial index is damaged",
                 b.address, int(MaxDepth));
        path.clear();
        return false;
    }
    if (b.entered == walk) {
        CPLError(CE_Warning, CPLE_FileIO, "Block at offset %d is reached twice in the spatial index: read once", b.address);
        return false;
    }
    b.entered = walk;
    return true;
}

void ReadOnlyTree::descend(const Slot &slot, int node)
{
    // Valid slot bounds were tested in next() already; without them the bounds of the node itself
    // decide.
    if (slot.hasBounds || meets(window, nodes[size_t(node)].bounds))
        path.push_back({node, nodes[size_t(node)].first});
}

int ReadOnlyTree::next(bool readObjects)
{
    while (!path.empty()) {
        Step &top = path.back();
        const Node &parent = nodes[size_t(top.node)];
        if (top.at == parent.first + parent.count) {
            path.pop_back();
            continue;
        }
        // A copy: reading a node below adds children.
        const Slot slot = children[top.at++];
        if (slot.hasBounds && !meets(window, slot.bounds))
            continue;
        if (!enter(slot.block))
            continue;
        Block &b = blocks[size_t(slot.block)];
        switch (b.kind) {
        case Kind::Nowhere: continue;
        case Kind::Index: descend(slot, b.node); continue;
        case Kind::Object:
            if (!slot.hasBounds)
                continue;
            // A block known to hold objects needs no further read, unless readObjects asks for it
            // to pass through the reader again.
            if (!readObjects)
                return b.address;
            break;
        case Kind::Unread: break;
        }
        scratch.clear();
        const int address = b.address;
        const Kind kind = read(address, scratch);
        if (kind == Kind::Object) {
            blocks[size_t(slot.block)].kind = Kind::Object;
            if (slot.hasBounds)
                return address;
        } else if (kind == Kind::Index) {
            const size_t count = validEntries(scratch, address, blockSize);
            // Below the root one bad entry discards the whole block; the root keeps the entries
            // before its first bad one.
            if (count < scratch.size()) {
                blocks[size_t(slot.block)].kind = Kind::Nowhere;
                continue;
            }
            const int node = addNode(scratch, count);
            // addNode() may have enlarged blocks, which leaves the reference b invalid, so the
            // record is looked up again.
            Block &loaded = blocks[size_t(slot.block)];
            loaded.kind = Kind::Index;
            loaded.node = node;
            descend(slot, node);
        }
    }
    return -1;
}

} // namespace norvia::mimap
