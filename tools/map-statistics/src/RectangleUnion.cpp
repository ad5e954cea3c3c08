/*
 * Splits the x axis at the rectangles' edges and keeps merged y intervals for the strips between
 * them. add updates the bounding box, the plain sum and the strips; coveredArea sums strip width
 * times interval length. The squares 0..10 and 5..15 give a sum of 200 but 50 + 75 + 50 = 175
 * covered.
 */
#include "RectangleUnion.h"

#include <algorithm>

namespace norvia::dunmore {

double toDouble(Area a) { return double(a); }

void RectangleUnion::add(int64_t ax0, int64_t ay0, int64_t ax1, int64_t ay1)
{
    if (ax0 >= ax1 || ay0 >= ay1)
        return;
    if (strips.empty()) {
        x0 = ax0, y0 = ay0, x1 = ax1, y1 = ay1;
    } else {
        x0 = std::min(x0, ax0), y0 = std::min(y0, ay0);
        x1 = std::max(x1, ax1), y1 = std::max(y1, ay1);
    }
    total += Area(ax1 - ax0) * (ay1 - ay0);
    // Both edges must exist before merging, so that the touched strips end exactly at ax1.
    // Inserting into a map leaves the first iterator valid.
    const auto first = breakpoint(ax0);
    const auto last = breakpoint(ax1);
    for (auto it = std::next(first); it != std::next(last); ++it)
        merge(it->second, ay0, ay1);
}

std::map<int64_t, RectangleUnion::Intervals>::iterator RectangleUnion::breakpoint(int64_t x)
{
    auto at = strips.lower_bound(x);
    if (at != strips.end() && at->first == x)
        return at;
    // A new breakpoint splits the strip that ends at the next larger one.
    return strips.emplace_hint(at, x, at == strips.end() ? Intervals() : at->second);
}

void RectangleUnion::merge(Intervals &list, int64_t a, int64_t b)
{
    Intervals out;
    int i = 0;
    const int n = list.size();
    for (; i < n && list[i + 1] < a; i += 2)
        out.append(list[i]), out.append(list[i + 1]);
    // Overlapping and touching intervals join [a, b).
    for (; i < n && list[i] <= b; i += 2)
        a = std::min(a, list[i]), b = std::max(b, list[i + 1]);
    out.append(a), out.append(b);
    for (; i < n; ++i)
        out.append(list[i]);
    list = out;
}

Area RectangleUnion::coveredArea() const
{
    Area covered = 0;
    auto it = strips.begin();
    if (it == strips.end())
        return 0;
    // The smallest breakpoint only marks where the first strip begins; its own list stays empty,
    // so the sum starts at the next one.
    int64_t previous = it->first;
    for (++it; it != strips.end(); ++it) {
        int64_t length = 0;
        for (int i = 0; i < it->second.size(); i += 2)
            length += it->second[i + 1] - it->second[i];
        covered += Area(it->first - previous) * length;
        previous = it->first;
    }
    return covered;
}

} // namespace norvia::dunmore
