// Points written at once, in scrambled order: the blocks they are laid into
// must stay compact (a small window reads few blocks), every point must read
// back where it was written, and windows must select what GDAL and a brute
// force select, also after later inserts and deletes in the written file.

#include "../../../../coordinate-systems/tests/support/ShippedFactory.h"
#include "../common/WriteSupport.h"

#include <norvia/geometry/PointImpl.h>
#include <norvia/map/MapWriteFile.h>
#include <norvia/mimap/SpatialFile.h>
#include <norvia/testing/TestSupport.h>

#include <ogr_api.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace norvia {
namespace {

constexpr int Side = 60;
constexpr int Count = Side * Side;
constexpr int Added = 50;
// Bounds 0..100000 m over the 2e9 units of the integer grid: a unit is 5e-5 m.
constexpr double HalfGridUnit = 2.5e-5;

struct LayoutCase
{
    const char *name;
    double step;
    bool compression;
};

class PointLayout : public cs::testing::ShippedFactoryTest
{
protected:
    std::map<int, QPointF> expected;
    QString tab;

    QPointF position(double column, double row, double step) const { return {1000 + column * step, 2000 + row * step}; }

    void writeScrambledGrid(const LayoutCase &c)
    {
        std::vector<int> cells(Count);
        for (int i = 0; i < Count; ++i)
            cells[size_t(i)] = i;
        std::shuffle(cells.begin(), cells.end(), std::mt19937(11));
        map::MapWriteFile file(QFileInfo(testing::mapOf(tab)), system(), testing::NonEarthBounds);
        file.setTreeProperties(mimap::rtree::MapTreeProperties(c.compression ? 0x0E : 0x2E));
        file.open();
        for (int id = 1; id <= Count; ++id) {
            const int cell = cells[size_t(id - 1)];
            expected[id] = position(cell % Side, cell / Side, c.step);
            file.writeGeometry(std::make_shared<geometry::PointImpl>(nullptr, expected[id]), nullptr, id);
        }
        file.sync();
        file.close();
    }

    // Points between the grid's, then every ninth id gone, in one session.
    void editWrittenFile(const LayoutCase &c)
    {
        map::MapWriteFile file(QFileInfo(testing::mapOf(tab)), system(), testing::NonEarthBounds);
        file.setAccess(QIODevice::ReadWrite);
        file.open();
        std::mt19937 rng(5);
        std::uniform_int_distribution<int> at(0, Side - 2);
        for (int id = Count + 1; id <= Count + Added; ++id) {
            expected[id] = position(at(rng) + 0.3, at(rng) + 0.3, c.step);
            file.writeGeometry(std::make_shared<geometry::PointImpl>(nullptr, expected[id]), nullptr, id);
            file.sync();
        }
        for (int id = 9; id <= Count + Added; id += 9) {
            file.deleteGeometry(id);
            expected.erase(id);
        }
        file.sync();
        file.close();
    }

    std::shared_ptr<cs::CoordSystem> system() { return factory().createFromPrj(testing::NonEarthClause); }

    std::set<int> bruteForce(const QRectF &w) const
    {
        std::set<int> ids;
        for (const auto &[id, p] : expected)
            if (w.contains(p))
                ids.insert(id);
        return ids;
    }

    // Windows whose edges lie halfway between grid points.
    std::vector<QRectF> windows(double step, int cells, int n) const
    {
        std::mt19937 rng(3);
        std::uniform_int_distribution<int> at(0, Side - cells);
        std::vector<QRectF> out;
        for (int i = 0; i < n; ++i) {
            const QPointF lo = position(at(rng) - 0.5, at(rng) - 0.5, step);
            out.emplace_back(lo, QSizeF(cells * step, cells * step));
        }
        return out;
    }

    void expectWindowsSelectAsPeers(const LayoutCase &c, const char *phase)
    {
        mimap::SpatialFile file;
        ASSERT_EQ(file.open(testing::mapOf(tab).toUtf8().constData(), "r"), 0);
        for (const QRectF &w : windows(c.step, 7, 25)) {
            file.setCoordFilter({w.left(), w.top(), w.right(), w.bottom()});
            std::set<int> ours;
            for (int id = file.nextFeatureId(-1); id != -1; id = file.nextFeatureId(id))
                ours.insert(id);
            const testing::GdalFeatures gdal(tab, &w);
            const std::vector<int> gdalIds = gdal.ids();
            EXPECT_EQ(ours, bruteForce(w)) << c.name << ", " << phase;
            EXPECT_EQ(ours, std::set<int>(gdalIds.begin(), gdalIds.end())) << c.name << ", " << phase;
        }
        file.close();
    }
};

// Object blocks the index hands a window.
int blocksRead(mimap::SpatialFile &file, const QRectF &w)
{
    file.setCoordFilter({w.left(), w.top(), w.right(), w.bottom()});
    int blocks = 0;
    for (auto cursor = file.indexCursor(); cursor && !cursor->atEnd(); cursor->moveNext())
        ++blocks;
    return blocks;
}

TEST_F(PointLayout, ScrambledPointsLieInCompactBlocksAndWindowsSelectAsGdalAndBruteForce)
{
    const LayoutCase cases[] = {
        {"sparse: records too far apart to compress", 50, true},
        {"dense: compressed records", 0.1, true},
        {"dense, compression off", 0.1, false},
        // A run of the curve outgrows the compressed extent part way through a block.
        {"runs that switch to uncompressed", 0.5, true},
    };
    std::map<std::string, int> totalBlocks;
    for (const LayoutCase &c : cases) {
        expected.clear();
        tab = testing::gdalTabShell(Count + Added);
        writeScrambledGrid(c);

        const testing::GdalFeatures all(tab);
        ASSERT_EQ(all.ids().size(), size_t(Count)) << c.name;
        for (const auto &[id, p] : expected) {
            ASSERT_NEAR(OGR_G_GetX(all.geometry(id), 0), p.x(), HalfGridUnit) << c.name << " id " << id;
            ASSERT_NEAR(OGR_G_GetY(all.geometry(id), 0), p.y(), HalfGridUnit) << c.name << " id " << id;
        }
        {
            mimap::SpatialFile file;
            ASSERT_EQ(file.open(testing::mapOf(tab).toUtf8().constData(), "r"), 0);
            totalBlocks[c.name] = blocksRead(file, QRectF(position(-1, -1, c.step), position(Side, Side, c.step)));
            // A window of 64 points meets 3-4 blocks of 18-22 points at best and
            // about a dozen when compact; strips or blocks spanning the extent
            // (inserted one by one, or random order within a block) give 60 and more.
            int worst = 0;
            for (const QRectF &w : windows(c.step, 8, 40))
                worst = std::max(worst, blocksRead(file, w));
            EXPECT_LE(worst, 16) << c.name << ": " << totalBlocks[c.name] << " blocks in all";
            file.close();
        }
        expectWindowsSelectAsPeers(c, "as written");

        editWrittenFile(c);
        const testing::GdalFeatures edited(tab);
        EXPECT_EQ(edited.ids().size(), expected.size()) << c.name;
        // A delete must leave the other records of its block where they were
        // (compressed ones are relative to the block centre); the points added
        // between the grid's lie off any coarser grid than the bounds give.
        for (const auto &[id, p] : expected) {
            ASSERT_TRUE(edited.geometry(id)) << c.name << " id " << id;
            EXPECT_NEAR(OGR_G_GetX(edited.geometry(id), 0), p.x(), HalfGridUnit) << c.name << " id " << id;
            EXPECT_NEAR(OGR_G_GetY(edited.geometry(id), 0), p.y(), HalfGridUnit) << c.name << " id " << id;
        }
        expectWindowsSelectAsPeers(c, "after edits");
    }
    // Compressed records are smaller: fewer blocks hold the same points.
    EXPECT_LT(totalBlocks["dense: compressed records"], totalBlocks["dense, compression off"] * 9 / 10);
}

} // namespace
} // namespace norvia
