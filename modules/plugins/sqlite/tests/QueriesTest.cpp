// The five query kinds beside GDAL on the same files: windows (points as
// GDAL's spatial filter; lines and polygons by their envelopes), objects
// (GDAL's intersection test), filters, ids; every count equals its
// selection's length. Indexed files (GeoPackage rtree, SpatiaLite index)
// and unindexed ones answer alike.

#include "AmbrelTestSupport.h"

#include <norvia/dp/LinkedObject.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/handles/Handles.h>
#include <norvia/testing/GdalPeer.h>

#include <set>

namespace norvia::testing {
namespace {

const char *const files[] = {"layers.gpkg", "layers-spatialite.sqlite", "layers-wkb.sqlite", "layers-wkt.sqlite"};
const char *const layers[] = {"places", "roads", "areas"};

using Ids = std::set<long long>;

// Doubles as a check of count against select. The ids go into a set, so a row returned twice
// breaks the equality too: ids 1, 2, 2 make a set of two against a count of three. A mismatch is
// reported without stopping, and the caller still gets its ids.
Ids idsOf(const dp::Table &table, const dp::TableQuery &query)
{
    const dp::CursorPtr cursor = table.select(query);
    Ids ids;
    for (const dp::FeaturePtr &feature : readAll(*cursor))
        ids.insert(feature->id().toLongLong());
    EXPECT_EQ(table.count(query), quint64(ids.size())) << query.description().toStdString();
    return ids;
}

// The features GDAL reads that pass the test.
Ids gdalIds(const char *file, const char *layer, const std::function<bool(OGRFeatureH)> &passes)
{
    handles::GdalDataset dataset(GDALOpenEx(database(file).toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    OGRLayerH peer = GDALDatasetGetLayerByName(dataset.get(), layer);
    Ids ids;
    OGR_L_ResetReading(peer);
    while (OGRFeatureH raw = OGR_L_GetNextFeature(peer)) {
        // GDAL hands the feature over to the caller, so the handle takes it and releases it at the
        // end of each pass, whether or not its id is kept.
        const handles::OgrFeature feature(raw);
        if (passes(feature.get()))
            ids.insert(OGR_F_GetFID(feature.get()));
    }
    return ids;
}

// Each rectangle is x, y, width, height in longitude and latitude, so top() is the southern edge
// and bottom() the northern one: the first window runs from 37 to 38 and from 55 to 56.
const QRectF windows[] = {
    QRectF(37, 55, 1, 1),              // Moscow and the point on its corner
    QRectF(37.6173, 55.7558, 0, 0),    // exactly one stored point: float32 index bounds must not lose it
    QRectF(30, 50, 10, 10),            // a region
    QRectF(-180, -90, 360, 180),       // the whole earth
    QRectF(37.45, 55.45, 0.2, 0.2),    // inside the ring's hole
    QRectF(100, 10, 5, 5),             // nothing there
};

TEST(AmbrelQueries, windowsMatchTheEnvelopeTest)
{
    for (const char *file : files) {
        const dp::DataSourcePtr source = openSqlite(database(file));
        for (const char *layer : layers) {
            const dp::TablePtr table = openSqliteTable(source, layer);
            for (const QRectF &window : windows) {
                SCOPED_TRACE(std::string(file) + " " + layer + " " +
                             QStringLiteral("%1 %2 %3 %4").arg(window.x()).arg(window.y()).arg(window.width()).arg(window.height()).toStdString());
                const Ids expected = gdalIds(file, layer, [&](OGRFeatureH feature) {
                    OGRGeometryH geometry = OGR_F_GetGeometryRef(feature);
                    // A row without a shape cannot meet a window, and an empty shape has no
                    // envelope worth comparing, so both drop out before the envelope is taken.
                    if (!geometry || OGR_G_IsEmpty(geometry))
                        return false;
                    OGREnvelope e;
                    OGR_G_GetEnvelope(geometry, &e);
                    // The comparisons are closed, so touching counts. For the zero-size window
                    // left and right are both 37.6173, and a point stored there has MinX and MaxX
                    // equal to that; strict comparisons would lose it.
                    return e.MinX <= window.right() && e.MaxX >= window.left() && e.MinY <= window.bottom() &&
                           e.MaxY >= window.top();
                });
                EXPECT_EQ(idsOf(*table, dp::QuerySelectInMbr(dp::GeoRect(window, table->coordSystem()))), expected);
            }
        }
    }
}

TEST(AmbrelQueries, objectsMatchGdalsIntersection)
{
    const char *const shapes[] = {
        "POLYGON ((37.5 55.5, 37.7 55.5, 37.7 55.9, 37.5 55.9, 37.5 55.5))", // Moscow, inside the ring's hole
        "POLYGON ((36.5 54.5, 37.0 54.5, 37.0 55.0, 36.5 55.0, 36.5 54.5))", // inside the triangle only
        "LINESTRING (37.0 54.0, 38.0 56.0)",
        "POLYGON ((-100 -10, 0 -10, 0 50, -100 50, -100 -10))",
    };
    for (const char *file : files) {
        const dp::DataSourcePtr source = openSqlite(database(file));
        for (const char *layer : layers) {
            const dp::TablePtr table = openSqliteTable(source, layer);
            for (const char *shape : shapes) {
                SCOPED_TRACE(std::string(file) + " " + layer + " " + shape);
                const handles::OgrGeometry probe = gdalGeometry(QString::fromLatin1(shape));
                const Ids expected = gdalIds(file, layer, [&](OGRFeatureH feature) {
                    // The reference belongs to the feature and must not be freed here. It is null
                    // for a row without geometry, which has to be ruled out before GDAL is asked.
                    OGRGeometryH geometry = OGR_F_GetGeometryRef(feature);
                    return geometry && OGR_G_Intersects(geometry, probe.get());
                });
                // Built from the same text as the probe and placed in the table's own coordinate
                // system, so both sides compare the same numbers.
                std::shared_ptr<const geometry::Geometry> object =
                    geometry::GeometryFactory::fromWkt(QString::fromLatin1(shape), table->coordSystem());
                EXPECT_EQ(idsOf(*table, dp::QuerySelectInObject(object)), expected);
            }
        }
    }
}

TEST(AmbrelQueries, filtersAndIdsMatchGdal)
{
    struct Filter
    {
        const char *layer;
        const char *condition;
    };
    // Each condition goes unchanged both to GDAL and to the table, so it must be SQL that both
    // accept. The doubled quote in 'O''Hare' stands for a single one.
    const Filter filters[] = {
        {"places", "code > 2"},
        {"places", "name = 'O''Hare' or height > 1000"},
        {"places", "name is null"},
        {"roads", "lanes >= 2"},
        {"areas", "zone like 'tri%'"},
    };
    for (const char *file : files) {
        const dp::DataSourcePtr source = openSqlite(database(file));
        for (const Filter &filter : filters) {
            SCOPED_TRACE(std::string(file) + " " + filter.layer + " " + filter.condition);
            const dp::TablePtr table = openSqliteTable(source, filter.layer);
            handles::GdalDataset dataset(
                GDALOpenEx(database(file).toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
            OGRLayerH peer = GDALDatasetGetLayerByName(dataset.get(), filter.layer);
            // Fatal, because after a refused filter the ids GDAL reads would not be the ones the
            // condition selects.
            ASSERT_EQ(OGR_L_SetAttributeFilter(peer, filter.condition), OGRERR_NONE);
            Ids expected;
            while (OGRFeatureH raw = OGR_L_GetNextFeature(peer)) {
                expected.insert(OGR_F_GetFID(raw));
                OGR_F_Destroy(raw);
            }
            EXPECT_EQ(idsOf(*table, dp::QuerySelectWithFilter(QString::fromLatin1(filter.condition))), expected);
        }
        const dp::TablePtr places = openSqliteTable(source, "places");
        // Id 999 is expected to match no row and to drop out without an error, from the count as
        // well, since idsOf compares the two.
        EXPECT_EQ(idsOf(*places, dp::QuerySelectById({2, 4, 999})), Ids({2, 4})) << file;
        // An empty list must select nothing; it may not turn into a query without a condition,
        // which would return the whole table.
        EXPECT_EQ(idsOf(*places, dp::QuerySelectById({})), Ids()) << file;
    }
}

TEST(AmbrelQueries, freeQueriesTakeConditionsAsSubSelects)
{
    const dp::DataSourcePtr source = openSqlite(database("layers.gpkg"));
    struct Case
    {
        const char *sql;
        const char *filter;
        Ids ids;
    };
    // The filter has to apply to the finished result of the statement. Pasted on as text, the
    // first would land behind limit 4 and the third behind order by, which is not valid SQL, and
    // the "or" in the second would mix with the statement's own where.
    const Case cases[] = {
        {"select * from places where code < 6 limit 4", "code = 1 or code = 5", {1}},
        {"select * from places where code in (select code from places where height > 150)", "code <> 3 or name is null",
         {1, 2}},
        {"select fid, name from places order by name desc", "name like 'T%' or fid = 2", {2, 5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        const auto table = std::dynamic_pointer_cast<dp::Table>(source->openDataObject(
            std::make_shared<dp::SqlObjectDefinition>(QString::fromLatin1(c.sql), QStringLiteral("query"))));
        ASSERT_TRUE(table);
        EXPECT_EQ(idsOf(*table, dp::QuerySelectWithFilter(QString::fromLatin1(c.filter))), c.ids);
        // Without a filter the count must still respect the statement itself: for the first case
        // it may not exceed its limit of four.
        EXPECT_EQ(table->count(dp::QuerySelectAll()), quint64(readAll(*table->select(dp::QuerySelectAll())).size()));
    }
}

TEST(AmbrelQueries, pagesOfASelection)
{
    const dp::TablePtr places = openSqliteTable(openSqlite(database("layers.gpkg")), "places");
    const dp::CursorPtr page = places->select(dp::QuerySelectAll(), utils::PageRange(2, 3));
    QList<long long> ids;
    for (const dp::FeaturePtr &feature : readAll(*page))
        ids << feature->id().toLongLong();
    // The range skips two rows and takes the next three. A list is compared rather than a set, so
    // the order within the page counts too.
    EXPECT_EQ(ids, QList<long long>({3, 4, 5}));
}

TEST(AmbrelQueries, aSelectionReadsOnAfterItsTableAndSourceAreGone)
{
    dp::CursorPtr cursor;
    quint64 expected = 0;
    {
        // The table and the temporary source pointer both go with this block, which leaves the
        // cursor as the one thing still held here. The expected number has to be taken before
        // that.
        const dp::TablePtr places = openSqliteTable(openSqlite(database("layers.gpkg")), "places");
        expected = places->count(dp::QuerySelectAll());
        cursor = places->select(dp::QuerySelectAll());
    }
    ASSERT_GT(expected, 0u);
    EXPECT_EQ(quint64(readAll(*cursor).size()), expected);
    EXPECT_TRUE(cursor->atEnd());
    EXPECT_FALSE(cursor->moveNext());
}

} // namespace
} // namespace norvia::testing
