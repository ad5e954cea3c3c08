// Every usage text and error message of the geometry functions, exactly as
// SQL reports it, and the cases that give NULL instead (no geometry, an
// unknown method, a coordinate that is no number, no MIF service).

#include "../support/EngineTestSupport.h"

#include <norvia/engine/Engine.h>
#include <norvia/engine/EngineConversions.h>
#include <norvia/geometry/GeometryFactory.h>

#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>

using namespace norvia;

namespace {

// Tells outcome() what to bind to the `?` of a case. NoSystem binds a point blob made without a
// coordinate system and Plane one in the non-earth plan. Both need a bound blob, because the
// geometry constructors written out in the table all pass an SRID.
enum class Bound { Nothing, NoSystem, Plane };

// Runs each SQL expression through a real engine database and reduces the result to one comparable
// string, so a single table can hold errors and NULLs side by side.
class SqlErrorTableTest : public ::testing::Test
{
protected:
    // The fixture, and with it the engine member, is already constructed when this runs. The
    // return value is dropped; the call is made for its effect, before the test body builds a
    // geometry or a system.
    void SetUp() override { engine::testing::shippedFactory(); }

    // Serialises with the cache of the same engine that later runs the query. A null system is
    // allowed and gives a blob that names none.
    QByteArray point(const cs::CoordSystemPtr &system) const
    {
        return engine::toNorGeo(
            std::shared_ptr<const geometry::Geometry>(geometry::GeometryFactory::fromWkt(QStringLiteral("POINT(1 2)"), system)),
            engine.cache());
    }

    // "NULL", "error: " and the message, or "value" for anything else.
    QString outcome(const QString &sql, Bound bound) const
    {
        QSqlQuery query(engine.engineDatabase());
        // Turns a bare expression into a statement of one row and one column, which is why
        // value(0) is enough below.
        query.prepare(QStringLiteral("Select ") + sql);
        // The number of bound values must match the number of placeholders, or Qt's SQLite driver
        // refuses to run the statement. So a case with a `?` needs NoSystem or Plane, and one
        // without needs Nothing.
        if (bound != Bound::Nothing)
            query.addBindValue(point(bound == Bound::Plane ? engine::testing::nonEarthPlan() : nullptr));
        // A function's error can surface while the statement is executed or when its first row is
        // fetched, so both steps lead to the same text. databaseText() leaves out the words that
        // the Qt driver adds itself.
        if (!query.exec() || !query.next())
            return QStringLiteral("error: ") + query.lastError().databaseText();
        // No row of the table expects "value", so a case that begins to give a real result fails
        // instead of passing unnoticed.
        return query.value(0).isNull() ? QStringLiteral("NULL") : QStringLiteral("value");
    }

    Engine engine{nullptr};
};

// An SQL fragment rather than a geometry: it is pasted into the calls below. The ring is closed
// and lies in degrees, so what the cases get back is due to the method or the unit, not to the
// shape.
const QString Triangle = QStringLiteral("GeomFromText('POLYGON((37 55,38 55,38 56,37 55))', 4326)");
// Two arms of width 1, with areas 10 and 9. The centre of mass is (10*5 + 9*0.5) / 19, about 2.87,
// on both axes, which is outside the shape.
const QString LShape = QStringLiteral("GeomFromText('POLYGON((0 0,10 0,10 1,1 1,1 10,0 10,0 0))', 4326)");
// Begins without a space, so the message reads "Usage: Buffer(geometry", while TransformUsage
// begins with one and gives "TransformToNorGeo (geometry". The comparison is exact, so the
// difference matters.
const QString BufferUsage = QStringLiteral("(geometry, resolution, width[, unit_name[, end cap[, join style[, mitre limit]]]]).");
const QString TransformUsage = QStringLiteral(" (geometry[, target coordinate system string[, default coordinate system string]]).");
// Holds the "error: " that outcome() puts in front, as does Vincenty, so both serve as whole
// expected values.
const QString Cartesian = QStringLiteral("error: Cartesian measures are not available for a latitude/longitude coordinate system");
const QString Vincenty = QStringLiteral("error: Vincenty's formula does not converge for nearly antipodal points");

} // namespace

TEST_F(SqlErrorTableTest, UsageTextsMessagesAndNulls)
{
    // Wrong input does not have one answer. An unknown method name gives NULL, an unknown unit
    // gives an error, and 'sq km' is an unknown unit where a length is measured. A new case has to
    // be put down as what its function does, not by analogy with its neighbours.
    struct Case
    {
        // The expression without "Select", which outcome() adds.
        QString sql;
        Bound bound;
        // Compared in full, prefix included. Some messages are Cyrillic, and toStdString() turns
        // both sides into UTF-8 before they are compared.
        QString expected;
    } cases[] = {
        // Measures.
        {"ObjectPerimeter(NULL, 'm')", Bound::Nothing, "NULL"},
        {"ObjectArea('text', 'sq km')", Bound::Nothing, "NULL"},
        {"UniversalArea(" + Triangle + ", 'sq km', 'no such method')", Bound::Nothing, "NULL"},
        {"UniversalPerimeter(" + Triangle + ", 'km', 'geodesic')", Bound::Nothing, "NULL"},
        {"UniversalLen(GeomFromText('LINESTRING(37 55,38 55)', 4326), 'km', 'x')", Bound::Nothing, "NULL"},
        {"CartesianArea(" + Triangle + ", 'sq km')", Bound::Nothing, Cartesian},
        {"EllipsoidalArea(" + Triangle + ", 'parsecs')", Bound::Nothing, "error: Unknown unit: parsecs"},
        {"EllipsoidalObjectLen(GeomFromText('LINESTRING(37 55,38 55)', 4326), 'sq km')", Bound::Nothing, "error: Unknown unit: sq km"},
        {"VincentyObjectLen(GeomFromText('LINESTRING(0 0,179.7 0.3)', 4326), 'm')", Bound::Nothing, Vincenty},
        // Distances.
        {"ObjectDistance(MakePoint(1, 2, 4326), NULL, 'm')", Bound::Nothing, "NULL"},
        {"ObjectDistance(NULL, MakePoint(1, 2, 4326), 'm')", Bound::Nothing, "NULL"},
        {"CentroidDistance(NULL, MakePoint(1, 2, 4326), 'm')", Bound::Nothing, "NULL"},
        {"VincentyDistance(MakePoint(0, 0, 4326), MakePoint(179.7, 0.3, 4326), 'm')", Bound::Nothing, Vincenty},
        {"CartesianDistance(MakePoint(0, 0, 4326), MakePoint(1, 1, 4326), 'm')", Bound::Nothing, Cartesian},
        {"EllipsoidalDistance(MakePoint(0, 0, 4326), MakePoint(1, 1, 4326), 'sq km')", Bound::Nothing, "error: Unknown unit: sq km"},
        // Predicates and inspection.
        {"GeometryIntersects(NULL, MakePoint(1, 1, 4326))", Bound::Nothing, "NULL"},
        {"ContainsCentroid(MakePoint(1, 1, 4326), 'x')", Bound::Nothing, "NULL"},
        {"CentroidWithin(NULL, NULL)", Bound::Nothing, "NULL"},
        {"CentroidX(NULL)", Bound::Nothing, "NULL"},
        {"HasPoints(NULL)", Bound::Nothing, "NULL"},
        {"NearestPoints(NULL, MakePoint(6, 1, 4326))", Bound::Nothing, "NULL"},
        {"Resemblance(NULL)", Bound::Nothing, "NULL"},
        {"MakeValidGeo(NULL)", Bound::Nothing, "NULL"},
        // Buffers, at every arity SpatiaLite's Buffer takes; eight arguments used
        // to drop the optional ones silently.
        {"Buffer()", Bound::Nothing, "error: Invalid argument count. Usage: Buffer" + BufferUsage},
        {"Buffer(MakePoint(1, 2, 4326), 12)", Bound::Nothing, "error: Invalid argument count. Usage: Buffer" + BufferUsage},
        {"CartesianBuffer(MakePoint(1, 2, 32637))", Bound::Nothing, "error: Invalid argument count. Usage: CartesianBuffer" + BufferUsage},
        {"SphericalBuffer(MakePoint(1, 2, 4326), 12)", Bound::Nothing, "error: Invalid argument count. Usage: SphericalBuffer" + BufferUsage},
        {"Buffer(MakePoint(1, 2, 32637), 12, 5, 'm', 'flat', 'bevel', 2, 9)", Bound::Nothing,
         "error: Invalid argument count. Usage: Buffer" + BufferUsage},
        {"Buffer(NULL, 12, 5)", Bound::Nothing, "NULL"},
        {"Buffer(?, 12, 5)", Bound::NoSystem, "error: Buffer can be constructed only for the geometry with coordinate system"},
        {"CartesianBuffer(MakePoint(1, 2, 4326), 12, 5)", Bound::Nothing,
         "error: Cartesian buffer can not be implemented on spherical coordinate system"},
        {"SphericalBuffer(?, 12, 5)", Bound::Plane, "error: Spherical buffer can not be implemented on non-earth coordinate system"},
        {"Buffer(MakePoint(1, 2, 32637), 12, 5, 'parsecs')", Bound::Nothing, "error: Неизвестная единица измерения: parsecs"},
        // Centroids.
        {"Centroid()", Bound::Nothing, "error: Invalid argument count. Usage: Centroid(geometry string[, centroid type string])."},
        {"Centroid(NULL)", Bound::Nothing, "NULL"},
        {"SetCentroid(" + LShape + ", 'a', 1)", Bound::Nothing, "NULL"},
        {"SetCentroid(NULL, 1, 1)", Bound::Nothing, "NULL"},
        // Blobs and coordinate systems; a target that names no system used to be
        // passed on as none, and the factory's UTF-8 message says why.
        {"ToNorGeo()", Bound::Nothing, "error: Invalid argument count. Usage: ToNorGeo (geometry[, coordinate system string])."},
        {"ToNorGeo(NULL)", Bound::Nothing, "NULL"},
        {"FromMif()", Bound::Nothing, "error: Invalid argument count. Usage: FromMif (geometry string[, coordinate system string])."},
        {"FromMif('Point 1 2')", Bound::Nothing, "NULL"}, // no MIF service
        {"FromNorGeo(NULL)", Bound::Nothing, "NULL"},
        {"TransformToNorGeo(" + Triangle + ")", Bound::Nothing, "error: Invalid argument count. Usage: TransformToNorGeo" + TransformUsage},
        {"TransformToSLGeo()", Bound::Nothing, "error: Invalid argument count. Usage: TransformToSLGeo" + TransformUsage},
        {"TransformToSLGeo(" + Triangle + ", 'xyz')", Bound::Nothing, "error: Invalid coordinate system: Недостаточно параметров в строке prj"},
        {"TransformToNorGeo(?, 'EPSG:32637', 'no such system')", Bound::NoSystem,
         "error: Invalid coordinate system: Не могу определить тип КС (no such system)"},
        {"TransformToNorGeo(NULL, 'EPSG:32637')", Bound::Nothing, "NULL"},
        {"RetrieveCS(?)", Bound::NoSystem, "NULL"},
        {"RetrieveTableCS('rivers')", Bound::Nothing, "NULL"},
        {"GeoBlobType('text')", Bound::Nothing, "NULL"},
        {"GeoBlobType(x'0102')", Bound::Nothing, "NULL"},
        {"CollectionRegions(NULL)", Bound::Nothing, "NULL"},
        {"CollectionPoints(GeomFromText('GEOMETRYCOLLECTION(LINESTRING(0 0,1 1))', 4326))", Bound::Nothing, "NULL"},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch. The SQL text is the
    // only label a row has, so it is printed with the failure.
    for (const Case &c : cases)
        EXPECT_EQ(outcome(c.sql, c.bound).toStdString(), c.expected.toStdString()) << c.sql.toStdString();
}
