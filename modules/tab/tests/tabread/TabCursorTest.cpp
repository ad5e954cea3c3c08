// Every cursor type walks the same rows for the same page, in DAT order and
// in MAP order, over a table with deleted rows and more rows than the ring.

#include "TabReadSupport.h"

#include <norvia/tab/provider/ProducerThreads.h>
#include <norvia/tab/provider/TabReaderPool.h>

#include <norvia/dbf/DbfTable.h>
#include <norvia/map/MapReadFile.h>

#include <chrono>
#include <cmath>
#include <future>
#include <thread>

#include <algorithm>

using namespace norvia;
using namespace norvia::testing;

namespace {

// Checks the rows that cursors deliver against lists worked out from row numbers, or against what
// the plain Reader cursor delivers. The suite writes one table of points, marks some rows deleted
// and opens it once for its tests; a few tests add tables of their own in the same scratch
// directory. Feature ids are row numbers from 0, so ids() turns a cursor into a list that compares
// directly with liveRows() and the page helpers. The cursor type is state of the shared table and
// carries over from test to test, so a test that depends on it sets it first.
constexpr int RowCount = 600;
// The first and the last row, two neighbours and one in the middle, so walks meet a deleted row at
// both ends and a gap wider than one. 595 live rows remain.
const QList<int> DeletedRows = {0, 7, 8, 300, 599};

class TabCursorTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QString(newScratchDir());
        const QString path = writePointTable(*s_dir, QStringLiteral("points"), RowCount);
        // Marked in the file before the table is opened, so that the table sees the deletions from
        // its first read on.
        markDeleted(QDir(*s_dir).filePath(QStringLiteral("points.dat")), DeletedRows);
        s_opened = new OpenedTab(openTab(path));
    }
    static void TearDownTestSuite()
    {
        delete s_opened;
        delete s_dir;
    }

    // Ascending row numbers, the DAT order. Window queries come in MAP order and must be sorted
    // before they are compared with this list.
    static QList<int> liveRows()
    {
        QList<int> rows;
        for (int row = 0; row < RowCount; ++row) {
            if (!DeletedRows.contains(row))
                rows.append(row);
        }
        return rows;
    }

    // Uses the cursor up. The check after the loop makes sure that the walk stopped because it
    // reached the end.
    static QList<int> ids(dp::Cursor &cursor)
    {
        QList<int> result;
        while (cursor.moveNext())
            result.append(cursor.item()->id().toInt());
        EXPECT_TRUE(cursor.atEnd());
        return result;
    }

    // Pointers, because the table can be opened only after the test program's environment has
    // registered the TAB family, which is later than the construction of static objects.
    static inline QString *s_dir = nullptr;
    static inline OpenedTab *s_opened = nullptr;
};

// What first means depends on the cursor: a row number for expectedFromRow, a position among the
// delivered rows for expectedPage. The label only names the case in failure messages.
struct PageCase
{
    const char *label;
    quint64 first;
    quint64 count;
};

// The batch sizes come in pairs, exactly one batch and one row more, to catch a row lost or
// repeated at a hand-over. 700 lies past the 600 rows and so also past the 595 live ones. The last
// case asks for more than is left: from row 590 on there are 9 live rows, from live position 590
// on only 5.
const PageCase Pages[] = {
    {"all", 0, utils::PageRange::All},
    {"count 0", 0, 0},
    {"past the end", 700, 10},
    {"inside, across deleted rows", 5, 6},
    {"one hand-off batch", 3, TabTableCursor::HandOffBatch},
    {"a batch and one", 3, TabTableCursor::HandOffBatch + 1},
    {"one filled batch", 3, TabTableCursor::FilledBatch},
    {"a filled batch and one", 3, TabTableCursor::FilledBatch + 1},
    {"more than the ring", 10, 400},
    {"last rows", 590, 50},
};

// Clamping first to the size keeps the subtraction from wrapping below zero, and clamping count
// keeps PageRange::All within int. A first of 700 becomes 595 and leaves a count of 0.
QList<int> expectedPage(const QList<int> &live, const PageCase &page)
{
    const quint64 first = std::min<quint64>(page.first, quint64(live.size()));
    const quint64 count = std::min<quint64>(page.count, quint64(live.size()) - first);
    return live.mid(int(first), int(count));
}

// Reading cursors start at the page's first row number, deleted rows included;
// then they deliver up to count live rows.
QList<int> expectedFromRow(const QList<int> &live, const PageCase &page)
{
    QList<int> result;
    for (int row : live) {
        // Page 5, 6 gives rows 5, 6, 9, 10, 11, 12: the deleted rows 7 and 8 do not use up the
        // count.
        if (quint64(row) >= page.first && quint64(result.size()) < page.count)
            result.append(row);
    }
    return result;
}

} // namespace

TEST_F(TabCursorTest, EveryTypeDeliversTheSameRowsInDatOrder)
{
    const QList<int> live = liveRows();
    for (const auto &page : Pages) {
        for (auto type : {TabTableCursorFactory::Reader, TabTableCursorFactory::Job, TabTableCursorFactory::Buffered}) {
            SCOPED_TRACE(::testing::Message() << page.label << ", type " << type);
            s_opened->table->setCursorType(type);
            auto cursor = s_opened->table->select(dp::QuerySelectAll({QStringLiteral("name")}),
                                                  utils::PageRange(page.first, page.count));
            EXPECT_EQ(ids(*cursor), expectedFromRow(live, page));
        }
    }
    // The table is shared, so the type set in the loop would otherwise stay for the tests that
    // follow.
    s_opened->table->setCursorType(TabTableCursorFactory::Job);
}

// A consumer slower than the reading leaves the producer waiting on a full
// ring, which gets its slots back in batches: every row still comes once, in
// order, and each item stays the same until the next step.
TEST_F(TabCursorTest, SlowConsumerOfTheJobCursorGetsEveryRowOnceInOrder)
{
    s_opened->table->setCursorType(TabTableCursorFactory::Job);
    auto cursor = s_opened->table->select(dp::QuerySelectAll({QStringLiteral("name")}));
    QList<int> seen;
    while (cursor->moveNext()) {
        // Holding the item through the pause shows that the producer, which keeps filling the ring
        // meanwhile, does not change what the consumer is looking at. The pauses fall at 1, 151,
        // 301 and 451 rows seen.
        const dp::FeaturePtr item = cursor->item();
        // Pauses at a few rows let the producer fill the ring meanwhile.
        if (seen.size() % 150 == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(cursor->item(), item);
        seen.append(item->id().toInt());
    }
    EXPECT_EQ(seen, liveRows());
}

// The ids-only cursor skips live rows, not row numbers.
TEST_F(TabCursorTest, IdsOnlyCursorDeliversThePage)
{
    const QList<int> live = liveRows();
    for (const auto &page : Pages) {
        SCOPED_TRACE(page.label);
        // A query without column names yields the ids-only cursor. For page 5, 6 it delivers 6, 9,
        // 10, 11, 12, 13, where the reading cursors start at row 5, because live position 5 is row
        // 6.
        auto cursor = s_opened->table->select(dp::QuerySelectAll(), utils::PageRange(page.first, page.count));
        EXPECT_EQ(ids(*cursor), expectedPage(live, page));
    }
}

TEST_F(TabCursorTest, EveryTypeDeliversTheSameObjectsInMapOrder)
{
    // Points with x in [10, 20] and y in [0, 1]: columns 20..40 of rows 0..2.
    const dp::GeoRect window(QRectF(QPointF(10, 0), QPointF(20, 1)), s_opened->table->coordSystem());
    // The Reader cursor serves as the reference: its rows are first checked against the
    // coordinates, then its order is what the other types must repeat.
    s_opened->table->setCursorType(TabTableCursorFactory::Reader);
    auto reference = s_opened->table->select(dp::QuerySelectInMbr(window, {QStringLiteral("num")}));
    const QList<int> all = ids(*reference);
    QList<int> expected;
    for (int row : liveRows()) {
        // Points stand half a unit apart, 100 to a line: row 250 lies at x = 25, y = 1. The
        // division by 100 below must stay an integer division, as it gives the line. The window
        // takes 21 columns on 3 lines, 63 points, none of them deleted.
        const double x = (row % 100) / 2.0;
        const double y = (row / 100) / 2.0;
        if (x >= 10 && x <= 20 && y >= 0 && y <= 1)
            expected.append(row);
    }
    // Sorted in a copy, since all has to keep the MAP order for the page comparisons below.
    QList<int> sorted = all;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, expected);

    for (const PageCase &page : {PageCase{"all", 0, utils::PageRange::All}, PageCase{"count 0", 0, 0},
                                 PageCase{"past the end", 1000, 5}, PageCase{"inside", 4, 9}}) {
        for (auto type : {TabTableCursorFactory::Reader, TabTableCursorFactory::Job, TabTableCursorFactory::Buffered}) {
            SCOPED_TRACE(::testing::Message() << page.label << ", type " << type);
            s_opened->table->setCursorType(type);
            auto cursor = s_opened->table->select(dp::QuerySelectInMbr(window, {QStringLiteral("num")}),
                                                  utils::PageRange(page.first, page.count));
            // Pages here count objects in MAP order, so they are cut from the reference list and
            // not from row numbers.
            EXPECT_EQ(ids(*cursor), expectedPage(all, page));
        }
    }
    s_opened->table->setCursorType(TabTableCursorFactory::Job);
}

// The walk that starts on the caller's thread and goes on on a producer
// thread delivers what the reader delivers, whenever the hand-over comes
// (the window holds every row, the deleted first one included):
// at once (budget 0) or never, over pages smaller and larger than the ring.
TEST_F(TabCursorTest, AdaptiveCursorHandsOverTheWalkWithoutLosingOrRepeatingObjects)
{
    // The points reach x = 49.5 and y = 2.5, so the window covers the whole table.
    const dp::GeoRect window(QRectF(QPointF(0, 0), QPointF(50, 3)), s_opened->table->coordSystem());
    s_opened->table->setCursorType(TabTableCursorFactory::Reader);
    const QList<int> all = ids(*s_opened->table->select(dp::QuerySelectInMbr(window, {QStringLiteral("num")})));
    ASSERT_EQ(all.size(), liveRows().size());
    const dp::TableSchema schema = s_opened->table->tableSchema();
    using std::chrono::nanoseconds;
    for (const PageCase &page : {PageCase{"all", 0, utils::PageRange::All}, PageCase{"count 0", 0, 0},
                                 PageCase{"one", 3, 1}, PageCase{"two", 3, 2}, PageCase{"past the end", 1000, 5},
                                 PageCase{"more than the ring", 7, 400}}) {
        // With 0 the budget is spent at once; an hour is never used up in a test, so the walk
        // stays with the caller.
        for (const nanoseconds budget : {nanoseconds(0), nanoseconds(std::chrono::hours(1))}) {
            SCOPED_TRACE(::testing::Message() << page.label << ", budget " << budget.count());
            auto map = s_opened->table->pool().borrowMap(15);
            // The cursor is built directly here, not through select, so the test has to set the
            // window on the map handle itself.
            map->setSpatialFilter(window.rect());
            map->setFineFilterAny();
            TabTableAdaptiveCursor cursor(s_opened->table->pool().borrowDat(15), map,
                                          TabDbfFeatureReader(schema, {QStringLiteral("num")}), TabWalkOrder::Map,
                                          utils::PageRange(page.first, page.count), budget);
            // Drops the test's own hold on the handle before the reference query below borrows
            // from the same pool.
            map.reset();
            // The page counts MAP objects, those of deleted rows too: the reader is the reference.
            const QList<int> expected = ids(*s_opened->table->select(
                dp::QuerySelectInMbr(window, {QStringLiteral("num")}), utils::PageRange(page.first, page.count)));
            EXPECT_EQ(ids(cursor), expected);
            // A producer job is expected only with budget 0 and at least two rows to deliver:
            // "one", "count 0" and "past the end" finish without a hand-over.
            EXPECT_EQ(cursor.job() != nullptr, budget.count() == 0 && expected.size() > 1);
            // Asking again after the end must keep returning false and not restart the walk or
            // wait for a producer.
            EXPECT_FALSE(cursor.moveNext());
        }
    }
    s_opened->table->setCursorType(TabTableCursorFactory::Job);
}

// A walk past its budget moves to a producer thread only where overlapping
// the caller's work with the reading gains more than the hand-off costs:
// quick reads stay on the caller's thread however slow the caller is.
TEST_F(TabCursorTest, AdaptiveCursorKeepsAWalkOfQuickReadsOnTheCallersThread)
{
    const dp::GeoRect window(QRectF(QPointF(0, 0), QPointF(50, 3)), s_opened->table->coordSystem());
    const dp::TableSchema schema = s_opened->table->tableSchema();
    const QList<int> expected = ids(*s_opened->table->select(dp::QuerySelectInMbr(window, {QStringLiteral("num")})));
    ASSERT_GT(expected.size(), 64);
    struct Caller
    {
        const char *name;
        std::chrono::microseconds work;
    };
    // The slow caller spends 100 µs on each of 595 rows, about 60 ms in all and far over the 200
    // µs budget, so the cursor has to weigh reading time and not just elapsed time.
    for (const Caller &caller : {Caller{"quick caller", std::chrono::microseconds(0)},
                                 Caller{"slow caller", std::chrono::microseconds(100)}}) {
        SCOPED_TRACE(caller.name);
        auto map = s_opened->table->pool().borrowMap(15);
        map->setSpatialFilter(window.rect());
        map->setFineFilterAny();
        TabTableAdaptiveCursor cursor(s_opened->table->pool().borrowDat(15), map,
                                      TabDbfFeatureReader(schema, {QStringLiteral("num")}), TabWalkOrder::Map,
                                      utils::PageRange(), std::chrono::microseconds(200));
        map.reset();
        QList<int> seen;
        while (cursor.moveNext()) {
            seen.append(cursor.item()->id().toInt());
            // Spins instead of sleeping, because a sleep may last much longer than 100 µs and
            // would distort the caller's share of the time.
            const auto until = std::chrono::steady_clock::now() + caller.work;
            while (std::chrono::steady_clock::now() < until) {
            }
            // The budget is spent in any case: the decision is made.
            if (seen.size() == 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(seen, expected);
        // Checked after the whole walk, so it covers a hand-over at any row and not just at the
        // moment the budget ran out.
        EXPECT_EQ(cursor.job(), nullptr);
    }
}

// Without a type of the caller's own, windows start on the caller's thread and
// full reads on a producer thread; a type the caller sets holds for both.
TEST_F(TabCursorTest, DefaultCursorsDependOnTheWalkAndAChosenTypeHoldsForEvery)
{
    // A table opened anew, because the shared one has had its type set by other tests and would no
    // longer show the defaults.
    OpenedTab fresh = openTab(QDir(*s_dir).filePath(QStringLiteral("points.tab")));
    const dp::GeoRect window(QRectF(QPointF(0, 0), QPointF(50, 3)), fresh.table->coordSystem());
    // Each call makes a new cursor, which takes the type set on the table at that moment.
    auto windowCursor = [&] { return fresh.table->select(dp::QuerySelectInMbr(window, {QStringLiteral("num")})); };
    auto fullCursor = [&] { return fresh.table->select(dp::QuerySelectAll({QStringLiteral("num")})); };
    EXPECT_NE(dynamic_cast<TabTableAdaptiveCursor *>(windowCursor().get()), nullptr);
    EXPECT_NE(dynamic_cast<TabTableCursor *>(fullCursor().get()), nullptr);
    fresh.table->setCursorType(TabTableCursorFactory::Job);
    EXPECT_NE(dynamic_cast<TabTableCursor *>(windowCursor().get()), nullptr);
    fresh.table->setCursorType(TabTableCursorFactory::Reader);
    EXPECT_NE(dynamic_cast<TabTableReaderCursor *>(windowCursor().get()), nullptr);
    EXPECT_NE(dynamic_cast<TabTableReaderCursor *>(fullCursor().get()), nullptr);
}

TEST_F(TabCursorTest, EnvironmentChoosesTheTypeAndAnUnknownTypeStillDelivers)
{
    const dp::TableSchema schema = s_opened->table->tableSchema();
    auto borrow = [&] {
        return std::make_pair(s_opened->table->pool().borrowDat(15), s_opened->table->pool().borrowMap(15));
    };
    struct Case
    {
        const char *value;
        bool cursorMade;
    };
    // Job is requested from the factory each time, so a null cursor for "3" shows that the
    // variable overrides the argument. Text that is no number must still give a cursor.
    for (const Case &c : {Case{"0", true}, Case{"2", true}, Case{"letters", true}, Case{"3", false}}) {
        SCOPED_TRACE(c.value);
        // Set for the whole process, hence the unset after the loop: later tests would otherwise
        // run with the last value.
        qputenv("NORVIA_CURSOR_OPTIMIZATION", c.value);
        auto [dat, map] = borrow();
        auto cursor = TabTableCursorFactory::create(TabTableCursorFactory::Job, utils::PageRange(0, 3), dat, map,
                                                    TabDbfFeatureReader(schema, {QStringLiteral("num")}));
        EXPECT_EQ(cursor != nullptr, c.cursorMade);
        // The table's own query falls back to the default cursor for a type it does not know.
        auto fromTable = s_opened->table->select(dp::QuerySelectAll({QStringLiteral("num")}), utils::PageRange(0, 3));
        ASSERT_NE(fromTable, nullptr);
        // Row 0 is deleted, so the first three live rows are 1, 2 and 3.
        EXPECT_EQ(ids(*fromTable), liveRows().mid(0, 3));
    }
    qunsetenv("NORVIA_CURSOR_OPTIMIZATION");
}

// The inner scope destroys the cursor after two rows, while its walk is unfinished. If its handles
// were still out afterwards, the next query would make the pool open more and the entry counts
// would grow.
TEST_F(TabCursorTest, JobCursorStoppedEarlyEndsItsProducerAndFreesItsHandles)
{
    s_opened->table->setCursorType(TabTableCursorFactory::Job);
    {
        auto cursor = s_opened->table->select(dp::QuerySelectAll({QStringLiteral("name")}));
        ASSERT_TRUE(cursor->moveNext());
        ASSERT_TRUE(cursor->moveNext());
    }
    // Both handles are free again: the next borrower reuses the pooled ones.
    const int maps = s_opened->table->pool().mapEntries();
    const int dats = s_opened->table->pool().datEntries();
    auto again = s_opened->table->select(dp::QuerySelectAll({QStringLiteral("name")}), utils::PageRange(0, 1));
    EXPECT_EQ(s_opened->table->pool().mapEntries(), maps);
    EXPECT_EQ(s_opened->table->pool().datEntries(), dats);
}

// Regions of many vertices: the producer reads no further than a bounded
// number of vertices ahead of a slow consumer, which still gets every region
// once, in order and in place; a cursor dropped while the producer waits ends it.
TEST_F(TabCursorTest, HeavyRegionsReachASlowConsumerWholeAndInOrder)
{
    constexpr int Regions = 12;
    constexpr int Vertices = 200000;
    // Guards the sizes above: with fewer vertices the producer could read everything without ever
    // reaching its limit, and the test would pass without testing it.
    static_assert(quint64(Regions) * Vertices > 2 * TabTableCursor::InFlightVertices);
    const QString path = QDir(*s_dir).filePath(QStringLiteral("regions.tab"));
    if (!QFile::exists(path)) {
        GdalTableSpec spec;
        const handles::OgrSpatialReference srs = gdalEpsg(4326, true);
        spec.layerName = "regions";
        spec.srs = srs.get();
        spec.geometryType = wkbPolygon;
        spec.fields = {{"num", OFTInteger}};
        std::vector<GdalFeatureSpec> features;
        for (int i = 0; i < Regions; ++i) {
            handles::OgrGeometry ring(OGR_G_CreateGeometry(wkbLinearRing));
            for (int v = 0; v < Vertices; ++v) {
                // Region i is a circle of radius 1 around (3i, 0), so neighbours do not touch:
                // region 4 spans x from 11 to 13 with its centre at 12.
                const double angle = 2 * M_PI * v / Vertices;
                OGR_G_AddPoint_2D(ring.get(), i * 3 + std::cos(angle), std::sin(angle));
            }
            // Repeats the first point exactly, cos 0 = 1 and sin 0 = 0, to close the ring without
            // a rounding gap. The ring then has 200001 points.
            OGR_G_AddPoint_2D(ring.get(), i * 3 + 1, 0);
            handles::OgrGeometry polygon(OGR_G_CreateGeometry(wkbPolygon));
            // OGR takes ownership of the ring here, hence release(): the wrapper would otherwise
            // destroy it a second time.
            OGR_G_AddGeometryDirectly(polygon.get(), ring.release());
            features.push_back({{QString::number(i)}, std::move(polygon)});
        }
        ASSERT_TRUE(writeGdalTable(path, spec, std::move(features)));
    }
    const OpenedTab regions = openTab(path, dp::Access_ReadOnly);
    regions.table->setCursorType(TabTableCursorFactory::Job);
    const QStringList names{QStringLiteral("num"), QStringLiteral("object")};
    {
        auto cursor = regions.table->select(dp::QuerySelectAll(names));
        int next = 0;
        while (cursor->moveNext()) {
            // Makes the consumer slower than the reading, so that the producer runs into the
            // vertex limit and has to wait.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            const dp::FeaturePtr item = cursor->item();
            // Compares and counts in one step, so a missing, repeated or swapped region shows at
            // the first wrong number.
            EXPECT_EQ(item->getAttribute(QStringLiteral("num")).toInt(), next++);
            const auto geometry = std::dynamic_pointer_cast<geometry::Geometry>(
                item->getAttribute(QStringLiteral("object")).value<std::shared_ptr<serialization::Serializable>>());
            ASSERT_NE(geometry, nullptr);
            EXPECT_NEAR(geometry->boundingRect().center().x(), item->getAttribute(QStringLiteral("num")).toInt() * 3, 1e-6);
            EXPECT_NEAR(geometry->boundingRect().width(), 2, 1e-6);
        }
        EXPECT_EQ(next, Regions);
    }
    auto stopped = regions.table->select(dp::QuerySelectAll(names));
    ASSERT_TRUE(stopped->moveNext());
    // Gives the producer time to fill up to its limit and wait there. The reset that follows must
    // wake and end it; a producer left waiting would hang the test.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stopped.reset();
}

// Finished features go back to the producer thread to be freed: one the
// caller still holds must keep its values after the walk and the cursor end.
TEST_F(TabCursorTest, FeaturesKeptByTheCallerOutliveTheJobCursor)
{
    s_opened->table->setCursorType(TabTableCursorFactory::Job);
    const QStringList names{QStringLiteral("num"), QStringLiteral("object")};
    // Declared outside the cursor's scope so that the features are checked after the cursor is
    // gone.
    std::vector<dp::FeaturePtr> kept;
    {
        auto cursor = s_opened->table->select(dp::QuerySelectAll(names));
        while (cursor->moveNext())
            kept.push_back(cursor->item());
    }
    ASSERT_EQ(int(kept.size()), liveRows().size());
    for (const auto &feature : kept) {
        const int row = feature->id().toInt();
        SCOPED_TRACE(row);
        // The values are worked out again from the row number, so a feature whose memory was
        // reused for a later row would show that row's number here.
        EXPECT_EQ(feature->getAttribute(QStringLiteral("num")).toInt(), row * 3);
        const auto geometry = std::dynamic_pointer_cast<geometry::Geometry>(
            feature->getAttribute(QStringLiteral("object")).value<std::shared_ptr<serialization::Serializable>>());
        ASSERT_NE(geometry, nullptr);
        EXPECT_NEAR(geometry->boundingRect().center().x(), (row % 100) / 2.0, 1e-6);
    }
}

TEST_F(TabCursorTest, FeaturesCarryValuesGeometryAndStyleByReadMode)
{
    struct Case
    {
        QStringList names;
        TabDbfFeatureReader::ReadMode mode;
        QStringList schema;
    };
    // Names are matched without regard to case and come back in the table's spelling, as OBJECT
    // shows. Asking for object brings the style column along, while num alone does not. No names
    // at all give the Empty mode and an empty schema.
    const Case cases[] = {
        {{}, TabDbfFeatureReader::Empty, {}},
        {{QStringLiteral("OBJECT")}, TabDbfFeatureReader::Graphical, {QStringLiteral("object"), QStringLiteral("tr$$_rendition")}},
        {{QStringLiteral("obj")}, TabDbfFeatureReader::Graphical, {QStringLiteral("tr$$_rendition")}},
        {{QStringLiteral("tr$$_rendition")}, TabDbfFeatureReader::Graphical, {QStringLiteral("tr$$_rendition")}},
        {{QStringLiteral("num")}, TabDbfFeatureReader::Attributical, {QStringLiteral("num")}},
        {{QStringLiteral("num"), QStringLiteral("object")}, TabDbfFeatureReader::Full,
         {QStringLiteral("num"), QStringLiteral("object"), QStringLiteral("tr$$_rendition")}},
    };
    const dp::TableSchema schema = s_opened->table->tableSchema();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.names.join(',').toStdString());
        const TabDbfFeatureReader reader(schema, c.names);
        EXPECT_EQ(reader.readMode(), c.mode);
        EXPECT_EQ(reader.schema().names(), c.schema);
    }

    // Row 250 must give num 750 and the point (25, 1). The style is checked below although the
    // query does not name it, as object brings it in.
    auto cursor = s_opened->table->select(dp::QuerySelectById({1, 250}, {QStringLiteral("num"), QStringLiteral("object")}));
    for (int row : {1, 250}) {
        ASSERT_TRUE(cursor->moveNext());
        const auto feature = cursor->item();
        EXPECT_EQ(feature->id().toInt(), row);
        EXPECT_EQ(feature->getAttribute(QStringLiteral("num")).toInt(), row * 3);
        const auto geometry = std::dynamic_pointer_cast<geometry::Geometry>(
            feature->getAttribute(QStringLiteral("object")).value<std::shared_ptr<serialization::Serializable>>());
        ASSERT_NE(geometry, nullptr);
        EXPECT_NEAR(geometry->boundingRect().center().x(), (row % 100) / 2.0, 1e-6);
        EXPECT_NEAR(geometry->boundingRect().center().y(), (row / 100) / 2.0, 1e-6);
        EXPECT_TRUE(feature->getAttribute(QStringLiteral("tr$$_rendition")).value<std::shared_ptr<serialization::Serializable>>());
    }
    EXPECT_FALSE(cursor->moveNext());
}

// A column asked for twice holds its value in both places, in every cursor type.
TEST_F(TabCursorTest, ColumnAskedTwiceReadsInBothPlaces)
{
    const QStringList names = {QStringLiteral("num"), QStringLiteral("name"), QStringLiteral("num"), QStringLiteral("object")};
    // Remembers the type in use and puts it back after the loop, instead of assuming which one the
    // table had.
    const auto before = s_opened->table->cursorType();
    for (auto type : {TabTableCursorFactory::Reader, TabTableCursorFactory::Job, TabTableCursorFactory::Buffered}) {
        SCOPED_TRACE(::testing::Message() << "type " << type);
        s_opened->table->setCursorType(type);
        int count = 0;
        for (auto cursor = s_opened->table->select(dp::QuerySelectAll(names)); cursor->moveNext(); ++count) {
            const auto feature = cursor->item();
            const int row = feature->id().toInt();
            // Four names asked for and the style column added for object make five. Were the
            // repeated num merged, there would be only four, and the indexes below would point at
            // other columns.
            ASSERT_EQ(feature->count(), 5);
            EXPECT_EQ(feature->getAttribute(0), QVariant(row * 3)) << row;
            EXPECT_EQ(feature->getAttribute(1).toString(), QStringLiteral("n%1").arg(row)) << row;
            EXPECT_EQ(feature->getAttribute(2), QVariant(row * 3)) << row;
        }
        EXPECT_EQ(count, RowCount - DeletedRows.size());
    }
    s_opened->table->setCursorType(before);
}

TEST_F(TabCursorTest, QueriesByIdSkipTextsAndDeletedRows)
{
    struct Case
    {
        const char *label;
        QList<QVariant> ids;
        utils::PageRange page;
        QList<int> rows;
    };
    // Ids are delivered in the order given, repeats included. In the second case the text, the
    // deleted row 7, 9999 past the end and -1 are skipped without an error. The page skips two of
    // four ids and then delivers the two left, although it asks for three.
    const Case cases[] = {
        {"repeated and out of order", {5, 5, 2}, {}, {5, 5, 2}},
        {"text and deleted", {QStringLiteral("abc"), 7, 3, 9999, -1}, {}, {3}},
        {"page", {10, 11, 12, 13}, utils::PageRange(2, 3), {12, 13}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        auto cursor = s_opened->table->select(dp::QuerySelectById(c.ids, {QStringLiteral("num")}), c.page);
        EXPECT_EQ(ids(*cursor), c.rows);
    }
    // The count follows the same rules as the cursor: 5 twice and 2 once make 3, with the text and
    // the deleted row left out.
    EXPECT_EQ(s_opened->table->count(dp::QuerySelectById({5, 5, 2, QStringLiteral("abc"), 7})), 3u);
    EXPECT_EQ(s_opened->table->count(dp::QuerySelectAll()), quint64(RowCount - DeletedRows.size()));
}

TEST_F(TabCursorTest, ConcurrentQueriesTakeTheirOwnHandles)
{
    auto run = [] {
        auto cursor = s_opened->table->select(dp::QuerySelectAll({QStringLiteral("num"), QStringLiteral("object")}));
        int sum = 0;
        while (cursor->moveNext())
            sum += cursor->item()->getAttribute(0).toInt();
        return sum;
    };
    // All rows sum to 179700 and the deleted ones to 914, so each query must reach 3 * 178786 =
    // 536358. A row lost or read twice changes the sum, unless it is row 0.
    int expected = 0;
    for (int row : liveRows())
        expected += row * 3;
    // The async policy is needed: under the default one both queries might be put off until get()
    // and run one after the other.
    auto first = std::async(std::launch::async, run);
    auto second = std::async(std::launch::async, run);
    EXPECT_EQ(first.get(), expected);
    EXPECT_EQ(second.get(), expected);

    // Two handles lent at once are two different handles.
    auto a = s_opened->table->pool().borrowMap(15);
    auto b = s_opened->table->pool().borrowMap(15);
    // Both handles are held at this point, so the pool cannot have lent the same one again.
    EXPECT_NE(a, b);
}

// Producers of cursors open at once each fill a ring of their own; one
// waiting on a full ring must not hold up the others, on this table or another.
TEST_F(TabCursorTest, JobCursorsOpenAtOnceOnTwoTablesEachDeliverTheirRows)
{
    const QString otherPath = writePointTable(*s_dir, QStringLiteral("others"), 300);
    OpenedTab other = openTab(otherPath);
    s_opened->table->setCursorType(TabTableCursorFactory::Job);
    other.table->setCursorType(TabTableCursorFactory::Job);
    const dp::GeoRect window(QRectF(QPointF(0, 0), QPointF(50, 1)), other.table->coordSystem());
    std::vector<dp::CursorPtr> cursors;
    for (int i = 0; i < 3; ++i)
        cursors.push_back(s_opened->table->select(dp::QuerySelectAll({QStringLiteral("num")})));
    cursors.push_back(other.table->select(dp::QuerySelectInMbr(window, {QStringLiteral("num")})));
    std::vector<QList<int>> delivered(cursors.size());
    // Takes one row from each cursor per round, which keeps all four walks open together. The
    // smaller table ends after 300 rows; its cursor is still asked in later rounds and must go on
    // answering false.
    for (bool more = true; more;) {
        more = false;
        for (std::size_t i = 0; i < cursors.size(); ++i) {
            if (cursors[i]->moveNext()) {
                delivered[i].append(cursors[i]->item()->id().toInt());
                more = true;
            }
        }
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(delivered[std::size_t(i)], liveRows());
    // This cursor walks in MAP order, so its rows are sorted before they are compared.
    QList<int> inWindow = delivered.back();
    std::sort(inWindow.begin(), inWindow.end());
    QList<int> expected;
    for (int row = 0; row < 300; ++row) {
        // Holds for all 300 rows: the last line of points has y = 1, exactly on the window's edge,
        // which counts as inside.
        if ((row / 100) / 2.0 <= 1)
            expected.append(row);
    }
    EXPECT_EQ(inWindow, expected);
}

// Queries one after the other reuse the producer thread, also after a cursor
// dropped mid-walk; a table closed while its cursor reads leaves the cursor
// its handles to the end.
TEST_F(TabCursorTest, ProducerThreadsOutliveCursorsAndCursorsOutliveTheirTable)
{
    s_opened->table->setCursorType(TabTableCursorFactory::Job);
    // Reads two rows and drops the cursor in mid-walk. The second live row is row 2, since row 0
    // is deleted, so num is 6.
    auto readTwo = [] {
        auto cursor = s_opened->table->select(dp::QuerySelectAll({QStringLiteral("num")}));
        ASSERT_TRUE(cursor->moveNext());
        ASSERT_TRUE(cursor->moveNext());
        EXPECT_EQ(cursor->item()->getAttribute(0).toInt(), liveRows().at(1) * 3);
    };
    readTwo();
    // Earlier tests may have left threads in the shared instance, so the count is compared with
    // itself and not with a fixed number. It may also fall, as idle threads end after a while,
    // hence "at most" below.
    const int threads = ProducerThreads::instance().threadCount();
    for (int i = 0; i < 20; ++i)
        readTwo();
    EXPECT_LE(ProducerThreads::instance().threadCount(), threads);

    const QString path = writePointTable(*s_dir, QStringLiteral("closed"), 400);
    OpenedTab closing = openTab(path);
    closing.table->setCursorType(TabTableCursorFactory::Job);
    auto cursor = closing.table->select(dp::QuerySelectAll({QStringLiteral("num"), QStringLiteral("object")}));
    ASSERT_TRUE(cursor->moveNext());
    // The cursor has delivered one row by now. Table and source both go while it is open, so the
    // remaining 399 rows must come through the handles it holds itself.
    closing.table.reset();
    closing.source.reset();
    // Starts at 1 because the first row was read before the table closed; its value is still taken
    // from the cursor afterwards.
    int rows = 1;
    int sum = cursor->item()->getAttribute(0).toInt();
    while (cursor->moveNext()) {
        sum += cursor->item()->getAttribute(0).toInt();
        ++rows;
    }
    EXPECT_EQ(rows, 400);
    // num is three times the row number, and rows 0 to 399 sum to 79800, so the total is 239400.
    EXPECT_EQ(sum, 3 * 399 * 400 / 2);
}
