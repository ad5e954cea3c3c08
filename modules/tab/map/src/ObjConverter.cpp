/*
 * Chooses the MAP object code for a geometry and supplies the helpers that lay out its integer
 * coordinates, section headers and angles. ObjConverter::setCode() takes the first geometry class
 * that matches, then raises the code when counts outgrow the record of an older version or when
 * the caller's lowest version demands it. Code, flags and compression kind are packed into m_word.
 * The free functions append to a CoordBuf, where each value's bytes are followed by a note of its
 * element type, so the two have to stay in step.
 */
#include <norvia/map/ObjConverter.h>

#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/LineString.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/tab/geometry/ArcImpl.h>
#include <norvia/tab/geometry/EllipseImpl.h>
#include <norvia/tab/geometry/RectangleImpl.h>
#include <norvia/tab/geometry/TextImpl.h>

#include <QObject>

#include <cmath>
#include <algorithm>
#include <stdexcept>

namespace norvia::map {

namespace {

constexpr int MaxShortCount = 32767;
// One less than the short limit, so that the holes and the exterior ring together still make at
// most 32767 rings.
constexpr int MaxHolesV300 = 32766;
constexpr int MaxVerticesV450 = 1048575;
constexpr int MaxPointsV650 = 1048576;

int vertexCount(const geometry::LineString &line) { return line.pointCount(); }

int allVertices(const geometry::PolygonImpl &p) { return polygonVertexCount(p, p.interiorsCount()); }

// Combines what the data need with the lowest version allowed: 300 and 450 give the V450 code, and
// so do 650 and 300. The V800 code is returned for the data's need alone; multiPolygonCode() deals
// with a lowest version of 800 earlier.
int regionCode(int lowestVersion, int needed)
{
    if (needed >= 800)
        return mimap::GeomV800Region;
    return std::max(lowestVersion, needed) >= 450 ? mimap::GeomV450Region : mimap::GeomRegion;
}

int multiPolygonCode(const geometry::MultiPolygonImpl &multi, int lowestVersion)
{
    const int parts = multi.count();
    if (lowestVersion >= 800 || parts > MaxShortCount)
        return mimap::GeomV800Region;
    int needed = 300;
    // Exterior rings and holes count together: 20000 parts with one hole each make 40000 rings,
    // which needs the V800 code although neither number alone exceeds a short.
    int64_t rings = parts;
    for (int i = 0; i < parts; ++i) {
        const geometry::PolygonImpl &p = multi.partAt(i);
        rings += p.interiorsCount();
        if (p.interiorsCount() > MaxHolesV300)
            needed = 800;
        else if (needed < 450 && allVertices(p) > MaxShortCount)
            needed = 450;
    }
    if (rings > MaxShortCount)
        needed = 800;
    return regionCode(lowestVersion, needed);
}

// The largest part decides: 32767 vertices still fit the basic code, 32768 need V450 and 1048576
// need V800. The maximum keeps an earlier 800 from being lowered by a smaller line.
int multiLineCode(const geometry::MultiLineStringImpl &multi, int lowestVersion)
{
    const int parts = multi.count();
    if (lowestVersion >= 800 || parts > MaxShortCount)
        return mimap::GeomV800MultiPline;
    int needed = 300;
    for (int i = 0; i < parts; ++i) {
        const int n = vertexCount(multi.partAt(i));
        if (n > MaxVerticesV450)
            needed = 800;
        else if (n > MaxShortCount)
            needed = std::max(needed, 450);
    }
    if (needed == 800)
        return mimap::GeomV800MultiPline;
    return std::max(lowestVersion, needed) >= 450 ? mimap::GeomV450MultiPline : mimap::GeomMultiPline;
}

int collectionCode(const geometry::MultiGeometryImpl &collection, int lowestVersion)
{
    if (lowestVersion >= 800)
        return mimap::GeomV800Collection;
    // Single points are summed over the whole collection, while holes and line vertices are tested
    // part by part. Null parts are skipped.
    int64_t points = 0;
    for (int i = 0; i < collection.count(); ++i) {
        const geometry::Geometry *part = collection.geometryAt(i);
        if (!part)
            continue;
        if (dynamic_cast<const geometry::PointImpl *>(part)) {
            if (++points > MaxPointsV650)
                return mimap::GeomV800Collection;
        } else if (auto polygon = dynamic_cast<const geometry::PolygonImpl *>(part)) {
            if (polygon->interiorsCount() > MaxHolesV300)
                return mimap::GeomV800Collection;
        } else if (auto line = dynamic_cast<const geometry::LineString *>(part)) {
            if (vertexCount(*line) > MaxVerticesV450)
                return mimap::GeomV800Collection;
        }
    }
    return mimap::GeomCollection;
}

} // namespace

void ObjConverter::setCompression(Compression c, bool allowed)
{
    // The two-bit field is cleared first, so a disallowed compression leaves it at zero whatever
    // it held before.
    m_word &= ~(3u << CompressionShift);
    if (allowed)
        m_word |= uint32_t(c) << CompressionShift;
}

ObjConverter &ObjConverter::setCode(std::shared_ptr<geometry::Geometry> geometry,
                                    std::shared_ptr<render::Style> style, int lowestVersion, bool compressionAllowed)
{
    using namespace geometry;
    // Flags of the previous geometry are dropped, except the centroid flag, which is set again
    // below once a class has matched. A null geometry returns before that and keeps it.
    m_word = (m_word & NeedCentroidBit) | CodeMask;
    const Geometry *g = geometry.get();
    if (!g) {
        m_word &= ~0xfffu;
        m_geometry.reset();
        m_style.reset();
        return *this;
    }
    int code = 0;
    bool centroid = false;
    Compression compression = BlockCentre;
    // The tests run in order and the first match wins, so a more specific class has to stand
    // before any class it derives from.
    if (dynamic_cast<const PointImpl *>(g)) {
        code = mimap::GeomFontSymbol;
    } else if (dynamic_cast<const LineImpl *>(g)) {
        code = mimap::GeomLine;
    } else if (auto line = dynamic_cast<const LineString *>(g)) {
        const int n = vertexCount(*line);
        // With a lowest version of 300, a line of 40000 vertices becomes a V450 multi-polyline and
        // one of 2000000 a V800 one; 32767 vertices still fit the plain polyline.
        code = lowestVersion >= 800 || n > MaxVerticesV450                    ? mimap::GeomV800MultiPline
               : n > MaxShortCount || lowestVersion >= 450 ? mimap::GeomV450MultiPline
                                                           : mimap::GeomPline;
        centroid = true;
        compression = OwnCentre;
    } else if (auto lines = dynamic_cast<const MultiLineStringImpl *>(g)) {
        code = multiLineCode(*lines, lowestVersion);
        centroid = true;
        compression = OwnCentre;
    } else if (auto polygon = dynamic_cast<const PolygonImpl *>(g)) {
        code = lowestVersion >= 800 || polygon->interiorsCount() > MaxHolesV300 ? mimap::GeomV800Region
               : allVertices(*polygon) > MaxShortCount || lowestVersion >= 450  ? mimap::GeomV450Region
                                                                                : mimap::GeomRegion;
        centroid = true;
        compression = OwnCentre;
    } else if (auto polygons = dynamic_cast<const MultiPolygonImpl *>(g)) {
        code = multiPolygonCode(*polygons, lowestVersion);
        centroid = true;
        setFlag(MultiBit, true);
        compression = OwnCentre;
    } else if (dynamic_cast<const RoundRectangleImpl *>(g)) {
        code = mimap::GeomRoundRect;
    } else if (dynamic_cast<const RectangleImpl *>(g)) {
        code = mimap::GeomRect;
    } else if (dynamic_cast<const EllipseImpl *>(g)) {
        code = mimap::GeomEllipse;
    } else if (dynamic_cast<const ArcImpl *>(g)) {
        code = mimap::GeomArc;
    } else if (dynamic_cast<const TextImpl *>(g)) {
        code = mimap::GeomText;
    } else if (auto points = dynamic_cast<const MultiPointImpl *>(g)) {
        // The limit itself still fits: 1048576 points keep the older code, and one more needs
        // V800.
        code = lowestVersion >= 800 || points->count() > MaxPointsV650 ? mimap::GeomV800MultiPoint : mimap::GeomMultiPoint;
        centroid = true;
        compression = OwnCentre;
    } else if (auto collection = dynamic_cast<const MultiGeometryImpl *>(g)) {
        code = collectionCode(*collection, lowestVersion);
        centroid = true;
        setFlag(CollectionBit, true);
        compression = OwnCentre;
    } else {
        // Thrown before m_geometry and m_style are replaced, though m_word has been reset by then.
        throw std::logic_error(QObject::tr("Невозможно определить функцию для сохранения").toStdString());
    }
    setCodeBits(code);
    setFlag(NeedCentroidBit, centroid);
    setCompression(compression, compressionAllowed);
    m_geometry = std::move(geometry);
    normaliseStyle(std::move(style));
    if (code == mimap::GeomMultiPoint || code == mimap::GeomV800MultiPoint)
        setCodeBits(code); // the point-style step set a point code
    return *this;
}

QRectF ObjConverter::boundingRect() const { return m_geometry ? m_geometry->boundingRect() : QRectF(); }

int codeVersion(int code) { return int(mimap::geomTypeInfo(code).minVersion); }

// With an origin the point takes 4 bytes as two 16-bit differences, otherwise 8 bytes as two
// 32-bit values. For x = 100 and an origin of 300, -200 is stored. The subtraction is unsigned so
// that it cannot overflow.
void appendIntPoint(mimap::CoordBuf &buffer, const mimap::Point2D<int> *origin, const mimap::Point2D<int> &p)
{
    auto put = [&buffer](const void *data, size_t n) {
        const auto *bytes = static_cast<const unsigned char *>(data);
        buffer.bytes.insert(buffer.bytes.end(), bytes, bytes + n);
    };
    if (origin) {
        // Callers only compress what fits around the origin; the cast keeps the low 16 bits.
        const int16_t d[2] = {int16_t(uint16_t(uint32_t(p.x) - uint32_t(origin->x))),
                              int16_t(uint16_t(uint32_t(p.y) - uint32_t(origin->y)))};
        put(d, sizeof d);
        buffer.addElement(mimap::elements::CompressedPoint);
    } else {
        const int32_t d[2] = {p.x, p.y};
        put(d, sizeof d);
        buffer.addElement(mimap::elements::Point);
    }
}

void appendIntBounds(mimap::CoordBuf &buffer, const mimap::Point2D<int> *origin, const mimap::Bounds<int> &b)
{
    appendIntPoint(buffer, origin, {b.xmin, b.ymin});
    appendIntPoint(buffer, origin, {b.xmax, b.ymax});
}

// Counts the exterior and the first "holes" holes. An exterior of 5 points with holes of 4 and 6
// gives 9 for one hole and 15 for two; a larger number is cut to the holes present.
int polygonVertexCount(const geometry::PolygonImpl &polygon, int holes)
{
    int n = polygon.exteriorPoints().size();
    for (int i = 0; i < holes && i < polygon.interiorsCount(); ++i)
        n += polygon.interiorPoints(i).size();
    return n;
}

// Vertex data start behind all the headers, at 8 bytes a vertex. For sections of 10, 5 and 7
// vertices, index 2 starts 120 bytes after the headers. The index must not exceed the number of
// sections.
int64_t sectionDataOffset(int version, int numSections, const std::vector<SectionHeader> &sections, int index)
{
    int64_t offset = int64_t(sectionHeaderStride(version)) * numSections;
    for (int i = 0; i < index; ++i)
        offset += 8 * int64_t(sections[size_t(i)].numVertices);
    return offset;
}

// Field widths grow with the version: vertex counts become 32-bit at 450, hole counts at 800.
// Without an origin a header therefore takes 24, 26 or 28 bytes.
void appendSectionHeaders(mimap::CoordBuf &buffer, const mimap::Point2D<int> *origin, int version,
                          const std::vector<SectionHeader> &sections)
{
    auto putShort = [&buffer](int v) {
        const int16_t s = int16_t(v);
        const auto *b = reinterpret_cast<const unsigned char *>(&s);
        buffer.bytes.insert(buffer.bytes.end(), b, b + 2);
        buffer.addElement(mimap::elements::Short);
    };
    auto putInt = [&buffer](int v) {
        const int32_t s = v;
        const auto *b = reinterpret_cast<const unsigned char *>(&s);
        buffer.bytes.insert(buffer.bytes.end(), b, b + 4);
        buffer.addElement(mimap::elements::Int);
    };
    const int n = int(sections.size());
    int64_t offset = int64_t(sectionHeaderStride(version)) * n;
    for (const SectionHeader &s : sections) {
        if (version < 450)
            putShort(s.numVertices);
        else
            putInt(s.numVertices);
        if (version < 800)
            putShort(s.numHoles);
        else
            putInt(s.numHoles);
        appendIntBounds(buffer, origin, s.bounds);
        putInt(int(offset));
        // Must agree with sectionDataOffset(): 8 bytes a vertex are counted even if the bounds
        // were written compressed.
        offset += 8 * int64_t(s.numVertices);
    }
}

// Tells whether both corners lie within 16 bits of the centre, as appendIntPoint() requires. A
// width of 60000 passes with differences of 30000 either way; 70000 fails. On failure "centre" is
// left untouched.
bool ownCompressionCentre(const mimap::Bounds<int> &bounds, mimap::Point2D<int> &centre)
{
    const mimap::Point2D<int> c = mimap::centerOf(bounds);
    auto fits = [](int v, int origin) {
        // Widened first, since the difference of two distant ints may not fit an int.
        const int64_t d = int64_t(v) - origin;
        return d >= -32768 && d <= 32767;
    };
    if (!fits(bounds.xmin, c.x) || !fits(bounds.xmax, c.x) || !fits(bounds.ymin, c.y) || !fits(bounds.ymax, c.y))
        return false;
    centre = c;
    return true;
}

std::pair<double, double> storedArcAngles(double s, double e, int quadrant)
{
    // Reflects an angle about the vertical axis and keeps it within 0..360: 30 becomes 150, and
    // 330 becomes 210.
    auto mirror = [](double v) { return v <= 180 ? 180 - v : 540 - v; };
    switch (quadrant) {
    case 1:
        return {s, e};
    case 2:
        // One reflection reverses the sense of rotation, so start and end change places. For 30 to
        // 100, quadrant 2 gives 80 to 150 and quadrant 4 gives 260 to 330, while quadrants 3 and 0
        // reflect twice and keep the order, 210 to 280.
        return {mirror(e), mirror(s)};
    case 3:
    case 0:
        return {mirror(360 - s), mirror(360 - e)};
    case 4:
        return {360 - e, 360 - s};
    default:
        return {e, s};
    }
}

int tenthsOfDegree(double degrees)
{
    // Angles of damaged objects may be no number (no turn) or beyond what the
    // 16-bit field holds, where it would wrap to another direction: a whole
    // number of turns is dropped then.
    if (!std::isfinite(degrees))
        return 0;
    // Angles that fit are kept with their turns: 720 is stored as 7200, while 4000 would need
    // 40000 and is reduced to 40, stored as 400.
    if (std::abs(degrees * 10) > 32767)
        degrees = std::fmod(degrees, 360);
    return int(std::round(degrees * 10));
}

} // namespace norvia::map
