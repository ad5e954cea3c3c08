/*
 * Walks geometry blobs in several encodings without building a geometry, to tell whether the
 * counts inside fit the bytes that remain. One Reader is passed by reference down the recursion,
 * so all levels share a single position and a single remaining length, and a read checks that
 * length before it moves. The walk runs front to back and stops at the first false; the GeoPackage
 * path steps over its header and continues as WKB. Coordinates are skipped unread, so a true
 * answer speaks for the layout and not for the numbers.
 */
#include "BlobShape.h"

#include <cstdint>
#include <cstring>

namespace norvia::engine::detail {

namespace {

// Nesting deeper than this is damage, not a geometry.
constexpr int MaxDepth = 32;

// A cursor that neither copies nor owns the bytes, so the buffer must outlive it. A read that
// returns false leaves the position and the output value as they were.
class Reader
{
public:
    // A negative size counts as zero, so the first read fails and the pointer is not dereferenced.
    Reader(const unsigned char *data, int size) : m_data(data), m_left(size > 0 ? quint(size) : 0) {}

    bool u32(std::uint32_t &value, bool littleEndian)
    {
        if (m_left < 4)
            return false;
        const unsigned char *p = m_data;
        // Assembling the value byte by byte needs no alignment and does not depend on the
        // machine's own byte order: 01 00 00 00 reads as 1 when little-endian and as 16777216
        // otherwise.
        value = littleEndian ? std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24
                             : std::uint32_t(p[3]) | std::uint32_t(p[2]) << 8 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[0]) << 24;
        skip(4);
        return true;
    }
    bool byte(unsigned char &value)
    {
        if (m_left < 1)
            return false;
        value = *m_data;
        skip(1);
        return true;
    }
    // count items of itemSize bytes each.
    bool items(std::uint64_t count, std::uint64_t itemSize)
    {
        // Dividing the remainder instead of multiplying the count keeps a huge count from wrapping
        // round. With 40 bytes left and items of 16, 40 / 16 gives 2: a count of 3 is refused, a
        // count of 2 leaves 8 bytes.
        if (itemSize != 0 && count > m_left / itemSize)
            return false;
        skip(count * itemSize);
        return true;
    }
    std::uint64_t left() const { return m_left; }

private:
    using quint = std::uint64_t;
    // Checks nothing itself: the caller must have compared n with m_left, or the unsigned
    // remainder would wrap to a huge value and later checks would pass.
    void skip(std::uint64_t n)
    {
        m_data += n;
        m_left -= n;
    }

    const unsigned char *m_data;
    std::uint64_t m_left;
};

// Reads one geometry and calls itself for each part of types 4 to 7. A part carries its own byte
// order and type, so only the reader and the depth are handed down.
bool wkb(Reader &r, int depth)
{
    // The outermost geometry has depth 0, so depth 32 is still read and 33 is refused. This bounds
    // the stack that nested collections can use.
    if (depth > MaxDepth)
        return false;
    unsigned char order = 0;
    std::uint32_t type = 0;
    if (!r.byte(order) || order > 1 || !r.u32(type, order == 1))
        return false;
    int dims = 2;
    if (type & 0x80000000u)
        ++dims;
    if (type & 0x40000000u)
        ++dims;
    // The high bits must go before the division, or they would count as thousands. In the ISO form
    // 3002 gives iso 3 and kind 2, a line with four doubles or 32 bytes a point; in the extended
    // form 0x80000002 leaves 2, with three doubles or 24 bytes.
    type &= 0x0fffffffu;
    const std::uint32_t iso = type / 1000;
    if (iso > 3)
        return false;
    dims += iso == 3 ? 2 : (iso > 0 ? 1 : 0);
    const std::uint64_t point = 8u * std::uint64_t(dims);
    std::uint32_t count = 0;
    switch (type % 1000) {
    case 1:
        return r.items(1, point);
    case 2:
        return r.u32(count, order == 1) && r.items(count, point);
    case 3: {
        std::uint32_t rings = 0;
        // Even an empty ring has its four-byte count, so more rings than a quarter of the
        // remaining bytes cannot be whole and are refused before the loop starts.
        if (!r.u32(rings, order == 1) || rings > r.left() / 4)
            return false;
        for (std::uint32_t i = 0; i < rings; ++i) {
            if (!r.u32(count, order == 1) || !r.items(count, point))
                return false;
        }
        return true;
    }
    case 4: case 5: case 6: case 7: {
        // Each part is a whole WKB geometry of at least five bytes.
        if (!r.u32(count, order == 1) || count > r.left() / 5)
            return false;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (!wkb(r, depth + 1))
                return false;
        }
        return true;
    }
    default:
        return false;
    }
}

// Unlike WKB, the words are read as little-endian without a byte order mark, and the dimensions
// are a word of their own after the type. Types 4 to 7 have no such word; their parts bring their
// own, and each takes at least the four bytes of its type.
bool fgf(Reader &r, int depth)
{
    if (depth > MaxDepth)
        return false;
    std::uint32_t type = 0;
    if (!r.u32(type, true))
        return false;
    const auto coordinates = [&](std::uint64_t &pointSize) {
        std::uint32_t dims = 0;
        if (!r.u32(dims, true) || dims > 3)
            return false;
        // Code 0 means two doubles (16 bytes), 1 and 2 mean three (24), and 3 means four (32).
        pointSize = 8u * (dims == 0 ? 2 : dims == 3 ? 4 : 3);
        return true;
    };
    std::uint64_t point = 0;
    std::uint32_t count = 0;
    switch (type) {
    case 1:
        return coordinates(point) && r.items(1, point);
    case 2:
        return coordinates(point) && r.u32(count, true) && r.items(count, point);
    case 3: {
        std::uint32_t rings = 0;
        if (!coordinates(point) || !r.u32(rings, true) || rings > r.left() / 4)
            return false;
        for (std::uint32_t i = 0; i < rings; ++i) {
            if (!r.u32(count, true) || !r.items(count, point))
                return false;
        }
        return true;
    }
    case 4: case 5: case 6: case 7:
        if (!r.u32(count, true) || count > r.left() / 4)
            return false;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (!fgf(r, depth + 1))
                return false;
        }
        return true;
    default:
        return false;
    }
}

bool gpb(const unsigned char *data, int size)
{
    if (size < 8)
        return false;
    // Envelope sizes by the indicator in bits 1-3 of the flags byte.
    static const int envelopeBytes[] = {0, 32, 48, 48, 64};
    // A flags byte of 0x03 gives indicator 1, an envelope of 32 bytes and a header of 40.
    // Indicators 5 to 7 would index past the table.
    const int indicator = (data[3] >> 1) & 7;
    if (indicator > 4)
        return false;
    const int header = 8 + envelopeBytes[indicator];
    return size > header && isWholeWkb(data + header, size - header);
}

// The body of one SpatiaLite geometry of a class type (plain, Z, M, ZM,
// compressed), without the entity marks of collections.
bool spatialiteBody(Reader &r, std::uint32_t type, bool littleEndian, bool inCollection)
{
    bool compressed = false;
    // 1000002 becomes a compressed type 2, counted at two floats or 8 bytes a point.
    if (type > 1000000 && type < 1004000) {
        compressed = true;
        type -= 1000000;
    }
    const std::uint32_t iso = type / 1000;
    if (iso > 3)
        return false;
    const int dims = 2 + (iso == 3 ? 2 : (iso > 0 ? 1 : 0));
    // Compressed points may be floats; each count is checked against the smallest point.
    const std::uint64_t point = (compressed ? 4u : 8u) * std::uint64_t(dims);
    std::uint32_t count = 0;
    switch (type % 1000) {
    case 1:
        return !compressed && r.items(1, point);
    case 2:
        return r.u32(count, littleEndian) && r.items(count, point);
    case 3: {
        std::uint32_t rings = 0;
        if (!r.u32(rings, littleEndian) || rings > r.left() / 4)
            return false;
        for (std::uint32_t i = 0; i < rings; ++i) {
            if (!r.u32(count, littleEndian) || !r.items(count, point))
                return false;
        }
        return true;
    }
    case 4: case 5: case 6: case 7: {
        // A part may not be a collection itself, so the recursion ends after one level and needs
        // no depth limit.
        if (compressed || inCollection)
            return false;
        // Each part: an entity mark, its class type and its body.
        if (!r.u32(count, littleEndian) || count > r.left() / 5)
            return false;
        for (std::uint32_t i = 0; i < count; ++i) {
            unsigned char mark = 0;
            std::uint32_t part = 0;
            // Parts have no byte order of their own and are read in that of the blob's header.
            if (!r.byte(mark) || mark != 0x69 || !r.u32(part, littleEndian) || !spatialiteBody(r, part, littleEndian, true))
                return false;
        }
        return true;
    }
    default:
        return false;
    }
}

// Start mark, byte order, SRID, MBR, MBR end mark, class type, body, end mark.
bool spatialite(Reader &r)
{
    unsigned char start = 0, order = 0;
    if (!r.byte(start) || start != 0x00 || !r.byte(order))
        return false;
    if (order == 0x80 || order == 0x81)
        return r.left() <= 64; // a tiny point: fixed size, no counts
    if (order > 1 || !r.items(1, 4 + 32))
        return false;
    unsigned char mbrEnd = 0;
    std::uint32_t type = 0;
    return r.byte(mbrEnd) && mbrEnd == 0x7c && r.u32(type, order == 1) && spatialiteBody(r, type, order == 1, false);
}

} // namespace

bool isWholeWkb(const unsigned char *data, int size)
{
    Reader r(data, size);
    return wkb(r, 0);
}

bool isWholeSpatiaLiteOrGpb(const unsigned char *data, int size)
{
    // A SpatiaLite blob starts with a zero byte, so these letters cannot open one. The size is
    // tested first because shorter data has no two bytes to look at.
    if (size >= 2 && data[0] == 'G' && data[1] == 'P')
        return gpb(data, size);
    Reader r(data, size);
    return spatialite(r);
}

bool isWholeFgf(const unsigned char *data, int size)
{
    Reader r(data, size);
    return fgf(r, 0);
}

} // namespace norvia::engine::detail
