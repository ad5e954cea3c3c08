// Files we write, read by GDAL beside a TAB/DAT that GDAL made: same
// geometries, same count, spatial filters equal brute force; deletions made
// by either side are seen by the other.

#include "OurWriter.h"

#include <norvia/testing/TestSupport.h>

using namespace norvia::mimap;
using namespace norvia::mimap::testing;

namespace {

struct WriteCase
{
    const char *name;
    int properties; // tree properties byte, -1: bulk path
};

// Each case writes the same 3,000 shapes, so the cases differ only in how the file is built.
class WriteForGdal : public ::testing::TestWithParam<WriteCase>
{
};

// `rows`: the records GDAL counts (its own deletions remove DAT rows too).
void expectGdalSees(const QString &tab, const std::vector<Shape> &shapes, const std::set<int> &deleted, size_t rows)
{
    GdalTable gdal(tab);
    ASSERT_TRUE(gdal.ok());
    // Rows and live geometries are counted apart. Deleting through SpatialFile removes the
    // geometry but leaves the DAT row, so rows can exceed the number of live objects.
    EXPECT_EQ(gdal.count(), GIntBig(rows));
    std::set<int> live;
    for (const Shape &s : gdal.envelopes()) {
        // Relies on the shapes being stored in id order, with id 1 at index 0.
        const Shape &e = shapes[size_t(s.fid - 1)];
        // Compared exactly, without a tolerance, so the coordinates have to come through the
        // integer grid unchanged.
        EXPECT_EQ(std::make_tuple(s.xmin, s.ymin, s.xmax, s.ymax), std::make_tuple(e.xmin, e.ymin, e.xmax, e.ymax))
            << s.fid;
        live.insert(s.fid);
    }
    // Comparing whole sets catches a live object that is missing as well as a deleted one that is
    // still returned.
    EXPECT_EQ(live, bruteForce(shapes, deleted, 0, 0, PlaneSize, PlaneSize));
    for (const Window &w : randomWindows(10, 5))
        EXPECT_EQ(gdal.window(w.x0, w.y0, w.x1, w.y1), bruteForce(shapes, deleted, w.x0, w.y0, w.x1, w.y1));
}

// Lets GDAL make a complete table, replaces its MAP and ID by ours, and then has each side delete
// from the shared file and the other read it. The invariants are checked after every stage, so a
// failure points to the side that caused it.
TEST_P(WriteForGdal, GdalReadsWhatWeWroteAndDeletesBothWays)
{
    const WriteCase c = GetParam();
    const QString dir = norvia::testing::newScratchDir();
    const QString tab = dir + "/shapes.tab";
    const auto shapes = randomShapes(3000, 21);
    ASSERT_TRUE(writeGdalTable(tab, shapes, "QUICK"));

    const QString ours = dir + "/ours.map";
    {
        SpatialFile file;
        ASSERT_EQ(file.open(ours.toUtf8().constData(), QIODevice::WriteOnly), 0);
        // Has to precede all writing, because the shapes are converted with the grid that is set
        // at that moment.
        copyGrid(sibling(tab, "map"), file);
        if (c.properties < 0) {
            ASSERT_EQ(writeBulk(file, shapes), 0);
        } else {
            file.setMapTreeProperties(rtree::MapTreeProperties(uint8_t(c.properties)));
            for (const Shape &s : shapes)
                ASSERT_EQ(writeOne(file, s), 0) << s.fid;
        }
        ASSERT_EQ(file.close(), 0);
    }
    MapFacts facts;
    expectInvariants(ours, &facts);
    EXPECT_EQ(facts.liveRecords.size(), shapes.size());
    EXPECT_GE(facts.depth, 3) << "the root was never split";
    // Done only after the file has been closed and checked under its own name.
    putBeside(ours, tab);
    expectGdalSees(tab, shapes, {}, shapes.size());

    // GDAL deletes in our file; we read the result.
    std::set<int> deleted;
    {
        GdalTable gdal(tab, true);
        // Removes ids 1, 8, 15 and so on up to 2997, 429 in all. The table goes out of scope
        // before the file is examined.
        for (int fid = 1; fid <= 3000; fid += 7) {
            ASSERT_TRUE(gdal.remove(fid));
            deleted.insert(fid);
        }
    }
    // Remembered now because deleted goes on to collect our own deletions, which do not reduce the
    // number of rows.
    const size_t gdalDeleted = deleted.size();
    expectInvariants(sibling(tab, "map"));
    {
        SpatialFile file;
        ASSERT_EQ(file.open(sibling(tab, "map").toUtf8().constData(), "r"), 0);
        for (const Window &w : randomWindows(20, 9))
            EXPECT_EQ(ourWindow(file, w), bruteForce(shapes, deleted, w.x0, w.y0, w.x1, w.y1));
    }
    // We delete in it; GDAL reads the result.
    {
        SpatialFile file;
        ASSERT_EQ(file.open(sibling(tab, "map").toUtf8().constData(), QIODevice::ReadWrite), 0);
        // Visits ids 2, 5, 8 up to 2999, 1,000 in all. Of these GDAL has already removed 143, id 8
        // being the first, which leaves 857 to delete here.
        for (int fid = 2; fid <= 3000; fid += 3) {
            if (deleted.count(fid))
                continue;
            ASSERT_EQ(file.moveToObjId(fid), 0) << fid;
            ASSERT_EQ(file.markAsDeleted(), 0) << fid;
            deleted.insert(fid);
        }
        ASSERT_EQ(file.close(), 0);
    }
    expectInvariants(sibling(tab, "map"));
    // GDAL should count 3000 - 429 = 2,571 rows but find only 2,571 - 857 = 1,714 geometries.
    expectGdalSees(tab, shapes, deleted, shapes.size() - gdalDeleted);
}

// The last function supplies the test names, which GoogleTest limits to letters, digits and
// underscores. A new case needs a name that is unique and keeps to that.
INSTANTIATE_TEST_SUITE_P(Modes, WriteForGdal,
                         ::testing::Values(WriteCase{"Lazy", 0x00}, WriteCase{"Best", 0x01},
                                           WriteCase{"Best_fill2", 0x09}, WriteCase{"Free", 0x0E},
                                           WriteCase{"Free_fill0", 0x02}, WriteCase{"BestFit_quadratic", 0x1B},
                                           WriteCase{"Bulk", -1}),
                         [](const auto &test) { return std::string(test.param.name); });

} // namespace
