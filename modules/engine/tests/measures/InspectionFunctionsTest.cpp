// Kind codes and counts of geometries through SQL, against SpatiaLite where
// it counts the same (rings, points, shortest lines).

#include "../support/EngineTestSupport.h"

#include <norvia/engine/Engine.h>

#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>

using namespace norvia;

namespace {

class InspectionFunctionsTest : public ::testing::Test
{
protected:
    void SetUp() override { engine::testing::shippedFactory(); }
    // Turns every outcome into text, so numbers, NULL and errors can all be compared with a plain
    // string and show up readably when a test fails. The caller passes only the expression; Select
    // is added here. A query without a row also comes back as an error.
    QString value(const QString &sql) const
    {
        QSqlQuery query(engine.engineDatabase());
        if (!query.exec(QStringLiteral("Select ") + sql) || !query.next())
            return QStringLiteral("error: ") + query.lastError().databaseText();
        // NULL is tested first, since its toString() would be an empty string and look like empty
        // text.
        return query.value(0).isNull() ? QStringLiteral("NULL") : query.value(0).toString();
    }
    Engine engine{nullptr};
};

// The text goes between single quotes as it is, so it must not contain one.
QString geom(const char *wkt) { return QStringLiteral("GeomFromText('%1', 4326)").arg(QString::fromLatin1(wkt)); }

} // namespace

TEST_F(InspectionFunctionsTest, KindsAndCounts)
{
    // Two rings of four distinct corners each, written with five positions because WKT repeats the
    // first. The cases below expect 8 nodes, 8 segments and 2 contours from it.
    const char *holed = "POLYGON((0 0,4 0,4 4,0 4,0 0),(1 1,2 1,2 2,1 2,1 1))";
    // The codes depend on shape as well as type: a line of two points gives 3, while a longer line
    // or a multi-line gives 4. Segments are counted within each part, so lines of three and two
    // points give 2 + 1 = 3. NULL and plain text count as 0, not as an error.
    struct Case
    {
        QString sql;
        const char *expected;
    } cases[] = {
        {"ObjInfoType(" + geom("POINT(1 2)") + ")", "5"},
        {"ObjInfoType(" + geom("LINESTRING(0 0,1 1)") + ")", "3"},
        {"ObjInfoType(" + geom("LINESTRING(0 0,1 1,2 0)") + ")", "4"},
        {"ObjInfoType(" + geom("MULTILINESTRING((0 0,1 1),(2 2,3 3))") + ")", "4"},
        {"ObjInfoType(" + geom(holed) + ")", "7"},
        {"ObjInfoType(" + geom("MULTIPOLYGON(((0 0,1 0,1 1,0 0)),((5 5,6 5,6 6,5 5)))") + ")", "7"},
        {"ObjInfoType(" + geom("MULTIPOINT(1 1,2 2)") + ")", "11"},
        {"ObjInfoType(" + geom("GEOMETRYCOLLECTION(POINT(1 1),LINESTRING(0 0,1 1))") + ")", "12"},
        {"ObjInfoType(NULL)", "0"},
        {"ObjectCount(" + geom("MULTIPOLYGON(((0 0,1 0,1 1,0 0)),((5 5,6 5,6 6,5 5)))") + ")", "2"},
        {"ObjectCount(" + geom(holed) + ")", "1"},
        {"ObjectCount('text')", "0"},
        {"ObjectNodesCount(" + geom(holed) + ")", "8"},
        {"ObjectNodesCount(" + geom("LINESTRING(0 0,1 1,2 0)") + ")", "3"},
        {"ObjectNodesCount(NULL)", "0"},
        {"ObjectContourCount(" + geom(holed) + ")", "2"},
        {"ObjectContourCount(" + geom("LINESTRING(0 0,1 1,2 0)") + ")", "0"},
        {"ObjectSegmentCount(" + geom(holed) + ")", "8"},
        {"ObjectSegmentCount(" + geom("MULTILINESTRING((0 0,1 1,2 2),(2 2,3 3))") + ")", "3"},
        {"HasPoints(" + geom(holed) + ")", "0"},
        {"HasPoints(" + geom("GEOMETRYCOLLECTION(POINT(1 1),POLYGON((0 0,1 0,1 1,0 0)))") + ")", "1"},
        {"HasPoints(" + geom("MULTIPOINT(1 1,2 2)") + ")", "1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(value(c.sql).toStdString(), c.expected) << c.sql.toStdString();
    // Rings and vertices as SpatiaLite counts them (it counts each closing vertex).
    EXPECT_EQ(value("ObjectContourCount(" + geom(holed) + ")"), value("ST_NRings(" + geom(holed) + ")"));
    // For the holed polygon this is 8 + 2 = 10: adding one per ring restores the closing vertices
    // our count leaves out.
    EXPECT_EQ(value("ObjectNodesCount(" + geom(holed) + ") + ObjectContourCount(" + geom(holed) + ")"), value("ST_NPoints(" + geom(holed) + ")"));
}

TEST_F(InspectionFunctionsTest, NearestPointsAndResemblance)
{
    const QString a = geom("POLYGON((0 0,4 0,4 4,0 4,0 0))");
    const QString b = geom("POINT(6 1)");
    // The nearest point of the square to (6, 1) is (4, 1) on its right edge. The comparison is of
    // text, so the line must also run in the same direction, from a to b.
    EXPECT_EQ(value("ST_AsText(FromNorGeo(NearestPoints(" + a + ", " + b + ")))"), value("ST_AsText(ST_ShortestLine(" + a + ", " + b + "))"));
    // No resemblance extension: a copy of the geometry.
    EXPECT_EQ(value("ST_AsText(FromNorGeo(Resemblance(" + a + ")))"), value("ST_AsText(" + a + ")"));
}
