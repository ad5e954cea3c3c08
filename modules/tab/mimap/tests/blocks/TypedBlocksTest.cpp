// Header, index, coordinate, tool and object blocks, and the ID file.

#include <norvia/mimap/CoordBlock.h>
#include <norvia/mimap/HeaderBlock.h>
#include <norvia/mimap/IdFile.h>
#include <norvia/mimap/IndexBlock.h>
#include <norvia/mimap/ObjHeader.h>
#include <norvia/mimap/ObjectBlock.h>
#include <norvia/mimap/ToolBlock.h>
#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <cpl_error.h>

using namespace norvia;
using namespace norvia::mimap;

namespace {

// Reads the CPL message without clearing it, so a check that could be met by an older message
// needs CPLErrorReset() first.
std::string lastError() { return CPLGetLastErrorMsg(); }

template <class T>
void put(QByteArray &b, int offset, T v)
{
    // The width written is that of T, so callers name the type to match the field. The range must
    // lie inside the array, where the replacement has equal length and shifts nothing after it.
    const T le = qToLittleEndian(v);
    b.replace(offset, int(sizeof le), reinterpret_cast<const char *>(&le), int(sizeof le));
}

// Typed blocks never start at address 0 (the header's), so test images sit at 512.
QByteArray at512(const QByteArray &block) { return QByteArray(512, 0) + block; }

// A minimal valid header image: magic, version, block size and scales.
QByteArray headerImage(short version, double xScale = 1000, double yScale = 1000)
{
    // Fields not set below stay zero, among them the lower bounds at 0x110 and 0x114. With the
    // upper ones at 10 the bounds are in the right order.
    QByteArray b(1024, 0);
    put<qint32>(b, 0x100, HeaderBlock::MagicCookie);
    put<qint16>(b, 0x104, version);
    put<qint16>(b, 0x106, 512);
    put<qint32>(b, 0x118, 10);
    put<qint32>(b, 0x11C, 10);
    b[0x160] = 2;
    b[0x161] = 1;
    // The datum id that a reader reports from version 500 on.
    put<qint16>(b, 0x16A, 33);
    // Both scales, then both displacements, as four doubles in a row. A zero scale makes the
    // header unreadable.
    const double values[] = {xScale, yScale, 7, 9};
    for (int i = 0; i < 4; ++i)
        put<double>(b, 0x170 + 8 * i, values[i]);
    // Five datum parameters, 1.5 to 5.5, none of them zero, so a parameter that was read differs
    // from one that was ignored.
    for (int i = 0; i < 5; ++i) {
        const double p = 1.5 + i;
        put<double>(b, 0x1D8 + 8 * i, p);
    }
    return b;
}

int readHeader(HeaderBlock &h, QByteArray &image, int size = 1024)
{
    // The device lives for this one call, so afterwards the tests look just at what the header has
    // taken into memory. A size of 512 leaves out the second half of the image.
    QBuffer dev(&image);
    dev.open(QIODevice::ReadOnly);
    return h.readFromFile(dev, 0, size);
}

TEST(Header, versionRulesOnReading)
{
    const struct
    {
        short version;
        int datum;
        double scale;
        double displacement;
        double datumParam;
    } cases[] = {
        {100, 0, 100, 0, 0},    // scales from the precision, displacements 0
        {200, 0, 1000, 7, 0},   // datum parameters not trusted
        {300, 0, 1000, 7, 1.5}, // datum id ignored before 500
        {500, 33, 1000, 7, 1.5},
    };
    for (const auto &c : cases) {
        // The image is the same for every case but for its version, so a difference in the results
        // comes from the version rules and not from the stored bytes.
        QByteArray image = headerImage(c.version);
        HeaderBlock h(QIODevice::ReadOnly);
        ASSERT_EQ(readHeader(h, image), 0) << c.version;
        EXPECT_EQ(h.proj.datumId, c.datum) << c.version;
        EXPECT_EQ(h.xScale, c.scale) << c.version;
        EXPECT_EQ(h.xDisplacement, c.displacement) << c.version;
        EXPECT_EQ(h.proj.datumParams[0], c.datumParam) << c.version;
    }
}

TEST(Header, failuresLeaveTheBlockUninitialised)
{
    // Each case damages one field of an otherwise valid header. The bytes are little-endian: 01 00
    // 00 00 is the magic 1, and 00 01 is the block size 256.
    const struct
    {
        const char *name;
        int offset;
        QByteArray bytes;
        std::string message;
    } cases[] = {
        {"magic", 0x100, QByteArray("\x01\x00\x00\x00", 4), "ReadFromFile(): Invalid Magic Cookie: got 1 expected 42424242"},
        {"block size", 0x106, QByteArray("\x00\x01", 2), "ReadFromFile(): Invalid block size 256"},
        {"x scale", 0x170, QByteArray(8, 0), "ReadFromFile(): Null xscale and/or yscale"},
        {"y scale", 0x178, QByteArray(8, 0), "ReadFromFile(): Null xscale and/or yscale"},
    };
    for (const auto &c : cases) {
        QByteArray image = headerImage(500);
        image.replace(c.offset, c.bytes.size(), c.bytes);
        HeaderBlock h(QIODevice::ReadOnly);
        CPLErrorReset();
        EXPECT_EQ(readHeader(h, image), -1) << c.name;
        EXPECT_EQ(lastError(), c.message) << c.name;
        EXPECT_EQ(CPLGetLastErrorType(), CE_Failure);
        // Fields read before the failure may already be set, so the header must report itself as
        // uninitialised, and the calls below must refuse to work on it.
        EXPECT_FALSE(h.isInitialized()) << c.name;
        Point2D<double> out;
        EXPECT_EQ(h.int2Orvex({1, 1}, out), -1);
        EXPECT_EQ(h.objectSize(1), -1);
    }
}

TEST(Header, invertedBoundsWarnAndResetTheErrorState)
{
    QByteArray image = headerImage(500);
    // The lower x bound becomes 10 and the upper one 0. The read still succeeds, and the warning
    // it raises must not remain as the error state, where a caller could take it for a failure.
    put<qint32>(image, 0x110, 10);
    put<qint32>(image, 0x118, 0);
    HeaderBlock h(QIODevice::ReadOnly);
    ASSERT_EQ(readHeader(h, image), 0);
    EXPECT_EQ(CPLGetLastErrorType(), CE_None);
}

TEST(Header, affinePartOnlyInFullSizeReads)
{
    QByteArray image = headerImage(500);
    // The affine part begins at 0x200, which is byte 512, the first one that a 512-byte read does
    // not reach.
    image[0x200] = 1;
    image[0x201] = 8;
    const double a = 2.5;
    put<double>(image, 0x208, a);
    HeaderBlock small(QIODevice::ReadOnly);
    ASSERT_EQ(readHeader(small, image, 512), 0);
    // A short read leaves the affine part at its default of not in use, and this is no error.
    EXPECT_EQ(small.proj.affineInUse, 0);
    HeaderBlock full(QIODevice::ReadOnly);
    ASSERT_EQ(readHeader(full, image), 0);
    EXPECT_EQ(full.proj.affineInUse, 1);
    EXPECT_EQ(full.proj.affineUnits, 8);
    EXPECT_EQ(full.proj.affineParams[0], 2.5);
}

TEST(Header, affineNeedsVersion500AndNothingIsWritten)
{
    QByteArray file;
    QBuffer dev(&file);
    dev.open(QIODevice::ReadWrite);
    HeaderBlock h(QIODevice::ReadWrite);
    // The block size given here becomes the regular block size of the file, not just the size of
    // the header itself.
    ASSERT_EQ(h.initNewBlock(&dev, 1024, 0), 0);
    EXPECT_EQ(h.regularBlockSize, 1024);
    // The version is lowered after the block is set up, which leaves the check to the commit.
    h.version = 450;
    h.proj.affineInUse = 1;
    CPLErrorReset();
    EXPECT_EQ(h.commitToFile(), -1);
    EXPECT_EQ(lastError(), "TABRawBinBlock::CommitToFile(): .MAP version 500 or more is required for affine projection "
                           "parameter support.");
    // The version check comes before any output, so a refused header leaves the file untouched and
    // not half written.
    EXPECT_TRUE(file.isEmpty());
}

TEST(Header, newHeaderRoundTripsAndBecomesCurrent)
{
    QByteArray file;
    QBuffer dev(&file);
    dev.open(QIODevice::ReadWrite);
    HeaderBlock h(QIODevice::ReadWrite);
    ASSERT_EQ(h.initNewBlock(&dev, 512, 0), 0);
    h.setOrvexBounds({0, 0, 100, 50});
    h.firstIndexBlock = 1024;
    h.toolBlockCount = 3;
    h.penCount = 44;
    h.proj.datumId = 1234;
    h.proj.projectionId = 8;
    h.proj.projectionParams[2] = 0.9996;
    ASSERT_EQ(h.commitToFile(), 0);
    // The header takes 1024 bytes on disk although the regular block size is 512.
    ASSERT_EQ(file.size(), 1024);
    // The file begins with the table of object lengths. Readers take record sizes from there, and
    // isVersionActual() depends on it too.
    EXPECT_EQ(file.left(73), QByteArray(reinterpret_cast<const char *>(objectLengthTable), 73));
    // The count is kept in a single byte at 0x168.
    EXPECT_EQ(file.at(0x168), 3);
    EXPECT_EQ(file.at(0x169), 0); // one byte of tool blocks, then a zero byte

    HeaderBlock back(QIODevice::ReadOnly);
    ASSERT_EQ(readHeader(back, file), 0);
    EXPECT_TRUE(back.isVersionActual());
    EXPECT_EQ(back.firstIndexBlock, 1024);
    EXPECT_EQ(back.penCount, 44);
    EXPECT_EQ(back.proj.datumId, 1234);
    EXPECT_EQ(back.proj.projectionParams[2], 0.9996);
    EXPECT_EQ(back.xScale, h.xScale);
    EXPECT_EQ(back.objectSize(GeomV800RegionC), 72);
    EXPECT_EQ(back.objectUsesCoordBlock(GeomV800RegionC), 1);
    EXPECT_EQ(back.objectUsesCoordBlock(GeomSymbol), 0);
    CPLErrorReset();
    // Object types are looked up by a one-byte code, so 256 is just outside the range and gives an
    // error instead of a read past the table.
    EXPECT_EQ(back.objectSize(256), -1);
    EXPECT_EQ(lastError(), "Invalid object type 256");

    // Flipping one bit in the length table leaves the header readable, but it no longer counts as
    // current.
    file[5] = char(file[5] ^ 1);
    HeaderBlock changed(QIODevice::ReadOnly);
    ASSERT_EQ(readHeader(changed, file), 0);
    EXPECT_FALSE(changed.isVersionActual());
}

TEST(Header, gridConversions)
{
    QByteArray file;
    QBuffer dev(&file);
    dev.open(QIODevice::ReadWrite);
    HeaderBlock h(QIODevice::ReadWrite);
    ASSERT_EQ(h.initNewBlock(&dev, 512, 0), 0);
    // The bounds are stretched over the grid from -1000000000 to 1000000000 on both axes, so the
    // upper corner (100, 50) lands on 1000000000 twice.
    h.setOrvexBounds({0, 0, 100, 50});
    Point2D<int> g;
    h.orvex2Int({100, 50}, g);
    EXPECT_EQ(g, (Point2D<int>{1000000000, 1000000000}));
    EXPECT_FALSE(h.boundsOverflow);
    // With the last argument true, a point outside the bounds is clamped quietly. Without it, the
    // same point also raises boundsOverflow.
    h.orvex2Int({150, 25}, g, true);
    EXPECT_EQ(g.x, 1000000000);
    EXPECT_FALSE(h.boundsOverflow);
    h.orvex2Int({150, 25}, g);
    EXPECT_TRUE(h.boundsOverflow);
    // A coordinate that is no number (a damaged file's) is an overflow, not a cast of NaN.
    h.boundsOverflow = false;
    // The flag stays set until it is cleared by hand, which is why it was reset just before this
    // call.
    h.orvex2Int({std::nan(""), 25}, g);
    EXPECT_EQ(g.x, 0);
    EXPECT_TRUE(h.boundsOverflow);

    // Distances past the integers (a damaged scale) saturate; no number is 0.
    h.orvex2IntDist({4e9 / h.xScale, -4e9 / h.yScale}, g);
    EXPECT_EQ(g, (Point2D<int>{std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}));
    h.orvex2IntDist({std::nan(""), 1}, g);
    EXPECT_EQ(g.x, 0);

    // Bounds without width would mean a division by zero, so the x scale falls back to 1e9.
    h.setOrvexBounds({500000, 0, 500000, 10});
    EXPECT_EQ(h.xScale, 1e9);

    // With a scale of 1 and no displacement the conversion is rounding alone: halves go away from
    // zero, to 1 and -1.
    h.xScale = h.yScale = 1;
    h.xDisplacement = h.yDisplacement = 0;
    h.orvex2Int({0.5, -0.5}, g);
    EXPECT_EQ(g, (Point2D<int>{1, -1}));

    h.setOrvexBounds({-10, -20, 30, 40});
    // Quadrant 3 reflects both axes, and int2Orvex() has to undo exactly that. One grid step is 40
    // / 2e9 or 60 / 2e9 here, so the tolerance of 1e-6 leaves ample room for rounding.
    h.originQuadrant = 3;
    const Point2D<double> p{12.25, -3.5};
    h.orvex2Int(p, g);
    Point2D<double> back;
    h.int2Orvex(g, back);
    EXPECT_NEAR(back.x, p.x, 1e-6);
    EXPECT_NEAR(back.y, p.y, 1e-6);
    // The same point without reflection must give the same grid values with opposite signs.
    h.originQuadrant = 1;
    Point2D<int> unreflected;
    h.orvex2Int(p, unreflected);
    EXPECT_EQ(unreflected.x, -g.x);
    EXPECT_EQ(unreflected.y, -g.y);
}

QByteArray blockImage(int size, short type, short count, int next = 0)
{
    // The layout shared by the chained blocks: type at 0, data byte count at 2, link to the next
    // block at 4. Index blocks have entries from offset 4 instead, so their tests write over the
    // link.
    QByteArray b(size, 0);
    put<qint16>(b, 0, type);
    put<qint16>(b, 2, count);
    put<qint32>(b, 4, next);
    return b;
}

TEST(IndexBlock, capacityEntriesAndCommit)
{
    QByteArray file(1024, 0);
    QBuffer dev(&file);
    dev.open(QIODevice::ReadWrite);
    IndexBlock block(QIODevice::ReadWrite);
    ASSERT_EQ(block.initNewBlock(&dev, 512, 512), 0);
    // An entry is five ints, 20 bytes, after a 4-byte header: (512 - 4) / 20 gives 25 whole
    // entries. The 1024-byte block below holds 1020 / 20 = 51.
    EXPECT_EQ(block.numFreeEntries(), 25);
    for (int i = 0; i < 25; ++i)
        ASSERT_EQ(block.insertEntry({i, i, i + 1, i + 1}, 1024 + 512 * i), 0);
    CPLErrorReset();
    // The refused entry must not change the count or the entries already stored.
    EXPECT_EQ(block.insertEntry({0, 0, 1, 1}, 1), -1);
    EXPECT_EQ(lastError(), "Current Block Index is full, cannot add new entry.");
    EXPECT_EQ(block.numEntries(), 25);
    ASSERT_EQ(block.commitToFile(), 0);

    IndexBlock back(QIODevice::ReadOnly);
    ASSERT_EQ(back.readFromFile(dev, 512, 512), 0);
    ASSERT_EQ(back.numEntries(), 25);
    EXPECT_EQ(back.entry(24)->childAddress, 1024 + 512 * 24);
    EXPECT_EQ(back.entry(3)->bounds, (Bounds<int>{3, 3, 4, 4}));
    // Indices outside 0 to 24 give a null pointer, so callers can probe without checking the count
    // first.
    EXPECT_EQ(back.entry(25), nullptr);
    EXPECT_EQ(back.entry(-1), nullptr);
    CPLErrorReset();
    // This block is full as well as read-only. The message shows that access is checked before
    // capacity.
    EXPECT_EQ(back.insertEntry({0, 0, 1, 1}, 1), -1);
    EXPECT_EQ(lastError(), "Failed adding index entry: File not opened for write access.");

    IndexBlock wide(QIODevice::ReadWrite);
    ASSERT_EQ(wide.initNewBlock(&dev, 1024, 2048), 0);
    EXPECT_EQ(wide.numFreeEntries(), 51);
}

TEST(IndexBlock, sequentialEntriesAndWrongType)
{
    QByteArray file = at512(blockImage(512, 1, 3));
    // Fifteen consecutive numbers fill three entries. The child address is the fifth int of an
    // entry, so it reads 4, 9 and 14.
    for (int i = 0; i < 15; ++i)
        put<qint32>(file, 512 + 4 + 4 * i, i);
    QBuffer dev(&file);
    dev.open(QIODevice::ReadOnly);
    IndexBlock block(QIODevice::ReadOnly);
    ASSERT_EQ(block.readFromFile(dev, 512, 512), 0);
    // Sequential reading goes from the cursor, which has to stand just after the 4-byte header.
    block.gotoByteInBlock(4);
    IndexBlockEntry e;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(block.readNextEntry(e), 0);
        EXPECT_EQ(e.childAddress, 5 * i + 4);
    }
    // There are bytes left in the block, but the count of 3 ends the reading.
    EXPECT_EQ(block.readNextEntry(e), -1);

    // The same bytes with another type must be refused, and the block must not stay initialised
    // with them.
    file[512] = 2;
    IndexBlock wrong(QIODevice::ReadOnly);
    CPLErrorReset();
    EXPECT_EQ(wrong.readFromFile(dev, 512, 512), -1);
    EXPECT_EQ(lastError(), "InitBlockFromData(): Invalid Block Type: got 2 expected 1");
    EXPECT_FALSE(wrong.isInitialized());
}

TEST(CoordBlock, chainedWritingAndReading)
{
    QByteArray file(1024, 0);
    QBuffer dev(&file);
    dev.open(QIODevice::ReadWrite);
    BlockManager manager;
    manager.setBlockSize(512);
    // 1024 is the address of the block about to be written, so the next one the manager hands out
    // is 1536.
    manager.setLastPtr(1024);
    CoordBlock block(QIODevice::ReadWrite);
    // The manager has to be set before the writing starts, as the chain asks it for a new block
    // when the first one is full.
    block.setBlockManager(&manager);
    ASSERT_EQ(block.initNewBlock(&dev, 512, 1024), 0);
    CoordBuf buf;
    for (int i = 0; i < 150; ++i) {
        unsigned char v[4];
        qToLittleEndian<qint32>(i, v);
        buf.bytes.insert(buf.bytes.end(), v, v + 4);
        // The descriptions tell the writer where it may cut. Marking every value as an int keeps
        // all four bytes of it in one block.
        buf.addElement(elements::Int);
    }
    ASSERT_EQ(block.writeBuffer(buf), 0);
    // 600 bytes do not fit the 504 data bytes of one block: 126 ints go into the first and the
    // remaining 24, 96 bytes, into the second.
    EXPECT_EQ(block.numBlocksInChain, 2);
    EXPECT_EQ(block.totalDataSize, 600);
    ASSERT_EQ(block.commitToFile(), 0);
    const auto *d = reinterpret_cast<const unsigned char *>(file.constData());
    EXPECT_EQ(qFromLittleEndian<qint16>(d + 1024 + 2), 504);
    EXPECT_EQ(qFromLittleEndian<qint32>(d + 1024 + 4), 1536);
    EXPECT_EQ(qFromLittleEndian<qint16>(d + 1536 + 2), 96);
    EXPECT_EQ(qFromLittleEndian<qint32>(d + 1536 + 8), 126); // first value of the second block

    CoordBlock reader(QIODevice::ReadOnly);
    ASSERT_EQ(reader.readFromFile(dev, 1024, 512), 0);
    // Offset 498 of the data lies in the middle of value 124. The first six bytes read are the
    // last two of 124 and all of 125, and value 126 follows from the next block.
    ASSERT_EQ(reader.gotoByteInBlock(8 + 498), 0);
    unsigned char ten[10];
    ASSERT_EQ(reader.readBytes(10, ten), 0); // 6 bytes here, 4 from the next block
    EXPECT_EQ(qFromLittleEndian<qint32>(ten + 6), 126);
    // The reader counts blocks as it enters them, so the count shows that the link was followed.
    EXPECT_EQ(reader.numBlocksInChain, 2);
}

TEST(CoordBlock, itemsAreNeverCutBetweenBlocks)
{
    // Size codes are powers of two: make(3, 1) is one 8-byte item and make(2, 8) is eight 4-byte
    // items. bytesInFirst says how much of the buffer still fits the space left.
    const struct
    {
        int left;
        std::vector<BufElement> elements;
        int bytesInFirst;
    } cases[] = {
        {20, {elements::make(3, 1), elements::make(2, 8)}, 20}, // the 8-byte item and three ints fit
        {2, {elements::make(2, 4)}, 0},                         // 2 bytes stay unused
        {6, {elements::Point, elements::Point}, 4},             // x here, y in the next block
    };
    for (const auto &c : cases) {
        QByteArray file(512, 0);
        QBuffer dev(&file);
        dev.open(QIODevice::ReadWrite);
        BlockManager manager;
        manager.setBlockSize(512);
        manager.setLastPtr(512);
        CoordBlock block(QIODevice::ReadWrite);
        block.setBlockManager(&manager);
        ASSERT_EQ(block.initNewBlock(&dev, 512, 512), 0);
        // Moving the cursor counts the skipped bytes as data, so the first block already holds 504
        // - left bytes before anything is written.
        ASSERT_EQ(block.gotoByteInBlock(512 - c.left), 0);
        CoordBuf buf;
        // The content does not matter here, so zero bytes with the wanted item descriptions are
        // enough.
        buf.addEmpty(c.elements);
        ASSERT_EQ(block.writeBuffer(buf), 0);
        ASSERT_EQ(block.commitToFile(), 0);
        const auto *d = reinterpret_cast<const unsigned char *>(file.constData());
        // With 6 bytes left, one x goes in and the count becomes 504 - 6 + 4 = 502. The two bytes
        // left over are not counted as data.
        EXPECT_EQ(qFromLittleEndian<qint16>(d + 512 + 2), 504 - c.left + c.bytesInFirst) << c.left;
        EXPECT_EQ(qFromLittleEndian<qint16>(d + 1024 + 2), int(buf.bytes.size()) - c.bytesInFirst) << c.left;
    }
}

TEST(CoordBlock, sectionHeaders)
{
    // Builds the section headers at the start of a coordinate block. The vertex count is an int32
    // from version 450 and an int16 before, so a stored header is 26 or 22 bytes long.
    const auto image = [](const std::vector<std::array<int, 3>> &sections, int version) {
        // count, holes, data offset per section; bounds zero; full coordinates
        QByteArray b = blockImage(512, 3, 0);
        int pos = 8;
        for (const auto &s : sections) {
            if (version < 450) {
                put<qint16>(b, pos, qint16(s[0]));
                pos += 2;
            } else {
                put<qint32>(b, pos, s[0]);
                pos += 4;
            }
            put<qint16>(b, pos, qint16(s[1]));
            pos += 2 + 16;
            put<qint32>(b, pos, s[2]);
            pos += 4;
        }
        // The data count covers the headers but no vertices, as the reader under test takes no
        // vertex bytes.
        put<qint16>(b, 2, qint16(pos - 8));
        return b;
    };
    // Data offsets reckon 28 bytes per header from version 450 and 24 before, so the vertices of
    // two sections begin at 56 and those of one at 28 or 24. An offset of 20 therefore falls
    // inside the headers. At 56 + 120 the section would begin at vertex 15 and end at 25, past the
    // 20 there are.
    const struct
    {
        const char *name;
        std::vector<std::array<int, 3>> sections;
        int version;
        std::string error;
    } cases[] = {
        {"two grouped", {{10, 0, 56}, {10, 0, 56 + 80}}, 450, ""},
        {"sharing vertex 0", {{10, 0, 56}, {10, 0, 56}}, 450, ""},
        {"past the vertices", {{10, 0, 56}, {10, 0, 56 + 120}}, 450,
         "Unsupported case or corrupt file: MULTIPLINE/REGION object vertices do not appear to be grouped together."},
        {"inside the headers", {{10, 0, 20}}, 450, "Invalid data offset for section 0"},
        {"int16 count 0x8000", {{0x8000, 0, 24}}, 300, "Invalid number of vertices for section 0"},
        {"negative holes", {{3, -1, 28}}, 450, "Invalid number of holes for section 0"},
    };
    for (const auto &c : cases) {
        QByteArray file = at512(image(c.sections, c.version));
        QBuffer dev(&file);
        dev.open(QIODevice::ReadOnly);
        CoordBlock block(QIODevice::ReadOnly);
        ASSERT_EQ(block.readFromFile(dev, 512, 512), 0);
        // The headers are read from the cursor, which must first be moved past the block's own 8
        // bytes.
        block.gotoByteInBlock(8);
        std::vector<CoordSectionHeader> headers(c.sections.size());
        int total = 0;
        const int status = block.readCoordSecHdrs(nullptr, c.version, int(c.sections.size()), headers, total);
        EXPECT_EQ(status, c.error.empty() ? 0 : -1) << c.name;
        if (c.error.empty()) {
            EXPECT_EQ(total, 20) << c.name;
            // A full vertex takes 8 bytes, so an offset of 56 + 80 means vertex 10. The case that
            // shares vertex 0 gives 0 and is accepted.
            EXPECT_EQ(headers[1].vertexOffset, (c.sections[1][2] - 56) / 8) << c.name;
        } else {
            EXPECT_EQ(lastError(), c.error) << c.name;
        }
    }
}

TEST(CoordBlock, badDataCount)
{
    // 504 is the most a 512-byte block can hold after its 8-byte header, so 505 is the first count
    // too many.
    for (short count : {short(-1), short(505)}) {
        QByteArray file = at512(blockImage(512, 3, count));
        QBuffer dev(&file);
        dev.open(QIODevice::ReadOnly);
        CoordBlock block(QIODevice::ReadOnly);
        EXPECT_EQ(block.readFromFile(dev, 512, 512), -1);
        EXPECT_EQ(lastError(), "TABMAPCoordBlock::InitBlockFromData(): m_numDataBytes=" + std::to_string(count)
                                   + " incompatible with block size 512");
    }
}

TEST(ToolBlock, penWidthsSharingAndBlockBoundaries)
{
    StyleTable table;
    TABPenDef wide;
    wide.linePattern = 2;
    wide.pointWidth = 300;
    TABPenDef zero;
    zero.linePattern = 2;
    zero.pixelWidth = 0;
    TABPenDef twelve;
    twelve.linePattern = 3;
    twelve.pixelWidth = 12;
    // Indices start at 1, because 0 means that the object has no such definition.
    EXPECT_EQ(table.addPenDefRef(wide), 1);
    EXPECT_EQ(table.addPenDefRef(zero), 2);
    EXPECT_EQ(table.addPenDefRef(twelve), 3);
    EXPECT_EQ(table.addPenDefRef(TABPenDef{}), 0); // no line pattern: no pen
    EXPECT_EQ(table.minVersionNumber(), 450);
    // The colours differ from pen to pen, so none of these is shared with another and the table
    // grows to 3 + 43 = 46.
    for (int i = 0; i < 43; ++i) {
        TABPenDef p;
        p.linePattern = 2;
        p.rgbColor = i + 1;
        table.addPenDefRef(p);
    }
    ASSERT_EQ(table.numPen(), 46);
    TABBrushDef brush;
    brush.fillPattern = 2;
    EXPECT_EQ(table.addBrushDefRef(brush), 1);
    // Adding an equal definition returns the index it already has and raises its reference count
    // instead of storing a second copy.
    EXPECT_EQ(table.addBrushDefRef(brush), 1);
    EXPECT_EQ(table.brushDefRef(1)->refCount, 2);
    EXPECT_EQ(table.addBrushDefRef(TABBrushDef{}), 0);
    TABFontDef arial, upper;
    strcpy(arial.fontName, "Arial");
    strcpy(upper.fontName, "ARIAL");
    EXPECT_EQ(table.addFontDefRef(arial), 1);
    // Font names are compared without regard to case, and the spelling added first is the one that
    // stays and is written.
    EXPECT_EQ(table.addFontDefRef(upper), 1);
    EXPECT_EQ(table.penDefRef(0), nullptr);
    EXPECT_EQ(table.penDefRef(47), nullptr);

    QByteArray file(1024, 0);
    QBuffer dev(&file);
    dev.open(QIODevice::ReadWrite);
    BlockManager manager;
    manager.setBlockSize(512);
    manager.setLastPtr(512);
    ToolBlock writer(QIODevice::ReadWrite);
    writer.setBlockManager(&manager);
    ASSERT_EQ(writer.initNewBlock(&dev, 512, 512), 0);
    // No commit follows in this test: the blocks are in the file once this call returns.
    ASSERT_EQ(table.writeAllToolDefs(writer), 0);
    const auto *d = reinterpret_cast<const unsigned char *>(file.constData());
    // A pen record takes 11 bytes. 45 of them make 495, and another would end at 506, past the 504
    // available, so it goes whole into the next block.
    EXPECT_EQ(qFromLittleEndian<qint16>(d + 512 + 2), 45 * 11); // the 46th pen would straddle
    EXPECT_EQ(qFromLittleEndian<qint32>(d + 512 + 4), 1024);
    // 300 is 1 * 256 + 44: the high part is added to 8 in the width byte and the low part is
    // stored on its own.
    EXPECT_EQ(d[512 + 8 + 5], 9);  // point width 300: pixel-width byte 8 + 1
    EXPECT_EQ(d[512 + 8 + 7], 44); // and its low byte
    // The second record begins 11 bytes further on. Its pixel width of 0 is stored as 1.
    EXPECT_EQ(d[512 + 8 + 11 + 5], 1);
    // A pixel width of 12 is stored as 7, so it comes back as 7 when the file is read.
    EXPECT_EQ(d[512 + 8 + 22 + 5], 7);

    ToolBlock reader(QIODevice::ReadOnly);
    ASSERT_EQ(reader.readFromFile(dev, 512, 512), 0);
    reader.gotoByteInBlock(8);
    StyleTable back;
    ASSERT_EQ(back.readAllToolDefs(reader), 0);
    ASSERT_EQ(back.numPen(), 46);
    EXPECT_EQ(back.penDefRef(1)->pointWidth, 300);
    // A pen with a point width comes back with a pixel width of 1, and the combined byte 9 must
    // not show through.
    EXPECT_EQ(back.penDefRef(1)->pixelWidth, 1);
    EXPECT_EQ(back.penDefRef(3)->pixelWidth, 7);
    EXPECT_EQ(back.numBrushes(), 1);
    EXPECT_STREQ(back.fontDefRef(1)->fontName, "Arial");
}

TEST(ToolBlock, neverMoreThan255DefinitionsOfAKind)
{
    // Records keep the index in one byte: a 256th definition would be stored as a wrapped index.
    StyleTable table;
    // Numbering the symbols from 0 makes all 255 different, so every call adds one and returns the
    // next index.
    for (int i = 0; i < 255; ++i) {
        TABSymbolDef s;
        s.symbolNo = short(i);
        ASSERT_EQ(table.addSymbolDefRef(s), i + 1);
    }
    TABSymbolDef extra;
    extra.symbolNo = 1000;
    CPLErrorReset();
    // At the limit the call returns -1 and leaves the table as it was. Callers have to check for
    // it before they store the index.
    EXPECT_EQ(table.addSymbolDefRef(extra), -1);
    EXPECT_EQ(lastError(), "Maximum number of 255 symbol definitions reached");
    EXPECT_EQ(table.numSymbols(), 255);
    TABSymbolDef shared;
    shared.symbolNo = 7;
    // Symbol number 7 was the eighth one added. The search for an equal definition must come
    // before the limit check, or this would fail.
    EXPECT_EQ(table.addSymbolDefRef(shared), 8); // sharing still works at the limit
}

TEST(ToolBlock, damagedChains)
{
    ToolBlock block(QIODevice::ReadOnly);
    // The link 700 falls inside the block itself, which covers 512 to 1023. Following it would
    // load the same block again.
    QByteArray file = at512(blockImage(512, 5, 0, 700));
    QBuffer fileDev(&file);
    fileDev.open(QIODevice::ReadOnly);
    EXPECT_EQ(block.readFromFile(fileDev, 512, 512), -1);
    EXPECT_EQ(lastError(), "InitBlockFromData(): self referencing block");

    // Twelve data bytes hold one pen of 11 bytes and the first byte of another record, whose type
    // 9 is unknown.
    QByteArray unknown = at512(blockImage(512, 5, 12));
    unknown[512 + 8] = 1; // a pen
    unknown[512 + 19] = 9;
    QBuffer unknownDev(&unknown);
    unknownDev.open(QIODevice::ReadOnly);
    ToolBlock reader(QIODevice::ReadOnly);
    ASSERT_EQ(reader.readFromFile(unknownDev, 512, 512), 0);
    reader.gotoByteInBlock(8);
    StyleTable table;
    EXPECT_EQ(table.readAllToolDefs(reader), -1);
    EXPECT_EQ(lastError(), "Unsupported drawing tool type: `9'");
    // Definitions read before the error stay in the table, so a failed call does not mean an empty
    // one.
    EXPECT_EQ(table.numPen(), 1);

    QByteArray oversized = at512(blockImage(512, 5, 600));
    QBuffer overDev(&oversized);
    overDev.open(QIODevice::ReadOnly);
    ToolBlock over(QIODevice::ReadOnly);
    EXPECT_EQ(over.readFromFile(overDev, 512, 512), -1);
    EXPECT_EQ(lastError(), "TABMAPToolBlock::InitBlockFromData(): m_numDataBytes=600 incompatible with block size 512");
}

TEST(ObjectBlock, walkSkipsDeletedAndStopsAtInvalidOrShortRecords)
{
    QByteArray image(1024, 0);
    QBuffer headerDev(&image);
    headerDev.open(QIODevice::ReadWrite);
    // The header supplies the record length for each type, and the walk needs it to step from one
    // object to the next.
    HeaderBlock header(QIODevice::ReadWrite);
    ASSERT_EQ(header.initNewBlock(&headerDev, 512, 0), 0);

    // The bit 0x40000000 in an id marks a deleted object. With all bits set the id is also -1, the
    // value that ends the walk, and it must still be skipped as deleted. An unknown type ends the
    // walk, since the length to step over is not known.
    const struct
    {
        const char *name;
        std::vector<std::pair<int, unsigned>> records; // type, id
        int extraBytes;
        std::vector<int> ids;
    } cases[] = {
        {"deleted in the middle", {{2, 1}, {2, 2u | 0x40000000u}, {2, 3}}, 0, {1, 3}},
        {"deleted with all bits", {{2, 1}, {2, 0xFFFFFFFFu}, {2, 3}}, 0, {1, 3}},
        {"invalid code stops", {{2, 1}, {3, 2}, {2, 3}}, 0, {1}},
        {"short tail", {{2, 1}}, 5, {1}},
    };
    for (const auto &c : cases) {
        QByteArray block512 = blockImage(512, 2, 0);
        // Records begin after the object block's 20-byte header. Each takes 14 bytes here: the
        // type byte, the id, and zeros for the rest.
        int pos = 20;
        for (const auto &[type, id] : c.records) {
            block512[pos] = char(type);
            put<quint32>(block512, pos + 1, id);
            pos += 14;
        }
        // The count leaves out the header. Five extra bytes are too few for another record, and
        // the walk must stop without reading them as one.
        put<qint16>(block512, 2, qint16(pos - 20 + c.extraBytes));
        QByteArray file = at512(block512);
        QBuffer dev(&file);
        dev.open(QIODevice::ReadOnly);
        ObjectBlock block(QIODevice::ReadOnly);
        ASSERT_EQ(block.readFromFile(dev, 512, 512), 0);
        std::vector<int> seen;
        // The cursor position lies in the block, so the loop has no index of its own. After the
        // last object the block has no current one.
        for (int id; (id = block.advanceToNextObject(header)) != -1;)
            seen.push_back(id);
        EXPECT_EQ(seen, c.ids) << c.name;
        EXPECT_EQ(block.currentObjectId(), -1);
    }
}

TEST(ObjectBlock, centreBoundsAndMeasures)
{
    QByteArray file(1024, 0);
    QBuffer dev(&file);
    dev.open(QIODevice::ReadWrite);
    HeaderBlock header(QIODevice::ReadWrite);
    ASSERT_EQ(header.initNewBlock(&dev, 512, 0), 0);
    ObjectBlock block(QIODevice::ReadWrite);
    ASSERT_EQ(block.initNewBlock(&dev, 512, 1024), 0);
    EXPECT_EQ(block.usedBytes(), 20);

    // Both centres follow centerOf(): -3 and -1 give 0, which lies outside the bounds, while 2 and
    // 7 give 4.
    block.setMBR({-3, -3, -1, -1});
    EXPECT_EQ(block.getCenter(), (Point2D<int>{0, 0}));
    block.setMBR({2, 2, 7, 9});
    EXPECT_EQ(block.getCenter(), (Point2D<int>{4, 5}));
    // While locked, the centre keeps its value through new bounds and even through an explicit
    // setCenter(). Unlocking lets it follow the current bounds again.
    block.lockCenter();
    block.setMBR({100, 100, 200, 200});
    block.setCenter();
    EXPECT_EQ(block.getCenter(), (Point2D<int>{4, 5}));
    block.unlockCenter();
    EXPECT_EQ(block.getCenter(), (Point2D<int>{150, 150}));

    ObjPoint live(GeomSymbol, 1);
    live.point = {160, 170};
    live.setMBR({160, 170, 160, 170});
    // The id carries the deleted mark from the start, so the record takes room in the block
    // without counting as an object.
    ObjPoint dead(GeomSymbol, 2 | 0x40000000);
    dead.point = {110, 120};
    dead.setMBR({110, 120, 110, 120});
    for (ObjPoint *p : {&live, &dead}) {
        // Room has to be reserved before the object is committed, and a result above zero says
        // that it was.
        ASSERT_GT(block.prepareNewObject(*p), 0);
        ASSERT_EQ(block.commitNewObject(*p), 0);
    }
    // All three figures leave the deleted point out: one object, 20 + 14 = 34 bytes, and the
    // bounds of the live point alone.
    EXPECT_EQ(block.objectCount(header), 1);
    EXPECT_EQ(block.actualUsedBytes(header), 34);
    EXPECT_EQ(block.actualMBR(header), (Bounds<int>{160, 170, 160, 170}));

    ASSERT_EQ(block.gotoByteInBlock(400), 0);
    // The x values come in reversed, 10 before 0, and are put in order before writing. False
    // selects full coordinates, which is why four 32-bit ints are read back.
    ASSERT_EQ(block.writeIntMBRCoord({10, 5, 0, 20}, false), 0);
    block.gotoByteInBlock(400);
    int v[4];
    ASSERT_EQ(block.readInts(v, 4), 0);
    EXPECT_EQ((std::array<int, 4>{v[0], v[1], v[2], v[3]}), (std::array<int, 4>{0, 5, 10, 20}));

    // Address 0 belongs to the file header, so a block set up there does not yet have a place of
    // its own.
    ObjectBlock atZero(QIODevice::ReadWrite);
    ASSERT_EQ(atZero.initNewBlock(&dev, 512, 0), 0);
    EXPECT_EQ(atZero.usedBytes(), 0); // no header bytes until committed
}

TEST(ObjectBlockBuffers, latestBufferWinsAndCacheIsShared)
{
    ObjectBlockBuffers buffers;
    buffers.reserve(512);
    buffers.addBuffer(CoordBuf(QByteArray("one")), 4);
    // The second buffer for the same id takes precedence in lookups. Its six bytes tell it apart
    // from the first, which has three.
    buffers.addBuffer(CoordBuf(QByteArray("second")), 4);
    ASSERT_NE(buffers.findBuffer(4), nullptr);
    EXPECT_EQ(buffers.findBuffer(4)->bytes.size(), 6u);
    CoordCache cache;
    cache.insert(9, CoordBuf(QByteArray("cached")));
    EXPECT_TRUE(buffers.addCached(cache, 9));
    // The lookup gives the very object that the cache holds, not a copy of its bytes.
    EXPECT_EQ(buffers.findBuffer(9), cache.find(9));
    EXPECT_FALSE(buffers.addCached(cache, 10));
}

class IdFileTest : public ::testing::Test
{
protected:
    QString write(const QString &name, const QByteArray &content)
    {
        // The file is closed when this helper returns, so the content is on disk before a test
        // opens the path again.
        const QString path = dir + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    static QByteArray entries(int n)
    {
        // Entry i belongs to object id i + 1, as ids start at 1, so id 1 has the address 1000 and
        // id 5 has 1004.
        QByteArray b(4 * n, 0);
        for (int i = 0; i < n; ++i)
            put<qint32>(b, 4 * i, 1000 + i);
        return b;
    }
    // Initialised anew for each test, so files of the same name in different tests do not meet.
    QString dir = norvia::testing::newScratchDir();
};

TEST_F(IdFileTest, emptyAndOddSizedFiles)
{
    IdFile empty;
    ASSERT_EQ(empty.open(QFile::encodeName(write("empty.id", {})).constData(), "r"), 0);
    EXPECT_EQ(empty.maxObjId(), 0);
    EXPECT_EQ(empty.objPtr(1), -1);
    // With no entries the valid range prints as [1..0], and even id 1 is refused.
    EXPECT_EQ(lastError(), "GetObjPtr(): Invalid object ID 1 (valid range is [1..0])");

    // Six bytes are one whole entry and half of another. The incomplete part is not counted, and a
    // sync in write mode cuts it off, which leaves four bytes.
    const QString odd = write("odd.id", entries(1) + "xy");
    {
        IdFile ids;
        ASSERT_EQ(ids.open(QFile::encodeName(odd).constData(), "w"), 0);
        EXPECT_EQ(ids.maxObjId(), 1);
        EXPECT_EQ(ids.objPtr(1), 1000);
        ASSERT_EQ(ids.syncToDisk(), 0);
    }
    EXPECT_EQ(QFileInfo(odd).size(), 4);
}

TEST_F(IdFileTest, writingBeyondTheEndZeroFillsAndKeepsOtherEntries)
{
    const QString path = write("ten.id", entries(10));
    {
        IdFile ids;
        // The access mode is accepted in upper case as well.
        ASSERT_EQ(ids.open(QFile::encodeName(path).constData(), "W"), 0);
        // Id 1000 lives at offset 3996 and makes the file 4000 bytes long. The 3956 bytes between
        // the old end at 40 and the new entry must be zeros.
        ASSERT_EQ(ids.setObjPtr(1000, 77), 0);
        ASSERT_EQ(ids.syncToDisk(), 0);
        // An entry far from the one just written has to be read correctly after the sync, with the
        // rest of the file untouched.
        EXPECT_EQ(ids.objPtr(5), 1004);
        EXPECT_EQ(ids.objPtr(1000), 77);
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    ASSERT_EQ(all.size(), 4000);
    EXPECT_EQ(all.left(40), entries(10));
    EXPECT_EQ(all.mid(40, 3956), QByteArray(3956, 0));

    const QString hundred = write("hundred.id", entries(100));
    {
        IdFile ids;
        ASSERT_EQ(ids.open(QFile::encodeName(hundred).constData(), "w"), 0);
        // Neither a sync nor a close follows: leaving the scope has to write the change out. Id 5
        // sits at offset 16.
        ASSERT_EQ(ids.setObjPtr(5, 1), 0);
    }
    QFile h(hundred);
    ASSERT_TRUE(h.open(QIODevice::ReadOnly));
    QByteArray expected = entries(100);
    put<qint32>(expected, 16, 1);
    EXPECT_EQ(h.readAll(), expected);
}

// A file begun empty keeps its entries in memory until a sync writes what
// changed, and goes over to the window past the memory limit; the file must
// read as if every entry had been written in place.
TEST_F(IdFileTest, fileBegunEmptyReadsAsWrittenAcrossSyncsAndTheMemoryLimit)
{
    const QString path = write("new.id", {});
    // Reads through a handle of its own, so it sees what has reached the disk and not what the
    // IdFile still holds in memory.
    const auto fileStart = [&path](int n) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.read(4 * n);
    };
    QByteArray model;
    // Applies the same write to a plain array: growth is filled with zeros, and a later address
    // for an id replaces the earlier one.
    const auto expect = [&model](int id, int address) {
        if (model.size() < 4 * id)
            model.append(QByteArray(4 * id - model.size(), 0));
        put<qint32>(model, 4 * (id - 1), address);
    };
    IdFile ids;
    ASSERT_EQ(ids.open(QFile::encodeName(path).constData(), "w"), 0);
    // The ids come out of order and 7 comes twice, so the file must end up with 71 there and zeros
    // at the ids left out.
    for (const auto &[id, address] : {std::pair{7, 70}, {3, 30}, {7, 71}, {1, 10}}) {
        ASSERT_EQ(ids.setObjPtr(id, address), 0);
        expect(id, address);
    }
    EXPECT_EQ(ids.objPtr(7), 71);
    EXPECT_EQ(ids.objPtr(5), 0);
    ASSERT_EQ(ids.syncToDisk(), 0);
    EXPECT_EQ(fileStart(7), model);

    // After the first sync, one write extends the file and one changes an entry already on disk.
    // Both have to arrive with the second sync.
    for (const auto &[id, address] : {std::pair{12, 120}, {2, 20}}) {
        ASSERT_EQ(ids.setObjPtr(id, address), 0);
        expect(id, address);
    }
    ASSERT_EQ(ids.syncToDisk(), 0);
    EXPECT_EQ(QFileInfo(path).size(), 48);
    EXPECT_EQ(fileStart(12), model);

    // Just past the limit, so this entry forces the change to the window. It is left out of the
    // model, which would otherwise have to grow to the size of the whole file.
    const int far = IdFile::MemoryLimit + 2;
    ASSERT_EQ(ids.setObjPtr(far, 99), 0);
    // A write to a low id after the change must go to the window too, and the entries held in
    // memory before must still be found.
    ASSERT_EQ(ids.setObjPtr(4, 40), 0);
    expect(4, 40);
    EXPECT_EQ(ids.maxObjId(), far);
    EXPECT_EQ(ids.objPtr(12), 120);
    EXPECT_EQ(ids.objPtr(far), 99);
    ASSERT_EQ(ids.close(), 0);
    // The sizes are computed as qint64, and the file ends exactly with the far entry, whose offset
    // is (far - 1) * 4.
    EXPECT_EQ(QFileInfo(path).size(), qint64(far) * 4);
    EXPECT_EQ(fileStart(12), model);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ASSERT_TRUE(f.seek(qint64(far - 1) * 4));
    QByteArray last(4, 0);
    put<qint32>(last, 0, 99);
    EXPECT_EQ(f.read(4), last);
}

TEST_F(IdFileTest, accessErrors)
{
    const QString path = write("r.id", entries(3));
    IdFile ids;
    // An unknown mode fails without occupying the object, so the next open on it can succeed.
    // Opening again while a file is held is refused.
    EXPECT_EQ(ids.open(QFile::encodeName(path).constData(), "x"), -1);
    EXPECT_EQ(lastError(), "Open() failed: access mode \"x\" not supported");
    ASSERT_EQ(ids.open(QFile::encodeName(path).constData(), "r"), 0);
    EXPECT_EQ(ids.open(QFile::encodeName(path).constData(), "r"), -1);
    EXPECT_EQ(lastError(), "Open() failed: object already contains an open file");
    EXPECT_EQ(ids.setObjPtr(1, 5), -1);
    EXPECT_EQ(lastError(), "SetObjPtr() can be used only with Write access.");
    EXPECT_EQ(ids.syncToDisk(), -1);
    EXPECT_EQ(lastError(), "SyncToDisk() can be used only with Write access.");
    // The refused writes above leave the file neither changed nor replaced.
    EXPECT_TRUE(ids.isActual());
    EXPECT_FALSE(ids.isReplaced());
    CPLErrorReset();
    EXPECT_EQ(ids.close(), 0);
    EXPECT_EQ(CPLGetLastErrorType(), CE_None); // a read-only close syncs nothing

    IdFile writer;
    ASSERT_EQ(writer.open(QFile::encodeName(path).constData(), "w"), 0);
    EXPECT_EQ(writer.setObjPtr(0, 5), -1);
    EXPECT_EQ(lastError(), "SetObjPtr(): Invalid object ID 0 (must be greater than zero)");
    // The offset would be 536870912 * 4 = 2147483648, one more than an int can hold. It turns
    // negative, and so the message speaks of the start of the file.
    EXPECT_EQ(writer.setObjPtr(536870913, 5), -1);
    EXPECT_EQ(lastError(), "GotoByteInFile(): Attempt to go before start of file.");

    IdFile missing;
    const QString gone = dir + "/missing.id";
    EXPECT_EQ(missing.open(QFile::encodeName(gone).constData(), "r"), -1);
    // A missing file in an existing folder has no lock reason to add.
    EXPECT_EQ(lastError(), "Open() failed for '" + gone.toStdString() + "'");
    const QString noFolder = dir + "/nowhere/missing.id";
    EXPECT_EQ(missing.open(QFile::encodeName(noFolder).constData(), "r"), -1);
    // Here a reason follows the path. Its text is not fixed, so the check covers the beginning
    // alone: rfind() with position 0 matches nowhere else.
    EXPECT_EQ(lastError().rfind("Open() failed for '" + noFolder.toStdString() + "'. ", 0), 0u) << lastError();

    IdFile badMode;
    // The mode is checked first, so the opener's null device is not what fails here. The message
    // shows the mode as a number, and Append is 4.
    EXPECT_EQ(badMode.open([](MIMapFile) { return DevicePtr(nullptr, [](QIODevice *) {}); }, QIODevice::Append), -1);
    EXPECT_EQ(lastError(), "Open() failed: access mode \"4\" not supported");
}

TEST_F(IdFileTest, pathsOutsideLatin1Open)
{
    // The folder and the file both have Cyrillic names, so the path fails to open if its bytes are
    // taken for Latin-1 at any step.
    QDir(dir).mkdir(QString::fromUtf8("Карты"));
    const QString path = write(QString::fromUtf8("Карты/объекты.id"), entries(2));
    IdFile ids;
    // The path is passed as UTF-8 explicitly, not in the local file name encoding that the other
    // tests use.
    ASSERT_EQ(ids.open(path.toUtf8().constData(), "r"), 0) << lastError();
    EXPECT_EQ(ids.objPtr(2), 1001);
}

TEST_F(IdFileTest, replacedDeviceIsReported)
{
    const QString first = write("a.id", entries(2));
    const QString second = write("b.id", entries(3));
    IdFile ids;
    ASSERT_EQ(ids.open(QFile::encodeName(first).constData(), "r"), 0);
    // The new device is handed over unopened, together with the function that deletes it. The
    // number of entries then has to come from the second file, 3 instead of 2.
    ASSERT_EQ(ids.replaceDevice(DevicePtr(new QFile(second), [](QIODevice *d) { delete d; })), 0);
    EXPECT_TRUE(ids.isReplaced());
    EXPECT_EQ(ids.maxObjId(), 3);
}

} // namespace
