// Buffers and centroids through SQL: cartesian buffers against SpatiaLite's
// ST_Buffer and the closed forms of flat and square caps, spherical buffers
// against the circle they stand for, a plane without a code, centroids
// of every type against GEOS through SpatiaLite and a grid search for the
// pole of inaccessibility, and the blob kind a centroid is written in.

#include "../support/EngineTestSupport.h"

#include <norvia/engine/Engine.h>
#include <norvia/engine/EngineConversions.h>
#include <norvia/geometry/GeometryFactory.h>

#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

using namespace norvia;

namespace {

class BufferCentroidTest : public ::testing::Test
{
protected:
    void SetUp() override { engine::testing::shippedFactory(); }
    // Returns the first column of the first row, or an invalid variant if the statement fails or
    // gives no row. With error set, the message goes there and the caller judges it; without it
    // the failure is recorded here, so callers can convert the result straight away.
    QVariant eval(const QString &sql, QString *error = nullptr, const QVariant &bound = QVariant()) const
    {
        QSqlQuery query(engine.engineDatabase());
        query.prepare(sql);
        // An invalid variant means that the statement has no placeholder, so it cannot serve to
        // bind NULL.
        if (bound.isValid())
            query.addBindValue(bound);
        if (!query.exec() || !query.next()) {
            if (error)
                *error = query.lastError().databaseText();
            else
                ADD_FAILURE() << sql.toStdString() << ": " << query.lastError().text().toStdString();
            return QVariant();
        }
        return query.value(0);
    }
    // Reduces an expression to an error, NULL or value, for checks where the kind of result is
    // enough. The message is the database's own text without Qt's part, so a test can compare it
    // whole.
    QString outcome(const QString &sql, const QVariant &bound = QVariant()) const
    {
        QString error;
        const QVariant value = eval(QStringLiteral("Select ") + sql, &error, bound);
        if (!error.isEmpty())
            return QStringLiteral("error: ") + error;
        return value.isNull() ? QStringLiteral("NULL") : QStringLiteral("value");
    }
    Engine engine{nullptr};
};

} // namespace

TEST_F(BufferCentroidTest, APlaneWithoutACodeAndAUnitBuffer)
{
    // A geometry in a plane without a code, in the engine's own blob.
    const QByteArray plane = engine::toNorGeo(
        std::shared_ptr<const geometry::Geometry>(geometry::GeometryFactory::fromWkt(QStringLiteral("POINT(1 2)"), engine::testing::nonEarthPlan())),
        engine.cache());
    // The bound blob brings its system along, since there is no code by which the SQL text could
    // name it. The cases check that a buffer comes out, not its shape.
    struct Case
    {
        QString sql;
        QVariant bound;
        QString expected;
    } cases[] = {
        {"Buffer(?, 12, 5)", plane, "value"},
        {"Buffer(MakePoint(1, 2, 4326), 12, 5, 'm')", {}, "value"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(outcome(c.sql, c.bound).toStdString(), c.expected.toStdString()) << c.sql.toStdString();
}

TEST_F(BufferCentroidTest, CartesianBuffersAgreeWithSpatialiteAndClosedForms)
{
    // Both sides are SQL expressions for an area, and relative scales the tolerance by the peer:
    // 1e-12 of 20000 is 2e-8 square metres.
    struct Case
    {
        // The resolution counts segments round the whole circle and the peer counts them by
        // quadrant, so 12 stands against 3 and 100 against 25. Likewise 0.02 km stands against 20
        // metres.
        const char *ours;
        const char *peer;
        // With w = 10 the closed forms are 2 * 10 * 1000 = 20000 for flat ends, 20 * 1020 = 20400
        // for square ones, 1020 * 1020 = 1040400 for mitred corners and 980 * 980 = 960400 inward.
        // A negative width shrinks a polygon, but the line with flat ends keeps its 20000. Cap
        // names may have spaces around them and differ in letter case.
        double relative;
    } cases[] = {
        // Resolution 32 is 8 quadrant segments; SpatiaLite's third argument is the segment count.
        {"CartesianArea(CartesianBuffer(GeomFromText('POINT(500000 6000000)', 32637), 32, 100, 'm'), 'sq m')",
         "ST_Area(ST_Buffer(GeomFromText('POINT(500000 6000000)', 32637), 100, 8))", 1e-9},
        {"CartesianArea(Buffer(GeomFromText('POLYGON((0 0,1000 0,1000 500,0 500,0 0))', 32637), 12, 50, 'm'), 'sq m')",
         "ST_Area(ST_Buffer(GeomFromText('POLYGON((0 0,1000 0,1000 500,0 500,0 0))', 32637), 50, 3))", 1e-9},
        {"CartesianArea(Buffer(GeomFromText('LINESTRING(0 0,1000 0,1000 800)', 28407), 100, 0.02, 'km'), 'sq m')",
         "ST_Area(ST_Buffer(GeomFromText('LINESTRING(0 0,1000 0,1000 800)', 28407), 20, 25))", 1e-9},
        // Flat and square ends of a straight line: 2wL and 2w(L + 2w).
        {"CartesianArea(Buffer(GeomFromText('LINESTRING(0 0,1000 0)', 32637), 12, 10, 'm', ' FLAT '), 'sq m')", "20000", 1e-12},
        {"CartesianArea(Buffer(GeomFromText('LINESTRING(0 0,1000 0)', 32637), 12, 10, 'm', 2), 'sq m')", "20000", 1e-12},
        {"CartesianArea(Buffer(GeomFromText('LINESTRING(0 0,1000 0)', 32637), 12, 10, 'm', ' Square '), 'sq m')", "20400", 1e-12},
        {"CartesianArea(Buffer(GeomFromText('LINESTRING(0 0,1000 0)', 32637), 12, -10, 'm', 'flat'), 'sq m')", "20000", 1e-12},
        // Round is the default for anything unknown.
        {"CartesianArea(Buffer(GeomFromText('LINESTRING(0 0,1000 0)', 32637), 12, 10, 'm', 'none'), 'sq m')",
         "CartesianArea(Buffer(GeomFromText('LINESTRING(0 0,1000 0)', 32637), 12, 10, 'm', 7), 'sq m')", 1e-12},
        // Mitre joins keep the corner of a square: (1000 + 2w)^2.
        {"CartesianArea(Buffer(GeomFromText('POLYGON((0 0,1000 0,1000 1000,0 1000,0 0))', 32637), 12, 10, 'm', 'round', 'MITER'), 'sq m')", "1040400", 1e-12},
        {"CartesianArea(Buffer(GeomFromText('POLYGON((0 0,1000 0,1000 1000,0 1000,0 0))', 32637), 12, 10, 'm', 'round', 'mitre'), 'sq m')", "1040400", 1e-12},
        // An inward buffer of a polygon.
        {"CartesianArea(Buffer(GeomFromText('POLYGON((0 0,1000 0,1000 1000,0 1000,0 0))', 32637), 12, -10, 'm'), 'sq m')", "960400", 1e-12},
        // Without a unit the width is in the coordinates' unit.
        {"CartesianArea(Buffer(GeomFromText('LINESTRING(0 0,1000 0)', 32637), 12, 10, '', 'flat'), 'sq m')", "20000", 1e-12},
    };
    for (const Case &c : cases) {
        // A failed statement is recorded by eval and reads as 0 here, so the cases after it still
        // run.
        const double ours = eval(QStringLiteral("Select ") + QString::fromLatin1(c.ours)).toDouble();
        const double peer = eval(QStringLiteral("Select ") + QString::fromLatin1(c.peer)).toDouble();
        EXPECT_NEAR(ours, peer, c.relative * std::abs(peer)) << c.ours;
    }
    // A resolution of 0 or NULL is 3 segments a quadrant.
    EXPECT_DOUBLE_EQ(eval(QStringLiteral("Select CartesianArea(Buffer(MakePoint(0, 0, 32637), NULL, 10, 'm'), 'sq m')")).toDouble(),
                     eval(QStringLiteral("Select ST_Area(ST_Buffer(MakePoint(0, 0, 32637), 10, 3))")).toDouble());
    // EXPECT_DOUBLE_EQ allows only four units in the last place, so the default has to give the
    // same twelve-cornered polygon, with an area of 12 / 2 * 100 * sin(30°) = 300.
    EXPECT_DOUBLE_EQ(eval(QStringLiteral("Select CartesianArea(Buffer(MakePoint(0, 0, 32637), 0, 10, 'm'), 'sq m')")).toDouble(),
                     eval(QStringLiteral("Select ST_Area(ST_Buffer(MakePoint(0, 0, 32637), 10, 3))")).toDouble());
}

TEST_F(BufferCentroidTest, SphericalBuffersAreCirclesOnTheGround)
{
    // 100 quadrant segments: the polygon of 400 corners at 1 km from the centre.
    const double corners = 400;
    // The area of a regular polygon with n corners is n / 2 * r * r * sin(2π / n), here about
    // 3141463 square metres. The full circle has 3141593, so the two differ by 4e-5 of the area,
    // less than the tolerance of 1e-4.
    const double expected = corners / 2 * 1000.0 * 1000.0 * std::sin(2 * M_PI / corners);
    // One centre in each hemisphere and one in projected coordinates, where the circle still has
    // to be measured on the ground and not in the plane of the projection.
    for (const char *centre : {"MakePoint(37.6, 55.75, 4326)", "MakePoint(-70, -60, 4326)", "Transform(MakePoint(37.6, 55.75, 4326), 32637)"}) {
        const double area = eval(QStringLiteral("Select SphericalArea(SphericalBuffer(%1, 400, 1, 'km'), 'sq m')").arg(QString::fromLatin1(centre))).toDouble();
        EXPECT_NEAR(area, expected, expected * 1e-4) << centre;
    }
}

TEST_F(BufferCentroidTest, CentroidsOfEveryType)
{
    // Two arms one unit wide with areas 10 and 9. The centre of mass has x = (10 * 5 + 9 * 0.5) /
    // 19 = 2.87 and the same y, beyond both arms, so a mass centroid and a point on the surface
    // cannot be confused.
    const QString lShape = QStringLiteral("GeomFromText('POLYGON((0 0,10 0,10 1,1 1,1 10,0 10,0 0))', 4326)");
    struct Case
    {
        // Unknown type names share one default, which for this shape is the point on the surface.
        // The type is not trimmed: ' mass' with its space counts as unknown, unlike the cap names
        // of Buffer. A centroid set by SetCentroid is returned for 'native' and also when no type
        // is given.
        QString ours;
        QString peer;
    } cases[] = {
        {"ST_AsText(Centroid(" + lShape + ", 'MASS'))", "ST_AsText(ST_Centroid(" + lShape + "))"},
        {"ST_AsText(Centroid(" + lShape + ", 'surface'))", "ST_AsText(ST_PointOnSurface(" + lShape + "))"},
        {"ST_AsText(Centroid(" + lShape + ", 'PointOnSurface'))", "ST_AsText(ST_PointOnSurface(" + lShape + "))"},
        {"ST_AsText(Centroid(" + lShape + ", 'convex'))", "ST_AsText(ST_Centroid(ST_ConvexHull(" + lShape + ")))"},
        {"ST_AsText(Centroid(" + lShape + ", 'torvel'))", "ST_AsText(Centroid(" + lShape + ", 'xyz'))"},
        {"ST_AsText(Centroid(" + lShape + ", ' mass'))", "ST_AsText(Centroid(" + lShape + ", 'torvel'))"},
        // The mass centroid of the L lies outside it: the point inside is the one on the surface.
        {"ST_AsText(Centroid(" + lShape + ", 'torvel'))", "ST_AsText(ST_PointOnSurface(" + lShape + "))"},
        {"ST_Within(Centroid(" + lShape + ", 'diagonal'), " + lShape + ")", "1"},
        {"ST_AsText(Centroid(MakePoint(3, 4, 4326)))", "'POINT(3 4)'"},
        {"ST_AsText(Centroid(SetCentroid(" + lShape + ", 5, 0.5), 'native'))", "'POINT(5 0.5)'"},
        {"ST_AsText(Centroid(SetCentroid(" + lShape + ", 5, 0.5)))", "'POINT(5 0.5)'"},
        {"ST_Srid(Centroid(" + lShape + "))", "4326"},
    };
    for (const Case &c : cases) {
        QSqlQuery query(engine.engineDatabase());
        ASSERT_TRUE(query.exec(QStringLiteral("Select %1, %2").arg(c.ours, c.peer)) && query.next())
            << c.ours.toStdString() << ": " << query.lastError().text().toStdString();
        // Compared as text, so that the number from ST_Within or ST_Srid and a POINT text go
        // through the same check.
        EXPECT_EQ(query.value(0).toString().toStdString(), query.value(1).toString().toStdString()) << c.ours.toStdString();
    }
}

TEST_F(BufferCentroidTest, PoleOfInaccessibilityAgainstAGridSearch)
{
    // A bracket whose two inner corners, (3, 2) and (3, 8), allow the largest circles, of radius 5
    // - sqrt(12) = 1.54, one near the bottom left and one near the top left. As both are equally
    // good, the test compares distances to the boundary and not coordinates.
    const QString shape = QStringLiteral("GeomFromText('POLYGON((0 0,10 0,10 2,3 2,3 8,6 8,6 10,0 10,0 0))', 32637)");
    const double x = eval(QStringLiteral("Select ST_X(Centroid(%1, 'pole'))").arg(shape)).toDouble();
    const double y = eval(QStringLiteral("Select ST_Y(Centroid(%1, 'pole'))").arg(shape)).toDouble();
    // The point goes back into SQL as text, and 17 significant digits keep it the same double.
    const double ours = eval(QStringLiteral("Select ST_Distance(ST_Boundary(%1), MakePoint(%2, %3, 32637))").arg(shape).arg(x, 0, 'g', 17).arg(y, 0, 'g', 17)).toDouble();
    double best = 0;
    // 100 by 100 points. Starting at 0.05 keeps them off the edges, which lie on whole numbers, so
    // ST_Within has no borderline cases.
    for (double gx = 0.05; gx < 10; gx += 0.1) {
        for (double gy = 0.05; gy < 10; gy += 0.1) {
            const QString p = QStringLiteral("MakePoint(%1, %2, 32637)").arg(gx).arg(gy);
            // Distance to the boundary is also large outside: (7, 5) lies in the gap of the
            // bracket, 3 units from the nearest edge, and would beat the points inside.
            if (eval(QStringLiteral("Select ST_Within(%1, %2)").arg(p, shape)).toInt() == 1)
                best = std::max(best, eval(QStringLiteral("Select ST_Distance(ST_Boundary(%1), %2)").arg(shape, p)).toDouble());
        }
    }
    EXPECT_EQ(eval(QStringLiteral("Select ST_Within(Centroid(%1, 'mic'), %1)").arg(shape)).toInt(), 1);
    // One-sided, because the true pole may be better than the grid points. The slack of 0.1 is the
    // grid step.
    EXPECT_GE(ours, best - 0.1) << x << " " << y;
}

TEST_F(BufferCentroidTest, ACentroidWithoutACodeKeepsItsSystem)
{
    // The square is centred on (2, 2), so CentroidX must give 2. The error expected next can come
    // only from a system that is present and not on the earth, which shows that the centroid still
    // has its plane.
    const QByteArray plane = engine::toNorGeo(
        std::shared_ptr<const geometry::Geometry>(geometry::GeometryFactory::fromWkt(QStringLiteral("POLYGON((0 0,4 0,4 4,0 4,0 0))"), engine::testing::nonEarthPlan())),
        engine.cache());
    // A SpatiaLite blob of SRID 0 would have lost the plane: buffers would then say it has no system.
    EXPECT_EQ(outcome(QStringLiteral("SphericalBuffer(Centroid(?), 12, 1)"), plane).toStdString(),
              "error: Spherical buffer can not be implemented on non-earth coordinate system");
    EXPECT_EQ(eval(QStringLiteral("Select CentroidX(Centroid(?))"), nullptr, plane).toDouble(), 2.0);
    // SpatiaLite gives NULL for a blob that is not in its format, so NULL here shows that the
    // centroid was written in the engine's own.
    EXPECT_TRUE(eval(QStringLiteral("Select ST_GeometryType(Centroid(?))"), nullptr, plane).isNull());
}
