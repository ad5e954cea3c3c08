// Whole tables, which the provider reads in row id slices over connections
// of its own: every row once, in row id order, as GDAL reads it, whatever the
// ids; a save of the same source lands while such a read is part way, which
// goes on with the rows as they were; the connection's own uncommitted
// changes and temporary tables show. Windows over the same tables, through
// their index and the provider's own box tests, find what GDAL finds, in row
// id order.

#include "AmbrelTestSupport.h"
#include "ManyRows.h"

#include "AmbrelDatabaseAccess.h"
#include "SqliteDataSource.h"

#include <norvia/dp/TransactionalTable.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/handles/Handles.h>

#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>
#include <sqlite3.h>

#include <algorithm>
#include <tuple>
#include <vector>

namespace norvia::testing {
namespace {

using Row = ManyRow;

// A layer "many" of points with the given fids (every 13th without geometry), written by GDAL.
QString madeByGdal(const char *driverName, const char *const *options, const std::vector<qlonglong> &fids,
                   const QString &name)
{
    const QString file = QDir(newScratchDir()).filePath(name);
    GDALDriverH driver = GDALGetDriverByName(driverName);
    // Zero width, height and bands with an unknown type is how GDAL is asked for a vector file.
    // Its C interface takes the options as char **, hence the cast.
    const handles::GdalDataset dataset(
        GDALCreate(driver, file.toUtf8().constData(), 0, 0, 0, GDT_Unknown, const_cast<char **>(options)));
    if (!dataset)
        throw std::runtime_error("GDAL made no file");
    const handles::OgrSpatialReference wgs(OSRNewSpatialReference(nullptr));
    OSRImportFromEPSG(wgs.get(), 4326);
    OGRLayerH layer = GDALDatasetCreateLayer(dataset.get(), "many", wgs.get(), wkbPoint, nullptr);
    const handles::OgrFieldDefn nameField(OGR_Fld_Create("name", OFTString));
    const handles::OgrFieldDefn valueField(OGR_Fld_Create("value", OFTReal));
    // The order of creation fixes the indexes used below: name is 0 and value is 1.
    OGR_L_CreateField(layer, nameField.get(), TRUE);
    OGR_L_CreateField(layer, valueField.get(), TRUE);
    // Used in turn by i % 4, to mix short, Cyrillic, empty and long texts. The null QString is
    // written as an empty text, not as NULL.
    const QString names[] = {QStringLiteral("Tver"), QStringLiteral("Тверь"), QString(),
                             QStringLiteral("a name well past the length of the others")};
    // One transaction around the inserts; otherwise SQLite would commit each of the tens of
    // thousands of rows by itself, which is very slow.
    GDALDatasetStartTransaction(dataset.get(), FALSE);
    for (size_t i = 0; i < fids.size(); ++i) {
        const handles::OgrFeature feature(OGR_F_Create(OGR_L_GetLayerDefn(layer)));
        OGR_F_SetFID(feature.get(), fids[i]);
        OGR_F_SetFieldString(feature.get(), 0, names[i % 4].toUtf8().constData());
        OGR_F_SetFieldDouble(feature.get(), 1, double(i) * 0.25);
        if (i % 13 != 0) {
            OGRGeometryH point = OGR_G_CreateGeometry(wkbPoint);
            // Points form a grid 400 wide, with steps of 0.1 across and 0.01 up. Row 401 lies at
            // 20.1, 40.01, and 40000 rows reach to 59.9, 40.99. The windows tested below are
            // chosen against this grid.
            OGR_G_SetPoint_2D(point, 0, 20 + double(i % 400) * 0.1, 40 + double(i / 400) * 0.01);
            // The feature takes over the geometry here, so it must not be destroyed separately.
            OGR_F_SetGeometryDirectly(feature.get(), point);
        }
        if (OGR_L_CreateFeature(layer, feature.get()) != OGRERR_NONE)
            throw std::runtime_error("GDAL wrote no feature");
    }
    GDALDatasetCommitTransaction(dataset.get());
    return file;
}

void inWalMode(const QString &file)
{
    sqlite3 *raw = nullptr;
    sqlite3_open(file.toUtf8().constData(), &raw);
    // Takes the connection over even when opening failed, since SQLite usually hands out a handle
    // then too, which has to be closed. The WAL mode is recorded in the file and outlasts this
    // connection.
    const handles::SqliteDatabase database(raw);
    sqlite3_exec(raw, "pragma journal_mode = wal", nullptr, nullptr, nullptr);
}

// Ids run from first to first + count - 1. Starting from 1, the row with id n sits at index n - 1
// of a list in id order, which later tests rely on.
std::vector<qlonglong> idsFrom(qlonglong first, qlonglong count)
{
    std::vector<qlonglong> ids;
    for (qlonglong id = first; id < first + count; ++id)
        ids.push_back(id);
    return ids;
}

// Holes everywhere, then ids far beyond the rest: most slices empty, one holding nearly all.
std::vector<qlonglong> sparseIds()
{
    std::vector<qlonglong> ids;
    // Leaves out multiples of 7 and the whole stretch from 9000 to 12500, which makes 22714 ids;
    // the three far ones bring it to 22717. They are added in ascending order.
    for (qlonglong id = 1; id <= 30000; ++id)
        if (id % 7 != 0 && (id < 9000 || id > 12500))
            ids.push_back(id);
    for (const qlonglong far : {1000000000000LL, 1000000000001LL, 4000000000000000LL})
        ids.push_back(far);
    return ids;
}

// GDAL reads an option list up to its closing nullptr, so even the empty list needs one.
const char *const GpkgOptions[] = {nullptr};
const char *const SpatialiteOptions[] = {"SPATIALITE=YES", nullptr};

struct WholeTableCase
{
    const char *name;
    const char *driver;
    const char *const *options;
    std::vector<qlonglong> fids;
    bool wal;
};

TEST(AmbrelWholeTable, everyRowComesOnceInOrderAsGdalReadsIt)
{
    const WholeTableCase cases[] = {
        {"GeoPackage, 40000 ids in a row", "GPKG", GpkgOptions, idsFrom(1, 40000), false},
        {"GeoPackage, holes and far ids", "GPKG", GpkgOptions, sparseIds(), false},
        {"SpatiaLite, 40000 ids in a row", "SQLite", SpatialiteOptions, idsFrom(1, 40000), false},
        {"GeoPackage in WAL mode", "GPKG", GpkgOptions, idsFrom(1, 40000), true},
    };
    for (const WholeTableCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = madeByGdal(c.driver, c.options, c.fids, QStringLiteral("many.db"));
        if (c.wal)
            inWalMode(file);
        const std::vector<Row> expected = gdalManyRows(file);
        // Makes sure that GDAL returns as many rows as were written before its answer is used as
        // the measure.
        ASSERT_EQ(expected.size(), c.fids.size());
        const dp::TablePtr table = openSqliteTable(openSqlite(file, dp::Access_ReadOnly), QStringLiteral("many"));
        ASSERT_TRUE(table);
        // Two reads at once, a row of each in turn, and a third let go part way.
        const dp::CursorPtr first = table->select(dp::QuerySelectAll());
        const dp::CursorPtr second = table->select(dp::QuerySelectAll());
        {
            // This read ends with its block after 5000 rows, before the other two have given any.
            // Dropping it must not disturb them.
            const dp::CursorPtr dropped = table->select(dp::QuerySelectAll());
            for (int i = 0; i < 5000; ++i)
                ASSERT_TRUE(dropped->moveNext());
        }
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_TRUE(first->moveNext()) << "row " << i;
            // ASSERT rather than EXPECT, so that one shifted row ends the test instead of
            // producing a message for each of the rows after it.
            ASSERT_EQ(ourManyRow(*first->item()), expected[i]) << "row " << i;
            ASSERT_TRUE(second->moveNext()) << "row " << i;
            ASSERT_EQ(ourManyRow(*second->item()), expected[i]) << "row " << i;
        }
        EXPECT_FALSE(first->moveNext());
        EXPECT_TRUE(first->atEnd());
        EXPECT_FALSE(second->moveNext());
    }
}

// Rows are kept in the order the cursor gives them. Sorting them here would hide a wrong order
// from the window test.
std::vector<Row> ourRows(const dp::Table &table, const dp::TableQuery &query)
{
    std::vector<Row> rows;
    const dp::CursorPtr cursor = table.select(query);
    while (cursor->moveNext())
        rows.push_back(ourManyRow(*cursor->item()));
    return rows;
}

TEST(AmbrelWholeTable, windowsFindWhatGdalFindsInRowIdOrder)
{
    struct Window
    {
        const char *name;
        QRectF box;
    };
    const Window windows[] = {
        {"inside, edges between points", QRectF(QPointF(25.05, 40.205), QPointF(26.05, 40.305))},
        {"over all points", QRectF(QPointF(19, 39), QPointF(61, 42))},
        {"beside all points", QRectF(QPointF(0, 0), QPointF(1, 1))},
        {"edges through points", QRectF(QPointF(30, 40.5), QPointF(30.5, 40.6))},
    };
    const WholeTableCase files[] = {
        {"GeoPackage, 40000 ids in a row", "GPKG", GpkgOptions, idsFrom(1, 40000), false},
        {"GeoPackage, holes and far ids", "GPKG", GpkgOptions, sparseIds(), false},
        {"SpatiaLite, 40000 ids in a row", "SQLite", SpatialiteOptions, idsFrom(1, 40000), false},
    };
    for (const WholeTableCase &c : files) {
        SCOPED_TRACE(c.name);
        const QString file = madeByGdal(c.driver, c.options, c.fids, QStringLiteral("many.db"));
        const dp::TablePtr table = openSqliteTable(openSqlite(file, dp::Access_ReadOnly), QStringLiteral("many"));
        ASSERT_TRUE(table);
        for (const Window &window : windows) {
            SCOPED_TRACE(window.name);
            const dp::QuerySelectInMbr query(dp::GeoRect(window.box, table->coordSystem()));
            std::vector<Row> gdal = gdalManyRows(file, window.box);
            // Only GDAL's rows are sorted, so the comparison does not depend on the order in which
            // GDAL returns them but does check ours.
            std::sort(gdal.begin(), gdal.end());
            EXPECT_EQ(ourRows(*table, query), gdal);
        }
        // Guards against two empty answers agreeing. Every 13th row has no geometry and is not
        // found by a box: of the 22717 sparse rows 1748 drop out, which leaves 20969, still above
        // the limit.
        EXPECT_GT(ourRows(*table, dp::QuerySelectInMbr(dp::GeoRect(windows[1].box, table->coordSystem()))).size(), 20000u);
    }
}

TEST(AmbrelWholeTable, aSaveOfTheSourceLandsWhileAReadIsPartWayWhichKeepsTheRowsAsTheyWere)
{
    const QString file = madeByGdal("GPKG", GpkgOptions, idsFrom(1, 40000), QStringLiteral("many.gpkg"));
    const std::vector<Row> before = gdalManyRows(file);
    const auto table = std::make_shared<dp::TransactionalTable>(
        std::dynamic_pointer_cast<dp::EditableTable>(openSqliteTable(openSqlite(file), QStringLiteral("many"))));
    // Reads from the wrapped table, beneath the layer that collects edits, so that the provider's
    // own cursor is the one open during the save.
    const dp::CursorPtr reading = table->wrappedTable()->select(dp::QuerySelectAll());
    for (size_t i = 0; i < 100; ++i) {
        ASSERT_TRUE(reading->moveNext());
        ASSERT_EQ(ourManyRow(*reading->item()), before[i]);
    }
    const dp::CursorPtr byId = table->wrappedTable()->select(dp::QuerySelectById({qlonglong(30000)}));
    ASSERT_TRUE(byId->moveNext());
    // The edit is made on a copy, leaving the cursor's own feature as it was read.
    auto changed = std::make_shared<dp::Feature>(*byId->item());
    changed->setAttribute(changed->schema().indexOf(QStringLiteral("name")), QStringLiteral("renamed"));
    table->modifyFeature(changed);
    // Both cursors, the long read and the one by id, are still open at this point; neither may
    // keep the save from going through.
    ASSERT_NO_THROW(table->saveChanges());
    for (size_t i = 100; i < before.size(); ++i) {
        ASSERT_TRUE(reading->moveNext()) << "row " << i;
        // The read passes row 29999, the renamed one, after the save and must still give its old
        // name.
        ASSERT_EQ(ourManyRow(*reading->item()), before[i]) << "row " << i;
    }
    EXPECT_FALSE(reading->moveNext());
    std::vector<Row> after = before;
    // Ids start at 1, so id 30000 is at index 29999. GDAL then confirms the change in the file,
    // and a new cursor must see it as well.
    std::get<1>(after[29999]) = QStringLiteral("renamed");
    EXPECT_EQ(gdalManyRows(file), after);
    const dp::CursorPtr again = table->wrappedTable()->select(dp::QuerySelectAll());
    for (size_t i = 0; i < after.size(); ++i) {
        ASSERT_TRUE(again->moveNext()) << "row " << i;
        ASSERT_EQ(ourManyRow(*again->item()), after[i]) << "row " << i;
    }
}

TEST(AmbrelWholeTable, aReadSeesWhatTheSourcesConnectionSeesInsideItsTransactionAndItsTemporaryTables)
{
    const QString file = madeByGdal("SQLite", SpatialiteOptions, idsFrom(1, 40000), QStringLiteral("many.sqlite"));
    std::vector<Row> expected = gdalManyRows(file);
    useShippedOrvexFactory();
    // Built directly rather than by openSqlite, because the test needs database(), the source's
    // own connection, to run statements on it.
    const auto source =
        std::make_shared<SqliteDataSource>(std::make_shared<dp::FileDefinition>(file, dp::Access_ReadWrite), sqliteProvider());
    const auto table = std::dynamic_pointer_cast<dp::Table>(
        source->openDataObject(std::make_shared<dp::NamedObjectDefinition>(QStringLiteral("many"))));
    ASSERT_TRUE(table);
    // An ASSERT in a lambda leaves only the lambda, so after a failed comparison the test goes on
    // with its next step.
    const auto readsAsExpected = [&](const std::vector<Row> &rows) {
        const dp::CursorPtr cursor = table->select(dp::QuerySelectAll());
        for (size_t i = 0; i < rows.size(); ++i) {
            ASSERT_TRUE(cursor->moveNext()) << "row " << i;
            ASSERT_EQ(ourManyRow(*cursor->item()), rows[i]) << "row " << i;
        }
        EXPECT_FALSE(cursor->moveNext());
    };
    source->database()->exec(QStringLiteral("begin"));
    // Not committed, so only this connection can see the change; a read over another one would
    // still give the old name at index 24999.
    source->database()->exec(QStringLiteral("update many set name = 'changed' where ogc_fid = 25000"));
    std::vector<Row> changed = expected;
    std::get<1>(changed[24999]) = QStringLiteral("changed");
    readsAsExpected(changed);
    source->database()->exec(QStringLiteral("rollback"));
    // A temporary table of the name, which only this connection sees, stands for the file's.
    source->database()->exec(
        QStringLiteral("create temp table many (ogc_fid integer primary key, name, value, GEOMETRY);"
                       "insert into temp.many select * from main.many where ogc_fid <= 20000"));
    // SQLite looks a bare name up among temporary tables before the file's own. The file again
    // holds its 40000 rows after the rollback, so a read ending after 20000 can only have come
    // from the temporary table.
    readsAsExpected(std::vector<Row>(expected.begin(), expected.begin() + 20000));
}

} // namespace
} // namespace norvia::testing
