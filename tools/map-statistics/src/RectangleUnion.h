#pragma once
// The measures of a set of integer rectangles: bounding box, summed area and
// the area of their union (every point once), by a sweep over x strips.

#include <QVarLengthArray>

#include <cstdint>
#include <map>

namespace norvia::dunmore {

// Areas of 32-bit grids overflow 64 bits once overlaps are summed.
using Area = __int128;

class RectangleUnion
{
public:
    // x0, y0 inclusive; x1, y1 exclusive. Empty rectangles are ignored.
    void add(int64_t x0, int64_t y0, int64_t x1, int64_t y1);

    bool isEmpty() const { return strips.empty(); }
    int64_t minX() const { return isEmpty() ? 0 : x0; }
    int64_t minY() const { return isEmpty() ? 0 : y0; }
    int64_t maxX() const { return isEmpty() ? 0 : x1; }
    int64_t maxY() const { return isEmpty() ? 0 : y1; }
    int64_t width() const { return maxX() - minX(); }
    int64_t height() const { return maxY() - minY(); }
    Area boundingArea() const { return Area(width()) * height(); }
    Area totalArea() const { return total; }
    Area coveredArea() const;
    Area freeArea() const { return boundingArea() - coveredArea(); }
    Area overlapArea() const { return totalArea() - coveredArea(); }

private:
    // Sorted boundaries of disjoint half-open y intervals: begin, end, begin, end...
    using Intervals = QVarLengthArray<int64_t, 50>;
    static void merge(Intervals &list, int64_t y0, int64_t y1);
    std::map<int64_t, Intervals>::iterator breakpoint(int64_t x);

    // The entry at breakpoint k holds the intervals of the strip (previous breakpoint, k].
    std::map<int64_t, Intervals> strips;
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    Area total = 0;
};

double toDouble(Area a);

} // namespace norvia::dunmore
