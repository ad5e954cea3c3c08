#pragma once
// What the source files of SpatialFile share: record codes and bounds helpers.

#include <norvia/mimap/Types.h>

namespace norvia::mimap::detail {

// Set in the id of a deleted record.
constexpr int DeletedBit = 0x40000000;
// Type byte and id before the fields of a record.
constexpr int RecordPrefixSize = 5;

inline bool isEmptyBounds(const Bounds<int> &b) { return b.xmax < b.xmin || b.ymax < b.ymin; }

inline Bounds<int> unite(Bounds<int> a, const Bounds<int> &b)
{
    expandBounds(a, b);
    return a;
}

} // namespace norvia::mimap::detail
