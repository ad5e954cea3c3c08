#pragma once
// Value types and small helpers shared by every block and record of a MAP file.

#include <QByteArray>

#include <cstdint>
#include <utility>
#include <vector>

class QIODevice;

namespace norvia::mimap {

// Type codes of the blocks of a MAP file (first byte of every block but the header).
enum MapBlock : int {
    NoBlockType = -1,
    HeaderBlockType = 0,
    IndexBlockType = 1,
    ObjectBlockType = 2,
    CoordBlockType = 3,
    GarbageBlockType = 4,
    ToolBlockType = 5,
};

// Object type code that stands for no object: the type of no current object
// and of every unused code of the type table. No object record carries it.
constexpr int NoObjectType = 127;

template <class T>
struct Point2D
{
    T x{};
    T y{};
    friend bool operator==(const Point2D &a, const Point2D &b) { return a.x == b.x && a.y == b.y; }
    friend bool operator!=(const Point2D &a, const Point2D &b) { return !(a == b); }
};

template <class T>
struct Bounds
{
    T xmin{};
    T ymin{};
    T xmax{};
    T ymax{};
    friend bool operator==(const Bounds &a, const Bounds &b)
    {
        return a.xmin == b.xmin && a.ymin == b.ymin && a.xmax == b.xmax && a.ymax == b.ymax;
    }
    friend bool operator!=(const Bounds &a, const Bounds &b) { return !(a == b); }
};

// The bounds that every union starts from.
inline Bounds<int> emptyBounds() { return {1000000000, 1000000000, -1000000000, -1000000000}; }

inline void expandBounds(Bounds<int> &b, const Point2D<int> &p)
{
    if (p.x < b.xmin) b.xmin = p.x;
    if (p.x > b.xmax) b.xmax = p.x;
    if (p.y < b.ymin) b.ymin = p.y;
    if (p.y > b.ymax) b.ymax = p.y;
}

inline void expandBounds(Bounds<int> &b, const Bounds<int> &other)
{
    expandBounds(b, Point2D<int>{other.xmin, other.ymin});
    expandBounds(b, Point2D<int>{other.xmax, other.ymax});
}

// Min not above max on each axis.
inline Bounds<int> normalized(Bounds<int> b)
{
    if (b.xmin > b.xmax) std::swap(b.xmin, b.xmax);
    if (b.ymin > b.ymax) std::swap(b.ymin, b.ymax);
    return b;
}

// Centre of a span as MAP files store it: a/2 + b/2 + (a & b & 1), never overflowing.
inline int centerOf(int a, int b) { return a / 2 + b / 2 + (a & b & 1); }
inline Point2D<int> centerOf(const Bounds<int> &b) { return {centerOf(b.xmin, b.xmax), centerOf(b.ymin, b.ymax)}; }

// Bytes handed into a block that takes them over.
using Buf = std::vector<unsigned char>;

} // namespace norvia::mimap

namespace norvia {

// a - b clamped to the int16 range: a coordinate stored as a delta from a compression origin.
int tabInt16Diff(int a, int b);
bool isShort(int v);
// True when adding an int16 delta to v could overflow int32.
bool needSaturate(int v);
void saturatedAdd(int &a, int b);

inline int tabColorRed(unsigned rgb) { return int((rgb >> 16) & 0xFF); }
inline int tabColorGreen(unsigned rgb) { return int((rgb >> 8) & 0xFF); }
inline int tabColorBlue(unsigned rgb) { return int(rgb & 0xFF); }

// Whether an open file still matches the file on disk (a vanished file does not).
bool isFileActual(const QIODevice *device);
// The device's file name as UTF-8, empty for anything that is not a file.
QByteArray fileName(const QIODevice *device);
// Hands what the device holds back to the disk; false when that, or any
// earlier transfer that a page cache could not report, failed.
bool flushDevice(QIODevice *device);
// Growth in area when entry joins node (negative or zero when it lies inside).
int64_t computeAreaDiff(const mimap::Bounds<int> &node, const mimap::Bounds<int> &entry);

} // namespace norvia
