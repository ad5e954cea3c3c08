// A window walk reads only the bounds of the records it skips: on a file GDAL
// wrote and then deleted from, windows whose edges run along objects' own
// bounds select what GDAL's filter selects.

#include "SpatialSupport.h"

#include <norvia/testing/TestSupport.h>

using namespace norvia::mimap;
using namespace norvia::mimap::testing;

namespace {

TEST(WindowWalk, EdgesAndDeletedObjectsSelectWhatGdalSelects)
{
    const QString tab = norvia::testing::newScratchDir() + QStringLiteral("/shapes.tab");
    const auto shapes = randomShapes(3000, 5);
    ASSERT_TRUE(writeGdalTable(tab, shapes, "OPTIMIZED"));
    std::set<int> deleted;
    {
        GdalTable update(tab, true);
        ASSERT_TRUE(update.ok());
        for (int fid = 3; fid <= int(shapes.size()); fid += 7) {
            ASSERT_TRUE(update.remove(fid)) << fid;
            deleted.insert(fid);
        }
    }
    SpatialFile file;
    ASSERT_EQ(file.open(sibling(tab, "map").toUtf8().constData(), "rb"), 0);
    GdalTable gdal(tab);
    ASSERT_TRUE(gdal.ok());

    std::vector<Window> windows;
    for (size_t i = 0; i < 80; ++i) {
        const Shape &s = shapes[i];
        windows.push_back({s.xmin, s.ymin, s.xmax, s.ymax});                   // its own bounds
        windows.push_back({s.xmax, s.ymax, s.xmax + 40, s.ymax + 40});         // touching its far corner
        windows.push_back({s.xmin - 40, s.ymin - 40, s.xmin - 1, s.ymin - 1}); // one unit short of it
        windows.push_back({s.xmin - 40, s.ymin, s.xmin, s.ymax + 40});         // along its near side
    }
    for (const Window &w : randomWindows(20, 3))
        windows.push_back(w);
    int deletedInside = 0;
    for (const Window &w : windows) {
        const std::set<int> expected = gdal.window(w.x0, w.y0, w.x1, w.y1);
        EXPECT_EQ(ourWindow(file, w), expected) << w.x0 << " " << w.y0 << " " << w.x1 << " " << w.y1;
        const auto all = bruteForce(shapes, {}, w.x0, w.y0, w.x1, w.y1);
        deletedInside += int(all.size() - bruteForce(shapes, deleted, w.x0, w.y0, w.x1, w.y1).size());
    }
    // The windows reach deleted records, so skipping them is what is compared.
    EXPECT_GT(deletedInside, 20);
}

} // namespace
