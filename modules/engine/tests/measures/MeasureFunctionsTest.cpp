// Lengths, perimeters and areas through SQL on the engine, each against
// peers on the same geometry: GeographicLib's Planimeter (exact geodesics,
// also on the sphere of radius (2a + b) / 3), SpatiaLite's ST_Area,
// ST_Length and ST_Perimeter, with the tolerance each peer allows.

#include "../support/EngineTestSupport.h"

#include <norvia/engine/Engine.h>
#include <norvia/geometry/GeoMeasures.h>

#include <gtest/gtest.h>

#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

using namespace norvia;

namespace {

class MeasureFunctionsTest : public ::testing::Test
{
protected:
    void SetUp() override { engine::testing::shippedFactory(); }

    // Returns the first column of the first row. A failed statement fills error when the caller
    // passes one, and marks the test failed when not. A statement that runs but gives no row is no
    // failure here; it returns an invalid QVariant.
    QVariant eval(const QString &sql, QString *error = nullptr) const
    {
        QSqlQuery query(engine.engineDatabase());
        if (!query.exec(sql)) {
            if (error)
                *error = query.lastError().databaseText();
            else
                ADD_FAILURE() << sql.toStdString() << ": " << query.lastError().text().toStdString();
            return QVariant();
        }
        return query.next() ? query.value(0) : QVariant();
    }

    Engine engine{nullptr};
};

// Planimeter's answer for a lon/lat ring or line: (perimeter or length, area) in metres.
std::pair<double, double> planimeter(const QList<QPointF> &points, bool line, const QStringList &ellipsoid = {})
{
    QProcess process;
    // The tool's -e takes two values, the equatorial radius and the flattening. Without it
    // Planimeter measures on WGS84.
    QStringList args = ellipsoid.isEmpty() ? QStringList() : QStringList{QStringLiteral("-e")} + ellipsoid;
    // With -l the points form an open line: the last is not joined to the first and no area is
    // printed.
    if (line)
        args << QStringLiteral("-l");
    // Enough digits that rounding in the printed answer stays far below the 1e-9 relative
    // tolerance of the comparison.
    args << QStringLiteral("-p") << QStringLiteral("12");
    process.start(QStringLiteral("Planimeter"), args);
    EXPECT_TRUE(process.waitForStarted(10000));
    for (const QPointF &p : points)
        process.write(QStringLiteral("%1 %2\n").arg(p.y(), 0, 'g', 17).arg(p.x(), 0, 'g', 17).toUtf8());
    // End of input tells Planimeter that the ring is complete, so it prints the result and exits.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(30000));
    const QStringList parts = QString::fromUtf8(process.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
    // The answer starts with the number of points, then the perimeter or length, then the area for
    // a ring. A line therefore has two fields and a ring three.
    EXPECT_GE(parts.size(), line ? 2 : 3) << QString::fromUtf8(process.readAllStandardError()).toStdString();
    // For a line the third field is absent, so the second member of the pair is 0. A ring's area
    // carries a sign that depends on its direction.
    return {parts.value(1).toDouble(), parts.value(2).toDouble()};
}

// Gives the positions only, such as 37 55,38 55, with no brackets and no closing point. For a
// polygon the caller has to append the first point again.
QString wktRing(const QList<QPointF> &points)
{
    QStringList coords;
    for (const QPointF &p : points)
        coords << QStringLiteral("%1 %2").arg(p.x(), 0, 'g', 17).arg(p.y(), 0, 'g', 17);
    return coords.join(QLatin1Char(','));
}

// Open rings as Planimeter takes them; WKT closes them.
const QList<QPointF> Moscow = {{37, 55}, {38, 55}, {38, 56}, {37, 56}};
// Crosses both the equator and the prime meridian, so latitudes and longitudes of both signs enter
// one area.
const QList<QPointF> Wide = {{-10, -20}, {30, -25}, {35, 40}, {-5, 45}};
// Open as well, but passed with the line flag, so neither side closes it.
const QList<QPointF> Road = {{37, 55}, {38, 55}, {38, 56}, {39.5, 56.25}};

// The tolerance is a share of the peer: at 1e-9 an area of 7e9 square metres may differ by 7. A
// peer of 0 demands an exact match.
void expectRelative(double ours, double peer, double tolerance, const std::string &what)
{
    EXPECT_LE(std::abs(ours - peer), tolerance * std::abs(peer)) << what << ": " << ours << " vs " << peer;
}

} // namespace

TEST_F(MeasureFunctionsTest, GeographicMeasuresAgreeWithGeographicLib)
{
    const QString wgs84Sphere = QString::number((2 * 6378137.0 + 6356752.314245179) / 3, 'g', 17);
    // One measure of one shape. The srid and the ellipsoid must name the same figure, or the two
    // sides measure different surfaces.
    struct Case
    {
        const char *what;
        QList<QPointF> points;
        bool line;
        int srid;
        const char *function;
        const char *unit;
        // Metres or square metres in one unit; ours is multiplied by it because Planimeter answers
        // in metres. A square mile is 1609.344 squared, 2589988.110336.
        double unitSize;
        QStringList ellipsoid; // Planimeter's -e
        // Chooses which half of planimeter's pair is the peer: the area, or the perimeter or
        // length.
        bool wantArea;
    } cases[] = {
        {"ellipsoidal area", Moscow, false, 4326, "EllipsoidalArea", "sq km", 1e6, {}, true},
        {"ellipsoidal area, wide", Wide, false, 4326, "EllipsoidalArea", "hectare", 1e4, {}, true},
        {"ellipsoidal area, Krassowsky", Moscow, false, 4284, "EllipsoidalArea", "sq mi", 2589988.110336, {"6378245", "1/298.3"}, true},
        {"ellipsoidal perimeter", Moscow, false, 4326, "EllipsoidalPerimeter", "km", 1e3, {}, false},
        {"ellipsoidal length", Road, true, 4326, "EllipsoidalObjectLen", "m", 1, {}, false},
        {"ellipsoidal length, Krassowsky", Road, true, 4284, "EllipsoidalObjectLen", "mi", 1609.344, {"6378245", "1/298.3"}, false},
        {"spherical area", Moscow, false, 4326, "SphericalArea", "sq km", 1e6, {wgs84Sphere, "0"}, true},
        {"spherical area, wide", Wide, false, 4326, "SphericalArea", "sq km", 1e6, {wgs84Sphere, "0"}, true},
        {"spherical length", Road, true, 4326, "SphericalObjectLen", "km", 1e3, {wgs84Sphere, "0"}, false},
        {"universal ellipsoidal", Moscow, false, 4326, "UniversalArea", "sq km", 1e6, {}, true},
    };
    for (const Case &c : cases) {
        // A line takes the points as they are. A polygon gets its first point once more at the
        // end, since WKT rings must be closed while Planimeter closes them itself.
        const QString geometry = c.line ? QStringLiteral("GeomFromText('LINESTRING(%1)', %2)").arg(wktRing(c.points)).arg(c.srid)
                                        : QStringLiteral("GeomFromText('POLYGON((%1,%2))', %3)")
                                              .arg(wktRing(c.points), wktRing({c.points.front()}))
                                              .arg(c.srid);
        // UniversalArea takes the method as a third argument; the other functions carry it in
        // their names.
        const QString extra = QString::fromLatin1(c.function) == QLatin1String("UniversalArea") ? QStringLiteral(", 'Ellipsoidal'") : QString();
        const QVariant value = eval(QStringLiteral("Select %1(%2, '%3'%4)").arg(QString::fromLatin1(c.function), geometry,
                                                                              QString::fromLatin1(c.unit), extra));
        // Stops before the conversion, where an invalid value would turn into 0 and hide the
        // cause.
        ASSERT_TRUE(value.isValid()) << c.what;
        const auto [lengthPeer, areaPeer] = planimeter(c.points, c.line, c.ellipsoid);
        // The peer's sign only reflects the direction of the ring, so it is dropped before
        // comparing with our positive area.
        expectRelative(value.toDouble() * c.unitSize, c.wantArea ? std::abs(areaPeer) : lengthPeer, 1e-9, c.what);
    }
}

TEST_F(MeasureFunctionsTest, MeasuresAgreeWithSpatialite)
{
    // Both expressions work on the column g that the query below supplies. The peer may also be a
    // plain number, where an exact value is known.
    struct Case
    {
        const char *ours;
        const char *spatialite;
        double tolerance;
    } cases[] = {
        // SpatiaLite's ellipsoidal areas are off by up to about 1e-4 here (this polygon's
        // exact area, by Planimeter, is what ours gives); its lengths are exact.
        {"EllipsoidalArea(g, 'sq km') * 1e6", "ST_Area(g, 1)", 1e-4},
        {"EllipsoidalArea(g, 'sq km') * 1e6", "9505662540.211939", 1e-12},
        {"EllipsoidalObjectLen(ExteriorRing(g), 'm')", "ST_Length(ExteriorRing(g), 1)", 1e-9},
        {"EllipsoidalPerimeter(g, 'm')", "ST_Perimeter(g, 1)", 1e-9},
        {"SphericalArea(g, 'sq km') * 1e6", "ST_Area(g, 0)", 1e-9},
        {"SphericalObjectLen(ExteriorRing(g), 'km') * 1e3", "GreatCircleLength(ExteriorRing(g))", 1e-9},
        // The plane of projected systems.
        {"CartesianArea(Transform(g, 32637), 'sq km') * 1e6", "ST_Area(Transform(g, 32637))", 1e-12},
        {"CartesianPerimeter(Transform(g, 32637), 'm')", "ST_Perimeter(Transform(g, 32637))", 1e-12},
        {"CartesianObjectLen(ExteriorRing(Transform(g, 28407)), 'km') * 1e3", "ST_Length(ExteriorRing(Transform(g, 28407)))", 1e-12},
        {"CartesianArea(Transform(g, 28407), 'hectare') * 1e4", "ST_Area(Transform(g, 28407))", 1e-12},
        // Projected data measured on its geographic coordinates.
        {"EllipsoidalArea(Transform(g, 32637), 'sq km') * 1e6", "9505662540.211939", 1e-9},
    };
    // The second ring is a hole, so areas have to subtract it. The length cases take
    // ExteriorRing(g) to get a single line out of the polygon.
    const QString polygon = QStringLiteral("GeomFromText('POLYGON((37 55,38 55,38.5 56,37 56.2,37 55),(37.2 55.2,37.5 55.2,37.5 55.5,37.2 55.2))', 4326)");
    for (const Case &c : cases) {
        // The inner select builds the geometry once and names it g, so both expressions measure
        // the same value and come back as two columns of one row.
        const QString sql = QStringLiteral("Select %1, %2 From (Select %3 As g)")
                                .arg(QString::fromLatin1(c.ours), QString::fromLatin1(c.spatialite), polygon);
        QSqlQuery query(engine.engineDatabase());
        ASSERT_TRUE(query.exec(sql) && query.next()) << c.ours << ": " << query.lastError().text().toStdString();
        ASSERT_FALSE(query.value(0).isNull()) << c.ours;
        expectRelative(query.value(0).toDouble(), query.value(1).toDouble(), c.tolerance, c.ours);
    }
}

TEST_F(MeasureFunctionsTest, HolesSubtractAndOrientationDoesNotMatter)
{
    const double whole = eval(QStringLiteral("Select EllipsoidalArea(GeomFromText('POLYGON((37 55,38 55,38 56,37 56,37 55))', 4326), 'sq km')")).toDouble();
    // The same four corners walked the other way round.
    const double reversed = eval(QStringLiteral("Select EllipsoidalArea(GeomFromText('POLYGON((37 55,37 56,38 56,38 55,37 55))', 4326), 'sq km')")).toDouble();
    // The hole runs in the same direction as the outer ring, so the subtraction can't rest on
    // opposite directions cancelling out.
    const double holed = eval(QStringLiteral("Select EllipsoidalArea(GeomFromText('POLYGON((37 55,38 55,38 56,37 56,37 55),(37.25 55.25,37.75 55.25,37.75 55.75,37.25 55.75,37.25 55.25))', 4326), 'sq km')")).toDouble();
    const double hole = eval(QStringLiteral("Select EllipsoidalArea(GeomFromText('POLYGON((37.25 55.25,37.75 55.25,37.75 55.75,37.25 55.75,37.25 55.25))', 4326), 'sq km')")).toDouble();
    // Rules out zeros, which would satisfy all the comparisons below. One degree each way at this
    // latitude is roughly 63 km by 111 km.
    EXPECT_GT(whole, 7000);
    EXPECT_NEAR(whole, reversed, whole * 1e-12);
    // The slack is a share of the whole area rather than of the difference, as for the other
    // checks here.
    EXPECT_NEAR(holed, whole - hole, whole * 1e-12);
    // Two copies of the same square in opposite directions. The parts must add up to twice the
    // area: they neither cancel nor merge into one.
    const double multi = eval(QStringLiteral("Select EllipsoidalArea(GeomFromText('MULTIPOLYGON(((37 55,38 55,38 56,37 56,37 55)),((37 55,37 56,38 56,38 55,37 55)))', 4326), 'sq km')")).toDouble();
    EXPECT_NEAR(multi, 2 * whole, whole * 1e-12);
}

TEST_F(MeasureFunctionsTest, MethodsAndUnits)
{
    // The first cases fix that a measure foreign to the shape is 0, so a polygon has no length,
    // only a perimeter. The triangle is 1000 * 1000 / 2 = 500000 square metres, or 50 hectares;
    // the line is a 3-4-5 triangle's long side, 5 km; the last rectangle is 100 * 100.5 = 10050.
    struct Case
    {
        const char *sql;
        const char *expected; // a number's text (a NULL or an error shows as such)
    } cases[] = {
        {"ObjectLen(GeomFromText('POINT(1 2)', 4326), 'm')", "0"},
        {"ObjectLen(GeomFromText('POLYGON((37 55,38 55,38 56,37 55))', 4326), 'm')", "0"},
        {"ObjectArea(GeomFromText('LINESTRING(37 55,38 55)', 4326), 'sq km')", "0"},
        {"CartesianArea(GeomFromText('POLYGON((0 0,1000 0,1000 1000,0 0))', 32637), 'hectare')", "50"},
        {"CartesianObjectLen(GeomFromText('LINESTRING(0 0,3000 4000)', 32637), 'km')", "5"},
        // Small and far from the origin: the products of UTM coordinates must not eat the area's digits.
        {"CartesianArea(GeomFromText('POLYGON((500000 6000000,500100 6000000,500100 6000100.5,500000 6000100.5,500000 6000000))', 32637), 'sq m')",
         "10050"},
    };
    for (const Case &c : cases) {
        QString error;
        const QVariant value = eval(QStringLiteral("Select ") + QString::fromLatin1(c.sql), &error);
        // The error is looked at first, because after one the value is null too and would show as
        // NULL. Passing error to eval also keeps it from marking the test failed itself. Twelve
        // significant digits hide rounding noise from the text comparison.
        const QString got = !error.isEmpty() ? QStringLiteral("error: ") + error
                            : value.isNull() ? QStringLiteral("NULL")
                                             : QString::number(value.toDouble(), 'g', 12);
        EXPECT_EQ(got.toStdString(), c.expected) << c.sql;
    }
    // The same values whichever way the method is named; the default of latitude/longitude is not cartesian.
    const QString g = QStringLiteral("GeomFromText('POLYGON((37 55,38 55,38 56,37 55))', 4326)");
    // SQL compares the two results, so they must be the same double. If either were NULL the
    // comparison would be NULL as well, read as 0, and the check would fail. The capitals show
    // that the method's name ignores case.
    EXPECT_EQ(eval(QStringLiteral("Select UniversalArea(%1, 'sq km', 'SPHERICAL') = SphericalArea(%1, 'sq km')").arg(g)).toInt(), 1);
    // An empty method name selects the same default that ObjectArea uses.
    EXPECT_EQ(eval(QStringLiteral("Select UniversalArea(%1, 'sq km', '') = ObjectArea(%1, 'sq km')").arg(g)).toInt(), 1);
    EXPECT_FALSE(eval(QStringLiteral("Select ObjectArea(%1, 'sq km')").arg(g)).isNull());
    // The dialect's Area is the engine's ObjectArea.
    EXPECT_EQ(eval(engine.translate(QStringLiteral("Select Area(%1, 'sq km') = ObjectArea(%1, 'sq km')").arg(
                  QStringLiteral("GeomFromText('POLYGON((37 55,38 55,38 56,37 55))', 4326)")))).toInt(), 1);
}

TEST(CalcModes, NamesAndDefaults)
{
    // Case is ignored, and an empty or blank name gives 255, the value the checks below pass to
    // have the mode chosen from the coordinate system.
    struct Case
    {
        const char *name;
        int mode;
    } cases[] = {{"cartesian", 0}, {"Spherical", 1}, {"ELLIPSOIDAL", 2}, {"", 255}, {"  ", 255}, {"geodesic", core::UnknownMode}};
    for (const Case &c : cases)
        EXPECT_EQ(int(core::findCalcMode(QString::fromLatin1(c.name))), c.mode) << c.name;
    // This test has no fixture to make the call, so it comes here, before the coordinate systems
    // below are requested.
    engine::testing::shippedFactory();
    EXPECT_EQ(core::correctCalcModeForCs(255, nullptr), core::CartesianMode);
    // A mode given outright is kept, even with no coordinate system; only 255 is replaced.
    EXPECT_EQ(core::correctCalcModeForCs(2, nullptr), core::EllipsoidalMode);
    EXPECT_EQ(core::correctCalcModeForCs(255, engine::testing::nonEarthPlan()), core::CartesianMode);
    // Only says that latitude/longitude must not fall back to the plane, not which of the other
    // modes is chosen.
    EXPECT_NE(core::correctCalcModeForCs(255, cs::OrvexFactory::defaultOrvexFactory()->createFromEpsg(4326)), core::CartesianMode);
}
