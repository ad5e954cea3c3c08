// The predicates behind the dialect's geographic operators, over pairs that
// touch, overlap, nest and lie apart, against SpatiaLite's ST_Intersects,
// ST_Contains and ST_Within, and the centroid ones against ST_Contains of
// the point CentroidX and CentroidY give.

#include "../support/EngineTestSupport.h"

#include <norvia/engine/Engine.h>

#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>

using namespace norvia;

namespace {

// Two shapes as WKT and a label for failure messages. The operator test further down stores only
// b.
struct Pair
{
    const char *what;
    const char *a;
    const char *b;
};

// Each pair separates predicates that agree on simpler shapes. Touching squares intersect but
// contain nothing. The ring's own centroid (2, 2) falls in its hole, so it does not contain the
// centroid of b, yet b contains the ring's. The L's centroid is about (3.37, 3.37), outside the L
// itself but inside a.
const Pair Pairs[] = {
    {"apart", "POLYGON((0 0,1 0,1 1,0 1,0 0))", "POLYGON((5 5,6 5,6 6,5 6,5 5))"},
    {"touching edges", "POLYGON((0 0,1 0,1 1,0 1,0 0))", "POLYGON((1 0,2 0,2 1,1 1,1 0))"},
    {"overlapping", "POLYGON((0 0,2 0,2 2,0 2,0 0))", "POLYGON((1 1,3 1,3 3,1 3,1 1))"},
    {"nested", "POLYGON((0 0,4 0,4 4,0 4,0 0))", "POLYGON((1 1,2 1,2 2,1 2,1 1))"},
    {"nested, reversed", "POLYGON((1 1,2 1,2 2,1 2,1 1))", "POLYGON((0 0,4 0,4 4,0 4,0 0))"},
    {"a ring round the centroid", "POLYGON((0 0,4 0,4 4,0 4,0 0),(1 1,3 1,3 3,1 3,1 1))", "POLYGON((1.5 1.5,2.5 1.5,2.5 2.5,1.5 2.5,1.5 1.5))"},
    {"an L whose centroid lies outside", "POLYGON((0 0,10 0,10 10,0 10,0 0))", "POLYGON((1 1,9 1,9 2,2 2,2 9,1 9,1 1))"},
    {"line across", "POLYGON((0 0,4 0,4 4,0 4,0 0))", "LINESTRING(-1 2,5 2)"},
    {"point inside", "POLYGON((0 0,4 0,4 4,0 4,0 0))", "POINT(1 1)"},
    {"point on the edge", "POLYGON((0 0,4 0,4 4,0 4,0 0))", "POINT(4 1)"},
};

class PredicateFunctionsTest : public ::testing::Test
{
protected:
    void SetUp() override { engine::testing::shippedFactory(); }
    Engine engine{nullptr};
};

} // namespace

TEST_F(PredicateFunctionsTest, PredicatesAgreeWithSpatialite)
{
    // The last check swaps its operands: CentroidWithin(a, b) asks whether b contains the centroid
    // of a, so b goes first in ST_Contains.
    struct Check
    {
        const char *ours;
        const char *spatialite;
    } checks[] = {
        {"GeometryIntersects(a, b)", "ST_Intersects(a, b)"},
        {"GeometryContains(a, b)", "ST_Contains(a, b)"},
        {"GeometryWithin(a, b)", "ST_Within(a, b)"},
        {"ContainsCentroid(a, b)", "ST_Contains(a, MakePoint(CentroidX(b), CentroidY(b), 4326))"},
        {"CentroidWithin(a, b)", "ST_Contains(b, MakePoint(CentroidX(a), CentroidY(a), 4326))"},
    };
    for (const Pair &p : Pairs) {
        for (const Check &c : checks) {
            // The inner select names the two shapes a and b, so the expressions of every check can
            // be used unchanged with every pair.
            const QString sql = QStringLiteral("Select %1, %2 From (Select GeomFromText('%3', 4326) As a, GeomFromText('%4', 4326) As b)")
                                    .arg(QString::fromLatin1(c.ours), QString::fromLatin1(c.spatialite), QString::fromLatin1(p.a),
                                         QString::fromLatin1(p.b));
            QSqlQuery query(engine.engineDatabase());
            ASSERT_TRUE(query.exec(sql) && query.next()) << sql.toStdString() << ": " << query.lastError().text().toStdString();
            // A NULL would read as 0 and match any pair where the peer says no, so it has to be
            // ruled out first.
            ASSERT_FALSE(query.value(0).isNull()) << c.ours << " " << p.what;
            EXPECT_EQ(query.value(0).toInt(), query.value(1).toInt()) << c.ours << ", " << p.what;
        }
    }
}

TEST_F(PredicateFunctionsTest, DialectOperatorsRunAsTheirPredicates)
{
    QSqlQuery query(engine.engineDatabase());
    // The table has no column called obj. The dialect queries below use that name, so they run
    // only if translate turns it into this long column name.
    ASSERT_TRUE(query.exec(QStringLiteral("Create Table shapes (id Integer, cd750f8a9a2b4fac9b9b05eb53795d97 Blob)")));
    // Ids start at 1 and follow the order of Pairs, so id 7 is the L and id 10 the point on the
    // edge.
    int id = 0;
    for (const Pair &p : Pairs) {
        ++id;
        ASSERT_TRUE(query.exec(QStringLiteral("Insert Into shapes Values (%1, GeomFromText('%2', 4326))").arg(id).arg(QString::fromLatin1(p.b))));
    }
    // Each dialect query stands beside the plain SQL it must match. Within goes by the centroid
    // and Entirely Within by the whole shape: the L reaches x = 9, beyond the square of side 4,
    // but its centroid lies inside, so only Within finds it. Partly Within is matched with
    // ST_Intersects.
    struct Case
    {
        const char *dialect;
        const char *sqlite;
    } cases[] = {
        {"Select id From shapes Where obj Intersects GeomFromText('POLYGON((0 0,4 0,4 4,0 4,0 0))', 4326) Order By id",
         "Select id From shapes Where ST_Intersects(cd750f8a9a2b4fac9b9b05eb53795d97, GeomFromText('POLYGON((0 0,4 0,4 4,0 4,0 0))', 4326)) Order By id"},
        {"Select id From shapes Where obj Entirely Within GeomFromText('POLYGON((0 0,4 0,4 4,0 4,0 0))', 4326) Order By id",
         "Select id From shapes Where ST_Within(cd750f8a9a2b4fac9b9b05eb53795d97, GeomFromText('POLYGON((0 0,4 0,4 4,0 4,0 0))', 4326)) Order By id"},
        {"Select id From shapes Where GeomFromText('POLYGON((0 0,4 0,4 4,0 4,0 0))', 4326) Contains Entire obj Order By id",
         "Select id From shapes Where ST_Contains(GeomFromText('POLYGON((0 0,4 0,4 4,0 4,0 0))', 4326), cd750f8a9a2b4fac9b9b05eb53795d97) Order By id"},
        {"Select id From shapes Where obj Within GeomFromText('POLYGON((0 0,4 0,4 4,0 4,0 0))', 4326) Order By id",
         "Select id From shapes Where ST_Contains(GeomFromText('POLYGON((0 0,4 0,4 4,0 4,0 0))', 4326), MakePoint(CentroidX(cd750f8a9a2b4fac9b9b05eb53795d97), CentroidY(cd750f8a9a2b4fac9b9b05eb53795d97), 4326)) Order By id"},
        {"Select id From shapes Where obj Partly Within GeomFromText('POLYGON((0 0,1 0,1 1,0 1,0 0))', 4326) Order By id",
         "Select id From shapes Where ST_Intersects(cd750f8a9a2b4fac9b9b05eb53795d97, GeomFromText('POLYGON((0 0,1 0,1 1,0 1,0 0))', 4326)) Order By id"},
    };
    // Runs a query and joins its first column with commas; the first Intersects query should give
    // 2,3,4,5,6,7,8,9,10. The text depends on row order, which is why each query sorts by id. The
    // lambda reuses the outer query object, so each call discards the previous result.
    auto rows = [&query](const QString &sql) {
        EXPECT_TRUE(query.exec(sql)) << sql.toStdString() << ": " << query.lastError().text().toStdString();
        QStringList out;
        while (query.next())
            out << query.value(0).toString();
        return out.join(QLatin1Char(','));
    };
    for (const Case &c : cases) {
        const QString ours = rows(engine.translate(std::string(c.dialect)));
        // Two empty lists would compare equal, also after a failed query, so every operator must
        // find at least one shape.
        EXPECT_FALSE(ours.isEmpty()) << c.dialect;
        EXPECT_EQ(ours.toStdString(), rows(QString::fromLatin1(c.sqlite)).toStdString()) << c.dialect;
    }
}

TEST_F(PredicateFunctionsTest, CentroidsAndSystems)
{
    QSqlQuery query(engine.engineDatabase());
    // The rectangle of 4 by 2 has its centroid at (2, 1). In the mixed cases the point is in
    // metres and the polygon in degrees, so the point at 37.5 can only be found inside if it is
    // converted first; the one at 39.5 lies east of the edge at 38.
    struct Case
    {
        const char *sql;
        // Predicates answer 1 or 0, which a double holds exactly, so they share this field with
        // the coordinates.
        double expected;
    } cases[] = {
        {"CentroidX(GeomFromText('POLYGON((0 0,4 0,4 2,0 2,0 0))', 4326))", 2.0},
        {"CentroidY(GeomFromText('POLYGON((0 0,4 0,4 2,0 2,0 0))', 4326))", 1.0},
        // Different systems: b is taken into a's.
        {"GeometryContains(GeomFromText('POLYGON((37 55,38 55,38 56,37 56,37 55))', 4326), Transform(GeomFromText('POINT(37.5 55.5)', 4326), 32637))", 1},
        {"GeometryContains(GeomFromText('POLYGON((37 55,38 55,38 56,37 56,37 55))', 4326), Transform(GeomFromText('POINT(39.5 55.5)', 4326), 32637))", 0},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(query.exec(QStringLiteral("Select ") + QString::fromLatin1(c.sql)) && query.next()) << c.sql << ": " << query.lastError().text().toStdString();
        EXPECT_DOUBLE_EQ(query.value(0).toDouble(), c.expected) << c.sql;
    }
}
