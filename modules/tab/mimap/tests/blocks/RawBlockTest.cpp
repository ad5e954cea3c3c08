// Block input and output: helpers, the raw block's cursor, reads, commits and
// moves through the file, the block factory and the block manager.

#include <norvia/mimap/CoordBlock.h>
#include <norvia/mimap/RawBlock.h>
#include <norvia/testing/TestSupport.h>
#include <norvia/utils/RandomFile.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>

#include <functional>
#include <memory>

#include <cpl_error.h>

using namespace norvia;
using namespace norvia::mimap;

namespace {

// The constructor clears the CPL error state, while msg() reads whatever error is last at the
// moment it is called. One object can therefore serve several checks in a row, and a message left
// by an earlier test cannot satisfy them.
struct Failure
{
    explicit Failure() { CPLErrorReset(); }
    std::string msg() const { return CPLGetLastErrorMsg(); }
};

TEST(Helpers, int16DeltasSaturationAndArea)
{
    // Differences outside the int16 range are clamped to its nearest end instead of being cut to
    // their low 16 bits.
    EXPECT_EQ(tabInt16Diff(100000, 0), 32767);
    EXPECT_EQ(tabInt16Diff(-100000, 0), -32768);
    EXPECT_EQ(tabInt16Diff(2147483647, -2147483647 - 1), 32767); // no overflow in the difference
    EXPECT_TRUE(isShort(-32768));
    EXPECT_FALSE(isShort(32768));
    // The limit is the int maximum less the largest int16 delta: 2147483647 - 32767 = 2147450880
    // can still take any delta, one more cannot. On the negative side -2147450881 - 32768 would
    // fall one below the int minimum.
    EXPECT_TRUE(needSaturate(2147450881));
    EXPECT_FALSE(needSaturate(2147450880));
    EXPECT_TRUE(needSaturate(-2147450881));
    // The plain sum would pass the int maximum by 32667, so the value stops at the maximum. The
    // case below would pass the minimum by 4 and stops there.
    int a = 2147483647 - 100;
    saturatedAdd(a, 32767);
    EXPECT_EQ(a, 2147483647);
    a = -2147483647;
    saturatedAdd(a, -5);
    EXPECT_EQ(a, -2147483647 - 1);
    EXPECT_EQ(tabColorRed(0x123456), 0x12);
    EXPECT_EQ(tabColorGreen(0x123456), 0x34);
    EXPECT_EQ(tabColorBlue(0x123456), 0x56);
    // A second box inside the first gives its own area less the first's, here 2 x 2 - 10 x 10. A
    // box that sticks out gives the area of the common bounds less the first's: both boxes
    // together span 20 x 20, hence 400 - 100.
    EXPECT_EQ(computeAreaDiff({0, 0, 10, 10}, {2, 2, 4, 4}), 4 - 100);
    EXPECT_EQ(computeAreaDiff({0, 0, 10, 10}, {5, 5, 20, 20}), 400 - 100);
    // The sides are 2000000000 long, so the area of 4e18 needs 64-bit arithmetic at every step of
    // the calculation.
    EXPECT_EQ(computeAreaDiff({-1000000000, -1000000000, 1000000000, 1000000000}, {0, 0, 1, 1}),
              1 - int64_t(2000000000) * 2000000000);
}

TEST(Helpers, centreFormulaIsNotTheMidpointForNegativeOddValues)
{
    EXPECT_EQ(centerOf(3, 5), 4);
    // These results fit halving both values towards zero and adding one when both are odd: -1 and
    // 1 give 0 + 0 + 1 = 1, and -5 and -3 give -2 - 1 + 1 = -2. Replacing the formula with a true
    // midpoint would move the centres of blocks at negative coordinates.
    EXPECT_EQ(centerOf(-1, 1), 1);
    EXPECT_EQ(centerOf(-5, -3), -2);
    EXPECT_EQ(centerOf(-3, -1), 0);
    // Adding the two values before halving would overflow here.
    EXPECT_EQ(centerOf(2147483647, 2147483647), 2147483647);
}

TEST(Helpers, fileFreshness)
{
    // No device at all and a device without a file behind it both count as current, so callers
    // need no special case for them.
    EXPECT_TRUE(isFileActual(nullptr));
    QBuffer buffer;
    EXPECT_TRUE(isFileActual(&buffer));
    const QString path = norvia::testing::newScratchDir() + "/fresh.bin";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.write("abcd");
    // The bytes must leave QFile's own buffer before the file on disk is compared with the open
    // handle.
    file.flush();
    EXPECT_TRUE(isFileActual(&file));
    EXPECT_EQ(fileName(&file), path.toUtf8());
    // Unlinked while open: saves would go to a dead inode, so it is not current.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_FALSE(isFileActual(&file));
}

QByteArray pattern(int n)
{
    // Byte i holds the low 8 bits of i * 7 + 1, starting 1, 8, 15, so neighbouring bytes differ
    // and a read that is off by one shows.
    QByteArray b(n, 0);
    for (int i = 0; i < n; ++i)
        b[i] = char(i * 7 + 1);
    return b;
}

TEST(RawBlockRead, shortReadsOnlyForSoftBlocks)
{
    // 812 bytes leave 300 after offset 512, less than the block of 512 asked for.
    QByteArray data = pattern(812);
    QBuffer dev(&data);
    dev.open(QIODevice::ReadOnly);
    Failure f;
    // The second constructor argument decides what a short read means: true demands the whole
    // block and fails, false accepts what is there and reports it through usedBytes().
    RawBlock hard(QIODevice::ReadOnly, true);
    EXPECT_EQ(hard.readFromFile(dev, 512, 512), -1);
    EXPECT_EQ(f.msg(), "ReadFromFile() failed reading 512 bytes at offset 512.");
    RawBlock soft(QIODevice::ReadOnly, false);
    ASSERT_EQ(soft.readFromFile(dev, 512, 512), 0);
    EXPECT_EQ(soft.usedBytes(), 300);
    EXPECT_EQ(soft.readByte(), uint8_t(data[512]));

    // A device that has not been opened is refused before any reading, with a different message
    // from that of a short read.
    RawBlock closed(QIODevice::ReadOnly, true);
    QBuffer notOpen;
    EXPECT_EQ(closed.readFromFile(notOpen, 0, 512), -1);
    EXPECT_EQ(f.msg(), "TABRawBinBlock::ReadFromFile(): Assertion Failed!");
}

TEST(RawBlockRead, typedReadersAndLimits)
{
    QByteArray data(16, 0);
    // Little-endian values in reading order: 0x1234, -2 as an int16, 0x12345678 and 1.0f. The
    // array fills 12 of the 16 bytes, so four zero bytes remain for the last int read.
    const unsigned char bytes[] = {0x34, 0x12, 0xFE, 0xFF, 0x78, 0x56, 0x34, 0x12, 0, 0, 0x80, 0x3F};
    memcpy(data.data(), bytes, sizeof bytes);
    QBuffer dev(&data);
    dev.open(QIODevice::ReadOnly);
    RawBlock block(QIODevice::ReadOnly, true);
    ASSERT_EQ(block.readFromFile(dev, 0, 16), 0);
    EXPECT_EQ(block.readInt16(), 0x1234);
    EXPECT_EQ(block.readInt16(), -2);
    EXPECT_EQ(block.readInt32(), 0x12345678);
    EXPECT_EQ(block.readFloat(), 1.0f);
    Failure f;
    EXPECT_EQ(block.readInt32(), 0); // 4 bytes left exactly
    // The failed read returns 0 just as the good one before it did, so the return value cannot
    // tell them apart and the error message has to.
    EXPECT_EQ(block.readByte(), 0);
    EXPECT_EQ(f.msg(), "ReadBytes(): Attempt to read past end of data block.");
    EXPECT_EQ(block.curPosition(), 16); // a failed read leaves the cursor

    // Compressed ints are stored as int16 and widened with their sign. The third one is the low
    // half of the 32-bit value read above, 0x5678.
    int widened[3] = {};
    block.gotoByteInBlock(0);
    ASSERT_EQ(block.readCompressedInts(widened, 3), 0);
    EXPECT_EQ(widened[0], 0x1234);
    EXPECT_EQ(widened[1], -2);
    EXPECT_EQ(widened[2], 0x5678);
    EXPECT_EQ(block.gotoByteInBlock(17), -1);
    EXPECT_EQ(f.msg(), "GotoByteInBlock(): Attempt to go past end of data block.");
    EXPECT_EQ(block.gotoByteInBlock(-1), -1);
    EXPECT_EQ(f.msg(), "GotoByteInBlock(): Attempt to go before start of data block.");
    // The block was opened for reading, so the write is refused by access mode although the cursor
    // position itself was valid.
    EXPECT_EQ(block.writeByte(1), -1);
    EXPECT_EQ(f.msg(), "WriteBytes(): Block does not support write operations.");
}

TEST(RawBlockRead, compressedCoordinatesSaturate)
{
    QByteArray data(4, 0);
    // The first case would reach 2147483547 + 32767 and stops at the int maximum. The second adds
    // up to -32768 without clamping, and the third would pass the int minimum and stops there.
    const struct
    {
        short dx;
        int origin;
        int expected;
    } cases[] = {{32767, 2147483647 - 100, 2147483647}, {-32768, 0, -32768}, {-32768, -2147483647, -2147483647 - 1}};
    for (const auto &c : cases) {
        // The delta is stored low byte first. The y delta stays 0, so y must come back as its
        // origin, 5.
        data[0] = char(c.dx & 0xFF);
        data[1] = char((c.dx >> 8) & 0xFF);
        data[2] = data[3] = 0;
        QBuffer dev(&data);
        dev.open(QIODevice::ReadOnly);
        RawBlock block(QIODevice::ReadOnly, true);
        ASSERT_EQ(block.readFromFile(dev, 0, 4), 0);
        Point2D<int> p;
        ASSERT_EQ(block.readCompressedCoord(p, c.origin, 5), 0);
        EXPECT_EQ(p.x, c.expected) << c.dx << " from " << c.origin;
        EXPECT_EQ(p.y, 5);
    }
}

TEST(RawBlockWrite, commitGrowsTheFileWithZerosAndSkipsUnmodifiedBlocks)
{
    const QString path = norvia::testing::newScratchDir() + "/grow.map";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Two bytes already in the file show later that growing it keeps what was there.
    file.write("xy");
    RawBlock block(QIODevice::ReadWrite, true);
    ASSERT_EQ(block.initNewBlock(&file, 512, 1536), 0);
    EXPECT_EQ(block.blockType(), 255);
    EXPECT_EQ(block.commitToFile(), 0); // not modified: nothing written
    EXPECT_EQ(file.size(), 2);
    ASSERT_EQ(block.gotoByteInBlock(512), 0); // just past the end is fine on a writable block
    ASSERT_EQ(block.gotoByteInBlock(10), 0);
    // The write marks the block as modified, which lets the next commit through. It lands at file
    // offset 1536 + 10 = 1546, low byte first.
    ASSERT_EQ(block.writeInt32(0x01020304), 0);
    ASSERT_EQ(block.commitToFile(), 0);
    // A hard block is written at its full 512 bytes, so the file ends at 1536 + 512, although just
    // four bytes were set.
    EXPECT_EQ(file.size(), 2048);
    file.seek(0);
    const QByteArray all = file.readAll();
    EXPECT_EQ(all.left(2), QByteArray("xy"));
    // The gap between the two old bytes and the block's start at 1536 must read as zeros.
    EXPECT_EQ(all.mid(2, 1534), QByteArray(1534, 0));
    EXPECT_EQ(all.mid(1546, 4), QByteArray("\x04\x03\x02\x01", 4));

    Failure f;
    // With no buffer behind it, the block must refuse both kinds of commit instead of writing.
    RawBlock uninit(QIODevice::ReadWrite, true);
    EXPECT_EQ(uninit.commitToFile(), -1);
    EXPECT_EQ(f.msg(), "TABRawBinBlock::CommitToFile(): Block has not been initialized yet!");
    EXPECT_EQ(uninit.commitAsDeleted(0), -1);
    EXPECT_EQ(f.msg(), "CommitAsDeleted(): Block has not been initialized yet!");
}

// Blocks are taken before they are written, so commits land past the end
// and leave gaps that later commits fill; every device must end with the
// same bytes (the page cache pads the gaps itself instead of resizing).
TEST(RawBlockWrite, blocksCommittedPastTheEndInAnyOrderGiveTheSameFileOnEveryDevice)
{
    struct Device
    {
        const char *name;
        // Returns the device unopened. The test opens it and runs the same commits on it, so the
        // device type is the one thing that differs between runs.
        std::function<std::unique_ptr<QFileDevice>(const QString &)> make;
    };
    const Device devices[] = {
        {"plain file", [](const QString &p) { return std::make_unique<QFile>(p); }},
        {"writer's cache",
         [](const QString &p) {
             return std::make_unique<utils::RandomFile>(p, 1000, utils::RandomFileSetup(8192, 128, 16384, 1024000));
         }},
        {"one-page cache",
         [](const QString &p) { return std::make_unique<utils::RandomFile>(p, 1000, utils::RandomFileSetup(1, 1, 1, 0)); }},
    };
    // The order jumps back and forth on purpose. Blocks 1024, 2048 and 3072 are not committed at
    // all and must stay zero, and the highest block makes the file end at 3584 + 512 = 4096.
    const int order[] = {1536, 512, 3584, 0, 2560};
    QByteArray expected(4096, 0);
    // A block's mark is its own address in four digits at offset 7, so 512 puts "0512" at file
    // offset 519. A block written to the wrong place is then visible in the comparison.
    for (const int at : order)
        expected.replace(at + 7, 4, QByteArray::number(at).rightJustified(4, '0'));
    for (const Device &d : devices) {
        SCOPED_TRACE(d.name);
        const QString path = norvia::testing::newScratchDir() + "/blocks.map";
        auto file = d.make(path);
        ASSERT_TRUE(file->open(QIODevice::ReadWrite));
        for (const int at : order) {
            RawBlock block(QIODevice::ReadWrite, true);
            ASSERT_EQ(block.initNewBlock(file.get(), 512, at), 0);
            const QByteArray mark = QByteArray::number(at).rightJustified(4, '0');
            ASSERT_EQ(block.gotoByteInBlock(7), 0);
            ASSERT_EQ(block.writeBytes(4, reinterpret_cast<const unsigned char *>(mark.constData())), 0);
            ASSERT_EQ(block.commitToFile(), 0) << at;
        }
        EXPECT_EQ(file->size(), 4096);
        // The device is closed before the file is read through a separate QFile, so that bytes it
        // still holds have reached the file.
        file->close();
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), expected);
    }
}

TEST(RawBlockWrite, paddingOnDevicesThatCannotResize)
{
    QByteArray data("ab");
    QBuffer dev(&data);
    dev.open(QIODevice::ReadWrite);
    // A soft block writes its used bytes alone, so the file ends at 1024 + 3 and not at a block
    // boundary.
    RawBlock block(QIODevice::ReadWrite, false);
    ASSERT_EQ(block.initNewBlock(&dev, 512, 1024), 0);
    ASSERT_EQ(block.writeBytes(3, reinterpret_cast<const unsigned char *>("MAP")), 0);
    ASSERT_EQ(block.commitToFile(), 0);
    EXPECT_EQ(data.size(), 1027); // soft block: only the used bytes
    EXPECT_EQ(data.mid(2, 1022), QByteArray(1022, 0));
    EXPECT_EQ(data.mid(1024), QByteArray("MAP"));
}

TEST(RawBlockWrite, deletedBlockIsAGarbageBlock)
{
    QByteArray data(1024, '\x7');
    QBuffer dev(&data);
    dev.open(QIODevice::ReadWrite);
    RawBlock block(QIODevice::ReadWrite, true);
    ASSERT_EQ(block.readFromFile(dev, 512, 512), 0);
    // Deleting rewrites the first six bytes: the type as an int16, here 4, and the given address
    // 4096 as a little-endian int32. The old content after them, from offset 518 on, stays as it
    // was.
    ASSERT_EQ(block.commitAsDeleted(4096), 0);
    EXPECT_EQ(data.mid(512, 6), QByteArray("\x04\x00\x00\x10\x00\x00", 6));
    EXPECT_EQ(data.at(518), '\x7');
    // The block in memory is emptied as well, so stale content cannot be taken for data.
    EXPECT_EQ(block.usedBytes(), 0);
}

TEST(RawBlockType, typeByteRules)
{
    QByteArray data(1024, 0);
    QBuffer dev(&data);
    dev.open(QIODevice::ReadOnly);
    // The byte is read as unsigned, so 0x80 gives 128 and not a negative number. Among the values
    // tried, 6 and 127 are refused, while 5 and those from 128 up pass.
    const struct
    {
        char byte;
        int expected;
    } cases[] = {{0, 0}, {5, 5}, {6, -1}, {127, -1}, {char(0x80), 128}, {char(0xFF), 255}};
    for (const auto &c : cases) {
        data[512] = c.byte;
        RawBlock block(QIODevice::ReadOnly, true);
        ASSERT_EQ(block.readFromFile(dev, 512, 512), 0);
        // The error state is cleared after the read, so the message checked below can come from
        // blockType() alone.
        Failure f;
        EXPECT_EQ(block.blockType(), c.expected) << int(c.byte);
        if (c.expected < 0) {
            EXPECT_EQ(f.msg(), "GetBlockType(): Unsupported block type " + std::to_string(int(c.byte)) + ".");
        }
    }
    Failure f;
    RawBlock none(QIODevice::ReadOnly, true);
    EXPECT_EQ(none.blockType(), -1);
    EXPECT_EQ(f.msg(), "GetBlockType(): Block has not been initialized.");
}

TEST(RawBlockMove, readOnlyWindowFollowsTheAddress)
{
    QByteArray data = pattern(2048);
    QBuffer dev(&data);
    dev.open(QIODevice::ReadOnly);
    RawBlock block(QIODevice::ReadOnly, true);
    ASSERT_EQ(block.readFromFile(dev, 0, 512), 0);
    // The window moves to the block that holds the address: 1500 / 512 is 2, so it starts at 1024
    // and the cursor stands 476 bytes into it.
    ASSERT_EQ(block.gotoByteInFile(1500), 0);
    EXPECT_EQ(block.startAddress(), 1024);
    EXPECT_EQ(block.curAddress(), 1500);
    EXPECT_EQ(block.readByte(), uint8_t(data[1500]));
    Failure f;
    EXPECT_EQ(block.gotoByteInFile(-4), -1);
    EXPECT_EQ(f.msg(), "GotoByteInFile(): Attempt to go before start of file.");
    EXPECT_EQ(block.gotoByteInFile(4096), -1); // beyond the file
}

TEST(RawBlockMove, readWriteMoveCommitsAndReadsExistingBlocks)
{
    QByteArray data = pattern(1536);
    QBuffer dev(&data);
    dev.open(QIODevice::ReadWrite);
    RawBlock block(QIODevice::ReadWrite, true);
    ASSERT_EQ(block.readFromFile(dev, 0, 512), 0);
    // The changed byte exists in the block's buffer until the move below commits it. Without that
    // commit the move would lose it.
    ASSERT_EQ(block.writeByte(0xAA), 0);
    ASSERT_EQ(block.gotoByteInFile(600), 0); // existing block: committed and read
    EXPECT_EQ(uint8_t(data[0]), 0xAA);
    EXPECT_EQ(block.readByte(), uint8_t(data[600]));
    // 2000 lies past the 1536 bytes of the file. In read-write mode this starts a fresh block at 3
    // * 512 instead of failing as the read-only block does.
    ASSERT_EQ(block.gotoByteInFile(2000), 0); // beyond the end: a new zero block
    EXPECT_EQ(block.startAddress(), 1536);
    EXPECT_EQ(block.readByte(), 0);
    // 1536 is both the first byte of this block and the end of the block before. The last argument
    // asks for the second reading, but an address the current window already covers does not move
    // it.
    ASSERT_EQ(block.gotoByteInFile(1536, false, true), 0); // end of data of the block before
    EXPECT_EQ(block.startAddress(), 1536); // still inside the current one
}

TEST(BlockFactory, classFollowsTheTypeByte)
{
    QByteArray data(2048, 0);
    data[1024] = 4;
    data[1536] = 2;
    // The count reads as int16 -1, so the block can be read from the file but its contents are
    // refused.
    data[1538] = char(0xFF); // object block with a negative data count
    data[1539] = char(0xFF);
    QBuffer dev(&data);
    dev.open(QIODevice::ReadOnly);
    BlockStorage storage;
    // The new block is added to the storage that is passed in, so a caller can watch the storage
    // size to see what was kept.
    RawBlock *garbage = RawBlock::createBlockFromFile(storage, dev, 1024, 512, true, QIODevice::ReadOnly);
    ASSERT_NE(garbage, nullptr);
    EXPECT_EQ(garbage->blockClass(), NoBlockType);
    EXPECT_EQ(garbage->blockType(), GarbageBlockType);
    Failure f;
    // A block whose data is refused must not stay behind in the storage, hence the unchanged size
    // of 1.
    EXPECT_EQ(RawBlock::createBlockFromFile(storage, dev, 1536, 512, true, QIODevice::ReadOnly), nullptr);
    EXPECT_EQ(storage.size(), 1u);
    // Reading 512 bytes from 1800 would end at 2312, past the 2048 in the file, and the block is
    // asked for as a hard one.
    EXPECT_EQ(RawBlock::createBlockFromFile(storage, dev, 1800, 512, true, QIODevice::ReadOnly), nullptr);
    EXPECT_EQ(f.msg(), "TABCreateMAPBlockFromFile() failed reading 512 bytes at offset 1800.");
    EXPECT_EQ(storage.size(), 1u);
}

TEST(BlockManager, reusesLowestFreedAddressFirst)
{
    BlockManager manager;
    manager.setBlockSize(512);
    EXPECT_EQ(manager.allocNewBlock(), 0);
    // New addresses are taken one block size after this one, once no freed block is left.
    manager.setLastPtr(8192);
    manager.pushGarbageBlock(4096);
    manager.pushGarbageBlock(1536);
    // The second push of the same address must not hand it out twice: after 1536 the next
    // allocation below gives 4096.
    manager.pushGarbageBlock(1536);
    manager.pushGarbageBlock(0); // the header is never free
    EXPECT_EQ(manager.firstGarbageBlock(), 1536);
    EXPECT_TRUE(manager.isGarbageBlock(4096));
    EXPECT_EQ(manager.allocNewBlock(), 1536);
    EXPECT_EQ(manager.allocNewBlock(), 4096);
    // The freed list is empty now, so the file grows: 8192 + 512 = 8704.
    EXPECT_EQ(manager.allocNewBlock(), 8704);
    // Popping from an empty list gives 0, which cannot be confused with a freed block because
    // address 0 is not accepted into the list.
    EXPECT_EQ(manager.popGarbageBlock(), 0);
    manager.reset();
    EXPECT_EQ(manager.allocNewBlock(), 0);
}

TEST(CoordCache, dropsLowestIdsBeyondItsBound)
{
    CoordCache cache;
    CoordBuf big;
    // One buffer of this size fits, two do not. The remaining one shows as 62 percent, which
    // agrees with 20 of 32 MiB rounded down.
    big.bytes.resize(20 * 1024 * 1024);
    cache.insert(5, std::move(big));
    CoordBuf other;
    other.bytes.resize(20 * 1024 * 1024);
    cache.insert(9, std::move(other));
    EXPECT_EQ(cache.find(5), nullptr);
    ASSERT_NE(cache.find(9), nullptr);
    EXPECT_EQ(cache.lowestId(), 9);
    EXPECT_EQ(cache.highestId(), 9);
    EXPECT_EQ(cache.fillPercent(), 62);

    cache.clear();
    // The ids arrive out of order, and each buffer is as many bytes long as its id, so the size
    // tells which buffer a lookup found.
    for (int id : {4, 2, 8, 6}) {
        CoordBuf b(QByteArray(id, char(id)));
        cache.insert(id, std::move(b));
    }
    CoordBuf newer(QByteArray("new"));
    cache.insert(6, std::move(newer));
    EXPECT_EQ(cache.find(6)->bytes.size(), 3u); // the newer buffer for an id is found
    EXPECT_EQ(cache.find(2)->bytes.size(), 2u);
    // One id in a gap between stored ids and one above the highest both miss.
    EXPECT_EQ(cache.find(3), nullptr);
    EXPECT_EQ(cache.find(100), nullptr);
}

TEST(CoordBuf, describesItemsInMergedRuns)
{
    const CoordBuf bytes(QByteArray(40000, 'x'));
    // A run holds at most 16384 items, so 40000 bytes need two full runs and one of 7232. In
    // 0xFFFC the two low bits are the size code, 0 for one byte, and the rest is the item count
    // less one.
    EXPECT_EQ(bytes.elements, (std::vector<BufElement>{0xFFFC, 0xFFFC, elements::make(0, 7232)}));
    CoordBuf buf;
    buf.addElement(elements::Point);
    buf.addElement(elements::Point);
    buf.addElement(elements::Short);
    // Two points merge into one run of four 4-byte items, as size code 2 means 2^2 bytes. The
    // short has another size and begins its own run.
    EXPECT_EQ(buf.elements, (std::vector<BufElement>{elements::make(2, 4), elements::Short}));
    // The position is 0 because addElement() describes items without adding bytes. addEmpty() does
    // both, and appends the 16 bytes of four ints.
    const auto [pos, len] = buf.addEmpty(std::vector<BufElement>{elements::IntBounds});
    EXPECT_EQ(pos, 0u);
    EXPECT_EQ(len, 16u);
}

} // namespace
