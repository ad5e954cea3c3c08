// Every cursor type walks the same rows for the same page, in DAT order and
// in MAP order, over a table with deleted rows and more rows than the ring.

#include "TabReadSupport.h"

#include <norvia/tab/provider/TabReaderPool.h>

#include <norvia/dbf/DbfTable.h>
#include <norvia/map/MapReadFile.h>

#include <future>

#include <algorithm>

using namespace norvia;
using namespace norvia::testing;

namespace {

constexpr int RowCount = 600;
const QList<int> DeletedRows = {0, 7, 8, 300, 599};

class TabCursorTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QString(newScratchDir());
        const QString path = writePointTable(*s_dir, QStringLiteral("points"), RowCount);
        markDeleted(QDir(*s_dir).filePath(QStringLiteral("points.dat")), DeletedRows);
        s_opened = new OpenedTab(openTab(path));
    }
    static void TearDownTestSuite()
    {
        delete s_opened;
        delete s_dir;
    }

    static QList<int> liveRows()
    {
        QList<int> rows;
        for (int row = 0; row < RowCount; ++row) {
            if (!DeletedRows.contains(row))
                rows.append(row);
        }
        return rows;
    }

    static QList<int> ids(dp::Cursor &cursor)
    {
        QList<int> result;
        while (cursor.moveNext())
            result.append(cursor.item()->id().toInt());
        EXPECT_TRUE(cursor.atEnd());
        return result;
    }

    static inline QString *s_dir = nullptr;
    static inline OpenedTab *s_opened = nullptr;
};

struct PageCase
{
    const char *label;
    quint64 first;
    quint64 count;
};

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
    s_opened->table->setCursorType(TabTableCursorFactory::Job);
}

// The ids-only cursor skips live rows, not row numbers.
TEST_F(TabCursorTest, IdsOnlyCursorDeliversThePage)
{
    const QList<int> live = liveRows();
    for (const auto &page : Pages) {
        SCOPED_TRACE(page.label);
        auto cursor = s_opened->table->select(dp::QuerySelectAll(), utils::PageRange(page.first, page.count));
        EXPECT_EQ(ids(*cursor), expectedPage(live, page));
    }
}

TEST_F(TabCursorTest, EveryTypeDeliversTheSameObjectsInMapOrder)
{
    // Points with x in [10, 20] and y in [0, 1]: columns 20..40 of rows 0..2.
    const dp::GeoRect window(QRectF(QPointF(10, 0), QPointF(20, 1)), s_opened->table->coordSystem());
    s_opened->table->setCursorType(TabTableCursorFactory::Reader);
    auto reference = s_opened->table->select(dp::QuerySelectInMbr(window, {QStringLiteral("num")}));
    const QList<int> all = ids(*reference);
    QList<int> expected;
    for (int row : liveRows()) {
        const double x = (row % 100) / 2.0;
        const double y = (row / 100) / 2.0;
        if (x >= 10 && x <= 20 && y >= 0 && y <= 1)
            expected.append(row);
    }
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
            EXPECT_EQ(ids(*cursor), expectedPage(all, page));
        }
    }
    s_opened->table->setCursorType(TabTableCursorFactory::Job);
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
    for (const Case &c : {Case{"0", true}, Case{"2", true}, Case{"letters", true}, Case{"3", false}}) {
        SCOPED_TRACE(c.value);
        qputenv("NORVIA_CURSOR_OPTIMIZATION", c.value);
        auto [dat, map] = borrow();
        auto cursor = TabTableCursorFactory::create(TabTableCursorFactory::Job, utils::PageRange(0, 3), dat, map,
                                                    TabDbfFeatureReader(schema, {QStringLiteral("num")}));
        EXPECT_EQ(cursor != nullptr, c.cursorMade);
        // The table's own query falls back to the default cursor for a type it does not know.
        auto fromTable = s_opened->table->select(dp::QuerySelectAll({QStringLiteral("num")}), utils::PageRange(0, 3));
        ASSERT_NE(fromTable, nullptr);
        EXPECT_EQ(ids(*fromTable), liveRows().mid(0, 3));
    }
    qunsetenv("NORVIA_CURSOR_OPTIMIZATION");
}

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

// Finished features go back to the producer thread to be freed: one the
// caller still holds must keep its values after the walk and the cursor end.
TEST_F(TabCursorTest, FeaturesKeptByTheCallerOutliveTheJobCursor)
{
    s_opened->table->setCursorType(TabTableCursorFactory::Job);
    const QStringList names{QStringLiteral("num"), QStringLiteral("object")};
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
    const auto before = s_opened->table->cursorType();
    for (auto type : {TabTableCursorFactory::Reader, TabTableCursorFactory::Job, TabTableCursorFactory::Buffered}) {
        SCOPED_TRACE(::testing::Message() << "type " << type);
        s_opened->table->setCursorType(type);
        int count = 0;
        for (auto cursor = s_opened->table->select(dp::QuerySelectAll(names)); cursor->moveNext(); ++count) {
            const auto feature = cursor->item();
            const int row = feature->id().toInt();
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
    int expected = 0;
    for (int row : liveRows())
        expected += row * 3;
    auto first = std::async(std::launch::async, run);
    auto second = std::async(std::launch::async, run);
    EXPECT_EQ(first.get(), expected);
    EXPECT_EQ(second.get(), expected);

    // Two handles lent at once are two different handles.
    auto a = s_opened->table->pool().borrowMap(15);
    auto b = s_opened->table->pool().borrowMap(15);
    EXPECT_NE(a, b);
}
