// Opening a TAB table: record-count checks, missing files, the reader pool's
// budget and ticks, settings, properties and the schema self-repair.

#include "TabReadSupport.h"

#include <norvia/tab/provider/TabReaderPool.h>

#include <norvia/Logger.h>
#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>
#include <norvia/dbf/DbfTable.h>
#include <norvia/map/MapReadFile.h>


using namespace norvia;
using namespace norvia::testing;

namespace {

// The test looks for this text in the log word for word, so it must stay equal to the provider's
// warning. arg() fills the lowest placeholder first, so the DAT count lands in %0 and the MAP
// count in %1.
const QString CountWarning = QStringLiteral("Число записей данных (%0) не совпадает с числом геометрических записей (%1)");

// A failed ASSERT leaves only this helper, not the test that called it: the test goes on with the
// target already removed.
void replaceFile(const QString &from, const QString &to)
{
    // QFile::copy does not overwrite, so an existing target has to go first.
    QFile::remove(to);
    ASSERT_TRUE(QFile::copy(from, to)) << to.toStdString();
}

} // namespace

TEST(TabTableOpening, RecordCountsOfDatAndMapAreCompared)
{
    struct Case
    {
        const char *label;
        int datRows;
        int mapRows; // -1: no MAP file
        bool warned;
    };
    // A header whose MAP file is missing describes a table without graphics.
    for (const Case &c : {Case{"equal", 4, 4, false}, Case{"one object short", 10, 9, true},
                          Case{"no MAP file", 3, -1, false}, Case{"no MAP file, empty DAT", 0, -1, false}}) {
        SCOPED_TRACE(c.label);
        const QString dir = newScratchDir();
        const QString path = writePointTable(dir, QStringLiteral("t"), c.datRows);
        // GDAL writes as many objects as rows, so a mismatch is made from two tables: for "one
        // object short" the DAT keeps its 10 rows while the MAP and ID come from a table of 9. The
        // two files are swapped together because the ID file points into its own MAP.
        if (c.mapRows >= 0 && c.mapRows != c.datRows) {
            const QString other = newScratchDir();
            writePointTable(other, QStringLiteral("t"), c.mapRows);
            for (const char *suffix : {"map", "id"})
                replaceFile(QDir(other).filePath(QStringLiteral("t.%1").arg(suffix)), QDir(dir).filePath(QStringLiteral("t.%1").arg(suffix)));
        }
        if (c.mapRows < 0) {
            QFile::remove(QDir(dir).filePath(QStringLiteral("t.map")));
            QFile::remove(QDir(dir).filePath(QStringLiteral("t.id")));
        }
        // The capture has to stand before the opening, which is when the counts are compared.
        log::LogCapture capture;
        const auto opened = openTab(path);
        ASSERT_NE(opened.table, nullptr);
        EXPECT_EQ(opened.table->isSpatial(), c.mapRows >= 0);
        // The text is built for the quiet cases too, so a false warning such as 4 against 4, or 3
        // against -1, would be found.
        const QString expected = CountWarning.arg(c.datRows).arg(c.mapRows);
        EXPECT_EQ(capture.contains(log::Level::Warning, expected), c.warned) << expected.toStdString();
        // Without a MAP file the table reads as having no objects.
        if (c.mapRows < 0) {
            EXPECT_EQ(opened.table->count(dp::QuerySelectInMbr(opened.table->boundingRect())), 0u);
        }
    }
}

TEST(TabTableOpening, AspatialTableKeepsOnlyItsDataFile)
{
    const auto opened = openTab(testDataPath(QStringLiteral("tab/aspatial-table.tab")));
    ASSERT_NE(opened.table, nullptr);
    EXPECT_FALSE(opened.table->isSpatial());
    // Opening leaves one free DAT reader in the pool and never puts a MAP reader there for a table
    // without graphics.
    EXPECT_EQ(opened.table->pool().mapEntries(), 0);
    EXPECT_EQ(opened.table->pool().datEntries(), 1);
    EXPECT_EQ(opened.table->tableSchema().names(),
              QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
    const dp::GeoRect rect = opened.table->boundingRect();
    EXPECT_EQ(rect.coordSystem(), nullptr);
    EXPECT_TRUE(rect.rect().isEmpty());
    EXPECT_EQ(opened.table->name(), QStringLiteral("aspatial-table"));
}

TEST(TabTableOpening, MissingDataFileFailsTheOpening)
{
    const QString dir = newScratchDir();
    const QString path = writePointTable(dir, QStringLiteral("t"), 2);
    QFile::remove(QDir(dir).filePath(QStringLiteral("t.dat")));
    EXPECT_THROW(openTab(path), std::logic_error);
}

TEST(TabTableOpening, BoundingRectIsTheMapRectangleInTheTableSystem)
{
    const QString path = writePointTable(newScratchDir(), QStringLiteral("t"), 3);
    const auto opened = openTab(path);
    const dp::GeoRect rect = opened.table->boundingRect();
    ASSERT_NE(rect.coordSystem(), nullptr);
    // Pointers are compared: the rectangle carries the table's own coordinate system object, not
    // an equal one.
    EXPECT_EQ(rect.coordSystem(), opened.table->coordSystem());
    // The points are (0, 0), (0.5, 0) and (1, 0), an extent of no height. QRectF::contains is
    // false for such a rectangle, so the table's rectangle must be taller than its points.
    EXPECT_TRUE(rect.rect().contains(QPointF(0.5, 0)));
}

TEST(TabTableOpening, MetadataItemMakesTheTableReadOnly)
{
    const QString path = writePointTable(newScratchDir(), QStringLiteral("t"), 1);
    const auto opened = openTab(path);
    struct Case
    {
        const char *value;
        dp::AccessMode mode;
    };
    // Only the word "true" locks the table, in whatever case; "yes" leaves it writable. The cases
    // run on one table, so the last also shows that a lock set by earlier properties is lifted by
    // new ones.
    for (const Case &c : {Case{"TRUE", dp::Access_ReadOnly}, Case{"true", dp::Access_ReadOnly},
                          Case{"True", dp::Access_ReadOnly}, Case{"yes", dp::Access_ReadWrite}}) {
        SCOPED_TRACE(c.value);
        auto properties = std::make_shared<dp::TableProperties>();
        properties->metadata().setValue(dp::TabMetaKey::IsReadOnly, QString::fromLatin1(c.value));
        opened.table->setProperties(properties);
        EXPECT_EQ(opened.table->accessMode(), c.mode);
    }
    // Without properties the mode falls back to the one the table was opened with, which on its
    // own can also make it read-only.
    opened.table->setProperties(nullptr);
    EXPECT_EQ(opened.table->accessMode(), dp::Access_ReadWrite);
    EXPECT_EQ(openTab(path, dp::Access_ReadOnly).table->accessMode(), dp::Access_ReadOnly);
}

TEST(TabTableOpening, SettingsFillTheOptionWord)
{
    const QString path = writePointTable(newScratchDir(), QStringLiteral("t"), 1);
    // Read before any settings are registered, so the word holds the plain defaults.
    EXPECT_EQ(openTab(path).table->options(), TabTable::InitialOptions);

    TypedSettings settings(QDir(newScratchDir()).filePath(QStringLiteral("s.ini")), nullptr);
    // 4096 lies above the version's bits in the word: of 4546 only 450 may arrive, and the low
    // twelve bits checked below must stay as they were.
    settings.setValue(DefaultSettingsList::MinTabVersion, 4096 + 450);
    settings.setValue(DefaultSettingsList::DisableTabCompression, true);
    serviceLocator.add<TypedSettings>(&settings);
    const auto opened = openTab(path);
    const quint32 word = opened.table->options();
    EXPECT_EQ((word & TabTable::MinVersionMask) >> TabTable::MinVersionShift, 450u);
    EXPECT_NE(word & TabTable::DisableCompressionBit, 0u);
    EXPECT_EQ(word & 0xFFFu, TabTable::InitialOptions & 0xFFFu);

    // The table stays open here: its option word must follow later changes of the settings, in
    // both directions for the compression bit.
    settings.setValue(DefaultSettingsList::MinTabVersion, 650);
    settings.setValue(DefaultSettingsList::DisableTabCompression, false);
    EXPECT_EQ((opened.table->options() & TabTable::MinVersionMask) >> TabTable::MinVersionShift, 650u);
    EXPECT_EQ(opened.table->options() & TabTable::DisableCompressionBit, 0u);
    // The locator was given the address of a local object, so it must be taken out before the test
    // returns, or later openings would reach a dead one.
    serviceLocator.remove<TypedSettings>(&settings);
}

TEST(TabTableOpening, ChangedFilesBehindAnOpenTableAskForARestore)
{
    const QString dir = newScratchDir();
    const QString path = writePointTable(dir, QStringLiteral("t"), 5);
    const auto opened = openTab(path);
    // The fields "name" and "num", plus the "object" and "tr$$_rendition" columns that a spatial
    // table adds.
    ASSERT_EQ(opened.table->tableSchema().count(), 4);
    QList<int> restore;
    int schemaChange = 0;
    QObject::connect(opened.table.get(), &dp::EditableTable::restoreRequested, [&](int mode) { restore.append(mode); });
    QObject::connect(opened.table.get(), &dp::EditableTable::informSchemaChange, [&] { ++schemaChange; });

    // Another program rewrites the table with one more field.
    const QString other = newScratchDir();
    writePointTable(other, QStringLiteral("t"), 5, true);
    for (const char *suffix : {"tab", "dat", "map", "id"})
        replaceFile(QDir(other).filePath(QStringLiteral("t.%1").arg(suffix)), QDir(dir).filePath(QStringLiteral("t.%1").arg(suffix)));
    opened.table->cleanCache(false);

    const dp::TableSchema schema = opened.table->tableSchema();
    // Checked after both cleanCache and the schema query: together they may ask for one restore,
    // with mode 1, and announce one schema change, not one per call.
    EXPECT_EQ(restore, QList<int>({1}));
    EXPECT_EQ(schemaChange, 1);
    EXPECT_TRUE(schema.names().contains(QStringLiteral("more")));
    auto cursor = opened.table->select(dp::QuerySelectById({4}, {QStringLiteral("num")}));
    ASSERT_TRUE(cursor->moveNext());
    // Feature ids of a select are rows counted from 0: id 4 is the fifth point, whose "num" is 4 *
    // 3 = 12.
    EXPECT_EQ(cursor->item()->getAttribute(0).toInt(), 12);
}

TEST(TabReaderPoolBudget, ReadersBeyondTheBudgetAreNotKeptAndTicksEmptyThePool)
{
    const QString path = writePointTable(newScratchDir(), QStringLiteral("t"), 2);
    const auto opened = openTab(path);
    auto &pool = opened.table->pool();
    // The opening left readers of its own in the pool. Closing them first makes the base below the
    // units used by whatever else is open in the process.
    pool.clear();
    const int base = TabReaderPool::processUnits();
    std::vector<std::shared_ptr<map::MapReadFile>> held;
    // Holding each reader forces the next borrow to open another. The loop ends only because every
    // kept reader raises the process-wide count; it stops when one more would not fit.
    while (TabReaderPool::processUnits() + TabReaderPool::MapUnits <= TabReaderPool::MaxUnits)
        held.push_back(pool.borrowMap(15));
    const int kept = pool.mapEntries();
    EXPECT_EQ(kept, int(held.size()));
    // A lower bound with one reader of slack: with 20 units free at the start, at least 20 / 2 - 1
    // = 9 readers must have been kept.
    EXPECT_GE(kept, (TabReaderPool::MaxUnits - base) / 2 - 1);

    // Over budget: a handle that the pool does not keep.
    auto extra = pool.borrowMap(15);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(pool.mapEntries(), kept);
    EXPECT_LE(TabReaderPool::processUnits(), TabReaderPool::MaxUnits);

    held.clear();
    // With the budget spent, one tick closes all free readers, although each was borrowed with an
    // idle count of 15. They must be released first. The extra handle is still held, but it is not
    // the pool's, so the count returns to the base.
    pool.tick();
    EXPECT_EQ(pool.mapEntries(), 0);
    EXPECT_EQ(TabReaderPool::processUnits(), base - 0);
}

TEST(TabReaderPoolBudget, IdleCountsCloseFreeHandles)
{
    const QString path = writePointTable(newScratchDir(), QStringLiteral("t"), 2);
    const auto opened = openTab(path);
    auto &pool = opened.table->pool();
    pool.clear();
    auto busy = pool.borrowMap(0); // idle count 0 keeps nothing new
    EXPECT_EQ(pool.mapEntries(), 0);
    // The returned handle is dropped at once, so the entry is free and starts to age. An idle
    // count of 2 outlives two ticks and is closed by the third.
    pool.borrowDat(2);
    EXPECT_EQ(pool.datEntries(), 1);
    for (int tick = 0; tick < 2; ++tick) {
        pool.tick();
        EXPECT_EQ(pool.datEntries(), 1) << tick;
    }
    pool.tick();
    EXPECT_EQ(pool.datEntries(), 0);

    // A reused MAP reader comes without the filters its last borrower set.
    auto map = pool.borrowMap(15);
    map->setSpatialFilter(QRectF(0, 0, 0.1, 0.1));
    map->setFineFilterAny();
    const int all = map->getNextFeatureId(-1, 2);
    // Only a released reader can be lent again; while this one was held, the next borrow would
    // open a second and the pool would have two entries.
    map.reset();
    auto reused = pool.borrowMap(15);
    EXPECT_EQ(pool.mapEntries(), 1);
    // The same call gave -1 under the filters, so a filter left on the reader would show here.
    EXPECT_NE(reused->getNextFeatureId(-1, 2), -1);
    EXPECT_EQ(all, -1);
}

TEST(TabReaderPoolBudget, OpeningKeepsOneDatTableForItsQueryIdleCount)
{
    // The open reads the schema and the MAP reader's system through the pool:
    // those borrows reuse the open's DAT table and do not shorten its keep.
    const QString path = writePointTable(newScratchDir(), QStringLiteral("t"), 3);
    const auto opened = openTab(path);
    auto &pool = opened.table->pool();
    EXPECT_EQ(pool.datEntries(), 1);
    EXPECT_EQ(pool.mapEntries(), 1);
    (void)opened.table->tableSchema();
    // An entry kept for N ticks is still there after the Nth and goes with the next one. Had the
    // schema query above put a smaller count on it, this loop would fail early.
    for (int tick = 0; tick < TabTable::QueryIdleCount; ++tick) {
        pool.tick();
        ASSERT_EQ(pool.datEntries(), 1) << tick;
    }
    pool.tick();
    EXPECT_EQ(pool.datEntries(), 0);

    // A borrow that keeps nothing, of an entry kept for two ticks, leaves it two.
    pool.borrowDat(2);
    pool.borrowDat(0);
    EXPECT_EQ(pool.datEntries(), 1);
    pool.tick();
    pool.tick();
    EXPECT_EQ(pool.datEntries(), 1);
    pool.tick();
    EXPECT_EQ(pool.datEntries(), 0);
}

TEST(TabTableReads, ObjectRectanglesStylesAndResultSchemas)
{
    const QString path = writePointTable(newScratchDir(), QStringLiteral("t"), 6);
    const auto opened = openTab(path);
    auto &table = *opened.table;

    // Object ids, not rows, and one rectangle each.
    auto rects = table.featureBoundingRectsInGeoRect(dp::GeoRect(QRectF(QPointF(-0.1, -0.1), QPointF(1.1, 0.1)), table.coordSystem()));
    QList<int> ids;
    while (rects->moveNext()) {
        ids.append(rects->item()->id().toInt());
        EXPECT_EQ(rects->item()->getAttribute(0).type(), QVariant::RectF);
    }
    // The window covers x from -0.1 to 1.1, so the points at 0, 0.5 and 1. They are rows 0, 1 and
    // 2, but object ids start at 1.
    EXPECT_EQ(ids, QList<int>({1, 2, 3}));

    // GDAL writes one symbol for all points.
    EXPECT_EQ(table.usedStyles_impl().size(), 1);

    struct Case
    {
        QStringList names;
        QStringList schema;
    };
    // Asking for the object, in any case of letters, brings its style column along. An unknown
    // name such as "obj" is dropped silently, the style column can be had alone, and a plain field
    // brings neither.
    const Case cases[] = {
        {{QStringLiteral("OBJECT")}, {QStringLiteral("object"), QStringLiteral("tr$$_rendition")}},
        {{QStringLiteral("obj"), QStringLiteral("tr$$_rendition")}, {QStringLiteral("tr$$_rendition")}},
        {{QStringLiteral("num")}, {QStringLiteral("num")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.names.join(',').toStdString());
        EXPECT_EQ(table.prepareResultSchema(dp::QuerySelectAll(c.names)).names(), c.schema);
    }
    const auto aspatial = openTab(testDataPath(QStringLiteral("tab/aspatial-table.tab")));
    EXPECT_TRUE(aspatial.table->prepareResultSchema(dp::QuerySelectAll({QStringLiteral("object")})).isEmpty());

    // Rectangles outside the table, or of no height beside it, give nothing.
    const auto cs = table.coordSystem();
    for (const QRectF &rect : {QRectF(QPointF(500, 500), QPointF(501, 501)), QRectF(QPointF(900, 900), QSizeF(1, 0))}) {
        auto cursor = table.select(dp::QuerySelectInMbr(dp::GeoRect(rect, cs), {QStringLiteral("num")}));
        EXPECT_FALSE(cursor->moveNext());
    }
    // This flat rectangle runs along y = 0 through the points at 0, 0.5 and 1 and must find them.
    // QRectF counts a rectangle of no height as empty and intersecting nothing, so a select that
    // relied on that would lose them.
    auto flat = table.select(dp::QuerySelectInMbr(dp::GeoRect(QRectF(QPointF(0, 0), QSizeF(1, 0)), cs), {QStringLiteral("num")}));
    EXPECT_TRUE(flat->moveNext());
}
