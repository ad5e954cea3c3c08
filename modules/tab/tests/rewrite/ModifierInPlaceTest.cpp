// The modifier in place: changed records rewritten where they are, deleted
// ones marked, new ones appended with an id pair each; GDAL reads the result.

#include "RewriteSupport.h"

#include <norvia/Logger.h>

using namespace norvia;
using namespace norvia::testing;

namespace {

// A second, read-only reader over the table's DAT file. It shows the record count and deletion
// marks as they are on disk, which GDAL's rows do not tell directly.
dbf::DbfTable openDat(TabTable &table)
{
    return table.setupDbf(dbf::DbfTable(new QFile(table.dataFileName().absoluteFilePath())), QIODevice::ReadOnly);
}

} // namespace

TEST(TabModifierInPlace, ChangesDeletesAndInsertsLandWhereGdalReadsThem)
{
    const QString path = writePointTable(newScratchDir(), QStringLiteral("points"), 5);
    const auto before = gdalRows(path);
    // The ids and pairs are kept outside the block, because they are compared after the table and
    // its features are gone.
    dp::FeatureId placedId;
    dp::FeatureId bareId;
    dp::FeatureIdMap pairs;
    {
        const auto opened = openTab(path);
        TabTable &table = *opened.table;
        // Only modified columns are written: the name change is not marked.
        auto renumbered = storedFeature(table, 1);
        renumbered->setAttribute(QStringLiteral("num"), 1000);
        const int nameAt = renumbered->schema().indexOf(QStringLiteral("name"));
        renumbered->setAttribute(nameAt, QStringLiteral("not marked"));
        // The order matters: the mark is cleared after the value is set, so the feature holds "not
        // marked" as a value that must not reach the file.
        renumbered->setModified(nameAt, false);
        // An empty new geometry keeps the old object.
        auto emptied = storedFeature(table, 3);
        emptied->setAttribute(QStringLiteral("object"), QVariant(), true);
        emptied->setAttribute(QStringLiteral("name"), QStringLiteral("kept its point"));
        auto placed = newFeature(table, {{QStringLiteral("name"), QStringLiteral("new")}, {QStringLiteral("num"), 7}},
                                 QStringLiteral("POINT (10 10)"));
        // Without a geometry of its own a new feature gets no object (not the first record's).
        auto bare = newFeature(table, {{QStringLiteral("name"), QStringLiteral("bare")}, {QStringLiteral("num"), 8}});
        placedId = placed->id();
        bareId = bare->id();
        // Changes are keyed by record number from 0, and a null feature means deletion; the second
        // list holds the insertions.
        pairs = runInPlace(table, snapshotOf({{1, renumbered}, {2, nullptr}, {3, emptied}}, {placed, bare}));

        dbf::DbfTable records = openDat(table);
        // Five old records plus two new ones: a deletion only marks record 2, so it still counts
        // and no later record moves.
        EXPECT_EQ(records.recordCount(), 7);
        for (int row = 0; row < 7; ++row)
            EXPECT_EQ(records.isRecordDeleted(row), row == 2) << row;
    }
    // New records take the numbers after the last old one, in the order of insertion: 5, then 6.
    EXPECT_EQ(pairs, (dp::FeatureIdMap{{placedId, QVariant(5)}, {bareId, QVariant(6)}}));

    const auto after = gdalRows(path);
    // GDAL counts TAB features from 1, so record r is fid r + 1: fid 1 is the untouched record 0,
    // and fid 2 the renumbered record 1.
    ASSERT_NE(rowByFid(after, 1), nullptr);
    EXPECT_EQ(rowByFid(after, 1)->fields, rowByFid(before, 1)->fields);
    EXPECT_EQ(rowByFid(after, 1)->wkt, rowByFid(before, 1)->wkt);
    ASSERT_NE(rowByFid(after, 2), nullptr);
    EXPECT_EQ(rowByFid(after, 2)->fields.value(QStringLiteral("num")), QStringLiteral("1000"));
    EXPECT_EQ(rowByFid(after, 2)->fields.value(QStringLiteral("name")), QStringLiteral("n1"));
    EXPECT_EQ(rowByFid(after, 2)->wkt, rowByFid(before, 2)->wkt);
    const GdalRow *deleted = rowByFid(after, 3);
    // Either answer is accepted for the deleted record: GDAL leaves it out, or returns it without
    // a geometry.
    EXPECT_TRUE(!deleted || deleted->wkt.isEmpty());
    ASSERT_NE(rowByFid(after, 4), nullptr);
    EXPECT_EQ(rowByFid(after, 4)->fields.value(QStringLiteral("name")), QStringLiteral("kept its point"));
    EXPECT_EQ(rowByFid(after, 4)->wkt, rowByFid(before, 4)->wkt);
    ASSERT_NE(rowByFid(after, 6), nullptr);
    EXPECT_EQ(rowByFid(after, 6)->fields.value(QStringLiteral("name")), QStringLiteral("new"));
    EXPECT_EQ(rowByFid(after, 6)->wkt, QStringLiteral("POINT (10 10)"));
    ASSERT_NE(rowByFid(after, 7), nullptr);
    EXPECT_EQ(rowByFid(after, 7)->fields.value(QStringLiteral("num")), QStringLiteral("8"));
    EXPECT_TRUE(rowByFid(after, 7)->wkt.isEmpty());
}

TEST(TabModifierInPlace, TheFirstFailedRecordEndsTheRun)
{
    const QString path = writePointTable(newScratchDir(), QStringLiteral("points"), 3);
    const auto opened = openTab(path);
    auto stored = storedFeature(*opened.table, 0);
    auto placed = newFeature(*opened.table, {{QStringLiteral("name"), QStringLiteral("never")}}, QStringLiteral("POINT (1 1)"));
    try {
        // Record 0's feature is filed under number 10 in a table of three, so its update must
        // fail. The insertion comes along to show that nothing follows the failure.
        runInPlace(*opened.table, snapshotOf({{10, stored}}, {placed}));
        FAIL() << "a record past the end was written";
    } catch (const std::runtime_error &error) {
        // The message counts records from 1, so number 10 is reported as 11.
        EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("Ошибка перезаписи геометрии: DBF: Ошибка обновления записи 11"));
    }
    dbf::DbfTable records = openDat(*opened.table);
    // Still three: the new feature was not appended after the failed change.
    EXPECT_EQ(records.recordCount(), 3);
}

TEST(TabModifierInPlace, OverlongValuesWarnAtMostFourTimesARun)
{
    const QString path = writePointTable(newScratchDir(), QStringLiteral("points"), 1);
    const auto opened = openTab(path);
    QList<dp::FeaturePtr> inserted;
    // Five values of 30 characters for a field of 20, one more than the number of warnings
    // allowed.
    for (int i = 0; i < 5; ++i)
        inserted.append(newFeature(*opened.table, {{QStringLiteral("name"), QString(30, QLatin1Char('x'))}},
                                   QStringLiteral("POINT (2 2)")));
    // The capture has to exist before the run to collect its messages.
    log::LogCapture capture;
    runInPlace(*opened.table, snapshotOf({}, inserted));
    int warnings = 0;
    // contains gives a bool, so each matching message adds 1.
    for (const QString &message : capture.messages(log::Level::Warning))
        warnings += message.contains(QStringLiteral("Dbf: Поле установлено на размер 20, а в него записываются данные размером 30"));
    EXPECT_EQ(warnings, 4);
    // The record is written all the same, cut to its field.
    EXPECT_EQ(rowByFid(gdalRows(path), 6)->fields.value(QStringLiteral("name")), QString(20, QLatin1Char('x')));
}
