// Reads that run over many blocks of a coordinate chain, sound and damaged:
// one long read must end as the same read made a few bytes at a time, which
// never leaves the block-by-block road.

#include <norvia/mimap/CoordBlock.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QtEndian>

#include <cpl_error.h>

#include <string>
#include <vector>

using namespace norvia::mimap;

namespace {

constexpr int BlockSize = 512;

struct ChainBlock
{
    int index;        // the block's address is index * BlockSize
    int count;        // data bytes the header declares
    int next;         // link to the next block, 0 for none
    int type = CoordBlockType;
};

struct ChainCase
{
    const char *name;
    std::vector<ChainBlock> blocks; // the first is where the read starts
    int bytes;                      // how many bytes are read
    int fileBlocks = 0;             // blocks the file holds (0: up to the last one given)
    int fileTail = 0;               // bytes of one more block cut short at the end
};

// Data bytes tell their own address, so a byte read from a wrong place shows.
QByteArray chainFile(const ChainCase &c)
{
    int blocks = c.fileBlocks;
    for (const ChainBlock &b : c.blocks)
        blocks = std::max(blocks, b.index + 1);
    QByteArray file(blocks * BlockSize + c.fileTail, '\0');
    for (int i = 0; i < file.size(); ++i)
        file[i] = char((i * 7 + i / 251) & 0xFF);
    for (const ChainBlock &b : c.blocks) {
        uchar *at = reinterpret_cast<uchar *>(file.data()) + b.index * BlockSize;
        at[0] = uchar(b.type);
        at[1] = 0;
        qToLittleEndian<qint16>(qint16(b.count), at + 2);
        qToLittleEndian<qint32>(b.next, at + 4);
    }
    return file;
}

struct ReadResult
{
    int status = 0;
    std::string message;
    QByteArray bytes;
    int address = 0;
    int blocks = 0;
};

ReadResult readChain(QBuffer &device, int bytes, int step)
{
    CoordBlock block(QIODevice::ReadOnly);
    ReadResult r;
    if (block.readFromFile(device, BlockSize, BlockSize) != 0 || block.gotoByteInBlock(CoordBlock::HeaderSize) != 0) {
        r.status = -2;
        return r;
    }
    CPLErrorReset();
    r.bytes = QByteArray(bytes, '\0');
    for (int done = 0; done < bytes && r.status == 0;) {
        const int n = std::min(step, bytes - done);
        r.status = block.readBytes(n, reinterpret_cast<unsigned char *>(r.bytes.data()) + done);
        done += n;
    }
    r.message = CPLGetLastErrorMsg();
    r.address = block.curAddress();
    r.blocks = block.numBlocksInChain;
    return r;
}

std::vector<ChainBlock> consecutive(int first, int n, int count = BlockSize - CoordBlock::HeaderSize)
{
    std::vector<ChainBlock> blocks;
    for (int i = 0; i < n; ++i)
        blocks.push_back({first + i, count, i + 1 < n ? (first + i + 1) * BlockSize : 0});
    return blocks;
}

const ChainCase chainCases[] = {
    {"Consecutive", consecutive(1, 6), 6 * 504},
    {"ConsecutivePartOfTheLast", consecutive(1, 6), 5 * 504 + 17},
    {"LongerThanOneReadAhead", consecutive(1, 300), 300 * 504},
    {"Scattered", {{1, 504, 5 * 512}, {5, 504, 2 * 512}, {2, 504, 7 * 512}, {7, 504, 3 * 512}, {3, 504, 0}}, 5 * 504},
    {"ShortCounts", {{1, 100, 2 * 512}, {2, 3, 3 * 512}, {3, 301, 4 * 512}, {4, 504, 5 * 512}, {5, 77, 0}}, 985},
    // A link into a block's middle loads the block it falls in; at the chain's
    // end the bytes up to where the link pointed are readable too.
    {"UnalignedLinks", {{1, 504, 2 * 512 + 100}, {2, 20, 3 * 512 + 300}, {3, 10, 4 * 512}, {4, 504, 0}}, 1038},
    {"UnalignedLastLink", {{1, 504, 2 * 512 + 100}, {2, 20, 3 * 512 + 300}, {3, 10, 0}}, 816},
    {"UnalignedLastLinkPastItsBytes", {{1, 504, 2 * 512 + 100}, {2, 20, 3 * 512 + 300}, {3, 10, 0}}, 817},
    {"PastTheChainEnd", consecutive(1, 4), 4 * 504 + 1},
    {"WrongTypeInTheMiddle", {{1, 504, 2 * 512}, {2, 504, 3 * 512}, {3, 504, 4 * 512, ObjectBlockType}, {4, 504, 0}}, 4 * 504},
    {"CountTooLarge", {{1, 504, 2 * 512}, {2, 504, 3 * 512}, {3, 600, 4 * 512}, {4, 504, 0}}, 4 * 504},
    {"NegativeCount", {{1, 504, 2 * 512}, {2, 504, 3 * 512}, {3, -4, 4 * 512}, {4, 504, 0}}, 4 * 504},
    {"EmptyBlock", {{1, 504, 2 * 512}, {2, 504, 3 * 512}, {3, 0, 4 * 512}, {4, 504, 0}}, 3 * 504},
    {"LinkPastTheFileEnd", {{1, 504, 2 * 512}, {2, 504, 3 * 512}, {3, 504, 90 * 512}}, 4 * 504},
    {"LastBlockCutShort", {{1, 504, 2 * 512}, {2, 504, 3 * 512}, {3, 504, 4 * 512}}, 4 * 504, 0, 200},
    {"LinkToItself", {{1, 504, 2 * 512}, {2, 504, 2 * 512}}, 5 * 504},
    {"LinkBackIntoUsedBytes", {{1, 504, 2 * 512}, {2, 504, 2 * 512 + 40}}, 3 * 504},
    {"LinkBackToAnEarlierBlock", {{1, 504, 2 * 512}, {2, 504, 3 * 512}, {3, 504, 1 * 512}}, 7 * 504},
    {"LinkToTheHeaderBlock", {{1, 504, 2 * 512}, {2, 504, 100}}, 3 * 504, 4},
};

class CoordChain : public testing::TestWithParam<ChainCase>
{
};

TEST_P(CoordChain, OneLongReadEndsAsReadsOfAFewBytes)
{
    const ChainCase &c = GetParam();
    QByteArray file = chainFile(c);
    QBuffer device(&file);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    const ReadResult stepped = readChain(device, c.bytes, 4);
    const ReadResult whole = readChain(device, c.bytes, c.bytes);
    ASSERT_NE(stepped.status, -2);
    EXPECT_EQ(whole.status, stepped.status);
    EXPECT_EQ(whole.message, stepped.message);
    if (stepped.status == 0) {
        EXPECT_EQ(whole.bytes, stepped.bytes);
        EXPECT_EQ(whole.address, stepped.address);
        EXPECT_EQ(whole.blocks, stepped.blocks);
    }
}

INSTANTIATE_TEST_SUITE_P(Chains, CoordChain, testing::ValuesIn(chainCases),
                         [](const auto &run) { return std::string(run.param.name); });

} // namespace
