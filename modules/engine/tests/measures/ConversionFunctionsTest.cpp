// Blob kinds and coordinate systems through SQL: the engine's blob and
// SpatiaLite's read back by SpatiaLite, the kind of foreign blobs,
// transformations against cs2cs, the systems of tables, collections split
// by dimension, and geometries without a system fitted into the one they take.

#include "../support/EngineTestSupport.h"

#include <norvia/engine/Engine.h>
#include <norvia/engine/EngineConversions.h>
#include <norvia/ServiceLocator.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/mif/MifService.h>

#include <gtest/gtest.h>

#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>

using namespace norvia;

namespace {

class Roads : public engine::TableManagement
{
public:
    bool detach() override { return false; }
    QString tableName() const override { return QStringLiteral("Roads"); }
    void dropIndices() override {}
    // EPSG 4284 differs from the 4326 used by most geometries in these tests, so a lookup that
    // fell back to that system would not pass.
    cs::CoordSystemPtr coordSystem() const override { return cs::OrvexFactory::defaultOrvexFactory()->createFromEpsg(4284); }
    std::shared_ptr<void> linkedObject() const override { return nullptr; }
};

class ConversionFunctionsTest : public ::testing::Test
{
protected:
    void SetUp() override { engine::testing::shippedFactory(); }
    // Gives the value itself as text, with NULL and errors as marked strings, so that one
    // comparison of strings covers the three outcomes. A failure is not recorded here: it shows up
    // as a mismatch with the expected text.
    QString outcome(const QString &sql, const QVariant &bound = QVariant()) const
    {
        QSqlQuery query(engine.engineDatabase());
        query.prepare(QStringLiteral("Select ") + sql);
        if (bound.isValid())
            query.addBindValue(bound);
        if (!query.exec() || !query.next())
            return QStringLiteral("error: ") + query.lastError().databaseText();
        return query.value(0).isNull() ? QStringLiteral("NULL") : query.value(0).toString();
    }
    Engine engine{nullptr};
};

// Runs one coordinate pair through the cs2cs program, which must be on the search path. The
// numbers go in and come out in the axis order of the EPSG definitions, so callers have to give
// latitude first for EPSG:4326 and swap the result where northing leads.
QPointF cs2cs(const char *from, const char *to, double first, double second)
{
    QProcess process;
    process.start(QStringLiteral("cs2cs"), {QStringLiteral("-f"), QStringLiteral("%.10f"), QString::fromLatin1(from), QString::fromLatin1(to)});
    EXPECT_TRUE(process.waitForStarted(10000));
    process.write(QStringLiteral("%1 %2\n").arg(first, 0, 'g', 17).arg(second, 0, 'g', 17).toUtf8());
    // cs2cs reads until its input ends, so without this it would keep waiting and waitForFinished
    // would run into its limit.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(30000));
    // simplified turns the tabs and the line end into single spaces, so the first two parts are
    // the coordinates and the height after them is ignored.
    const QStringList parts = QString::fromUtf8(process.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
    return QPointF(parts.value(0).toDouble(), parts.value(1).toDouble());
}

} // namespace

TEST_F(ConversionFunctionsTest, KindsAndSystems)
{
    // The text is read without a coordinate system, so the blob has none to transform from.
    const QByteArray noSystem = engine::toNorGeo(
        std::shared_ptr<const geometry::Geometry>(geometry::GeometryFactory::fromWkt(QStringLiteral("POINT(37.6 55.75)"))), engine.cache());
    const QString g = QStringLiteral("GeomFromText('POLYGON((37 55,38 55,38 56,37 55))', 4326)");
    struct Case
    {
        // Values that are no geometry, such as 42, x'00' or NULL, give 0 from the Is functions and
        // not an error. The target 'xyz' names no system, and the geometry then keeps its own.
        QString sql;
        QString expected;
        QVariant bound;
    } cases[] = {
        {"ST_AsText(FromNorGeo(ToNorGeo(" + g + ")))", "POLYGON((37 55, 38 55, 38 56, 37 55))", {}},
        {"ST_Srid(FromNorGeo(ToNorGeo(" + g + ")))", "4326", {}},
        {"ST_Srid(TransformToSLGeo(" + g + ", 'EPSG:32637'))", "32637", {}},
        {"IsNorGeo(ToNorGeo(" + g + "))", "1", {}},
        {"IsNorGeo(" + g + ")", "0", {}},
        {"IsNorGeo(x'00')", "0", {}},
        {"IsNorGeo(42)", "0", {}},
        {"IsGeometry(NULL)", "0", {}},
        {"IsGeometry(" + g + ")", "1", {}},
        {"IsGeometry(ToNorGeo(" + g + "))", "1", {}},
        {"GeoBlobType(ToNorGeo(" + g + "))", "norGeo", {}},
        {"GeoBlobType(" + g + ")", "spatialite", {}},
        {"GeoBlobType(ST_AsBinary(" + g + "))", "wkb", {}},
        {"GeoBlobType(AsGPB(" + g + "))", "gpb", {}},
        {"RetrieveCS(ToNorGeo(" + g + ", 'xyz')) = RetrieveCS(" + g + ")", "1", {}},
        {"RetrieveCS(ToNorGeo(?, RetrieveCS(" + g + "))) = RetrieveCS(" + g + ")", "1", noSystem},
        // Without a system the target is assigned, not transformed to.
        {"ST_AsText(TransformToSLGeo(?, 'EPSG:32637'))", "POINT(37.6 55.75)", noSystem},
        // Tables by name, letter case ignored.
        {"RetrieveTableCS('roads') = RetrieveCS(MakePoint(1, 2, 4284))", "1", {}},
        {"RetrieveCS('Roads') = RetrieveCS(MakePoint(1, 2, 4284))", "1", {}},
    };
    // Registered before the loop, because the last two cases find the table by its name. The
    // engine takes ownership.
    engine.registerManagement(std::make_unique<Roads>());
    for (const Case &c : cases)
        EXPECT_EQ(outcome(c.sql, c.bound).toStdString(), c.expected.toStdString()) << c.sql.toStdString();
}

TEST_F(ConversionFunctionsTest, TransformationsAgreeWithCs2cs)
{
    struct Case
    {
        const char *point;
        const char *target;
        const char *peerFrom;
        const char *peerTo;
        // Kept apart from the text of point because MakePoint takes longitude first and cs2cs, for
        // these codes, latitude.
        double lat, lon;
        // EPSG:28407 puts northing before easting, while the engine gives easting as x. The flag
        // swaps the peer's pair before the comparison.
        bool northingFirst;
    } cases[] = {
        {"MakePoint(37.6, 55.75, 4326)", "EPSG:32637", "EPSG:4326", "EPSG:32637", 55.75, 37.6, false},
        {"MakePoint(40.1, 60.2, 4326)", "EPSG:32637", "EPSG:4326", "EPSG:32637", 60.2, 40.1, false},
        {"MakePoint(37.6, 55.75, 4284)", "EPSG:28407", "EPSG:4284", "EPSG:28407", 55.75, 37.6, true},
    };
    for (const Case &c : cases) {
        const double x = outcome(QStringLiteral("ST_X(TransformToSLGeo(%1, '%2'))").arg(QString::fromLatin1(c.point), QString::fromLatin1(c.target))).toDouble();
        const double y = outcome(QStringLiteral("ST_Y(TransformToSLGeo(%1, '%2'))").arg(QString::fromLatin1(c.point), QString::fromLatin1(c.target))).toDouble();
        // The same transformation written as the engine's blob; the centroid of a point is the
        // point, so its x has to agree with the peer as well.
        const double xn = outcome(QStringLiteral("CentroidX(TransformToNorGeo(%1, '%2'))").arg(QString::fromLatin1(c.point), QString::fromLatin1(c.target))).toDouble();
        const QPointF peer = cs2cs(c.peerFrom, c.peerTo, c.lat, c.lon);
        const double px = c.northingFirst ? peer.y() : peer.x();
        const double py = c.northingFirst ? peer.x() : peer.y();
        // The targets are in metres, so this allows a millimetre.
        EXPECT_NEAR(x, px, 1e-3) << c.point << " " << c.target;
        EXPECT_NEAR(y, py, 1e-3) << c.point << " " << c.target;
        EXPECT_NEAR(xn, px, 1e-3) << c.point << " " << c.target;
    }
    // Back to degrees.
    const double lon = outcome(QStringLiteral("ST_X(TransformToSLGeo(TransformToNorGeo(MakePoint(37.6, 55.75, 4326), 'EPSG:32637'), 'EPSG:4326'))")).toDouble();
    // The limit is in degrees here: 1e-9 is about a tenth of a millimetre on the ground.
    EXPECT_NEAR(lon, 37.6, 1e-9);
}

TEST_F(ConversionFunctionsTest, CollectionsSplitByDimension)
{
    // Parts of the wanted dimension are gathered and multi-geometries are taken apart: MULTIPOINT
    // with 3 points and one POINT give 4. A single polygon still comes back as a multipolygon.
    // NULL is the answer when no part fits and also when the input is no collection, even if it is
    // a polygon and regions are asked for.
    struct Case
    {
        const char *sql;
        const char *expected;
    } cases[] = {
        {"ST_AsText(FromNorGeo(CollectionRegions(GeomFromText('GEOMETRYCOLLECTION(POLYGON((0 0,1 0,1 1,0 0)),POINT(5 5))', 4326))))",
         "MULTIPOLYGON(((0 0, 1 0, 1 1, 0 0)))"},
        {"ST_NumGeometries(FromNorGeo(CollectionPoints(GeomFromText('GEOMETRYCOLLECTION(MULTIPOINT(1 1,2 2,3 3),POINT(5 5))', 4326))))", "4"},
        {"ST_AsText(FromNorGeo(CollectionLines(GeomFromText('GEOMETRYCOLLECTION(LINESTRING(0 0,1 1),POLYGON((0 0,1 0,1 1,0 0)),MULTILINESTRING((2 2,3 3),(4 4,5 5)))', 4326))))",
         "MULTILINESTRING((0 0, 1 1), (2 2, 3 3), (4 4, 5 5))"},
        {"CollectionLines(GeomFromText('GEOMETRYCOLLECTION(POLYGON((0 0,1 0,1 1,0 0)),POLYGON((5 5,6 5,6 6,5 5)))', 4326))", "NULL"},
        {"CollectionRegions(GeomFromText('POLYGON((0 0,1 0,1 1,0 0))', 4326))", "NULL"},
        {"CollectionRegions(NULL)", "NULL"},
        {"ST_Srid(FromNorGeo(CollectionRegions(GeomFromText('GEOMETRYCOLLECTION(POLYGON((0 0,1 0,1 1,0 0)))', 4284))))", "4284"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(outcome(QString::fromLatin1(c.sql)).toStdString(), c.expected) << c.sql;
}

TEST_F(ConversionFunctionsTest, GeometriesFromMifText)
{
    geometry::MifService service;
    // The locator points to a local object, so the service is taken out again before the test
    // ends. The three results are collected first and checked after the removal.
    serviceLocator.add<geometry::MifService>(&service);
    const QString point = outcome(QStringLiteral("ST_AsText(FromNorGeo(FromMif('Point 1 2', 'EPSG:4326')))"));
    const QString srid = outcome(QStringLiteral("ST_Srid(FromNorGeo(FromMif('Point 1 2', 'EPSG:4326')))"));
    // No system is given here: the geometry is still built, and its type number can be read.
    const QString line = outcome(QStringLiteral("ObjInfoType(FromMif('Line 0 0 3 4'))"));
    serviceLocator.remove<geometry::MifService>(&service);
    EXPECT_EQ(point.toStdString(), "POINT(1 2)");
    EXPECT_EQ(srid.toStdString(), "4326");
    EXPECT_EQ(line.toStdString(), "3");
}

TEST_F(ConversionFunctionsTest, AGeometryWithoutASystemIsFittedIntoTheSystemItTakes)
{
    // Longitudes one turn off: given a latitude/longitude system, the copy is
    // brought into [-180, 180] before it is written, compared or measured.
    const QByteArray turnOff = engine::toNorGeo(
        std::shared_ptr<const geometry::Geometry>(geometry::GeometryFactory::fromWkt(QStringLiteral("POINT(397.5 55.5)"))), engine.cache());
    // A square from 37 to 38 and 55 to 56 that holds (37.5, 55.5), the place where 397.5 - 360 =
    // 37.5 puts the point.
    const QString square = QStringLiteral("GeomFromText('POLYGON((37 55,38 55,38 56,37 56,37 55))', 4326)");
    struct Case
    {
        // The bound point is the same in all cases. With EPSG:32637 its 397.5 stays, because a
        // projected coordinate has no turn to take off. In the other cases it lands inside the
        // square or on the other point, so the distance is 0 and the line of nearest points has
        // two equal ends.
        QString sql;
        QString expected;
    } cases[] = {
        {"ST_AsText(FromNorGeo(ToNorGeo(?, 'EPSG:4326')))", "POINT(37.5 55.5)"},
        {"ST_AsText(FromNorGeo(ToNorGeo(?, 'EPSG:32637')))", "POINT(397.5 55.5)"},
        {"GeometryContains(" + square + ", ?)", "1"},
        {"GeometryWithin(?, " + square + ")", "1"},
        {"ObjectDistance(?, MakePoint(37.5, 55.5, 4326), 'm')", "0"},
        {"ST_AsText(FromNorGeo(NearestPoints(" + square + ", ?)))", "LINESTRING(37.5 55.5, 37.5 55.5)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(outcome(c.sql, turnOff).toStdString(), c.expected.toStdString()) << c.sql.toStdString();
}
