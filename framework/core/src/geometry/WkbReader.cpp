/*
 * Turns a WKB buffer into geometry objects in one forward pass, without building a GEOS geometry
 * on the way. A cursor runs over the caller's bytes, and what is left is checked before it moves
 * on. Each geometry opens with a header giving its byte order, kind and number of ordinates; the
 * kind picks the branch, and collections come back to the same method one level deeper. Bad input
 * ends the read with an exception, so the caller gets a complete geometry or none. Bytes after the
 * outer geometry are not looked at.
 */
#include "WkbReader.h"

#include <norvia/geometry/GeometryCollection.h>
#include <norvia/utils/Exceptions.h>

#include <QtEndian>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace norvia::geometry::detail {

namespace {

// Numbered as the type codes stand in the bytes, so a decoded kind compares directly: 3 is a
// polygon, 7 a collection.
enum Kind { KindPoint = 1, KindLineString, KindPolygon, KindMultiPoint, KindMultiLineString, KindMultiPolygon, KindCollection };

// Deeper nesting than this is taken for damage, not data.
constexpr int maxDepth = 64;

[[noreturn]] void refuse(const char *why)
{
    throw std::runtime_error(std::string("WKB: ") + why);
}

// Holds bare pointers into the buffer and a reference to the coordinate system pointer, so both
// must outlive the reader.
class Reader
{
public:
    Reader(const char *data, std::size_t size, const cs::CoordSystemPtr &cs) : m_at(data), m_end(data + size), m_cs(cs) {}

    // A geometry as fromGeos makes it of GEOS's reading.
    GeometryUPtr geometry(int depth)
    {
        const Header h = header(depth);
        switch (h.kind) {
        case KindPoint: {
            QPointF point;
            if (!readPoint(h, point))
                throw err::UnexpectedValue("An empty point has no geometry kind");
            return std::make_unique<PointImpl>(m_cs, point);
        }
        case KindLineString:
            return std::make_unique<LineStringImpl>(m_cs, lineString(h));
        case KindPolygon:
            return polygon(h);
        case KindMultiPoint: {
            auto multi = std::make_unique<MultiPointImpl>(m_cs);
            // A member takes at least 5 bytes: one for the byte order and four for the type.
            const quint32 n = count(h, 5);
            for (quint32 i = 0; i < n; ++i) {
                // Members carry headers of their own and may differ from the container in byte
                // order and dimensions, so the point is read by `part`, not by `h`.
                const Header part = member(depth, KindPoint);
                QPointF point;
                if (readPoint(part, point))
                    multi->addPoint(std::make_unique<PointImpl>(m_cs, point));
            }
            return multi;
        }
        case KindMultiLineString: {
            auto multi = std::make_unique<MultiLineStringImpl>(m_cs);
            // Here the least is 9 bytes: the 5 of the header and a count of 4.
            const quint32 n = count(h, 9);
            for (quint32 i = 0; i < n; ++i)
                multi->addLineString(std::make_unique<LineStringImpl>(m_cs, lineString(member(depth, KindLineString))));
            return multi;
        }
        case KindMultiPolygon: {
            auto multi = std::make_unique<MultiPolygonImpl>(m_cs);
            const quint32 n = count(h, 9);
            for (quint32 i = 0; i < n; ++i)
                multi->addPolygon(polygon(member(depth, KindPolygon)));
            return multi;
        }
        // Only collections arrive here, since header() lets no kind outside 1 to 7 through. An
        // empty point that is a direct member throws, unlike one inside a multi point.
        default: {
            auto multi = std::make_unique<MultiGeometryImpl>(m_cs);
            const quint32 n = count(h, 5);
            for (quint32 i = 0; i < n; ++i)
                multi->addGeometry(geometry(depth + 1));
            return multi;
        }
        }
    }

private:
    struct Header
    {
        int kind;
        int dimensions;
        bool swap;
    };

    void need(std::size_t bytes) const
    {
        // Compares lengths rather than forming m_at + bytes, which could point beyond the buffer.
        if (std::size_t(m_end - m_at) < bytes)
            refuse("the bytes end early");
    }

    quint32 word(bool swap)
    {
        need(4);
        quint32 value;
        // Copied because the cursor may stand at an address not aligned for the type.
        std::memcpy(&value, m_at, 4);
        m_at += 4;
        return swap ? qbswap(value) : value;
    }

    double number(bool swap)
    {
        need(8);
        quint64 bits;
        std::memcpy(&bits, m_at, 8);
        m_at += 8;
        // Swapped while still an integer: a double with its bytes reversed could be a NaN whose
        // bits change when it is loaded.
        if (swap)
            bits = qbswap(bits);
        double value;
        std::memcpy(&value, &bits, 8);
        return value;
    }

    Header header(int depth)
    {
        // The outer geometry is depth 0, so 64 levels below it pass and the 65th is refused. This
        // bounds the recursion.
        if (depth > maxDepth)
            refuse("nested too deep");
        need(1);
        // Any byte but 0 reads as little endian, as GEOS reads it.
        const bool little = *m_at++ != 0;
        constexpr bool hostLittle = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
        const bool swap = little != hostLittle;
        const quint32 type = word(swap);
        // ISO codes 1000/2000/3000 above the kind, or the extended form's flag bits.
        const quint32 iso = (type & 0xffff) / 1000;
        // Code 3002 gives iso 3 and kind 2, a line string of 4 ordinates; 0x80000001 gives iso 0
        // and kind 1 with the z flag, a point of 3.
        const int kind = int((type & 0xffff) % 1000);
        const bool z = (type & 0x80000000u) || iso == 1 || iso == 3;
        const bool m = (type & 0x40000000u) || iso == 2 || iso == 3;
        if (kind < KindPoint || kind > KindCollection || iso > 3)
            refuse("unknown geometry type");
        // This flag announces an SRID word. It is read only to step past it; the coordinate system
        // comes from the caller.
        if (type & 0x20000000u)
            word(swap);
        return {kind, 2 + (z ? 1 : 0) + (m ? 1 : 0), swap};
    }

    Header member(int depth, int kind)
    {
        const Header h = header(depth + 1);
        if (h.kind != kind)
            refuse("a member of the wrong kind");
        return h;
    }

    // A count of items of at least `each` bytes, checked against what is left.
    quint32 count(const Header &h, std::size_t each)
    {
        const quint32 n = word(h.swap);
        // Divides instead of multiplying, so a huge count cannot overflow: with 100 bytes left and
        // items of 16, 100 / 16 = 6 and a count of 7 is refused. It also runs before memory is
        // reserved for the items.
        if (std::size_t(m_end - m_at) / each < n)
            refuse("more items than bytes");
        return n;
    }

    // False for the empty point (both coordinates NaN).
    bool readPoint(const Header &h, QPointF &point)
    {
        need(std::size_t(h.dimensions) * 8);
        // Declarators are evaluated left to right, so x is read before y; as arguments of one call
        // their order would be open.
        const double x = number(h.swap), y = number(h.swap);
        m_at += (h.dimensions - 2) * 8;
        point = QPointF(x, y);
        return !(std::isnan(x) && std::isnan(y));
    }

    QPolygonF points(const Header &h)
    {
        const std::size_t stride = std::size_t(h.dimensions) * 8;
        const quint32 n = count(h, stride);
        QPolygonF result(static_cast<int>(n));
        // In host byte order and without extra ordinates the bytes already lie as QPointF keeps
        // them, so the run is copied whole. count() has checked its length.
        if (!h.swap && h.dimensions == 2) {
            std::memcpy(static_cast<void *>(result.data()), m_at, n * stride);
            m_at += n * stride;
            return result;
        }
        QPointF *out = result.data();
        for (quint32 i = 0; i < n; ++i) {
            const double x = number(h.swap), y = number(h.swap);
            out[i] = QPointF(x, y);
            // Steps over z and m: 0, 8 or 16 bytes for 2, 3 or 4 ordinates.
            m_at += stride - 16;
        }
        return result;
    }

    QPolygonF lineString(const Header &h)
    {
        QPolygonF line = points(h);
        if (line.size() == 1)
            refuse("a line string of one point");
        return line;
    }

    QPolygonF ring(const Header &h)
    {
        QPolygonF ring = points(h);
        if (ring.isEmpty())
            return ring;
        if (ring.size() < 3)
            refuse("a ring of fewer than three points");
        const QPointF &first = ring.front(), &last = ring.back();
        // Compares the coordinates exactly, as QPointF's own operator is fuzzy. A NaN in either
        // end point also counts as open.
        if (!(first.x() == last.x() && first.y() == last.y()))
            refuse("an open ring");
        return ring;
    }

    std::unique_ptr<PolygonImpl> polygon(const Header &h)
    {
        // The smallest ring is its 4-byte point count, standing at zero.
        const quint32 n = count(h, 4);
        if (n == 0)
            return std::make_unique<PolygonImpl>(m_cs, QPolygonF());
        const QPolygonF exterior = ring(h);
        auto result = std::make_unique<PolygonImpl>(m_cs, exterior);
        result->reserveInteriors(n - 1);
        bool holesEmpty = true;
        // Holes are read even when the shell is empty: the cursor must reach whatever follows, and
        // a hole with points has to be noticed.
        for (quint32 i = 1; i < n; ++i) {
            const QPolygonF hole = ring(h);
            holesEmpty = holesEmpty && hole.isEmpty();
            result->addInterior(hole);
        }
        if (exterior.isEmpty()) {
            if (!holesEmpty)
                refuse("holes in an empty shell");
            return std::make_unique<PolygonImpl>(m_cs, QPolygonF());
        }
        return result;
    }

    const char *m_at;
    const char *m_end;
    const cs::CoordSystemPtr &m_cs;
};

} // namespace

GeometryUPtr readWkbDirect(const char *data, std::size_t size, const cs::CoordSystemPtr &cs)
{
    return Reader(data, size, cs).geometry(0);
}

} // namespace norvia::geometry::detail
