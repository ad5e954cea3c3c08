#pragma once
// The R-tree of one open MAP file held in memory: index blocks are its inner
// nodes, object blocks its leaves. Nodes are read lazily and only the nodes
// that changed are rewritten at flush. The root is always named 0.

#include <norvia/mimap/RTree.h>

#include <norvia/utils/Iterator.h>

#include <functional>
#include <list>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace norvia::mimap {

class SpatialFile;

struct IndexEntry
{
    Bounds<int> bounds = emptyBounds();
    int block = -1;
    int parent = 0;
};

class SpatialIndex
{
public:
    struct Entry
    {
        int parent = 0;
        uint32_t childCount : 11;
        uint32_t unusedBytes : 15;
        uint32_t isObjectBlock : 1;
        Entry() : childCount(0), unusedBytes(0), isObjectBlock(0) {}
    };
    using Entries = std::map<int, Entry>;
    using EntryPos = Entries::iterator;
    using Pair = std::pair<int, int>;
    using Children = std::set<Pair>;
    using Predicate = std::function<bool(const Bounds<int> &window, const Bounds<int> &block)>;

    // The object blocks whose bounds pass the predicate, depth first. A damaged
    // file may make the tree a graph: each block is entered at most once (a
    // second way to it is skipped with a warning naming it), and a path deeper
    // than MaxDepth ends the whole walk with an error naming the block.
    class Cursor : public utils::Iterator<IndexEntry>
    {
    public:
        // The header keeps the depth in one byte.
        static constexpr size_t MaxDepth = 255;

        Cursor(SpatialIndex &index, const Bounds<int> &window, Predicate predicate);
        IndexEntry item() const override;
        bool moveNext() override;
        bool atEnd() const override { return current.empty(); }
        // Walks test every object: the default test goes without the function call.
        bool mbrCorrect(const Bounds<int> &b) const { return intersecting ? isIntersecting(window, b) : predicate(window, b); }

        static bool isAny(const Bounds<int> &, const Bounds<int> &) { return true; }
        static bool isIntersecting(const Bounds<int> &w, const Bounds<int> &b)
        {
            return w.xmax >= b.xmin && w.xmin <= b.xmax && w.ymax >= b.ymin && w.ymin <= b.ymax;
        }
        static bool isIn(const Bounds<int> &w, const Bounds<int> &b);

    private:
        bool loadChain(std::vector<int> &chain, int node);
        bool scanChildren(std::vector<int> &chain, int node, int after);
        void advanceChain(std::vector<int> &chain);

        bool enter(const std::vector<int> &chain, int node);

        SpatialIndex &index;
        Bounds<int> window;
        // Set before predicate takes the given test over.
        bool intersecting = false;
        Predicate predicate;
        std::vector<int> current;
        bool started = false;
        std::unordered_set<int> entered;
        bool tooDeep = false;
    };

    explicit SpatialIndex(SpatialFile &file);
    ~SpatialIndex();
    SpatialIndex(const SpatialIndex &) = delete;
    SpatialIndex &operator=(const SpatialIndex &) = delete;

    EntryPos end() { return entries.end(); }
    EntryPos ensureLoaded(int address, int parent);
    bool present(int address) const { return entries.count(address) != 0; }
    bool hasChildren(int address) const;
    Children::const_iterator firstChild(int address) const { return children.lower_bound({address, INT32_MIN}); }
    std::vector<int> childrenOf(int address) const;
    Bounds<int> mbr(int address) const;
    bool hasBounds(int address) const { return bounds.count(address) != 0; }
    // Free bytes of a block as the index keeps them; 0 for object blocks of a read-only file.
    int freeBytes(int address) const;
    int indexUnusedBytes(int count) const { return (nodeCapacity - count) * IndexBlock::EntrySize; }
    int flush();

    void setSearchMode(rtree::SearchMode mode);
    void setFillLevel(int level) { fillLevel = level & 3; }
    void setEntriesDistance(rtree::EntriesDistance d) { entriesDistance = d; }
    rtree::SearchMode getSearchMode() const { return searchMode; }
    rtree::EntriesDistance getEntriesDistance() const { return entriesDistance; }
    int getFillLevel() const { return fillLevel; }
    int getNodeCapacity() const { return nodeCapacity; }
    int getMinFill() const { return minFill; }
    void modeChanged();
    // Object blocks by unused bytes, most first (empty unless maintained).
    std::vector<std::pair<int, int>> freeSpace() const;
    const Entries &allEntries() const { return entries; }
    const Children &allChildren() const { return children; }

    // Search (choice of a block for a new object, finding a block through a point).
    EntryPos warmupBlock(int block, const Point2D<int> &point);
    int findObjectBlock(const Bounds<int> &n, uint16_t size);

    // Changes of the tree.
    int addObjectBlock(const Bounds<int> &b, int block);
    int updateObjectBlock(int block, const Point2D<int> &centre, const Bounds<int> &b, int unusedBytes);
    int updateObjectBlockBounds(int block, const Bounds<int> &oldB, const Bounds<int> &newB, int freedBytes);
    int removeObjectBlock(int block, const Point2D<int> &centre);

private:
    struct FreeOrder
    {
        bool operator()(const std::pair<uint16_t, int> &a, const std::pair<uint16_t, int> &b) const { return a > b; }
    };
    using FreeSet = std::set<std::pair<uint16_t, int>, FreeOrder>;

    bool writable() const;
    bool maintainsFree() const;
    EntryPos createRoot();
    EntryPos loadIndexBlock(const IndexBlock &block, int address, int parent);
    EntryPos loadObjectBlock(ObjectBlock &block, int address, int parent);
    void addChild(int parent, int child);
    void removeChild(int parent, int child);
    void addToParent(int child, const Bounds<int> &b, int parent);
    void updateBounds(int address);
    void updateFree(int block, int unused);
    void removeFree(int block);
    void constructFreeIndex();
    void loadPathOf(const Bounds<int> &n);
    int createIndexBlock();

    // A child of a node as the choice of a block sees it; an entry or bounds
    // not known yet are looked up when used.
    using BoundsPos = std::map<int, Bounds<int>>::iterator;
    struct Slot
    {
        int child;
        EntryPos entry;
        BoundsPos bounds;
    };
    using Slots = std::vector<Slot>;
    Slots &slotsOf(int node, Slots &scratch);
    BoundsPos boundsOf(Slot &slot);
    EntryPos noteChosen(EntryPos entry, BoundsPos at);

    EntryPos chooseObjectBlock(const Bounds<int> &n, uint16_t size);
    EntryPos findInBlock(int node, const Bounds<int> &n);
    EntryPos scanNested(Slots &kids, size_t at, EntryPos found, const Bounds<int> &n);
    EntryPos chooseObjectBlockLazy(const Bounds<int> &n);
    EntryPos chooseBestObjectBlock(const Bounds<int> &n);
    EntryPos chooseFreeObjectBlock(const Bounds<int> &n);
    EntryPos chooseBestFitObjectBlock(const Bounds<int> &n, uint16_t size);
    int64_t correctedDifference(int64_t growth, const Entry &e) const;
    bool tooSmallSize(unsigned unused) const;
    bool tooSmallCount(unsigned count) const;

    EntryPos chooseIndexBlock(const Bounds<int> &n);
    int addBlock(int node, int child, const Bounds<int> &b);
    void insertLoadedEntry(int node, EntryPos child, const Bounds<int> &b);
    int splitNode(int node, int newChild, const Bounds<int> &newB);
    int splitRootNode();
    std::pair<int, int> pickSeedsForSplit(int node, const Bounds<int> &newB);
    int removeBlock(int address, std::list<IndexBlockEntry> &setAside);
    void detachObjectBlocks(int node, std::list<IndexBlockEntry> &setAside);
    void detach(int address);

    SpatialFile &file;
    int blockUnits = 1;
    int nodeCapacity = 25;
    int minFill = 8;
    rtree::SearchMode searchMode = rtree::SearchMode::Free;
    int fillLevel = 3;
    rtree::EntriesDistance entriesDistance = rtree::EntriesDistance::GuttmanLinear;
    // Built in memory from an empty root, so that every node is loaded.
    bool complete = false;

    Entries entries;
    Children children;
    std::map<int, Bounds<int>> bounds;
    std::set<int> dirty;
    // The slots of nodes of a tree built in memory, kept in step with the
    // node's children until any block leaves the tree.
    std::unordered_map<int, Slots> slotCache;
    // The block the last choice gave, with its bounds: the writer asks for
    // both right after. Valid until a block leaves the tree.
    bool hasChosen = false;
    EntryPos chosen;
    BoundsPos chosenBounds;
    FreeSet freeSet;
    std::map<int, FreeSet::iterator> freePos;
};

} // namespace norvia::mimap
