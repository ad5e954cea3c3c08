#pragma once
// Tree-building choices of the MAP file's R-tree and the seed choice of splits.

#include <norvia/mimap/IndexBlock.h>

#include <cstdint>
#include <functional>
#include <utility>

namespace norvia::mimap::rtree {

enum class SearchMode : uint8_t { Lazy = 0, Best = 1, Free = 2, BestFit = 3 };
enum class EntriesDistance : uint8_t { GuttmanLinear = 0, GuttmanQuadratic = 1 };

// Bits 0-1 search mode, 2-3 fill level, 4 seed choice, 5 compression off.
struct MapTreeProperties
{
    uint8_t value = 0x0E; // Free, fill level 3, linear seeds

    MapTreeProperties() = default;
    explicit MapTreeProperties(uint8_t v) : value(v) {}
    MapTreeProperties(SearchMode mode, int fillLevel, EntriesDistance distance, bool compressionDisabled = false)
        : value(uint8_t(int(mode) | (fillLevel & 3) << 2 | int(distance) << 4 | (compressionDisabled ? 32 : 0)))
    {
    }
    SearchMode searchMode() const { return SearchMode(value & 3); }
    int fillLevel() const { return (value >> 2) & 3; }
    EntriesDistance entriesDistance() const { return EntriesDistance((value >> 4) & 1); }
    bool compressionDisabled() const { return value & 32; }
};

// Fills the entry and answers true, or answers false when none is left.
using EntryGenerator = std::function<bool(IndexBlockEntry &)>;

// The two entries (by address) that lie farthest apart; (-1, -1) without entries.
std::pair<int, int> distantEntriesGuttmanLinear(const EntryGenerator &next);
std::pair<int, int> distantEntriesGuttmanQuadratic(const EntryGenerator &next);
std::pair<int, int> distantEntries(EntriesDistance distance, const EntryGenerator &next);

// Midpoint rounded toward minus infinity; always inside the bounds.
Point2D<int> centrePoint(const Bounds<int> &b);

} // namespace norvia::mimap::rtree
