// Reading every block (and every record and tool definition in it) and
// committing it back leaves a MAP or ID file byte for byte as it was.

#include "../common/MapWalk.h"

#include <norvia/mimap/IdFile.h>
#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <cpl_error.h>

using namespace norvia::mimap;
using namespace norvia::mimap::testing;

namespace {

// A copy under the module's own fixtures directory wins over the shared test data. The fallback
// path is returned without a check that it exists, so a missing file only shows up when readAll
// fails to open it.
QString fixtureOrTestData(const QString &name)
{
    const QString fixture = QStringLiteral(NORVIA_SOURCE_DIR "/modules/tab/mimap/tests/fixtures/") + name;
    return QFile::exists(fixture) ? fixture : norvia::testing::testDataPath(QStringLiteral("tab/") + name);
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function must
    // return one. After a failed open the caller gets an empty array.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// Marks a block modified without changing it: its first byte written back.
void touch(RawBlock &block)
{
    const unsigned char first = block.data()[0];
    ASSERT_EQ(block.gotoByteInBlock(0), 0);
    ASSERT_EQ(block.writeByte(first), 0);
}

// Reads the records to the end before writing any back: reading and writing both move the position
// inside the block, so a write between two reads would disturb the walk. Each record goes back to
// the offset noted when it was read.
void rewriteRecords(ObjectBlock &block, const HeaderBlock &header)
{
    std::vector<std::pair<int, std::unique_ptr<ObjHeader>>> records;
    block.rewind();
    while (auto obj = ObjHeader::readNextObj(block, header))
        records.emplace_back(block.currentObjectOffset(), std::move(obj));
    for (const auto &[offset, obj] : records) {
        ASSERT_EQ(block.gotoByteInBlock(offset), 0);
        ASSERT_EQ(obj->writeObj(block), 0) << "record at " << offset << ": " << CPLGetLastErrorMsg();
    }
}

// Reads the tool tables and writes them into a new chain over the same addresses.
void rewriteTools(QIODevice &device, const HeaderBlock &header)
{
    const int bs = header.regularBlockSize;
    // Addresses of the tool blocks in link order, starting with the one the header names; a next
    // address of 0 or below ends the walk.
    std::vector<int> chain;
    StyleTable table;
    {
        ToolBlock reader(QIODevice::ReadOnly);
        ASSERT_EQ(reader.readFromFile(device, header.firstToolBlock, bs), 0);
        for (int next = header.firstToolBlock; next > 0;) {
            chain.push_back(next);
            ToolBlock link(QIODevice::ReadOnly);
            ASSERT_EQ(link.readFromFile(device, next, bs), 0);
            next = link.nextToolBlock;
        }
        // The walk loaded its blocks into separate link objects, so reader still holds the first
        // block of the chain.
        ASSERT_EQ(reader.gotoByteInBlock(8), 0);
        ASSERT_EQ(table.readAllToolDefs(reader), 0) << CPLGetLastErrorMsg();
    }
    BlockManager manager;
    manager.setBlockSize(bs);
    // The first address is left out because the writer is started on it directly. For a chain
    // 2048, 4096, 5120 the manager receives 4096 and then 5120, and the file stays identical only
    // if the writer takes them up in that order.
    for (size_t i = 1; i < chain.size(); ++i)
        manager.pushGarbageBlock(chain[i]);
    ToolBlock writer(QIODevice::ReadWrite);
    writer.setBlockManager(&manager);
    ASSERT_EQ(writer.initNewBlock(&device, bs, chain.front()), 0);
    ASSERT_EQ(table.writeAllToolDefs(writer), 0) << CPLGetLastErrorMsg();
    // A different count means the definitions were not laid out over the same blocks as before.
    EXPECT_EQ(writer.numBlocksInChain, int(chain.size()));
}

// The parameter is a file name without its extension; the test appends .map.
class CommitBack : public ::testing::TestWithParam<const char *>
{
};

TEST_P(CommitBack, everyBlockRecordAndToolWrittenBackIsByteIdentical)
{
    const QByteArray original = readAll(fixtureOrTestData(QString::fromLatin1(GetParam()) + ".map"));
    // The two arrays share their bytes only until the first write through the buffer detaches
    // copy, so original stays as the reference.
    QByteArray copy = original;
    QBuffer device(&copy);
    ASSERT_TRUE(device.open(QIODevice::ReadWrite));

    const auto header = readHeader(device, QIODevice::ReadWrite);
    ASSERT_TRUE(header);
    EXPECT_TRUE(header->isVersionActual());
    // The header is committed here by itself because the block loop skips the addresses it
    // occupies.
    ASSERT_EQ(header->commitToFile(), 0);

    const int bs = header->regularBlockSize;
    BlockStorage storage;
    int typed = 0;
    // Visits whole blocks only. With 512-byte blocks and a file of 2560 bytes the last address is
    // 2048, since 2048 + 512 still fits.
    for (int address = bs; address + bs <= original.size(); address += bs) {
        if (address < HeaderBlock::Size)
            continue;
        RawBlock *block = RawBlock::createBlockFromFile(storage, device, address, bs, true, QIODevice::ReadWrite);
        ASSERT_NE(block, nullptr) << "block at " << address << ": " << CPLGetLastErrorMsg();
        // Every block is touched, so that those holding no object records are also marked for the
        // commit below.
        touch(*block);
        if (auto *objects = dynamic_cast<ObjectBlock *>(block))
            rewriteRecords(*objects, *header);
        // Counts blocks with a positive class, so that the test cannot pass on a file in which no
        // block was recognised.
        typed += block->blockClass() > 0;
        ASSERT_EQ(block->commitToFile(), 0) << "block at " << address;
        storage.release(block);
    }
    EXPECT_GT(typed, 0);
    // Runs after the loop, so the tool tables are read from blocks that have already been
    // committed once. A header without a tool block has nothing to rewrite.
    if (header->firstToolBlock > 0)
        rewriteTools(device, *header);

    // The size comes first: it catches blocks added at the end, and the loop below indexes copy by
    // the length of original.
    ASSERT_EQ(copy.size(), original.size());
    for (int i = 0; i < original.size(); ++i)
        ASSERT_EQ(int(uint8_t(copy[i])), int(uint8_t(original[i]))) << "first difference at byte " << i;
}

INSTANTIATE_TEST_SUITE_P(Files, CommitBack,
                         ::testing::Values("geoms_c512", "geoms_f1024", "bigregion_16k", "pens310", "all_geoms",
                                           "first_table", "polygon_without_index", "single_point_mapinfo"));

TEST(IdCommitBack, rewritingEveryEntryKeepsTheFile)
{
    const QString dir = norvia::testing::newScratchDir();
    const QString path = dir + "/copy.id";
    // IdFile opens by path and writes in place, so the test works on a scratch copy and leaves the
    // source file alone.
    ASSERT_TRUE(QFile::copy(fixtureOrTestData("pens310.id"), path));
    const QByteArray original = readAll(path);
    {
        IdFile ids;
        ASSERT_EQ(ids.open(QFile::encodeName(path).constData(), "w"), 0);
        // Each entry takes four bytes and ids start at 1, so a file of 2048 bytes holds ids 1 to
        // 512.
        ASSERT_EQ(ids.maxObjId(), original.size() / 4);
        // All entries are collected before the first is set, so the values written are the ones
        // the untouched file held. Id 1 sits at index 0.
        std::vector<int> entries;
        for (int id = 1; id <= ids.maxObjId(); ++id)
            entries.push_back(ids.objPtr(id));
        for (int id = 1; id <= ids.maxObjId(); ++id)
            ASSERT_EQ(ids.setObjPtr(id, entries[size_t(id - 1)]), 0);
        ASSERT_EQ(ids.syncToDisk(), 0);
    }
    EXPECT_EQ(readAll(path), original);
}

} // namespace
