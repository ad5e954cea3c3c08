// Damaged copies of a real MAP file: each damage is reported with its text,
// and reading everything in a damaged file (or a randomly mutated one) never
// crashes, hangs or reads out of bounds.

#include "../common/MapWalk.h"

#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QtEndian>

#include <cpl_error.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

using namespace norvia::mimap;
using namespace norvia::mimap::testing;

namespace {

// A file that cannot be opened is a non-fatal failure, and the caller goes on with an empty array.
QByteArray load(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

QByteArray fixtureMap(const char *name)
{
    return load(QStringLiteral(NORVIA_SOURCE_DIR "/modules/tab/mimap/tests/fixtures/") + name + ".map");
}

// Replaces exactly as many bytes as it writes, so the size stays the same and the addresses found
// earlier remain valid.
template <class T>
void put(QByteArray &b, int offset, T v)
{
    const T le = qToLittleEndian(v);
    b.replace(offset, int(sizeof le), reinterpret_cast<const char *>(&le), int(sizeof le));
}

// Copies the bytes out because the offset need not be aligned for T. The caller must make sure
// that the whole value lies inside the array.
template <class T>
T get(const QByteArray &b, int offset)
{
    T v;
    memcpy(&v, b.constData() + offset, sizeof v);
    return qFromLittleEndian(v);
}

// The block size is the 16-bit value at 0x106, and a block's type is its first byte. The search
// starts behind the header and takes only addresses greater than `after`, so passing in a found
// address gives the next block of that type. The answer is -1 when there is none.
int firstBlockOfType(const QByteArray &map, int type, int after = 0)
{
    const int bs = get<qint16>(map, 0x106);
    for (int a = std::max(bs, 1024); a + bs <= map.size(); a += bs)
        if (a > after && map.at(a) == type)
            return a;
    return -1;
}

// Address of the coordinate data of the first region record.
int firstRegionData(const QByteArray &map)
{
    // QBuffer wants a pointer to a non-const array, hence the copy.
    QByteArray copy = map;
    QBuffer dev(&copy);
    dev.open(QIODevice::ReadOnly);
    const auto header = readHeader(dev);
    const int bs = header->regularBlockSize;
    for (int a = 1024; a + bs <= map.size(); a += bs) {
        if (map.at(a) != ObjectBlockType)
            continue;
        ObjectBlock block(QIODevice::ReadOnly);
        block.readFromFile(dev, a, bs);
        // Only compressed regions count, since the section damages below rely on headers with
        // 2-byte coordinates.
        while (auto obj = ObjHeader::readNextObj(block, *header))
            if (obj->isRegion() && obj->isCompressedType())
                return dynamic_cast<const ObjPolyline &>(*obj).coordBlockPtr;
    }
    return -1;
}

// One row of the table: `apply` edits a fresh copy of the file, `read` must then answer -1, and
// `message` must be the last error the library reported.
struct Damage
{
    const char *name;
    std::function<void(QByteArray &)> apply;
    // What is read to see the damage; answers its status.
    std::function<int(QBuffer &, const QByteArray &)> read;
    std::string message;
};

int readHeaderStatus(QBuffer &dev, const QByteArray &) { return readHeader(dev) ? 0 : -1; }

// Looks the block up again in the damaged bytes. That finds the block that was edited, because the
// damages used with it leave the type byte and the block size alone.
std::function<int(QBuffer &, const QByteArray &)> readBlockOfType(int type)
{
    return [type](QBuffer &dev, const QByteArray &map) {
        BlockStorage storage;
        const int bs = get<qint16>(map, 0x106);
        return RawBlock::createBlockFromFile(storage, dev, firstBlockOfType(map, type), bs, true, QIODevice::ReadOnly)
            ? 0
            : -1;
    };
}

// The address is taken from the undamaged fixture and is valid in the copy as well, since the
// damages used here overwrite bytes in place.
int readRegionSections(QBuffer &dev, const QByteArray &map)
{
    const int ptr = firstRegionData(fixtureMap("geoms_c512"));
    const int bs = get<qint16>(map, 0x106);
    CoordBlock block(QIODevice::ReadOnly);
    if (block.readFromFile(dev, ptr - ptr % bs, bs) != 0 || block.gotoByteInBlock(ptr % bs) != 0)
        return -1;
    // Two sections, because the damages edit the offsets of both: each header is 16 bytes with its
    // offset at byte 12, so the second offset lies at 16 + 12 = 28.
    std::vector<CoordSectionHeader> headers(2);
    int total = 0;
    const Point2D<int> origin{0, 0};
    return block.readCoordSecHdrs(&origin, 300, 2, headers, total);
}

TEST(CorruptFiles, eachDamageGivesItsMessage)
{
    const QByteArray original = fixtureMap("geoms_c512");
    const int region = firstRegionData(original);
    ASSERT_GT(region, 0);
    const int coord = firstBlockOfType(original, CoordBlockType);
    const int nextCoord = firstBlockOfType(original, CoordBlockType, coord);
    const int tool = firstBlockOfType(original, ToolBlockType);
    const int object = firstBlockOfType(original, ObjectBlockType);
    // A block that was not found has address -1, and the edits below would then hit the wrong
    // bytes, so the test stops here.
    ASSERT_GT(coord, 0);
    ASSERT_GT(nextCoord, 0);
    ASSERT_GT(tool, 0);
    ASSERT_GT(object, 0);

    // Inside a block the 16-bit data count is at byte 2 and the 32-bit link to the next block at
    // byte 4. The bad counts lie just outside what fits: in the tool block, 505 bytes after an
    // 8-byte header make 513, one more than the block holds.
    const Damage damages[] = {
        {"bad magic", [](QByteArray &m) { put<qint32>(m, 0x100, 0); }, readHeaderStatus,
         "ReadFromFile(): Invalid Magic Cookie: got 0 expected 42424242"},
        {"zero x scale", [](QByteArray &m) { put<double>(m, 0x170, 0.0); }, readHeaderStatus,
         "ReadFromFile(): Null xscale and/or yscale"},
        {"x scale not a number", [](QByteArray &m) { put<double>(m, 0x170, std::nan("")); }, readHeaderStatus,
         "ReadFromFile(): Invalid xscale, yscale or displacement"},
        {"y scale too small for the grid", [](QByteArray &m) { put<double>(m, 0x178, 1e-310); }, readHeaderStatus,
         "ReadFromFile(): Invalid xscale, yscale or displacement"},
        {"infinite x displacement",
         [](QByteArray &m) { put<double>(m, 0x180, std::numeric_limits<double>::infinity()); }, readHeaderStatus,
         "ReadFromFile(): Invalid xscale, yscale or displacement"},
        {"truncated header", [](QByteArray &m) { m.truncate(300); }, readHeaderStatus,
         "ReadFromFile() failed reading 512 bytes at offset 0."},
        {"object data count", [object](QByteArray &m) { put<qint16>(m, object + 2, 600); },
         readBlockOfType(ObjectBlockType),
         "TABMAPObjectBlock::InitBlockFromData(): m_numDataBytes=600 incompatible with block size 512"},
        {"coordinate data count", [coord](QByteArray &m) { put<qint16>(m, coord + 2, -8); },
         readBlockOfType(CoordBlockType),
         "TABMAPCoordBlock::InitBlockFromData(): m_numDataBytes=-8 incompatible with block size 512"},
        // Found by the mutation campaign: the second read started from the failed block's state and
        // followed its own link back into it without end; now it finds the block empty.
        {"coordinate chain into a block of negative count, read twice",
         [coord, nextCoord](QByteArray &m) {
             // The first block stays valid and only its successor is bad, so the error appears
             // while the link is followed, not when the first block is opened.
             put<qint32>(m, coord + 4, nextCoord);
             put<qint16>(m, nextCoord + 2, -8);
         },
         [coord](QBuffer &dev, const QByteArray &) {
             CoordBlock block(QIODevice::ReadOnly);
             // Answering 0 makes the case fail, because this first block is expected to open.
             if (block.readFromFile(dev, coord, 512) != 0)
                 return 0;
             unsigned char bytes[1024];
             // 600 bytes are more than one 512-byte block holds, so the read has to follow the
             // link. Its own status is ignored; the case is about what the second call does with
             // the state left behind.
             block.readBytes(600, bytes);
             return block.readBytes(600, bytes);
         },
         "ReadBytes(): Block has not been initialized."},
        {"tool data count", [tool](QByteArray &m) { put<qint16>(m, tool + 2, 505); }, readBlockOfType(ToolBlockType),
         "TABMAPToolBlock::InitBlockFromData(): m_numDataBytes=505 incompatible with block size 512"},
        {"self-referencing tool block", [tool](QByteArray &m) { put<qint32>(m, tool + 4, tool + 100); },
         readBlockOfType(ToolBlockType), "InitBlockFromData(): self referencing block"},
        {"section offset past the vertices", [region](QByteArray &m) { put<qint32>(m, region + 16 + 12, 10000); },
         readRegionSections,
         "Unsupported case or corrupt file: MULTIPLINE/REGION object vertices do not appear to be grouped together."},
        {"section offset inside the headers", [region](QByteArray &m) { put<qint32>(m, region + 12, 8); },
         readRegionSections, "Invalid data offset for section 0"},
        {"truncated in a block", [coord](QByteArray &m) { m.truncate(coord + 100); },
         [coord](QBuffer &dev, const QByteArray &) {
             CoordBlock block(QIODevice::ReadOnly);
             return block.readFromFile(dev, coord, 512);
         },
         "ReadFromFile() failed reading 512 bytes at offset " + std::to_string(coord) + "."},
    };
    for (const Damage &d : damages) {
        QByteArray copy = original;
        d.apply(copy);
        QBuffer dev(&copy);
        dev.open(QIODevice::ReadOnly);
        // Clears the message of the previous row, so the text compared below comes from this read.
        CPLErrorReset();
        EXPECT_EQ(d.read(dev, copy), -1) << d.name;
        EXPECT_EQ(std::string(CPLGetLastErrorMsg()), d.message) << d.name;
        EXPECT_EQ(CPLGetLastErrorType(), CE_Failure) << d.name;
        // Runs after the checks because it reads the whole file and may replace the last error.
        walkEverything(dev); // and nothing else breaks
    }
}

TEST(CorruptFiles, truncatedCopiesReadWhatIsLeft)
{
    const QByteArray original = fixtureMap("pens310");
    // 511 and 1023 end one byte short of the two header reads, and 1024 is exactly a header with
    // nothing behind it. The record count is not checked for cut files, only for the whole one
    // below.
    for (int size : {0, 511, 1023, 1024, 1500, 2048, 5000, original.size() - 1}) {
        QByteArray copy = original.left(size);
        QBuffer dev(&copy);
        dev.open(QIODevice::ReadOnly);
        walkEverything(dev);
    }
    QByteArray whole = original;
    QBuffer dev(&whole);
    dev.open(QIODevice::ReadOnly);
    EXPECT_EQ(walkEverything(dev), 310);
}

TEST(CorruptFiles, randomMutationsNeverBreakTheReaders)
{
    // Bounded, seeded stand-in for a fuzzer: byte flips, boundary values and cuts
    // over files that hold every block kind and most record kinds.
    const QByteArray inputs[] = {fixtureMap("geoms_c512"), fixtureMap("geoms_f1024"), fixtureMap("pens310"),
                                 load(norvia::testing::testDataPath("tab/all_geoms.map"))};
    // The fixed seed and plain remainders give the same mutations on every platform; the
    // standard's distributions may differ between libraries.
    std::mt19937 rng(20261219);
    const unsigned char specials[] = {0x00, 0x01, 0x02, 0x03, 0x05, 0x7F, 0x80, 0xFE, 0xFF};
    int records = 0;
    // The four inputs take turns, so each one gets 150 rounds.
    for (int round = 0; round < 600; ++round) {
        QByteArray copy = inputs[round % 4];
        const int edits = 1 + int(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            // Half of the edits hit the structural bytes: block headers and the first record bytes.
            const int bs = 512;
            int at = int(rng() % unsigned(copy.size()));
            // Rounds down to a block start and picks one of its first 40 bytes: 1300 becomes 1024
            // plus 0 to 39. In a short last block this can pass the end of the array, hence the
            // check that follows.
            if (rng() % 2)
                at = (at / bs) * bs + int(rng() % 40);
            if (at >= copy.size())
                continue;
            copy[at] = char(rng() % 3 == 0 ? specials[rng() % sizeof specials] : uint8_t(rng()));
        }
        // One round in ten also cuts the file, after the edits. The new length is at most the old
        // one minus 1, so at least one byte goes.
        if (rng() % 10 == 0)
            copy.truncate(int(rng() % unsigned(copy.size())));
        QBuffer dev(&copy);
        dev.open(QIODevice::ReadOnly);
        records += walkEverything(dev);
    }
    EXPECT_GT(records, 0); // the mutations leave most records readable
    // The error left by the damaged reads must not show up in a later test.
    CPLErrorReset();
}

} // namespace
