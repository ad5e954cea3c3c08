// What a window costs on one MAP file, in blocks and records rather than time:
// object blocks the index hands the window, records those blocks hold, hits,
// and the mean extent of the blocks. A window's work follows from these.
//
//   map_blocks_tool FILE.map XMIN YMIN XMAX YMAX
//   map_blocks_tool FILE.map --random N SIDE      (N windows of SIDE x SIDE)

#include <norvia/mimap/SpatialFile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

using namespace norvia::mimap;

namespace {

struct Cost
{
    long blocks = 0;
    long records = 0;
    long hits = 0;
    double width = 0;
    double height = 0;
};

Cost measure(SpatialFile &file, const Bounds<double> &w)
{
    Cost c;
    file.setCoordFilter(w);
    file.resetReading();
    auto cursor = file.indexCursor();
    for (; cursor && !cursor->atEnd(); cursor->moveNext()) {
        const IndexEntry e = cursor->item();
        ++c.blocks;
        Point2D<double> lo, hi;
        file.int2Orvex({e.bounds.xmin, e.bounds.ymin}, lo);
        file.int2Orvex({e.bounds.xmax, e.bounds.ymax}, hi);
        c.width += hi.x - lo.x;
        c.height += hi.y - lo.y;
        BlockGuard<RawBlock> raw = file.indexObjectBlock(e.block);
        if (auto *block = dynamic_cast<ObjectBlock *>(raw.get()))
            c.records += block->objectCount(*file.headerBlock());
    }
    cursor.reset();
    file.resetReading();
    for (int id = file.nextFeatureId(-1); id != -1; id = file.nextFeatureId(id))
        ++c.hits;
    return c;
}

void print(const char *label, const Cost &c, long windows)
{
    std::printf("%s: blocks %.1f, records %.1f, hits %.1f, mean block %.4f x %.4f\n", label,
                double(c.blocks) / windows, double(c.records) / windows, double(c.hits) / windows,
                c.blocks ? c.width / c.blocks : 0.0, c.blocks ? c.height / c.blocks : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s FILE.map XMIN YMIN XMAX YMAX | FILE.map --random N SIDE\n", argv[0]);
        return 2;
    }
    SpatialFile file;
    if (file.open(argv[1], "r") != 0) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    if (std::strcmp(argv[2], "--random") == 0) {
        const long n = std::atol(argv[3]);
        const double side = std::atof(argv[4]);
        const Bounds<double> all = file.coordFilter();
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> x(all.xmin, all.xmax - side), y(all.ymin, all.ymax - side);
        Cost total;
        for (long i = 0; i < n; ++i) {
            const double x0 = x(rng), y0 = y(rng);
            const Cost c = measure(file, {x0, y0, x0 + side, y0 + side});
            total.blocks += c.blocks;
            total.records += c.records;
            total.hits += c.hits;
            total.width += c.width;
            total.height += c.height;
        }
        print("mean per window", total, n);
    } else if (argc >= 6) {
        print("window", measure(file, {std::atof(argv[2]), std::atof(argv[3]), std::atof(argv[4]), std::atof(argv[5])}), 1);
    }
    file.close();
    return 0;
}
