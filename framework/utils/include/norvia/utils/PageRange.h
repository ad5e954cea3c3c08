#pragma once
// A page of items: how many to skip, then how many to deliver at most.

#include <QtGlobal>

#include <limits>

namespace norvia::utils {

struct PageRange
{
    // A count with all bits set: no limit.
    static constexpr quint64 All = std::numeric_limits<quint64>::max();

    constexpr PageRange() = default;
    constexpr PageRange(quint64 start, quint64 size) : first(start), count(size) {}

    constexpr bool isAll() const { return first == 0 && count == All; }
    // The end of the page (exclusive), saturated at All.
    constexpr quint64 end() const { return count > All - first ? All : first + count; }

    // The same page limited to the items of a set of n.
    constexpr PageRange croppedToSize(quint64 n) const
    {
        const quint64 start = first < n ? first : n;
        const quint64 left = n - start;
        return PageRange(start, count < left ? count : left);
    }

    constexpr bool operator==(const PageRange &other) const { return first == other.first && count == other.count; }
    constexpr bool operator!=(const PageRange &other) const { return !(*this == other); }

    quint64 first = 0;
    quint64 count = All;
};

} // namespace norvia::utils
