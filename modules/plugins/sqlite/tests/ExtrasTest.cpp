// Shapes of tables ogr2ogr does not write: two geometry columns, composite
// keys with and without row id, views with and without the key, a table
// without geometry, SRID 0, a style column, NULL geometries, both catalogues.

#include "AmbrelTestSupport.h"

#include <norvia/cs/CoordSystem.h>
#include <norvia/decimal/QDecNumber.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/render/MapBasicRenditionAttributeDefinition.h>

namespace norvia::testing {
namespace {

// Collects the ids in reading order and also checks that count gives the same number for the same
// query, so every caller tests both paths at once.
QList<qlonglong> idsOf(const dp::Table &table, const dp::TableQuery &query)
{
    const dp::CursorPtr cursor = table.select(query);
    QList<qlonglong> ids;
    for (const dp::FeaturePtr &feature : readAll(*cursor))
        ids << feature->id().toLongLong();
    EXPECT_EQ(table.count(query), quint64(ids.size()));
    return ids;
}

// Checks where row ids come from for each kind of key, and that tables whose rows are merely
// numbered open read-only while the others stay editable.
TEST(AmbrelExtras, idsOfKeysRowIdsAndNumberedRows)
{
    const dp::DataSourcePtr source = openSqlite(database("extras.sqlite"));
    struct Case
    {
        const char *table;
        QList<qlonglong> ids;
        bool readOnly;
    };
    const Case cases[] = {
        {"twin", {1, 2}, false},         // integer key
        {"pairs", {1, 2, 3}, false},     // composite key: SQLite's row id, never the key's first column
        {"keyed", {1, 2}, true},         // WITHOUT ROWID and composite: numbered rows
        {"plain", {1, 2}, false},        // no key: row id
        {"twin_keyed", {1, 2}, false},   // a view carrying the table's key
        {"twin_unkeyed", {1, 2}, true},  // a view without it: numbered rows
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        const dp::TablePtr table = openSqliteTable(source, c.table);
        ASSERT_TRUE(table);
        EXPECT_EQ(table->name(), QString::fromLatin1(c.table));
        EXPECT_EQ(idsOf(*table, dp::QuerySelectAll()), c.ids);
        // Comparing two booleans catches both mistakes: a numbered table that is editable and an
        // editable one that opens read-only.
        EXPECT_EQ(table->accessMode() == dp::Access_ReadOnly, c.readOnly);
        // Ids select what they name, numbered rows included.
        EXPECT_EQ(idsOf(*table, dp::QuerySelectById({c.ids.last()})), QList<qlonglong>({c.ids.last()}));
    }
}

TEST(AmbrelExtras, columnTypesAndInternalNames)
{
    const dp::DataSourcePtr source = openSqlite(database("extras.sqlite"));
    const dp::TableSchema plain = openSqliteTable(source, "plain")->tableSchema();
    struct Column
    {
        const char *name;
        int type;
        int length;
    };
    // The entries follow the schema's order. The table has no key, so its row id appears as a
    // fifth attribute after the declared columns.
    const Column columns[] = {{"name", QMetaType::QString, 254}, {"amount", qMetaTypeId<QDecNumber>(), 18},
                              {"weight", QMetaType::Double, 0},  {"born", QMetaType::QString, 254},
                              {"_rowid_", QMetaType::LongLong, 254}};
    // Fatal, because the loop below indexes both the schema and the expected columns up to 4.
    ASSERT_EQ(plain.count(), 5);
    for (int i = 0; i < 5; ++i) {
        const auto *simple = dynamic_cast<const dp::SimpleAttributeDefinition *>(&plain.attribute(i));
        ASSERT_TRUE(simple) << columns[i].name;
        EXPECT_EQ(simple->name(), QString::fromLatin1(columns[i].name));
        EXPECT_EQ(simple->internalName(), QString::fromLatin1(columns[i].name));
        EXPECT_EQ(simple->type(), columns[i].type) << columns[i].name;
        EXPECT_EQ(simple->length(), columns[i].length) << columns[i].name;
    }
    const dp::TablePtr pairs = openSqliteTable(source, "pairs");
    const auto &a = dynamic_cast<const dp::SimpleAttributeDefinition &>(pairs->tableSchema().attribute(0));
    // One column of a composite key may repeat by itself, so it is not reported as unique, yet it
    // cannot be edited.
    EXPECT_FALSE(a.isUnique());
    EXPECT_TRUE(a.isReadOnly());
}

// The table's geometry is attribute 2; the further geometry column, attribute 3, is offered as raw
// bytes that cannot be written.
TEST(AmbrelExtras, aSecondGeometryColumnIsItsStoredValueReadOnly)
{
    const dp::TablePtr twin = openSqliteTable(openSqlite(database("extras.sqlite")), "twin");
    const dp::TableSchema schema = twin->tableSchema();
    ASSERT_EQ(schema.count(), 4);
    EXPECT_TRUE(dynamic_cast<const dp::GeometryAttributeDefinition *>(&schema.attribute(2)));
    const dp::AttributeDefinition &spot = schema.attribute(3);
    EXPECT_EQ(spot.internalName(), QStringLiteral("spot"));
    EXPECT_EQ(spot.type(), int(QMetaType::QByteArray));
    EXPECT_TRUE(spot.isReadOnly());
    const dp::CursorPtr cursor = twin->select(dp::QuerySelectAll());
    const QVector<dp::FeaturePtr> features = readAll(*cursor);
    ASSERT_EQ(features.size(), 2);
    // The second row has bytes in spot but no geometry, which shows that the two columns are read
    // independently and neither stands in for the other.
    EXPECT_FALSE(features[1]->getAttribute(3).toByteArray().isEmpty());
    EXPECT_FALSE(features[1]->getAttribute(2).value<serialization::SerializablePtr>());
}

TEST(AmbrelExtras, rowsWithoutGeometryMatchNoWindowNorObject)
{
    const dp::TablePtr twin = openSqliteTable(openSqlite(database("extras.sqlite")), "twin");
    // This window spans -100 to 100 on both axes. Row 2 is missing from the result because it has
    // no geometry, and idsOf checks that the count leaves it out too.
    EXPECT_EQ(idsOf(*twin, dp::QuerySelectInMbr(dp::GeoRect(QRectF(-100, -100, 200, 200), twin->coordSystem()))),
              QList<qlonglong>({1}));
    // A window from 50 to 51 misses the remaining shape as well, so an empty result has to come
    // back with a count of 0.
    EXPECT_EQ(idsOf(*twin, dp::QuerySelectInMbr(dp::GeoRect(QRectF(50, 50, 1, 1), twin->coordSystem()))),
              QList<qlonglong>());
}

// SRID 0 must still produce a coordinate system object, one that reports itself as non-earth, and
// the coordinates must arrive unchanged.
TEST(AmbrelExtras, sridZeroOpensInANonEarthSystem)
{
    const dp::TablePtr flat = openSqliteTable(openSqlite(database("extras.sqlite")), "flat");
    ASSERT_TRUE(flat->coordSystem());
    EXPECT_TRUE(flat->coordSystem()->isNonEarth());
    const dp::CursorPtr cursor = flat->select(dp::QuerySelectAll());
    const QVector<dp::FeaturePtr> features = readAll(*cursor);
    ASSERT_EQ(features.size(), 2);
    const auto *point = dynamic_cast<const geometry::Geometry *>(
        features[0]->getAttribute(flat->tableSchema().indexOf("geometry")).value<serialization::SerializablePtr>().get());
    ASSERT_TRUE(point);
    // A point's box has no size, so its top left corner is the point itself.
    EXPECT_EQ(point->boundingRect().topLeft(), QPointF(1000, 2000));
}

// Without a stored extent, the table's rectangle keeps the centre of the data and doubles its
// width and height. The grid cases expect one and the same result from three files that hold the
// same data extent.
TEST(AmbrelExtras, aNonEarthTableWithoutAStoredExtentTakesTwiceItsDatasExtent)
{
    struct Case
    {
        const char *file, *table;
        QRectF data;
    } const cases[] = {
        {"extras.sqlite", "flat", QRectF(QPointF(-50, 80), QPointF(1000, 2000))},
        {"layers-wkb.sqlite", "grid", QRectF(QPointF(-300, -2500.75), QPointF(1500, 400))},
        {"layers-wkt.sqlite", "grid", QRectF(QPointF(-300, -2500.75), QPointF(1500, 400))},
        {"unbounded.gpkg", "grid", QRectF(QPointF(-300, -2500.75), QPointF(1500, 400))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.table);
        const dp::TablePtr table = openSqliteTable(openSqlite(database(c.file)), c.table);
        ASSERT_TRUE(table->coordSystem()->isNonEarth());
        // The full width and height of the data are half of the doubled rectangle. For flat the
        // data measure 1050 by 1920 around (475, 1040), so the result runs from (-575, -880) to
        // (1525, 2960).
        const QPointF half(c.data.width(), c.data.height());
        EXPECT_EQ(table->getMBR(), QRectF(c.data.center() - half, c.data.center() + half));
    }
}

// The column is still recognised as a style attribute when no style service is supplied; its
// values then read as null and the rows still come.
TEST(AmbrelExtras, aStyleColumnWithoutAStyleServiceGivesNullStyles)
{
    const dp::TablePtr styled = openSqliteTable(openSqlite(database("extras.sqlite")), "styled");
    const int index = styled->tableSchema().indexOf("MI_STYLE");
    EXPECT_TRUE(dynamic_cast<const render::MapBasicRenditionAttributeDefinition *>(&styled->tableSchema().attribute(index)));
    const dp::CursorPtr cursor = styled->select(dp::QuerySelectAll());
    for (const dp::FeaturePtr &feature : readAll(*cursor))
        EXPECT_FALSE(feature->getAttribute(index).value<serialization::SerializablePtr>());
}

TEST(AmbrelExtras, aTableOnlyGeoPackageCataloguesKeepsItsGeometryAndExtent)
{
    const dp::TablePtr places = openSqliteTable(openSqlite(database("both.gpkg")), "places");
    EXPECT_TRUE(places->isSpatial());
    // The window covers x from 37 to 38 and y from 55 to 56, and count must find two places in it.
    EXPECT_EQ(places->count(dp::QuerySelectInMbr(dp::GeoRect(QRectF(37, 55, 1, 1), places->coordSystem()))), 2u);
    // The contents row is found by the table's name, not by its title.
    EXPECT_NEAR(places->getMBR().left(), -87.9048, 1e-9);
    // Bottom is the larger y of a QRectF, so this checks the northern edge of the extent.
    EXPECT_NEAR(places->getMBR().bottom(), 55.7558, 1e-9);
}

// A real point at the origin has the same box in the index as an empty shape, so the extent cannot
// simply leave such boxes out.
TEST(AmbrelExtras, aPointAtTheOriginCountsInTheIndexExtent)
{
    // SpatiaLite's index gives an empty shape the box of a point at (0, 0).
    const dp::TablePtr origin = openSqliteTable(openSqlite(database("extras.sqlite")), "origin");
    // The extent has to start at (0, 0) itself and reach to (2, 3).
    EXPECT_EQ(origin->getMBR(), QRectF(QPointF(0, 0), QPointF(2, 3)));
}

} // namespace
} // namespace norvia::testing
