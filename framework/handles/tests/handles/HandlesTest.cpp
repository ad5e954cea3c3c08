// The handles free what they own, once, and leave a null handle alone.

#include <norvia/handles/Handles.h>

#include <gtest/gtest.h>

using namespace norvia::handles;

TEST(Handles, FreeWhatTheyOwnWithTheLibrarysDestructor)
{
    OgrGeometry point(OGR_G_CreateGeometry(wkbPoint));
    ASSERT_TRUE(point);
    OGR_G_SetPoint_2D(point.get(), 0, 1, 2);
    CplText wkt;
    {
        // The library writes its result through a char **, which a handle can't offer, so a raw
        // pointer receives the text and the handle takes it over at once.
        char *text = nullptr;
        OGR_G_ExportToWkt(point.get(), &text);
        wkt.reset(text);
    }
    EXPECT_STREQ(wkt.get(), "POINT (1 2)");

    // Declared before the statement: locals go in reverse order, so the statement is finalized
    // before its database is closed.
    SqliteDatabase db;
    {
        sqlite3 *raw = nullptr;
        ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
        db.reset(raw);
    }
    SqliteStatement statement;
    {
        sqlite3_stmt *raw = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db.get(), "select 6 * 7", -1, &raw, nullptr), SQLITE_OK);
        statement.reset(raw);
    }
    ASSERT_EQ(sqlite3_step(statement.get()), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(statement.get(), 0), 42);
}

TEST(Handles, GeosObjectsCarryTheirContext)
{
    // Declared first and so destroyed last: the reader and the geometries free themselves through
    // this context.
    GeosContext context = makeGeosContext();
    GeosWktReader reader = geosOwn<GeosWktReader>(context.get(), GEOSWKTReader_create_r(context.get()));
    GeosGeometry polygon = geosOwn<GeosGeometry>(
        context.get(), GEOSWKTReader_read_r(context.get(), reader.get(), "POLYGON ((0 0, 2 0, 2 2, 0 2, 0 0))"));
    ASSERT_TRUE(polygon);
    double area = 0;
    // GEOSArea_r returns 1 on success and puts the area into its last argument.
    ASSERT_EQ(GEOSArea_r(context.get(), polygon.get(), &area), 1);
    EXPECT_DOUBLE_EQ(area, 4);
    // Moving takes the deleter along with the pointer, so the new owner frees the geometry in the
    // right context.
    GeosGeometry moved = std::move(polygon);
    EXPECT_FALSE(polygon);
    EXPECT_EQ(moved.get_deleter().context, context.get());
}

TEST(Handles, ProjObjectsAndNullHandles)
{
    ProjContext context(proj_context_create());
    ProjObject crs(proj_create(context.get(), "EPSG:4326"));
    ASSERT_TRUE(crs);
    EXPECT_EQ(proj_get_type(crs.get()), PJ_TYPE_GEOGRAPHIC_2D_CRS);
    ProjObject none;
    none.reset(); // no destructor call on null
    GdalDataset noDataset;
    EXPECT_FALSE(noDataset);
}
