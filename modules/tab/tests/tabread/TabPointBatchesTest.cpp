// The batches of plain points a table of points hands to its layer: every
// hit of a window is what the window's features give (row, order, position,
// style), positions are where GDAL reads them, other kinds come as rows;
// only a table of points reads so.

#include "../rewrite/RewriteSupport.h"

#include <norvia/map/MapReadFile.h>

#include <norvia/geometry/PointImpl.h>
#include <norvia/serialization/Serializable.h>

#include <gtest/gtest.h>

#include <ogr_api.h>

#include <cmath>

using namespace norvia;
using namespace norvia::testing;

namespace {

// Large enough that the whole table covers at least the 64 object blocks checked below; a smaller
// count could fail that check.
constexpr int Rows = 8000;

// A copy of one batch entry that outlives the batch. A null style marks a row that is not a plain
// point, for which `at` is not compared.
struct Hit
{
    qint64 row = -1;
    QPointF at;
    std::shared_ptr<const render::Style> style;
};

// Drains the cursor into one flat list in the order the batches give, checking each batch on the
// way. Without a cursor it records a failure and returns an empty list.
std::vector<Hit> batchHits(const TabTable &table, const dp::GeoRect &window)
{
    std::vector<Hit> hits;
    auto cursor = table.selectPointBatches(window);
    // EXPECT with an early return, because ASSERT can only be used in functions returning void.
    EXPECT_TRUE(cursor);
    if (!cursor)
        return hits;
    // The same batch is refilled by each call of next, so whatever is kept from it must be copied
    // out first.
    render::PointBatch batch;
    while (cursor->next(batch)) {
        EXPECT_LE(batch.entries.size(), render::PointBatchCursor::BatchSize);
        for (const auto &entry : batch.entries) {
            // Each style is held by the batch until it is filled again.
            const auto held = std::find_if(batch.styles.begin(), batch.styles.end(),
                                           [&](const render::StylePtr &style) { return style.get() == entry.style; });
            EXPECT_TRUE(!entry.style || held != batch.styles.end());
            // The entry holds a bare pointer into the batch's styles, so the style is cloned to
            // stay valid after the next refill.
            hits.push_back({entry.row, entry.at, entry.style ? render::StylePtr(entry.style->clone()) : nullptr});
        }
    }
    // The call that returns false must also leave no stale entries, and a further call must still
    // return false.
    EXPECT_TRUE(batch.entries.empty());
    EXPECT_FALSE(cursor->next(batch));
    return hits;
}

} // namespace

TEST(TabPointBatches, EachHitIsWhatTheWindowsFeatureGivesWhereGdalReadsIt)
{
    const QString path = writeStyledPointTable(newScratchDir(), Rows);
    // Two multipoints with a point between them, so that both kinds mix in the row order. The last
    // has one part below the second window, whose lower edge is y 7.6, and one inside it.
    appendInPlace(path, {QStringLiteral("MULTIPOINT ((30 30),(31 31))"), QStringLiteral("POINT (32.5 30)"),
                         QStringLiteral("MULTIPOINT ((12.5 7.5),(13 8))")});
    const OpenedTab opened = openTab(path, dp::Access_ReadOnly);
    ASSERT_TRUE(opened.table);
    const GdalPeer gdal(path);
    ASSERT_NE(gdal.dataset(), nullptr);
    const cs::CoordSystemPtr system = opened.table->coordSystem();

    struct Case
    {
        const char *label;
        QRectF window;
        bool empty;
        // Over enough blocks for a scan on several threads (some others are too).
        bool manyBlocks;
    };
    // The rectangles are x, y, width and height: the second spans x 12.4 to 52.4 and y 7.6 to
    // 37.6. The last has no size, yet must still hit the point lying on it.
    const Case cases[] = {
        {"the whole table", opened.table->getMBR(), false, true},
        {"a window cutting rows and columns", QRectF(12.4, 7.6, 40, 30), false, true},
        {"a window reaching past the table", QRectF(80, 60, 50, 50), false, false},
        {"a window between points", QRectF(1, 1, 1, 1), true, false},
        {"a window on one point", QRectF(25, 24, 0, 0), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const dp::GeoRect window(c.window, system);
        const std::vector<Hit> hits = batchHits(*opened.table, window);
        EXPECT_EQ(hits.empty(), c.empty);

        // The walk split over slices of its blocks gives the walk's ids.
        const auto map = opened.table->openMapReadFile();
        map->setSpatialFilter(window);
        std::vector<int> walked;
        // Passing -1 starts the walk, and a negative id ends it.
        for (int id = map->getNextFeatureId(-1); id >= 0; id = map->getNextFeatureId(id))
            walked.push_back(id);
        const std::vector<int> blocks = map->windowObjectBlocks();
        if (c.manyBlocks) {
            EXPECT_GE(blocks.size(), 64u);
        }
        std::vector<int> split;
        // The repeated cut makes an empty middle slice: 64 blocks give slices of 21, 0 and 43.
        // Each call adds to the same list, so the slices must run in block order to match the
        // walk.
        const std::size_t cuts[] = {0, blocks.size() / 3, blocks.size() / 3, blocks.size()};
        for (std::size_t k = 0; k + 1 < std::size(cuts); ++k)
            ASSERT_EQ(map->windowIds(blocks.data() + cuts[k], cuts[k + 1] - cuts[k], split), 0);
        EXPECT_EQ(split, walked);

        auto cursor = opened.table->select(dp::QuerySelectInMbr(window, {QStringLiteral("object")}));
        std::size_t at = 0;
        int others = 0;
        while (cursor->moveNext()) {
            const dp::FeaturePtr feature = cursor->item();
            // Fatal, since the next line would index past the end if the batches gave fewer hits
            // than there are features.
            ASSERT_LT(at, hits.size());
            const Hit &hit = hits[at++];
            ASSERT_EQ(hit.row, feature->id().toLongLong());
            const auto geometry = std::dynamic_pointer_cast<const geometry::Geometry>(
                feature->getAttribute(QStringLiteral("object")).value<serialization::SerializablePtr>());
            ASSERT_TRUE(geometry);
            const auto *point = dynamic_cast<const geometry::PointImpl *>(geometry.get());
            // Multipoints are rows for the caller to read.
            if (!point) {
                // Only the row number and the missing style are checked here; the point and GDAL
                // comparisons below need a single point.
                EXPECT_FALSE(hit.style) << "row " << hit.row;
                ++others;
                continue;
            }
            EXPECT_EQ(hit.at, point->point()) << "row " << hit.row;
            const auto style = std::dynamic_pointer_cast<const render::Style>(
                feature->getAttribute(QStringLiteral("tr$$_rendition")).value<serialization::SerializablePtr>());
            ASSERT_TRUE(style && hit.style);
            EXPECT_TRUE(hit.style->isEqual(style.get())) << "row " << hit.row;

            // GDAL numbers the features of a TAB file from 1, so row 0 is feature 1. The geometry
            // taken from it is borrowed and lives only as long as this handle.
            const handles::OgrFeature peer(OGR_L_GetFeature(gdal.layer(), hit.row + 1));
            ASSERT_TRUE(peer);
            OGRGeometryH shape = OGR_F_GetGeometryRef(peer.get());
            EXPECT_NEAR(hit.at.x(), OGR_G_GetX(shape, 0), 1e-9) << "row " << hit.row;
            EXPECT_NEAR(hit.at.y(), OGR_G_GetY(shape, 0), 1e-9) << "row " << hit.row;
        }
        // The loop proves that each feature has its hit; this catches surplus hits left at the
        // end.
        EXPECT_EQ(at, hits.size());
        // The whole table must contain the appended multipoints, or the branch for other kinds
        // would pass without having run.
        if (c.window == opened.table->getMBR()) {
            EXPECT_GT(others, 0);
        }
    }
}

TEST(TabPointBatches, OnlyTablesOfPointsReadSo)
{
    const QString dir = newScratchDir();
    const OpenedTab points = openTab(writePointTable(dir, "plain", 10));
    ASSERT_TRUE(points.table);
    EXPECT_TRUE(points.table->selectPointBatches(dp::GeoRect(points.table->getMBR(), points.table->coordSystem())));
    EXPECT_EQ(points.table->pointStyleAttribute(), "tr$$_rendition");

    const QString mixed = QDir(dir).filePath(QStringLiteral("mixed.tab"));
    GdalTableSpec spec;
    spec.fields = {{"num", OFTInteger}};
    std::vector<GdalFeatureSpec> features;
    features.push_back({{"1"}, gdalPoint(10, 10)});
    // One line among the points is enough for the table to give no batch cursor.
    features.push_back({{"2"}, gdalGeometry(QStringLiteral("LINESTRING (0 0,20 20)"))});
    ASSERT_TRUE(writeGdalTable(mixed, spec, std::move(features)));
    const OpenedTab lines = openTab(mixed);
    ASSERT_TRUE(lines.table);
    EXPECT_FALSE(lines.table->selectPointBatches(dp::GeoRect(lines.table->getMBR(), lines.table->coordSystem())));
}
