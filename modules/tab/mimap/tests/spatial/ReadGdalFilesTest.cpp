// Files written by GDAL (both of its index modes): our cursor returns the
// same ids as GDAL's spatial filter, and every id can be reached.

#include "SpatialSupport.h"

#include <norvia/testing/TestSupport.h>

#include <algorithm>

using namespace norvia::mimap;
using namespace norvia::mimap::testing;

namespace {

// Random shapes numbered in bands of the plane: GDAL's quick mode fills
// blocks in id order, so random order would give every block the whole plane.
std::vector<Shape> bandedShapes(int n, unsigned seed)
{
    auto shapes = randomShapes(n, seed);
    std::sort(shapes.begin(), shapes.end(), [](const Shape &a, const Shape &b) {
        return std::make_pair(int(a.ymin / 2000), a.xmin) < std::make_pair(int(b.ymin / 2000), b.xmin);
    });
    for (size_t i = 0; i < shapes.size(); ++i)
        shapes[i].fid = int(i) + 1;
    return shapes;
}

class ReadGdalFiles : public ::testing::TestWithParam<const char *>
{
};

TEST_P(ReadGdalFiles, CursorMatchesGdalFilterAndEveryIdIsReachable)
{
    // GDAL needs seconds to write these; the build tree keeps them between runs.
    const QString dir = QStringLiteral(NORVIA_TEST_BINARY_DIR "/gdal-banded-shapes-") + GetParam();
    const QString tab = dir + "/shapes.tab";
    const auto shapes = bandedShapes(100000, 7);
    if (!QFile::exists(dir + "/complete")) {
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        ASSERT_TRUE(writeGdalTable(tab, shapes, GetParam()));
        QFile(dir + "/complete").open(QIODevice::WriteOnly);
    }
    const QString map = sibling(tab, "map");
    expectInvariants(map);

    SpatialFile file;
    ASSERT_EQ(file.open(map.toUtf8().constData(), "rb"), 0);
    GdalTable gdal(tab);
    ASSERT_TRUE(gdal.ok());
    // GDAL's filter scans the whole file per window, so most windows are
    // checked against what GDAL reads as each feature's envelope.
    const std::vector<Shape> seen = gdal.envelopes();
    ASSERT_EQ(seen.size(), shapes.size());
    const auto windows = randomWindows(200, 11, 0.1);
    for (size_t i = 0; i < windows.size(); ++i) {
        const Window &w = windows[i];
        const auto expected = i < 10 ? gdal.window(w.x0, w.y0, w.x1, w.y1) : bruteForce(seen, {}, w.x0, w.y0, w.x1, w.y1);
        ASSERT_EQ(ourWindow(file, w), expected) << w.x0 << " " << w.y0 << " " << w.x1 << " " << w.y1;
    }
    ASSERT_EQ(file.maxObjId(), 100000);
    for (const Shape &s : shapes) {
        ASSERT_EQ(file.moveToObjId(s.fid), 0) << s.fid;
        ASSERT_EQ(file.curObjId(), s.fid);
        auto obj = ObjHeader::newObj(GeomType(file.curObjType()), s.fid);
        ASSERT_TRUE(obj);
        ASSERT_EQ(obj->readObj(*file.curObjBlock()), 0);
        Point2D<int> lo, hi;
        file.orvex2Int({s.xmin, s.ymin}, lo);
        file.orvex2Int({s.xmax, s.ymax}, hi);
        ASSERT_EQ(obj->mbr, (Bounds<int>{lo.x, lo.y, hi.x, hi.y})) << s.fid;
    }
}

INSTANTIATE_TEST_SUITE_P(IndexModes, ReadGdalFiles, ::testing::Values("QUICK", "OPTIMIZED"));

TEST(ReadGdalFilesSequence, ScanRestartsAndRejectsOutOfSequence)
{
    const QString dir = norvia::testing::newScratchDir();
    const QString tab = dir + "/few.tab";
    ASSERT_TRUE(writeGdalTable(tab, randomShapes(50, 3), "QUICK"));
    SpatialFile file;
    ASSERT_EQ(file.open(sibling(tab, "map").toUtf8().constData(), "r"), 0);
    const int first = file.nextFeatureId(-1);
    ASSERT_GT(first, 0);
    const int second = file.nextFeatureId(first);
    ASSERT_GT(second, 0);
    EXPECT_EQ(file.nextFeatureId(0), first);
    EXPECT_EQ(file.nextFeatureId(second == first ? first + 1 : second), -1);
    EXPECT_EQ(file.moveToObjId(first), 0);
    EXPECT_EQ(file.curObjId(), first);
}

TEST(SpatialFileOpen, ModesAndBlockSizes)
{
    const QString dir = norvia::testing::newScratchDir();
    SpatialFile file;
    EXPECT_EQ(file.open((dir + "/none.map").toUtf8().constData(), "rb", true), 1);
    ASSERT_TRUE(file.headerBlock());
    EXPECT_EQ(file.headerBlock()->regularBlockSize, 512);
    EXPECT_EQ(file.device(), nullptr);
    file.close();
    EXPECT_EQ(file.open((dir + "/none.map").toUtf8().constData(), "rb"), -1);
    EXPECT_EQ(file.open((dir + "/none.map").toUtf8().constData(), "x"), -1);
    for (int size : {1000, 256, 32768})
        EXPECT_EQ(file.open((dir + "/bad.map").toUtf8().constData(), QIODevice::WriteOnly, false, size), -1) << size;
    EXPECT_EQ(file.open((dir + "/ok.map").toUtf8().constData(), QIODevice::WriteOnly, false, 1024), 0);
    file.close();
}

} // namespace
