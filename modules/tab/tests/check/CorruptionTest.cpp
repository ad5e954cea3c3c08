// Corruptions written into copies of a clean GDAL file at offsets from our
// own block walk; each row names exactly the issues the check must find.

#include "CheckSupport.h"

#include <functional>

namespace norvia::checktest {
namespace {

using C = TabDbfFeatureChecker;
using Details = std::map<int, QVariant>;

// Runs a table of corruptions, where each row patches a copy of a fixture and returns the issues
// that the check must then report, in that order. The walk is taken once per fixture from the
// undamaged original. Rows therefore use its addresses, chains and extents both as patch offsets
// and as expected values, even for blocks that can no longer be reached in the damaged copy.
struct Files
{
    QString stem;
    Patcher map() const { return Patcher(stem + ".map"); }
    Patcher id() const { return Patcher(stem + ".id"); }
    Patcher dat() const { return Patcher(stem + ".dat"); }
};

// Built from two corner points, so right() and bottom() are exactly xmax and ymax, with no width
// to correct by one.
QRect rect(const mimap::Bounds<int> &b) { return QRect(QPoint(b.xmin, b.ymin), QPoint(b.xmax, b.ymax)); }

// Detail keys as the rows use them: 0 is a zero-based feature row, 1 a block address, 2 and 3 the
// stored and the computed extent, 5 a coordinate block, 6 the named last block, 7 another object
// block, 8 a block size, 4 and 9 block types.
Issue error(uint8_t message, Details details) { return Issue{message, C::Error, std::move(details)}; }
Issue warning(uint8_t message, Details details) { return Issue{message, C::Warning, std::move(details)}; }

// Warning 23 for each block, ascending, as a block-use check reports them.
std::vector<Issue> unused(std::vector<int> blocks, int type)
{
    // Chains come in link order, which need not be address order.
    std::sort(blocks.begin(), blocks.end());
    std::vector<Issue> issues;
    for (int b : blocks)
        issues.push_back(warning(23, {{1, b}, {4, type}}));
    return issues;
}

std::vector<Issue> operator+(std::vector<Issue> a, const std::vector<Issue> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct CorruptionCase
{
    const char *name;
    uint8_t checks;
    bool withDat;
    // Writes the corruption; answers the issues expected.
    std::function<std::vector<Issue>(const Walk &, const Files &)> apply;
};

const std::vector<CorruptionCase> &corruptionCases()
{
    static const std::vector<CorruptionCase> cases = {
        {"untouched", C::CheckAll, true, [](const Walk &, const Files &) { return std::vector<Issue>{}; }},
        {"deleted DAT record still in the ID file", C::CheckAll, true,
         [](const Walk &, const Files &f) {
             // Header length at byte 8, record length at 10; record 3 starts with its deletion flag.
             Patcher dat = f.dat();
             // Only a 32-bit read is at hand, so the mask keeps the low 16 bits, which are bytes 8
             // and 9 in little-endian order.
             const qint32 header = dat.readInt32(8) & 0xffff;
             const qint32 record = (dat.readInt32(10) & 0xffff);
             dat.byte(header + 3 * record, '*');
             return std::vector<Issue>{error(2, {{0, 3}})};
         }},
        {"ID entry without DAT record", C::CheckAll, true,
         [](const Walk &, const Files &f) {
             Patcher dat = f.dat();
             const int count = dat.readInt32(4);
             // Dropping the count by one cuts off the last record, whose zero-based number is
             // count - 1, while its ID entry stays.
             dat.int32(4, count - 1);
             return std::vector<Issue>{error(0, {{0, count - 1}})};
         }},
        {"ID entry of feature 5 names the object of feature 6", C::CheckAll, true,
         [](const Walk &, const Files &f) {
             Patcher id = f.id();
             // The ID file is an array of 4-byte pointers, so feature 5 has entry 4 at byte 16,
             // and it receives the pointer of feature 6 from byte 20.
             id.int32(4 * 4, id.readInt32(5 * 4));
             return std::vector<Issue>{warning(1, {{0, 4}}), error(4, {{0, 4}}), error(3, {{0, 4}})};
         }},
        {"the same without a DAT table", C::CheckAll, false,
         [](const Walk &, const Files &f) {
             Patcher id = f.id();
             id.int32(4 * 4, id.readInt32(5 * 4));
             // Warning 1 is gone compared with the row above, as it takes a DAT table to raise it.
             return std::vector<Issue>{error(4, {{0, 4}}), error(3, {{0, 4}})};
         }},
        {"extra ID entry naming an object of another id", C::CheckAll, true,
         [](const Walk &, const Files &f) {
             Patcher id = f.id();
             const qint32 ptr = id.readInt32(0);
             char bytes[4];
             qToLittleEndian(ptr, bytes);
             id.append(QByteArray(bytes, 4));
             // The appended entry gets row 132, so this number holds only for fixtures with 132 ID
             // entries.
             return std::vector<Issue>{error(3, {{0, 132}})};
         }},
        {"extra ID entry with a null pointer", C::CheckAll, true,
         [](const Walk &, const Files &f) {
             // A zero pointer means a row without an object, which is legal, so nothing is
             // expected.
             f.id().append(QByteArray(4, '\0'));
             return std::vector<Issue>{};
         }},
        {"block size not a multiple of 512", C::CheckBlocks, false,
         [](const Walk &, const Files &f) {
             f.map().int16(HeaderBlockSize, 1000);
             return std::vector<Issue>{error(19, {{8, 1000}})};
         }},
        {"root extent differs from its entries", C::CheckAll, true,
         [](const Walk &w, const Files &f) {
             mimap::Bounds<int> b = w.root.bounds;
             b.xmin -= 10;
             f.map().int32(HeaderBounds, b.xmin);
             return std::vector<Issue>{warning(7, {{1, w.root.address}, {2, rect(b)}, {3, rect(w.rootUnion)}})};
         }},
        {"object block extent differs from its objects", C::CheckAll, true,
         [](const Walk &w, const Files &f) {
             const ObjectBlockInfo &ob = w.objectBlocks[1];
             mimap::Bounds<int> b = ob.extent;
             b.xmax += 5;
             // A root entry holds xmin, ymin, xmax, ymax and the child address, 4 bytes each, so
             // xmax is at + 8.
             f.map().int32(w.rootEntryOffset(1) + 8, b.xmax);
             std::vector<Issue> issues;
             mimap::Bounds<int> u = Walk::unite(w.rootUnion, b);
             // Widening one block may or may not push the union past the root's extent. With a
             // block xmax of 100 and a root xmax of 103, the new 105 gives warning 7 as well; with
             // a root xmax of 110 only error 8 remains.
             if (u != w.root.bounds)
                 issues.push_back(warning(7, {{1, w.root.address}, {2, rect(w.root.bounds)}, {3, rect(u)}}));
             issues.push_back(error(8, {{1, ob.address}, {2, rect(b)}, {3, rect(ob.extent)}}));
             return issues;
         }},
        {"coordinate chain refers to its own first block", C::CheckAll, true,
         [](const Walk &w, const Files &f) {
             const ObjectBlockInfo &ob = w.withChain(2);
             // In a chain A, B, C block A now leads to itself: the loop and the second use of A
             // are reported, and B and C are left unused.
             f.map().int32(ob.chain[0] + CoordNext, ob.chain[0]);
             return std::vector<Issue>{error(16, {{1, ob.address}, {5, ob.chain[0]}}),
                                       error(21, {{1, ob.chain[0]}, {4, 3}, {9, 3}})}
                 + unused({ob.chain.begin() + 1, ob.chain.end()}, 3);
         }},
        {"chain breaks before its last block", C::CheckAll, true,
         [](const Walk &w, const Files &f) {
             const ObjectBlockInfo &ob = w.withChain(2);
             // A zero next field ends the walk at the first block, while the object block still
             // names the old last one.
             f.map().int32(ob.chain[0] + CoordNext, 0);
             return std::vector<Issue>{error(17, {{1, ob.address}, {5, ob.chain[0]}, {6, ob.last}})}
                 + unused({ob.chain.begin() + 1, ob.chain.end()}, 3);
         }},
        {"chain runs into an object block", C::CheckAll, true,
         [](const Walk &w, const Files &f) {
             const ObjectBlockInfo &ob = w.withChain(2);
             f.map().int32(ob.chain[0] + CoordNext, ob.address);
             return std::vector<Issue>{error(12, {{1, ob.address}, {5, ob.address}}),
                                       error(21, {{1, ob.address}, {4, 3}, {9, 2}})}
                 + unused({ob.chain.begin() + 1, ob.chain.end()}, 3);
         }},
        {"no first coordinate block", C::CheckAll, true,
         [](const Walk &w, const Files &f) {
             const ObjectBlockInfo &ob = w.withChain(2);
             // The last field still names the end of the chain, so that block does not count as
             // unused: of A, B, C only A and B do.
             f.map().int32(ob.address + ObjectFirstCoord, 0);
             return std::vector<Issue>{error(13, {{1, ob.address}})}
                 + unused({ob.chain.begin(), ob.chain.end() - 1}, 3);
         }},
        {"no last coordinate block", C::CheckAll, true,
         [](const Walk &w, const Files &f) {
             const ObjectBlockInfo &ob = w.withChain(2);
             // The chain is still walked from its first block, so no block becomes unused.
             f.map().int32(ob.address + ObjectLastCoord, 0);
             return std::vector<Issue>{error(14, {{1, ob.address}})};
         }},
        {"last coordinate block is not the last", C::CheckAll, true,
         [](const Walk &w, const Files &f) {
             const ObjectBlockInfo &ob = w.withChain(2);
             // withChain(2) guarantees a further block, so chain[0] is really not the end.
             f.map().int32(ob.address + ObjectLastCoord, ob.chain[0]);
             return std::vector<Issue>{error(15, {{1, ob.address}, {5, ob.chain[0]}})};
         }},
        {"two object blocks name the same chain", C::CheckAll, true,
         [](const Walk &w, const Files &f) {
             const ObjectBlockInfo &a = w.withChain(1);
             const ObjectBlockInfo &b = w.withChain(1, 1);
             Patcher map = f.map();
             // Both fields are moved, so the borrowed chain is consistent in itself. Error 18 is
             // expected for each shared block, error 21 only for the first, and b's own chain is
             // left unused.
             map.int32(b.address + ObjectFirstCoord, a.first);
             map.int32(b.address + ObjectLastCoord, a.last);
             std::vector<Issue> issues;
             for (int c : a.chain)
                 issues.push_back(error(18, {{1, b.address}, {5, c}, {7, a.address}}));
             issues.push_back(error(21, {{1, a.first}, {4, 3}, {9, 3}}));
             return issues + unused(b.chain, 3);
         }},
        {"chain runs into the loop of another object's chain", C::CheckAll, true,
         [](const Walk &w, const Files &f) {
             const ObjectBlockInfo &a = w.withChain(2);
             // The reference a points into w.objectBlocks, so the subtraction gives its index. The
             // search starts behind it because b must come later in index order, when a's loop has
             // already been met.
             const auto later = std::find_if(w.objectBlocks.begin() + (&a - w.objectBlocks.data()) + 1,
                                             w.objectBlocks.end(), [](const auto &o) { return !o.chain.empty(); });
             EXPECT_NE(later, w.objectBlocks.end());
             const ObjectBlockInfo &b = *later;
             Patcher map = f.map();
             map.int32(a.first + CoordNext, a.first);
             map.int32(b.address + ObjectFirstCoord, a.first);
             // Lost are a's blocks after the first, cut off by the loop, and b's whole chain,
             // which its first field no longer reaches.
             std::vector<int> lost(a.chain.begin() + 1, a.chain.end());
             lost.insert(lost.end(), b.chain.begin(), b.chain.end());
             return std::vector<Issue>{error(16, {{1, a.address}, {5, a.first}}),
                                       error(21, {{1, a.first}, {4, 3}, {9, 3}}),
                                       error(18, {{1, b.address}, {5, a.first}, {7, a.address}}),
                                       error(16, {{1, b.address}, {5, a.first}}),
                                       error(21, {{1, a.first}, {4, 3}, {9, 3}})}
                 + unused(lost, 3);
         }},
        {"root entry leads back to the root", C::CheckAll, true,
         [](const Walk &w, const Files &f) {
             const ObjectBlockInfo &ob = w.withChain(1);
             const size_t i = size_t(&ob - w.objectBlocks.data());
             // The child address sits at + 16, behind the four bounds. With it overwritten, the
             // object block, its objects and its chain can no longer be reached from the root.
             f.map().int32(w.rootEntryOffset(int(i)) + 16, w.root.address);
             std::vector<Issue> issues{error(21, {{1, w.root.address}, {4, 1}, {9, 1}})};
             std::vector<int> ids = ob.ids;
             std::sort(ids.begin(), ids.end());
             // Object ids count from 1 and rows from 0, so id 7 is expected as row 6.
             for (int id : ids)
                 issues.push_back(error(3, {{0, id - 1}}));
             // The object block is sorted in among its coordinate blocks by address, which
             // unused() cannot do as it takes a single type.
             std::vector<int> lost = ob.chain;
             lost.push_back(ob.address);
             std::sort(lost.begin(), lost.end());
             for (int b : lost)
                 issues.push_back(warning(23, {{1, b}, {4, b == ob.address ? 2 : 3}}));
             return issues;
         }},
        {"the same cycle checking extents only", C::CheckExtents, false,
         [](const Walk &w, const Files &f) {
             f.map().int32(w.rootEntryOffset(0) + 16, w.root.address);
             // The cycle has to be found in this mode too, but neither lost objects nor unused
             // blocks are expected.
             return std::vector<Issue>{error(21, {{1, w.root.address}, {4, 1}, {9, 1}})};
         }},
        {"garbage chain starts off the block grid", C::CheckAll, true,
         [](const Walk &w, const Files &f) {
             // With 512-byte blocks this is 612, inside the file but not a multiple of the block
             // size.
             f.map().int32(HeaderFirstGarbage, w.blockSize + 100);
             return std::vector<Issue>{error(20, {{1, w.blockSize + 100}, {8, w.blockSize}})};
         }},
        {"garbage chain starts beyond the file", C::CheckAll, true,
         [](const Walk &w, const Files &f) {
             // The first address past the end, since the last block starts one block size earlier.
             f.map().int32(HeaderFirstGarbage, w.blockCount * w.blockSize);
             return std::vector<Issue>{error(22, {{1, w.blockCount * w.blockSize}})};
         }},
        {"tool chain starts at the root index block", C::CheckAll, true,
         [](const Walk &w, const Files &f) {
             f.map().int32(HeaderFirstTool, w.root.address);
             // The header was the way to the tool blocks, so the old chain is left unused.
             return std::vector<Issue>{error(21, {{1, w.root.address}, {4, 1}, {9, 5}})} + unused(w.toolBlocks, 5);
         }},
        {"block that nothing uses", C::CheckAll, true,
         [](const Walk &w, const Files &f) {
             QByteArray block(w.blockSize, '\0');
             // The first byte of a block is its type, and the expected warning repeats it.
             block[0] = 7;
             f.map().append(block);
             return unused({w.blockCount * w.blockSize}, 7);
         }},
    };
    return cases;
}

// Compares the lists as one text each, so order and repeats count, and a failure shows both lists
// in full.
void expectIssues(const std::vector<Issue> &found, const std::vector<Issue> &expected, const char *name)
{
    QStringList foundTexts, expectedTexts;
    for (const auto &i : found)
        foundTexts << QString::number(i.message) + " " + issueText(i);
    for (const auto &i : expected)
        expectedTexts << QString::number(i.message) + " " + issueText(i);
    EXPECT_EQ(foundTexts.join('\n').toStdString(), expectedTexts.join('\n').toStdString()) << name;
}

TEST(Corruption, EachRowYieldsExactlyItsIssues)
{
    for (const char *base : {"lines_512", "lines_1024"}) {
        const Walk walk(fixtureDir() + "/" + base);
        // Rows take objectBlocks[1] directly and look for second and later blocks with chains.
        ASSERT_GE(walk.objectBlocks.size(), 3u) << base;
        for (const auto &c : corruptionCases()) {
            SCOPED_TRACE(std::string(base) + ": " + c.name);
            // A new copy per row keeps corruptions from adding up.
            const Files files{copySet(fixtureDir(), base)};
            // Must run before the check: it writes the damage, and its patchers close their files
            // by the time it returns.
            const std::vector<Issue> expected = c.apply(walk, files);
            expectIssues(runCheck(files.stem, c.checks, c.withDat), expected, c.name);
        }
    }
}

} // namespace
} // namespace norvia::checktest
