// Distances through SQL on the engine against GeographicLib's GeodSolve
// (exact geodesics on the ellipsoid and on the sphere of radius
// (2a + b) / 3) and SpatiaLite's ST_Distance, by every method.

#include "../support/EngineTestSupport.h"

#include <norvia/engine/Engine.h>

#include <gtest/gtest.h>

#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

using namespace norvia;

namespace {

// Runs GeodSolve as a child process for one inverse problem and returns the third field of its
// answer, the distance in metres after the two azimuths. An empty ellipsoid leaves the tool on its
// default, WGS84; otherwise the list holds two items, the equatorial radius and the flattening.
double geodSolve(const QPointF &a, const QPointF &b, const QStringList &ellipsoid = {})
{
    QProcess process;
    // Nine digits, because the tightest relative tolerance below is 1e-9: on a pair about a
    // hundred metres apart that is 1e-7 m, and coarser printing would fail the comparison by
    // rounding alone.
    QStringList args{QStringLiteral("-i"), QStringLiteral("-p"), QStringLiteral("9")};
    if (!ellipsoid.isEmpty())
        args << QStringLiteral("-e") << ellipsoid;
    process.start(QStringLiteral("GeodSolve"), args);
    // These expectations are not fatal. If the program can't start, the test is marked failed and
    // the function still runs on and returns 0.
    EXPECT_TRUE(process.waitForStarted(10000));
    // GeodSolve reads latitude before longitude, so y goes first although the points are stored as
    // (longitude, latitude). Seventeen significant digits carry a double through text unchanged.
    process.write(QStringLiteral("%1 %2 %3 %4\n").arg(a.y(), 0, 'g', 17).arg(a.x(), 0, 'g', 17).arg(b.y(), 0, 'g', 17).arg(b.x(), 0, 'g', 17).toUtf8());
    // End of input makes the tool finish; without it the wait below would run into its timeout.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(30000));
    // value(2) gives an empty string when there are fewer fields, and that converts to 0 instead
    // of going out of range.
    return QString::fromUtf8(process.readAllStandardOutput()).simplified().split(QLatin1Char(' ')).value(2).toDouble();
}

class DistanceFunctionsTest : public ::testing::Test
{
protected:
    void SetUp() override { engine::testing::shippedFactory(); }
    // Returns the first column of the first row. A failed statement and an empty result are
    // treated alike: the text goes to error if the caller passed one, otherwise the test is marked
    // failed. Either way the caller gets an invalid QVariant, which reads as 0.
    QVariant eval(const QString &sql, QString *error = nullptr) const
    {
        QSqlQuery query(engine.engineDatabase());
        if (!query.exec(sql) || !query.next()) {
            if (error)
                *error = query.lastError().databaseText();
            else
                ADD_FAILURE() << sql.toStdString() << ": " << query.lastError().text().toStdString();
            return QVariant();
        }
        return query.value(0);
    }
    // GoogleTest builds a new fixture for each test, so no test sees another's engine. The member
    // is constructed before SetUp runs.
    Engine engine{nullptr};
};

// Writes the point as an SQL call, x (longitude) first. The 17 digits give the engine the same
// doubles that geodSolve sends to its peer.
QString point(const QPointF &p, int srid)
{
    return QStringLiteral("MakePoint(%1, %2, %3)").arg(p.x(), 0, 'g', 17).arg(p.y(), 0, 'g', 17).arg(srid);
}

} // namespace

TEST_F(DistanceFunctionsTest, PointDistancesByMethodAgainstGeodSolve)
{
    // Gives about 6371008.771 m. Passed to GeodSolve with flattening 0, it turns the ellipsoid
    // into this sphere.
    const QString sphere = QString::number((2 * 6378137.0 + 6356752.314245179) / 3, 'g', 17);
    // Here b is not given directly but comes from the flattening: 6378245 * (1 - 1 / 298.3) is
    // about 6356863.019, so the radius is about 6371117.673 m.
    const QString krassowskySphere = QString::number((2 * 6378245.0 + 6378245.0 * (1 - 1 / 298.3)) / 3, 'g', 17);
    // Points are (longitude, latitude). The last pair lies on opposite meridians, so its shortest
    // path crosses the pole and spans 0.5 + 0.3 = 0.8 degrees of arc.
    const QList<std::pair<QPointF, QPointF>> pairs = {
        {{37, 55}, {151.2, -33.9}}, // Moscow - Sydney
        {{37, 55}, {37.001, 55.001}},
        {{-73.9, 40.7}, {-0.1, 51.5}},
        {{10, 0}, {20, 0}},         // on the equator
        {{0, 89.5}, {180, 89.7}},   // over the pole
    };
    // One SQL function in one coordinate system, with the ellipsoid its peer must use. The srid
    // and the ellipsoid have to describe the same figure: 4284 goes with the Krassowsky values,
    // 4326 with WGS84 or its sphere.
    struct Method
    {
        const char *function;
        int srid;
        QStringList ellipsoid;
        // Used only when absolute is 0, as a share of the peer's distance.
        double relative;
        double absolute; // metres
    } methods[] = {
        {"EllipsoidalDistance", 4326, {}, 1e-9, 0},
        {"EllipsoidalDistance", 4284, {"6378245", "1/298.3"}, 1e-9, 0},
        {"SphericalDistance", 4326, {sphere, "0"}, 1e-9, 0},
        {"SphericalDistance", 4284, {krassowskySphere, "0"}, 1e-9, 0},
        {"VincentyDistance", 4326, {}, 0, 1e-3},
        {"VincentyDistance", 4284, {"6378245", "1/298.3"}, 0, 1e-3},
        {"LambertDistance", 4326, {}, 1e-5, 0},
        {"ObjectDistance", 4326, {sphere, "0"}, 1e-9, 0}, // spherical is the default of latitude/longitude
    };
    for (const Method &m : methods) {
        for (const auto &[a, b] : pairs) {
            const double ours = eval(QStringLiteral("Select %1(%2, %3, 'm')").arg(QString::fromLatin1(m.function), point(a, m.srid), point(b, m.srid))).toDouble();
            const double peer = geodSolve(a, b, m.ellipsoid);
            // A positive absolute limit wins. Vincenty is held to 1 mm at any length, while
            // Lambert's 1e-5 allows 10 m on 1000 km and the 1e-9 methods allow 1 mm there.
            const double tolerance = m.absolute > 0 ? m.absolute : m.relative * peer;
            EXPECT_NEAR(ours, peer, tolerance) << m.function << " " << m.srid << " (" << a.x() << " " << a.y() << ")-(" << b.x() << " " << b.y() << ")";
        }
    }
}

TEST_F(DistanceFunctionsTest, AgainstSpatialite)
{
    // Two SQL expressions that must give the same number. Ours is multiplied back to metres where
    // it asks for another unit, such as 'mi' * 1609.344. The last case has overlapping polygons,
    // whose distance must be 0.
    struct Case
    {
        const char *ours;
        const char *spatialite;
        double relative;
    } cases[] = {
        {"EllipsoidalDistance(MakePoint(37, 55, 4326), MakePoint(151.2, -33.9, 4326), 'km') * 1000",
         "ST_Distance(MakePoint(37, 55, 4326), MakePoint(151.2, -33.9, 4326), 1)", 1e-9},
        {"CartesianDistance(Transform(GeomFromText('POLYGON((37 55,38 55,38 56,37 55))', 4326), 32637), Transform(MakePoint(39, 55.5, 4326), 32637), 'm')",
         "ST_Distance(Transform(GeomFromText('POLYGON((37 55,38 55,38 56,37 55))', 4326), 32637), Transform(MakePoint(39, 55.5, 4326), 32637))", 1e-12},
        {"CartesianDistance(Transform(GeomFromText('LINESTRING(37 55,38 56)', 4326), 28407), Transform(GeomFromText('LINESTRING(39 55,39.5 55.1)', 4326), 28407), 'mi') * 1609.344",
         "ST_Distance(Transform(GeomFromText('LINESTRING(37 55,38 56)', 4326), 28407), Transform(GeomFromText('LINESTRING(39 55,39.5 55.1)', 4326), 28407))", 1e-12},
        // Between shapes on the ellipsoid: the geodesic of the nearest points of the plane (short gaps agree closely).
        {"EllipsoidalDistance(GeomFromText('POLYGON((37 55,38 55,38 56,37 55))', 4326), MakePoint(38.05, 55.5, 4326), 'm')",
         "ST_Distance(GeomFromText('POLYGON((37 55,38 55,38 56,37 55))', 4326), MakePoint(38.05, 55.5, 4326), 1)", 1e-3},
        {"ObjectDistance(GeomFromText('POLYGON((37 55,38 55,38 56,37 55))', 4326), GeomFromText('POLYGON((37.5 55.2,39 55,39 56,37.5 55.2))', 4326), 'm')", "0", 0},
    };
    for (const Case &c : cases) {
        const double ours = eval(QStringLiteral("Select ") + QString::fromLatin1(c.ours)).toDouble();
        const double peer = eval(QStringLiteral("Select ") + QString::fromLatin1(c.spatialite)).toDouble();
        // The slack scales with the peer, so a peer of 0 demands exactly 0. A failed query can't
        // pass as that 0, because eval has already marked the test failed.
        EXPECT_NEAR(ours, peer, c.relative * std::abs(peer)) << c.ours;
    }
}

TEST_F(DistanceFunctionsTest, CentroidsSystemsAndLengths)
{
    // Between centroids: two squares whose centroids lie 2 apart in the plane.
    EXPECT_DOUBLE_EQ(eval(QStringLiteral("Select CartesianCentroidDistance(GeomFromText('POLYGON((0 0,2 0,2 2,0 2,0 0))', 32637), "
                                         "GeomFromText('POLYGON((2 0,4 0,4 2,2 2,2 0))', 32637), 'm')")).toDouble(), 2.0);
    // The same two squares share the edge x = 2, so the distance between the shapes is 0 although
    // their centroids, (1, 1) and (3, 1), are 2 apart.
    EXPECT_DOUBLE_EQ(eval(QStringLiteral("Select CartesianDistance(GeomFromText('POLYGON((0 0,2 0,2 2,0 2,0 0))', 32637), "
                                         "GeomFromText('POLYGON((2 0,4 0,4 2,2 2,2 0))', 32637), 'm')")).toDouble(), 0.0);
    // b in another system is taken into a's.
    const double same = eval(QStringLiteral("Select EllipsoidalDistance(MakePoint(37, 55, 4326), MakePoint(38, 56, 4326), 'm')")).toDouble();
    const double moved = eval(QStringLiteral("Select EllipsoidalDistance(MakePoint(37, 55, 4326), Transform(MakePoint(38, 56, 4326), 32637), 'm')")).toDouble();
    // One micrometre covers the rounding of the trip into the projected system and back.
    EXPECT_NEAR(moved, same, 1e-6);
    // Lambert's and Vincenty's lengths follow their distances.
    EXPECT_NEAR(eval(QStringLiteral("Select VincentyObjectLen(GeomFromText('LINESTRING(37 55,38 56,40 56)', 4326), 'm')")).toDouble(),
                eval(QStringLiteral("Select EllipsoidalObjectLen(GeomFromText('LINESTRING(37 55,38 56,40 56)', 4326), 'm')")).toDouble(), 1e-3);
    // The unit is km here, so 1e-2 allows 10 m, against the 1 mm given to Vincenty above.
    EXPECT_NEAR(eval(QStringLiteral("Select LambertPerimeter(GeomFromText('POLYGON((37 55,38 55,38 56,37 55))', 4326), 'km')")).toDouble(),
                eval(QStringLiteral("Select EllipsoidalPerimeter(GeomFromText('POLYGON((37 55,38 55,38 56,37 55))', 4326), 'km')")).toDouble(), 1e-2);
}
