// The rewriting save: the new file set equals the expected table (read by
// GDAL), the id map pairs every renumbered or inserted record, and a pack
// that is cancelled or fails in a record leaves the old files as they were.

#include "RewriteSupport.h"

using namespace norvia;
using namespace norvia::testing;

namespace {

// The values are text because gdalRows gives fields and geometry as text. A row's number is not
// stored: its place in the table gives it. A null wkt stands for a row without geometry.
struct Expected
{
    QString name;
    QString num;
    QString wkt;
};

// The data table and the MAP reader are locals passed by reference, so they stay open until pack
// has returned its pairs. The default argument is evaluated at each call, so every call without a
// handler gets a fresh one and a cancelled handler never carries over.
dp::FeatureIdMap runPack(TabTable &table, const dp::HistorySnapshot &snapshot,
                         const concurrent::ProgressHandlerPtr &progress = std::make_shared<concurrent::ProgressHandler>())
{
    table.cleanCache(false);
    dbf::DbfTable source = table.createDbfTable(table.dataFileName().absoluteFilePath(), QIODevice::ReadOnly);
    auto reader = table.openMapReadFile();
    return table.pack(progress, source, *reader, snapshot);
}

// The ASSERT lines return from this helper only, so the calling test still runs its later checks
// after a mismatch in size.
void expectRows(const QString &path, const std::vector<Expected> &expected)
{
    const auto rows = gdalRows(path);
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        // GDAL numbers TAB rows from 1 while the ids in the snapshots start at 0. Demanding i + 1
        // also shows that the pack left no gaps where records were deleted.
        EXPECT_EQ(rows[i].fid, qint64(i + 1));
        EXPECT_EQ(rows[i].fields.value(QStringLiteral("name")), expected[i].name);
        EXPECT_EQ(rows[i].fields.value(QStringLiteral("num")), expected[i].num);
        // The new MAP file has a grid of its own: within a step of it.
        const auto a = coordinates(rows[i].wkt);
        const auto e = coordinates(expected[i].wkt);
        // The text before the first space is the geometry type: "POINT (40 5)" gives "POINT". For
        // a null wkt it is empty and there are no coordinates, so such a row matches only when
        // GDAL reads no geometry either.
        EXPECT_EQ(rows[i].wkt.section(QLatin1Char(' '), 0, 0), expected[i].wkt.section(QLatin1Char(' '), 0, 0));
        ASSERT_EQ(a.size(), e.size());
        for (size_t k = 0; k < a.size(); ++k)
            EXPECT_NEAR(a[k], e[k], 1e-6);
    }
}

} // namespace

TEST(TabPack, DeletesChangesAndInsertsGiveTheExpectedTableAndEveryIdPair)
{
    const QString dir = newScratchDir();
    const QString path = writePointTable(dir, QStringLiteral("points"), 6);
    // Record 1 is marked deleted in the DAT file before the table is opened, while record 4 is
    // deleted through the snapshot below. The pack has to drop both kinds.
    markDeleted(QDir(dir).filePath(QStringLiteral("points.dat")), {1});
    dp::FeatureId placedId;
    dp::FeatureId bareId;
    dp::FeatureIdMap pairs;
    {
        // The inner scope closes the table before GDAL reads the new files. The pairs and the two
        // new ids are declared outside because the checks need them afterwards.
        const auto opened = openTab(path);
        TabTable &table = *opened.table;
        auto moved = storedFeature(table, 3);
        moved->setAttribute(QStringLiteral("num"), 300);
        moved->setAttribute(QStringLiteral("object"), wktValue(QStringLiteral("POINT (40 5)"), table.coordSystem()), true);
        // A change with an empty geometry keeps the old object, as in place.
        auto renamed = storedFeature(table, 2);
        renamed->setAttribute(QStringLiteral("name"), QStringLiteral("renamed"));
        renamed->setAttribute(QStringLiteral("object"), QVariant(), true);
        auto placed = newFeature(table, {{QStringLiteral("name"), QStringLiteral("placed")}, {QStringLiteral("num"), 1}},
                                 QStringLiteral("POINT (10 10)"));
        auto bare = newFeature(table, {{QStringLiteral("name"), QStringLiteral("bare")}, {QStringLiteral("num"), 2}});
        // The new features carry transient ids until they are saved. These ids are kept as the
        // keys under which the pairs must give the final record numbers.
        placedId = placed->id();
        bareId = bare->id();
        // A null feature in the snapshot deletes its record, here record 4.
        pairs = runPack(table, snapshotOf({{2, renamed}, {3, moved}, {4, nullptr}}, {placed, bare}));
    }
    // Of records 0 to 5, numbers 1 and 4 go. Record 0 keeps its number and gets no pair, 2, 3 and
    // 5 move up to 1, 2 and 3, and the inserted features follow as 4 and 5 in the order they were
    // given.
    EXPECT_EQ(pairs, (dp::FeatureIdMap{{QVariant(2), QVariant(1)},
                                       {QVariant(3), QVariant(2)},
                                       {QVariant(5), QVariant(3)},
                                       {placedId, QVariant(4)},
                                       {bareId, QVariant(5)}}));
    expectRows(path, {{QStringLiteral("n0"), QStringLiteral("0"), QStringLiteral("POINT (0 0)")},
                      {QStringLiteral("renamed"), QStringLiteral("6"), QStringLiteral("POINT (1 0)")},
                      {QStringLiteral("n3"), QStringLiteral("300"), QStringLiteral("POINT (40 5)")},
                      {QStringLiteral("n5"), QStringLiteral("15"), QStringLiteral("POINT (2.5 0)")},
                      {QStringLiteral("placed"), QStringLiteral("1"), QStringLiteral("POINT (10 10)")},
                      {QStringLiteral("bare"), QStringLiteral("2"), QString()}});
    EXPECT_EQ(subdirectories(dir), QStringList());
    // Our own reading agrees, and the table opens again as it is.
    const auto reopened = openTab(path);
    EXPECT_EQ(reopened.table->count(dp::QuerySelectAll()), 6u);
}

TEST(TabPack, RowsOfATableWithoutGraphicsArePairedToo)
{
    // A table without geometry, written by GDAL (an empty MAP file beside it).
    const QString dir = newScratchDir();
    const QString path = QDir(dir).filePath(QStringLiteral("plain.tab"));
    GdalTableSpec spec;
    spec.layerName = "plain";
    spec.geometryType = wkbNone;
    spec.fields = {{"num", OFTInteger}};
    std::vector<GdalFeatureSpec> features;
    for (int i = 0; i < 5; ++i)
        features.push_back({{QString::number(i)}, nullptr});
    EXPECT_TRUE(writeGdalTable(path, spec, std::move(features)));

    dp::FeatureIdMap pairs;
    {
        const auto opened = openTab(path);
        pairs = runPack(*opened.table, snapshotOf({{1, nullptr}, {3, nullptr}}));
    }
    // Records 0, 2 and 4 remain and become 0, 1 and 2, so only the last two are paired.
    EXPECT_EQ(pairs, (dp::FeatureIdMap{{QVariant(2), QVariant(1)}, {QVariant(4), QVariant(2)}}));
    const auto rows = gdalRows(path);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].fields.value(QStringLiteral("num")), QStringLiteral("4"));

    // A table of another program with no MAP file at all.
    copyTestDataSet(QStringLiteral("tab"), QStringLiteral("aspatial-table"), dir);
    const auto opened = openTab(QDir(dir).filePath(QStringLiteral("aspatial-table.tab")));
    ASSERT_EQ(opened.table->count(dp::QuerySelectAll()), 2u);
    // Deleting record 0 of two moves record 1 to 0. The table stays open here, and the count that
    // follows goes through the same object, so it must already see the packed files.
    EXPECT_EQ(runPack(*opened.table, snapshotOf({{0, nullptr}})), (dp::FeatureIdMap{{QVariant(1), QVariant(0)}}));
    EXPECT_EQ(opened.table->count(dp::QuerySelectAll()), 1u);
}

TEST(TabPack, ACancelledPackLeavesTheFilesByteForByte)
{
    // Cancelled before it starts, and half way through the copy.
    for (const double cancelAt : {0.0, 10.0}) {
        SCOPED_TRACE(cancelAt);
        const QString dir = newScratchDir();
        const QString path = writePointTable(dir, QStringLiteral("points"), 20);
        const auto before = directoryBytes(dir);
        const auto opened = openTab(path);
        auto progress = std::make_shared<concurrent::ProgressHandler>();
        if (cancelAt == 0)
            progress->cancel();
        // The slot captures the shared pointer by reference: a copy would make the handler own
        // itself and never be freed. The reference stays valid because runPack returns before
        // progress leaves its scope. Without a context object the slot runs directly where the
        // signal is emitted, so the cancel takes effect during the pack.
        QObject::connect(progress.get(), &concurrent::ProgressHandler::progressChanged, [&progress, cancelAt](double value) {
            if (value >= cancelAt)
                progress->cancel();
        });
        auto placed = newFeature(*opened.table, {{QStringLiteral("name"), QStringLiteral("never")}}, QStringLiteral("POINT (1 1)"));
        const auto pairs = runPack(*opened.table, snapshotOf({{2, nullptr}}, {placed}), progress);
        // A cancelled pack returns one pair of null ids, which cannot be mistaken for the empty
        // map of a pack that renumbered nothing.
        EXPECT_EQ(pairs, (dp::FeatureIdMap{{QVariant(), QVariant()}}));
        EXPECT_EQ(directoryBytes(dir), before);
        EXPECT_EQ(subdirectories(dir), QStringList());
    }
}

TEST(TabPack, ARecordWhoseObjectCannotBeReadAbortsAndKeepsTheOldFiles)
{
    const QString dir = newScratchDir();
    const QString path = writePointTable(dir, QStringLiteral("points"), 20);
    // The ID entry of object 4 points at object 3: the stored id differs.
    const QString idPath = QDir(dir).filePath(QStringLiteral("points.id"));
    QByteArray id = readFile(idPath);
    // Entries take four bytes and objects count from 1, so object 4 is at offset (4 - 1) * 4 = 12
    // and object 3 at 8. The replacement has the same length, so no other entry moves.
    id.replace(12, 4, id.mid(8, 4));
    writeFile(idPath, id);
    // The bytes are taken after the damage, so the later comparison is with the damaged set.
    const auto before = directoryBytes(dir);
    const auto opened = openTab(path);
    // The snapshot touches record 0 only. The failure comes from a record that is merely copied,
    // which shows that unchanged records have their objects checked too.
    EXPECT_THROW(runPack(*opened.table, snapshotOf({{0, nullptr}})), std::runtime_error);
    EXPECT_EQ(directoryBytes(dir), before);
    EXPECT_EQ(subdirectories(dir), QStringList());
}

TEST(TabTableFiles, TreePropertiesReachTheWritersAndFilesOfTheSetAreDeleted)
{
    const QString dir = newScratchDir();
    const QString path = writePointTable(dir, QStringLiteral("points"), 3);
    const auto opened = openTab(path);
    TabTable &table = *opened.table;
    EXPECT_EQ(table.differentialMapProperties().value, 14);
    EXPECT_EQ(table.packMapProperties().value, 0);
    // This setter changes both the in-place and the pack properties, while setPackMapProperties
    // below changes the pack value alone.
    table.setMapTreeProperties(mimap::rtree::MapTreeProperties(0x1B));
    EXPECT_EQ(table.differentialMapProperties().value, 0x1B);
    EXPECT_EQ(table.packMapProperties().value, 0x1B);
    // Bit 5 is the compression setting's, not the setter's.
    table.setPackMapProperties(mimap::rtree::MapTreeProperties(0x25));
    // 0x25 has bits 0, 2 and 5 set; without bit 5 it is 0x05.
    EXPECT_EQ(table.packMapProperties().value, 0x05);
    EXPECT_EQ(table.differentialMapProperties().value, 0x1B);
    map::MapWriteFile writer(QFileInfo(QDir(dir).filePath(QStringLiteral("other.map"))), table.coordSystem(), QRectF());
    table.writeSetup(writer, table.packMapProperties());
    EXPECT_EQ(writer.treeProperties().value, 0x05);
    EXPECT_EQ(writer.loVersionMapFile(), 300);

    // The result tells whether there was an index file to delete: false at first, true once
    // points.ind has been written.
    EXPECT_FALSE(table.deleteAttributeIndex());
    writeFile(QDir(dir).filePath(QStringLiteral("points.ind")), "index");
    EXPECT_TRUE(table.deleteAttributeIndex());
    EXPECT_FALSE(QFileInfo::exists(QDir(dir).filePath(QStringLiteral("points.ind"))));
    table.cleanCache(false);
    table.deleteGeometry();
    EXPECT_FALSE(QFileInfo::exists(QDir(dir).filePath(QStringLiteral("points.map"))));
    EXPECT_FALSE(QFileInfo::exists(QDir(dir).filePath(QStringLiteral("points.id"))));
}
