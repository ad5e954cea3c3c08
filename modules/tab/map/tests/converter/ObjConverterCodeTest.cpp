// Type-code choice of the object converter and the coordinate data it lays
// out, read back by the engine's own readers.

#include <norvia/map/ObjConverter.h>

#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/LineString.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/tab/geometry/ArcImpl.h>
#include <norvia/tab/geometry/EllipseImpl.h>
#include <norvia/tab/geometry/RectangleImpl.h>

#include <cmath>
#include <limits>

#include <QBuffer>

#include <gtest/gtest.h>

#include <functional>

using namespace norvia;
using namespace norvia::map;
using namespace norvia::mimap;
using geometry::Geometry;

namespace {

// A zigzag of n distinct points, (0, 0), (1, 1) and so on, with y starting over at every seventh
// point. The line is never closed for n above 1, which matters when it serves as a polygon
// outline. Zero gives an empty line.
QPolygonF line(int n)
{
    QPolygonF p;
    p.reserve(n);
    for (int i = 0; i < n; ++i)
        p << QPointF(i, i % 7);
    return p;
}

// Both rings repeat their first point at the end, so the square counts 5 vertices and the hole 4.
// The vertex totals expected further down rest on these numbers.
const QPolygonF square(QVector<QPointF>{QPointF(0, 0), QPointF(10, 0), QPointF(10, 10), QPointF(0, 10), QPointF(0, 0)});
const QPolygonF hole(QVector<QPointF>{QPointF(1, 1), QPointF(2, 1), QPointF(2, 2), QPointF(1, 1)});

std::shared_ptr<Geometry> lineString(int n) { return std::make_shared<geometry::LineStringImpl>(nullptr, line(n)); }

// Adds the same hole again and again. Holes that coincide are no problem here, since the tests
// look at ring and vertex counts and not at the shape.
std::shared_ptr<geometry::PolygonImpl> polygon(int holes, const QPolygonF &outer = square)
{
    auto p = std::make_shared<geometry::PolygonImpl>(nullptr, outer);
    for (int i = 0; i < holes; ++i)
        p->addInterior(hole);
    return p;
}

std::shared_ptr<Geometry> multiPolygon(int parts, int holesEach)
{
    auto m = std::make_shared<geometry::MultiPolygonImpl>(nullptr);
    // Each part is a copy of its own, handed over to the collection, so parts share no polygon
    // object.
    for (int i = 0; i < parts; ++i)
        m->addPolygon(std::make_unique<geometry::PolygonImpl>(*polygon(holesEach)));
    return m;
}

std::shared_ptr<Geometry> multiLine(std::vector<int> sizes)
{
    auto m = std::make_shared<geometry::MultiLineStringImpl>(nullptr);
    for (int n : sizes)
        m->addLineString(line(n));
    return m;
}

std::shared_ptr<Geometry> multiPoint(int n)
{
    auto m = std::make_shared<geometry::MultiPointImpl>(nullptr);
    for (int i = 0; i < n; ++i)
        m->addPoint(QPointF(i, 0));
    return m;
}

// One row of the threshold table: a geometry, the lowest file version allowed, and what setCode
// has to choose for them.
struct CodeCase
{
    const char *name;
    // A function and not a finished geometry, so that shapes with a million points are built only
    // when their test runs and not when the table is registered.
    std::function<std::shared_ptr<Geometry>()> make;
    int lowestVersion;
    int code;
    bool centroid;
    // In the table below, the codes without a centroid expect 1 and those with a centroid expect
    // 2.
    int compression; // with compression allowed
};

class CodeChoice : public testing::TestWithParam<CodeCase>
{};

TEST_P(CodeChoice, CodeFlagsAndCompression)
{
    const CodeCase &c = GetParam();
    const auto g = c.make();
    ObjConverter converter;
    converter.setCode(g, nullptr, c.lowestVersion, true);
    EXPECT_EQ(converter.code(), c.code);
    EXPECT_EQ(converter.needCentroid(), c.centroid);
    EXPECT_EQ(converter.compression(), c.compression);
    // Only a multipolygon reports itself as multi; multilines, multipoints and collections have to
    // return false.
    EXPECT_EQ(converter.isMulti(), dynamic_cast<geometry::MultiPolygonImpl *>(g.get()) != nullptr);

    // The same converter is set a second time, so this also checks that compression left over from
    // the first call is cleared.
    converter.setCode(g, nullptr, c.lowestVersion, false);
    EXPECT_EQ(converter.code(), c.code) << "compression never changes the code";
    EXPECT_EQ(converter.compression(), 0);
}

// Most rows come in pairs on either side of a limit. A polyline moves from 0x08 to 0x32 at 32768
// points and to 0x41 at 1048576, while a multipoint still keeps 0x35 at 1048576 points and changes
// one later. Polygon rings count with their exteriors: 32766 holes make 32767 rings and keep 0x2f,
// one more hole gives 0x3e. Rings add up over parts, so two parts of 20001 rings also need 0x3e. A
// higher lowest version raises the code even for tiny or empty shapes.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, CodeChoice,
    testing::Values(
        CodeCase{"Point", [] { return std::make_shared<geometry::PointImpl>(nullptr, QPointF(1, 2)); }, 300, 0x29,
                 false, 1},
        CodeCase{"Line", [] { return std::make_shared<geometry::LineImpl>(nullptr, QLineF(0, 0, 1, 1)); }, 800,
                 0x05, false, 1},
        CodeCase{"Pline32767", [] { return lineString(32767); }, 300, 0x08, true, 2},
        CodeCase{"Pline32768", [] { return lineString(32768); }, 300, 0x32, true, 2},
        CodeCase{"Pline1048575", [] { return lineString(1048575); }, 300, 0x32, true, 2},
        CodeCase{"Pline1048576", [] { return lineString(1048576); }, 300, 0x41, true, 2},
        CodeCase{"PlineAt450", [] { return lineString(2); }, 450, 0x32, true, 2},
        CodeCase{"PlineAt800", [] { return lineString(2); }, 800, 0x41, true, 2},
        CodeCase{"MultiLineEmpty", [] { return multiLine({}); }, 300, 0x26, true, 2},
        CodeCase{"MultiLineEmptyAt450", [] { return multiLine({}); }, 450, 0x32, true, 2},
        CodeCase{"MultiLineBigPart", [] { return multiLine({5, 32768}); }, 300, 0x32, true, 2},
        CodeCase{"MultiLineHugePart", [] { return multiLine({1048576, 5}); }, 300, 0x41, true, 2},
        CodeCase{"Polygon32766Holes", [] { return polygon(32766, line(2)); }, 300, 0x2f, true, 2},
        CodeCase{"Polygon32767Holes", [] { return polygon(32767, line(2)); }, 300, 0x3e, true, 2},
        CodeCase{"Polygon32767Vertices", [] { return polygon(0, line(32766)); }, 300, 0x0e, true, 2},
        CodeCase{"Polygon32768Vertices", [] { return polygon(0, line(32767)); }, 300, 0x2f, true, 2},
        CodeCase{"PolygonAt800", [] { return polygon(0); }, 800, 0x3e, true, 2},
        CodeCase{"MultiPolygonEmpty", [] { return multiPolygon(0, 0); }, 300, 0x0e, true, 2},
        CodeCase{"MultiPolygonEmptyAt450", [] { return multiPolygon(0, 0); }, 450, 0x2f, true, 2},
        CodeCase{"MultiPolygon32768Parts", [] { return multiPolygon(32768, 0); }, 300, 0x3e, true, 2},
        CodeCase{"MultiPolygonRingTotal", [] { return multiPolygon(2, 20000); }, 300, 0x3e, true, 2},
        CodeCase{"Rect", [] { return std::make_shared<geometry::RectangleImpl>(nullptr, QRectF(0, 0, 2, 1)); }, 300,
                 0x14, false, 1},
        CodeCase{"RoundRect",
                 [] { return std::make_shared<geometry::RoundRectangleImpl>(nullptr, QRectF(0, 0, 2, 1), 0.1, 0.1); },
                 300, 0x17, false, 1},
        CodeCase{"Ellipse", [] { return std::make_shared<geometry::EllipseImpl>(nullptr, QRectF(0, 0, 2, 1)); }, 300,
                 0x1a, false, 1},
        CodeCase{"Arc", [] { return std::make_shared<geometry::ArcImpl>(nullptr, QRectF(0, 0, 2, 1), 30, 60); }, 300,
                 0x0b, false, 1},
        CodeCase{"MultiPoint1048576", [] { return multiPoint(1048576); }, 300, 0x35, true, 2},
        CodeCase{"MultiPoint1048577", [] { return multiPoint(1048577); }, 300, 0x44, true, 2},
        CodeCase{"MultiPointAt800", [] { return multiPoint(1); }, 800, 0x44, true, 2},
        CodeCase{"CollectionHugeLine",
                 [] {
                     // A single member with 1048576 points is enough to give the whole collection
                     // the large code 0x47, although version 300 would allow older ones.
                     auto c = std::make_shared<geometry::MultiGeometryImpl>(nullptr);
                     c->addGeometry(std::make_unique<geometry::LineStringImpl>(nullptr, line(1048576)));
                     return c;
                 },
                 300, 0x47, true, 2},
        CodeCase{"CollectionSmall",
                 [] {
                     // One point is far below every size limit, so the code 0x38 comes from the
                     // lowest version of 650 alone.
                     auto c = std::make_shared<geometry::MultiGeometryImpl>(nullptr);
                     c->addGeometry(std::make_unique<geometry::PointImpl>(nullptr, QPointF()));
                     return c;
                 },
                 650, 0x38, true, 2}),
    [](const auto &run) { return std::string(run.param.name); });

TEST(CodeChoiceFailures, NoGeometryAndRings)
{
    ObjConverter converter;
    // Fills the converter with a real line first, so that the checks after the null geometry prove
    // a reset and not just the initial state.
    converter.setCode(lineString(3), nullptr, 300, true);
    converter.setCode(nullptr, nullptr, 300, true);
    EXPECT_EQ(converter.code(), 0);
    EXPECT_EQ(converter.compression(), 0);
    EXPECT_FALSE(converter.geometry());
    EXPECT_EQ(converter.boundingRect(), QRectF());

    // A closed ring is a line string and is stored as a polyline.
    converter.setCode(std::make_shared<geometry::LinearRingImpl>(nullptr, square), nullptr, 300, true);
    EXPECT_EQ(converter.code(), 0x08);
}

// --- coordinate data -------------------------------------------------------

// A coordinate block in memory that the engine's readers walk.
struct MemoryCoordBlock
{
    // The block is given the address of this device, so the device is declared first and is
    // therefore destroyed last.
    QBuffer device;
    CoordBlock block{QIODevice::ReadWrite};

    // Uses EXPECT because the ASSERT macros return from the function and cannot be used in a
    // constructor. No block manager is attached, so the data has to fit into one block; the
    // largest section case takes 240 bytes.
    explicit MemoryCoordBlock(const CoordBuf &data)
    {
        device.open(QIODevice::ReadWrite);
        device.write(QByteArray(1024, '\0'));
        EXPECT_EQ(block.initNewBlock(&device, 1024, 512), 0);
        EXPECT_EQ(block.writeBuffer(data), 0);
        // Writing leaves the position behind the data; going back to the first byte after the
        // block header lets the readers start where the writer did.
        EXPECT_EQ(block.gotoByteInBlock(CoordBlock::HeaderSize), 0);
    }
};

// The version decides how wide a section header is; compressed selects coordinates stored relative
// to an origin, in half the bytes.
struct SectionCase
{
    int version;
    bool compressed;
};

class SectionLayout : public testing::TestWithParam<SectionCase>
{};

// Each header as written, its vertices following the earlier sections'.
void expectHeadersAsWritten(const std::vector<CoordSectionHeader> &read, const std::vector<SectionHeader> &sections)
{
    // Running vertex count of the sections before the current one. Sections of 5, 4, 3 and 4
    // vertices have to give offsets 0, 5, 9 and 12.
    int before = 0;
    for (size_t i = 0; i < sections.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read[i].numVertices, sections[i].numVertices);
        EXPECT_EQ(read[i].numHoles, sections[i].numHoles);
        EXPECT_EQ(read[i].minPoint, (Point2D<int>{sections[i].bounds.xmin, sections[i].bounds.ymin}));
        EXPECT_EQ(read[i].maxPoint, (Point2D<int>{sections[i].bounds.xmax, sections[i].bounds.ymax}));
        EXPECT_EQ(read[i].vertexOffset, before);
        before += sections[i].numVertices;
    }
}

TEST_P(SectionLayout, HeadersAndVerticesReadBack)
{
    const SectionCase c = GetParam();
    const Point2D<int> origin{1000, -2000};
    // A null origin makes both the writing and the reading side use full-width coordinates, so the
    // same pointer has to go to all of these calls.
    const Point2D<int> *o = c.compressed ? &origin : nullptr;
    // Two polygons, the first with two holes: every ring header repeats its polygon's hole count.
    const std::vector<SectionHeader> sections = {{5, 2, {990, -2010, 1010, -1990}},
                                                 {4, 2, {995, -2005, 999, -2001}},
                                                 {3, 2, {1001, -1999, 1003, -1997}},
                                                 {4, 0, {-31000 + 1000, -2000, 31000, -1000}}};
    // Vertices run from the upper left corner of their bounds one step right and down, so each
    // stays inside them. Seen from the origin, the widest section spans -31000..30000 in x and so
    // still fits 16 bits.
    std::vector<Point2D<int>> vertices;
    for (const SectionHeader &s : sections)
        for (int i = 0; i < s.numVertices; ++i)
            vertices.push_back({s.bounds.xmin + i, s.bounds.ymax - i});

    CoordBuf buffer;
    appendSectionHeaders(buffer, o, c.version, sections);
    for (const auto &p : vertices)
        appendIntPoint(buffer, o, p);

    // A header has 4, 6 or 8 bytes depending on the version, then bounds of 8 or 16, then 4 more.
    // Version 300 compressed gives 16 bytes a header, so 4 * 16 + 16 vertices * 4 = 128 bytes;
    // version 800 uncompressed gives 28, so 112 + 128 = 240.
    const int headerWidth = (c.version < 450 ? 4 : c.version < 800 ? 6 : 8) + (c.compressed ? 8 : 16) + 4;
    EXPECT_EQ(buffer.bytes.size(), size_t(4 * headerWidth) + vertices.size() * (c.compressed ? 4 : 8));

    MemoryCoordBlock memory(buffer);
    std::vector<CoordSectionHeader> read;
    int total = 0;
    ASSERT_EQ(memory.block.readCoordSecHdrs(o, c.version, 4, read, total), 0);
    EXPECT_EQ(total, int(vertices.size()));
    expectHeadersAsWritten(read, sections);
    int before = 0;
    for (size_t i = 0; i < sections.size(); ++i) {
        // These offsets do not follow the real buffer size: they count 24 or 28 bytes a header and
        // 8 bytes a vertex, even for compressed data and for the 26-byte headers of version 450.
        // For the third section at version 300 this gives 96 + 8 * 9 = 168.
        EXPECT_EQ(sectionDataOffset(c.version, 4, sections, int(i)), (c.version < 450 ? 96 : 112) + 8 * before) << i;
        before += sections[i].numVertices;
    }
    std::vector<Point2D<int>> back(vertices.size());
    // Continues from where the header read stopped, because the vertices follow the last header
    // directly.
    ASSERT_EQ(memory.block.readIntCoords(o, int(back.size()), back.data()), 0);
    EXPECT_EQ(back, vertices);
}

// Many headers written as a chain of 512-byte blocks, read back from the
// file: headers inside one block and headers split across two read alike.
TEST_P(SectionLayout, HeadersAcrossAChainOfBlocksReadBack)
{
    const SectionCase c = GetParam();
    // All y values lie above 54000, outside 16 bits, so the compressed cases work only if the
    // origin is really applied. Relative to it, x stays within -30000..23450 and y within
    // -15650..20000.
    const Point2D<int> origin{-40000, 70000};
    const Point2D<int> *o = c.compressed ? &origin : nullptr;
    std::vector<SectionHeader> sections;
    std::vector<Point2D<int>> vertices;
    // Ninety headers take at least 90 * 16 = 1440 bytes, so the headers alone already run over
    // several 512-byte blocks.
    for (int i = 0; i < 90; ++i) {
        // Hole counts and vertex counts vary with different periods, so a header read from a wrong
        // position is unlikely to match by chance.
        const int holes = i % 3 == 0 ? 2 : 0;
        const int n = 3 + i % 7;
        const int x = origin.x - 30000 + 600 * i;
        const int y = origin.y + 20000 - 400 * i;
        sections.push_back({n, holes, {x, y - 50, x + 50, y}});
        for (int k = 0; k < n; ++k)
            vertices.push_back({x + k, y - k});
    }
    CoordBuf buffer;
    appendSectionHeaders(buffer, o, c.version, sections);
    for (const auto &p : vertices)
        appendIntPoint(buffer, o, p);

    QBuffer device;
    device.open(QIODevice::ReadWrite);
    BlockManager manager;
    manager.setBlockSize(512);
    // The first block is placed at 512 by hand, so the manager has to know it as taken before it
    // hands out the following ones.
    manager.setLastPtr(512);
    {
        // The writer lives in a scope of its own and is committed and gone before reading starts,
        // so the reader sees only what reached the device.
        CoordBlock writer(QIODevice::ReadWrite);
        ASSERT_EQ(writer.initNewBlock(&device, 512, 512), 0);
        writer.setBlockManager(&manager);
        ASSERT_EQ(writer.gotoByteInBlock(CoordBlock::HeaderSize), 0);
        ASSERT_EQ(writer.writeBuffer(buffer), 0);
        ASSERT_EQ(writer.commitToFile(), 0);
    }
    // Guards the test itself: unless the chain grew past the block at 1024, too few block borders
    // were crossed to prove anything.
    ASSERT_GT(manager.lastPtr(), 1024);

    // The reader gets no block manager; starting from the first block, it has to find the rest of
    // the chain through the blocks themselves.
    CoordBlock block(QIODevice::ReadOnly);
    ASSERT_EQ(block.readFromFile(device, 512, 512), 0);
    ASSERT_EQ(block.gotoByteInBlock(CoordBlock::HeaderSize), 0);
    std::vector<CoordSectionHeader> read;
    int total = 0;
    ASSERT_EQ(block.readCoordSecHdrs(o, c.version, int(sections.size()), read, total), 0);
    EXPECT_EQ(total, int(vertices.size()));
    expectHeadersAsWritten(read, sections);
    std::vector<Point2D<int>> back(vertices.size());
    ASSERT_EQ(block.readIntCoords(o, int(back.size()), back.data()), 0);
    EXPECT_EQ(back, vertices);
}

INSTANTIATE_TEST_SUITE_P(Versions, SectionLayout,
                         testing::Values(SectionCase{300, false}, SectionCase{300, true}, SectionCase{450, false},
                                         SectionCase{450, true}, SectionCase{800, false}, SectionCase{800, true}),
                         [](const auto &run) {
                             // Yields names such as "300" and "300C". Test names have to be unique
                             // within a suite, so the suffix is needed to tell the two cases of a
                             // version apart.
                             return std::to_string(run.param.version) + (run.param.compressed ? "C" : "");
                         });

TEST(CompressionCentre, OwnBoundsCases)
{
    struct Case
    {
        Bounds<int> bounds;
        // When this is false, the centre of the row is not compared.
        bool fits;
        Point2D<int> centre;
    };
    const Case cases[] = {
        {{-30000, 0, 30000, 10}, true, {0, 5}},
        {{0, 0, 70000, 0}, false, {}},
        {{-5, 0, -3, 0}, true, {-2, 0}},
        {{3, 0, 5, 0}, true, {4, 0}},
        // Both ends of a 65536-wide span: the upper end is 32768 from the centre.
        {{0, 0, 65536, 0}, false, {}},
        {{0, 0, 65535, 0}, false, {}},
        {{0, 0, 65534, 0}, true, {32767, 0}},
    };
    for (const Case &c : cases) {
        // A start value that no row expects, so a call that reports success without setting the
        // centre is noticed.
        Point2D<int> centre{12345, 12345};
        EXPECT_EQ(ownCompressionCentre(c.bounds, centre), c.fits) << c.bounds.xmin << ".." << c.bounds.xmax;
        // For 0..65534 the centre is 32767 and both ends lie 32767 away, the most that a signed
        // 16-bit offset can hold on the upper side. The bounds are then written relative to that
        // centre and read back as two points, lower corner first.
        if (c.fits) {
            EXPECT_EQ(centre, c.centre);
            CoordBuf buffer;
            appendIntBounds(buffer, &centre, c.bounds);
            MemoryCoordBlock memory(buffer);
            Point2D<int> lo, hi;
            ASSERT_EQ(memory.block.readIntCoord(&centre, lo), 0);
            ASSERT_EQ(memory.block.readIntCoord(&centre, hi), 0);
            EXPECT_EQ(lo, (Point2D<int>{c.bounds.xmin, c.bounds.ymin}));
            EXPECT_EQ(hi, (Point2D<int>{c.bounds.xmax, c.bounds.ymax}));
        }
    }
}

TEST(ArcAngles, PerQuadrantInTenths)
{
    struct Case
    {
        int quadrant;
        int first, second; // tenths for an arc from 30 to 60 degrees
    };
    // Quadrant 2 mirrors the arc, 180 - 60 = 120 and 180 - 30 = 150, so start and end change
    // places. Quadrant 3 turns it by 180 degrees, and 0 is treated like 3. Quadrant 4 gives 360 -
    // 60 = 300 and 360 - 30 = 330. For 7 the two angles are just swapped.
    const Case cases[] = {{1, 300, 600}, {2, 1200, 1500}, {3, 2100, 2400}, {0, 2100, 2400}, {4, 3000, 3300},
                          {7, 600, 300}};
    for (const Case &c : cases) {
        const auto [a, b] = storedArcAngles(30, 60, c.quadrant);
        EXPECT_EQ(tenthsOfDegree(a), c.first) << c.quadrant;
        EXPECT_EQ(tenthsOfDegree(b), c.second) << c.quadrant;
    }
    // Halves round away from zero on both sides: 122.5 becomes 123 and -122.5 becomes -123.
    EXPECT_EQ(tenthsOfDegree(12.25), 123);
    EXPECT_EQ(tenthsOfDegree(-12.25), -123);
    EXPECT_EQ(tenthsOfDegree(12.24), 122);
    // What a damaged file's object may carry.
    EXPECT_EQ(tenthsOfDegree(std::nan("")), 0);
    EXPECT_EQ(tenthsOfDegree(std::numeric_limits<double>::infinity()), 0);
    // 3645 degrees would be 36450 tenths, too many for 16 bits, so whole turns are dropped and 45
    // degrees remain. The sign survives this, as the next line shows.
    EXPECT_EQ(tenthsOfDegree(3600 + 45), 450);
    EXPECT_EQ(tenthsOfDegree(-(360e9 + 90)), -900);
    // 30005 tenths still fit 16 bits, so the angle is kept as it is although it exceeds a full
    // turn.
    EXPECT_EQ(tenthsOfDegree(3000.5), 30005);
}

// The second argument says how many holes are counted beside the exterior: 5 + 2 * 4 = 13 and 5 +
// 3 * 4 = 17, while 0 leaves the square's 5.
TEST(PolygonVertexCount, ExteriorAndFirstHoles)
{
    const auto p = polygon(3);
    EXPECT_EQ(polygonVertexCount(*p, 0), 5);
    EXPECT_EQ(polygonVertexCount(*p, 2), 13);
    EXPECT_EQ(polygonVertexCount(*p, 3), 17);
}

} // namespace
