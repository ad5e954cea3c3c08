#pragma once
// The R-tree of a MAP file opened read-only, in flat arrays for window walks.
// Nothing can change such a file, so what a block told once holds for every
// later walk: each block address has one record (an index node, an object
// block, a block that leads nowhere), and a node's entries lie side by side,
// sorted by child address, the order in which the tree in memory
// (SpatialIndex) walks them. A node is read the first time a walk enters it.
//
// A walk enters, depth first, the children whose entry bounds meet its
// window; an entry with inverted bounds is entered and judged by the bounds
// of what it leads to: an index node by the union of its entries, an object
// block not at all. A damaged file may make the tree a graph or worse:
// - each block is entered at most once per walk; a second way to it is
//   skipped with a warning naming it;
// - a path deeper than MaxDepth ends the walk with an error naming the block;
// - an index block with an entry that names no block of the file is not
//   walked, but for the root, whose entries before that one are;
// - an entry naming the root's block leads nowhere;
// - a block that cannot be read is reported by the reader and skipped, on
//   every walk.

#include <norvia/mimap/IndexBlock.h>

#include <functional>
#include <unordered_map>
#include <vector>

namespace norvia::mimap {

class ReadOnlyTree
{
public:
    // The header keeps the depth in one byte.
    static constexpr size_t MaxDepth = 255;

    enum class Kind : uint8_t { Unread, Index, Object, Nowhere };
    // Reads the block at an address: Index with its entries appended, Object
    // (the reader keeps the block for the walk that asked), or Unread once
    // the reader has reported why it could not.
    using Reader = std::function<Kind(int address, std::vector<IndexBlockEntry> &entries)>;

    // A tree whose root is the index block at rootAddress, with its entries,
    // in a file of fileBlocks blocks.
    ReadOnlyTree(int blockSize, int fileBlocks, int rootAddress, const std::vector<IndexBlockEntry> &rootEntries,
                 Reader reader);
    // A file of one object block, which is its own root.
    ReadOnlyTree(int address, const Bounds<int> &bounds, Reader reader);

    // Starts a walk over the blocks whose bounds meet window.
    void start(const Bounds<int> &window);
    // The next object block of the walk, which the reader has just read; -1 at the end.
    // Without readObjects a block known to hold objects is not read again.
    int next(bool readObjects = true);

private:
    struct Slot
    {
        Bounds<int> bounds;
        int block = -1;
        bool hasBounds = false;
    };
    struct Node
    {
        size_t first = 0;
        size_t count = 0;
        Bounds<int> bounds = emptyBounds();
    };
    struct Block
    {
        int address = 0;
        Kind kind = Kind::Unread;
        int node = -1;
        // The number of the last walk that entered it.
        unsigned entered = 0;
    };
    struct Step
    {
        int node;
        size_t at;
    };

    int blockAt(int address);
    int addNode(const std::vector<IndexBlockEntry> &entries, size_t valid);
    bool enter(int block);
    // Pushes the node of an index block whose slot passed the window.
    void descend(const Slot &slot, int node);

    int blockSize = 0;
    int fileBlocks = 0;
    Reader read;
    std::vector<Slot> children;
    std::vector<Node> nodes;
    std::vector<Block> blocks;
    // The record of each block of the file by its number (-1: none yet),
    // sized to the file when the first block is met: a walk whose window
    // meets every block (points of random order in each block) met each in a
    // hash map at a cost above the rest of the tree's work. Addresses no block
    // of the file has (a damaged entry's) go to the map.
    std::vector<int> blockOfNumber;
    std::unordered_map<int, int> blockOf;
    std::vector<IndexBlockEntry> scratch;

    Bounds<int> window = emptyBounds();
    std::vector<Step> path;
    unsigned walk = 0;
};

} // namespace norvia::mimap
