// SDO_GEOMETRY both ways. Reading is checked against GDAL reading the WKT
// written from Oracle's documented coordinates; writing against golden
// constructor texts, GEOS's ring orientation and a round trip through a
// column of the SQLite stand-in.

#include <norvia/oracle/OracleField.h>

#include <norvia/Logger.h>
#include <norvia/NotificationManager.h>
#include <norvia/geometry/GeometryCollection.h>
#include <norvia/render/GeometryExtensionRegistry.h>
#include <norvia/ora/testing/FakeOraBackend.h>
#include <norvia/ora/testing/SqliteOraBackend.h>
#include <norvia/tab/TabFamily.h>
#include <norvia/tab/geometry/ArcImpl.h>
#include <norvia/tab/geometry/EllipseImpl.h>
#include <norvia/tab/geometry/RectangleImpl.h>
#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <geos_c.h>
#include <ogr_api.h>

#include <QDir>

#include <functional>

using namespace norvia;
using log::Level;
using ora::testing::FakeOraBackend;
using ora::testing::SqliteOraBackend;

namespace {

// Checks the conversion between SDO_GEOMETRY objects and the framework's geometries in both
// directions. Reading tests build an object from its constructor text with the fake backend,
// convert it through OracleGeometryAttributeDefinition and let GDAL compare the result with an
// expected WKT. Writing tests compare the object's text with a golden one, take ring direction
// from GEOS, and store and reload the object through SQLite. The fixture's suite registers the TAB
// family and does not undo it, so the test that needs the family absent has to run first.
struct OgrGeometry
{
    // Stays null when the text cannot be parsed, which sameGeometry checks before it compares.
    OGRGeometryH handle = nullptr;
    explicit OgrGeometry(const QString &wkt)
    {
        // GDAL takes a pointer to a mutable char pointer and moves it along the text, hence the
        // local copy and the separate cursor.
        QByteArray text = wkt.toLatin1();
        char *cursor = text.data();
        OGR_G_CreateFromWkt(&cursor, nullptr, &handle);
    }
    // Destroying a null handle does nothing, so a failed parse needs no special case.
    ~OgrGeometry() { OGR_G_DestroyGeometry(handle); }
};

// A value that is invalid, of another type or not a WktWkb gives a null string. GDAL cannot parse
// that, so the comparison fails cleanly instead of dereferencing null.
QString wktOf(const QVariant &value)
{
    const auto geometry = std::dynamic_pointer_cast<geometry::WktWkb>(value.value<serialization::SerializablePtr>());
    return geometry ? geometry->exportToWkt() : QString();
}

// Whether GDAL reads both texts as the same geometry.
bool sameGeometry(const QString &ours, const QString &expected)
{
    const OgrGeometry a(ours);
    const OgrGeometry b(expected);
    // OGR_G_Equals compares structure, not covered area: a ring with the same outline but another
    // start or direction counts as different. The expected WKT therefore has to list its vertices
    // in the order the reader yields them.
    return a.handle && b.handle && OGR_G_Equals(a.handle, b.handle);
}

// Takes over the geometry and stores it as a SerializablePtr, the exact type wktOf asks the
// variant for.
QVariant valueOf(geometry::GeometryUPtr geometry)
{
    return QVariant::fromValue(serialization::SerializablePtr(std::move(geometry)));
}

class SdoGeometry : public ::testing::Test
{
protected:
    // Runs once, before the first test of this suite, and so after the family-less test declared
    // above the suite's tests.
    static void SetUpTestSuite()
    {
        OGRRegisterAll();
        tab::registerTabFamily();
    }
    void SetUp() override
    {
        fake = std::make_shared<FakeOraBackend>();
        // The backend is installed before the connection below is made.
        ora::installBackend(fake);
        connection = ora::Connection{QString(), QString(), QString()};
        // Writing needs the type information; reading works without it, as the family-less test
        // shows.
        definition.setTypeInfo(std::make_shared<OracleTypeInfo>(connection));
        // Written objects carry this SRID as their second argument, while most of the notations
        // read here have NULL there.
        definition.setSrid(8307);
    }
    void TearDown() override { ora::installBackend(nullptr); }

    // std::get throws if the notation did not produce an object, so a mistyped case ends its test
    // instead of passing as empty. The temporary object lives until the conversion has returned.
    QVariant read(const QString &notation) const
    {
        return definition.objectToVariant(*std::get<ora::ObjectPtr>(FakeOraBackend::object(notation)));
    }

    // Kept besides the installed copy so that a test can queue answers for its statements.
    std::shared_ptr<FakeOraBackend> fake;
    ora::Connection connection;
    OracleGeometryAttributeDefinition definition{QStringLiteral("GEOM"), 1};
};

// The info argument is a list of triplets: the 1-based offset of the first ordinate, the element
// type and the interpretation. In "1,1003,1, 19,2003,1" the outer ring has nine positions, 18
// ordinates, so the hole starts at the 19th.
QString sdo(const char *gtype, const char *info, const char *ordinates)
{
    return QStringLiteral("SDO_GEOMETRY(%1, NULL, NULL, SDO_ELEM_INFO_ARRAY(%2), SDO_ORDINATE_ARRAY(%3))")
        .arg(QLatin1String(gtype), QLatin1String(info), QLatin1String(ordinates));
}

} // namespace

// Declared first: the family is registered by the tests after it.
TEST(SdoGeometryWithoutTheFamily, ARectangleReadsAsEmptyWithoutItsExtension)
{
    // Guards the precondition: with the extension already registered the rest would test nothing.
    // GoogleTest runs suites in the order they are defined unless told to shuffle.
    ASSERT_FALSE(render::geometryExtension(QStringLiteral("Rectangle")));
    // A definition of its own, because using the fixture would register the family. The same
    // notation reads as a RectangleImpl once that has happened.
    OracleGeometryAttributeDefinition definition(QStringLiteral("GEOM"), 1);
    EXPECT_FALSE(definition.objectToVariant(*std::get<ora::ObjectPtr>(
                                                FakeOraBackend::object(sdo("2003", "1,1003,3", "1,1, 5,7"))))
                     .isValid());
}

TEST_F(SdoGeometry, DocumentedExamplesReadAsGdalReadsTheirCoordinates)
{
    struct Case
    {
        const char *name;
        QString notation;
        const char *wkt;
    };
    // Arcs are expected as their given positions joined by straight lines, not as a stroked curve.
    // In the compound line the header 1,4,2 announces two parts starting at ordinates 1 and 3,
    // which share the position (10,14), so four vertices come out and none is doubled. The first
    // digit of SDO_GTYPE is the number of ordinates per position: 3002 steps by three and 4402 by
    // four, and x and y alone are kept. The second element of the oriented point, its direction,
    // adds no point.
    const Case cases[] = {
        {"rectangle", sdo("2003", "1,1003,3", "1,1, 5,7"), "POLYGON((1 1,5 1,5 7,1 7,1 1))"},
        {"polygon", sdo("2003", "1,1003,1", "5,1, 8,1, 8,6, 5,7, 5,1"), "POLYGON((5 1,8 1,8 6,5 7,5 1))"},
        {"polygon with a hole",
         sdo("2003", "1,1003,1, 19,2003,1", "2,4, 4,3, 10,3, 13,5, 13,9, 11,13, 5,13, 2,11, 2,4, 7,5, 7,10, 10,10, 10,5, 7,5"),
         "POLYGON((2 4,4 3,10 3,13 5,13 9,11 13,5 13,2 11,2 4),(7 5,7 10,10 10,10 5,7 5))"},
        {"compound line", sdo("2002", "1,4,2, 1,2,1, 3,2,2", "10,10, 10,14, 6,10, 14,10"),
         "LINESTRING(10 10,10 14,6 10,14 10)"},
        {"compound ring", sdo("2003", "1,1005,2, 1,2,1, 5,2,2", "6,10, 10,1, 14,10, 10,14, 6,10"),
         "POLYGON((6 10,10 1,14 10,10 14,6 10))"},
        {"point in SDO_POINT", QStringLiteral("SDO_GEOMETRY(2001, NULL, SDO_POINT_TYPE(12, 14, NULL), NULL, NULL)"),
         "POINT(12 14)"},
        {"point in the ordinates", sdo("2001", "1,1,1", "12,14"), "POINT(12 14)"},
        {"oriented point", sdo("2001", "1,1,1, 3,1,0", "12,14, 0.3,0.2"), "POINT(12 14)"},
        {"3D line", sdo("3002", "1,2,1", "1,2,3, 4,5,6, 7,8,9"), "LINESTRING(1 2,4 5,7 8)"},
        {"measured line", sdo("3302", "1,2,1", "1,2,0, 4,5,3, 7,8,6"), "LINESTRING(1 2,4 5,7 8)"},
        {"measured 3D line", sdo("4402", "1,2,1", "1,2,9,0, 4,5,9,3"), "LINESTRING(1 2,4 5)"},
        {"multi-line", sdo("2006", "1,2,1, 7,2,1", "0,0, 1,1, 2,0, 5,5, 6,6, 7,5"),
         "MULTILINESTRING((0 0,1 1,2 0),(5 5,6 6,7 5))"},
        {"one arc", sdo("2002", "1,2,2", "0,0, 2,2, 4,0"), "LINESTRING(0 0,2 2,4 0)"},
        {"arc of two positions", sdo("2002", "1,2,2", "0,0, 4,4"), "LINESTRING(0 0,4 4)"},
        {"multi-polygon with a hole",
         sdo("2007", "1,1003,1, 9,2003,1, 17,1003,1", "0,0, 10,0, 10,10, 0,0, 6,2, 8,4, 8,2, 6,2, 20,20, 30,20, 30,30, 20,20"),
         "MULTIPOLYGON(((0 0,10 0,10 10,0 0),(6 2,8 4,8 2,6 2)),((20 20,30 20,30 30,20 20)))"},
        {"point cluster", sdo("2005", "1,1,3", "1,1, 2,2, 3,3"), "MULTIPOINT(1 1,2 2,3 3)"},
        {"collection", sdo("2004", "1,1,1, 3,1003,1", "5,5, 0,0, 4,0, 4,4, 0,0"),
         "GEOMETRYCOLLECTION(POINT(5 5),POLYGON((0 0,4 0,4 4,0 0)))"},
        {"3D polygon", sdo("3003", "1,1003,1", "0,0,1, 4,0,1, 4,4,1, 0,0,1"), "POLYGON((0 0,4 0,4 4,0 0))"},
    };
    // A failed case is reported by name and the loop goes on, so one run shows every broken kind.
    for (const Case &c : cases) {
        const QString ours = wktOf(read(c.notation));
        EXPECT_TRUE(sameGeometry(ours, QLatin1String(c.wkt))) << c.name << ": " << ours.toStdString();
    }
    // WKT cannot tell a rectangle from a polygon, so the class is checked as well; likewise below,
    // where two positions become a simple line even with the arc interpretation.
    EXPECT_TRUE(std::dynamic_pointer_cast<geometry::RectangleImpl>(
        read(sdo("2003", "1,1003,3", "1,1, 5,7")).value<serialization::SerializablePtr>()));
    EXPECT_TRUE(std::dynamic_pointer_cast<geometry::LineImpl>(
        read(sdo("2002", "1,2,2", "0,0, 4,4")).value<serialization::SerializablePtr>()));
}

TEST_F(SdoGeometry, WhatCannotBeReadIsEmptyWithARecordForAnEmptyLayout)
{
    // The capture has to exist before the first read; it then collects for the whole test.
    log::LogCapture log;
    // A circle is skipped: nothing is left of the polygon.
    EXPECT_FALSE(read(sdo("2003", "1,1003,4", "8,7, 10,9, 8,11")).isValid());
    // Exactly one record, quoting the SDO_GTYPE of the object that came out empty.
    EXPECT_EQ(log.messages(Level::Error), QStringList{QStringLiteral("Необрабатываемый тип данных 2003")});
    // Unknown kinds and an empty object say nothing.
    EXPECT_FALSE(read(sdo("2008", "1,1003,1", "0,0, 1,0, 1,1, 0,0")).isValid());
    // This is also the form the writer gives an empty value, so empty comes back as empty.
    EXPECT_FALSE(read(QStringLiteral("SDO_GEOMETRY(0, NULL, NULL, NULL, NULL)")).isValid());
    // A multi-kind without elements is its empty container.
    EXPECT_TRUE(read(QStringLiteral("SDO_GEOMETRY(2007, NULL, NULL, SDO_ELEM_INFO_ARRAY(), SDO_ORDINATE_ARRAY())")).isValid());
    // Still the circle's record alone: the three later reads added nothing.
    EXPECT_EQ(log.messages(Level::Error).size(), 1);
}

TEST_F(SdoGeometry, AColumnReadsItsObjectAndNullAsEmpty)
{
    // The fake is given the answer for this statement text, which is executed below letter for
    // letter. Its two rows are an object and a default Value, which stands for NULL.
    fake->answer(QStringLiteral("select GEOM from t"),
                 {FakeOraBackend::column(QStringLiteral("GEOM"), ora::TypeObject, QStringLiteral("SDO_GEOMETRY"))},
                 {{FakeOraBackend::object(QStringLiteral("SDO_GEOMETRY(2001, 8307, SDO_POINT_TYPE(1, 2, NULL), NULL, NULL)"))},
                  {ora::Value()}});
    ora::Statement statement(connection);
    statement.execute(QStringLiteral("select GEOM from t"));
    ora::Resultset rows = statement.resultset();
    // Before the first next() there is no current row, and the column reads as empty instead of
    // failing.
    EXPECT_FALSE(definition.readValue(rows).isValid());
    ASSERT_TRUE(rows.next());
    EXPECT_TRUE(sameGeometry(wktOf(definition.readValue(rows)), QStringLiteral("POINT(1 2)")));
    ASSERT_TRUE(rows.next());
    // The second row, whose value is NULL.
    EXPECT_FALSE(definition.readValue(rows).isValid());
}

namespace {

// The rings of a written polygon object, as element type and positions.
std::vector<std::pair<int, QPolygonF>> ringsOf(const ora::Object &object, int stride)
{
    // Both arrays must be present: std::get throws on a NULL attribute, as in a point kept in
    // SDO_POINT. The caller skips points for that reason.
    const auto info = std::get<ora::ObjectPtr>(object.attribute(QStringLiteral("SDO_ELEM_INFO")))->elements();
    const auto ordinates = std::get<ora::ObjectPtr>(object.attribute(QStringLiteral("SDO_ORDINATES")))->elements();
    std::vector<std::pair<int, QPolygonF>> rings;
    // Steps through whole triplets; an incomplete one at the end would be ignored.
    for (int i = 0; i + 2 < info.size(); i += 3) {
        const int type = int(ora::toDouble(info[i + 1]));
        // Skips the point and line elements of a collection, which have no ring to check.
        if (type != 1003 && type != 2003)
            continue;
        // The last ordinate of this element, counted from 1: one before the next element's offset,
        // or the end of the array. For offsets 1 and 11 with 20 ordinates the rings end at 10 and
        // 20.
        const int end = i + 3 < info.size() ? int(ora::toDouble(info[i + 3])) - 1 : ordinates.size();
        QPolygonF ring;
        // The offset r is 1-based and the list 0-based, so x is at r - 1 and y at r. The bound
        // keeps y inside the element; a ring from 1 to 10 with stride 2 gives r = 1, 3, 5, 7, 9,
        // five positions. A larger stride passes over the further ordinates.
        for (int r = int(ora::toDouble(info[i])); r + 1 <= end; r += stride)
            ring << QPointF(ora::toDouble(ordinates[r - 1]), ora::toDouble(ordinates[r]));
        rings.emplace_back(type, ring);
    }
    return rings;
}

// Expects a closed ring of at least four positions, which is what GEOS needs to tell a direction.
bool isCounterClockwise(const QPolygonF &ring)
{
    GEOSContextHandle_t context = GEOS_init_r();
    GEOSCoordSequence *sequence = GEOSCoordSeq_create_r(context, unsigned(ring.size()), 2);
    for (int i = 0; i < ring.size(); ++i)
        GEOSCoordSeq_setXY_r(context, sequence, unsigned(i), ring[i].x(), ring[i].y());
    // Remains 0 if GEOS fails, so a failure is reported as not counter-clockwise.
    char ccw = 0;
    GEOSCoordSeq_isCCW_r(context, sequence, &ccw);
    // The sequence belongs to the context and has to go before it.
    GEOSCoordSeq_destroy_r(context, sequence);
    GEOS_finish_r(context);
    return ccw == 1;
}

} // namespace

TEST_F(SdoGeometry, EveryKindIsWrittenWithClosedRingsTurnedAsOracleWantsAndReadsBackTheSame)
{
    using namespace geometry;
    // Clockwise and without its closing point on purpose, so that the writer has to do both
    // turning and closing: 0,0 0,4 4,4 4,0 must come out as 0,0 4,0 4,4 0,4 0,0, with the first
    // vertex kept.
    const QPolygonF clockwiseOpen({{0, 0}, {0, 4}, {4, 4}, {4, 0}});
    // Counter-clockwise, the wrong way for a hole, so it must be reversed too.
    const QPolygonF hole({{1, 1}, {2, 1}, {2, 2}, {1, 2}});
    struct Case
    {
        const char *name;
        // A factory and not a geometry, since valueOf takes ownership of what it is given. The
        // lambdas that capture by reference use the two polygons above, which outlive the loop.
        std::function<GeometryUPtr()> make;
        const char *golden;
        // The same geometry as GDAL should read it back.
        const char *wkt;
    };
    // Offsets count ordinates: the closed outer square takes five positions, ten ordinates, so the
    // next ring starts at 11. A single point goes into SDO_POINT, but inside a collection it
    // becomes an element with its ordinates in the array. A rectangle is written as a full ring of
    // five positions, not in the two-corner form the reader also knows.
    const Case cases[] = {
        {"point", [] { return std::make_unique<PointImpl>(nullptr, QPointF(1, 2)); },
         "SDO_GEOMETRY(2001, 8307, SDO_POINT_TYPE(1, 2, NULL), NULL, NULL)", "POINT(1 2)"},
        {"segment", [] { return std::make_unique<LineImpl>(nullptr, QLineF(0, 0, 3, 4)); },
         "SDO_GEOMETRY(2002, 8307, NULL, SDO_ELEM_INFO_ARRAY(1, 2, 1), SDO_ORDINATE_ARRAY(0, 0, 3, 4))",
         "LINESTRING(0 0,3 4)"},
        {"line string", [] { return std::make_unique<LineStringImpl>(nullptr, QPolygonF(QVector<QPointF>{{0, 0}, {1, 1}, {2, 0}})); },
         "SDO_GEOMETRY(2002, 8307, NULL, SDO_ELEM_INFO_ARRAY(1, 2, 1), SDO_ORDINATE_ARRAY(0, 0, 1, 1, 2, 0))",
         "LINESTRING(0 0,1 1,2 0)"},
        {"polygon with a hole",
         [&] {
             auto polygon = std::make_unique<PolygonImpl>(nullptr, clockwiseOpen);
             polygon->addInterior(QPolygonF(hole));
             return polygon;
         },
         "SDO_GEOMETRY(2003, 8307, NULL, SDO_ELEM_INFO_ARRAY(1, 1003, 1, 11, 2003, 1), "
         "SDO_ORDINATE_ARRAY(0, 0, 4, 0, 4, 4, 0, 4, 0, 0, 1, 1, 1, 2, 2, 2, 2, 1, 1, 1))",
         "POLYGON((0 0,4 0,4 4,0 4,0 0),(1 1,1 2,2 2,2 1,1 1))"},
        {"multi-point",
         [] {
             auto multi = std::make_unique<MultiPointImpl>(nullptr);
             multi->addPoint(QPointF(1, 1));
             multi->addPoint(QPointF(2, 3));
             return multi;
         },
         "SDO_GEOMETRY(2005, 8307, NULL, SDO_ELEM_INFO_ARRAY(1, 1, 1, 3, 1, 1), SDO_ORDINATE_ARRAY(1, 1, 2, 3))",
         "MULTIPOINT(1 1,2 3)"},
        {"multi-line",
         [] {
             auto multi = std::make_unique<MultiLineStringImpl>(nullptr);
             multi->addLineString(QPolygonF(QVector<QPointF>{{0, 0}, {1, 1}, {2, 0}}));
             multi->addLineString(QPolygonF(QVector<QPointF>{{5, 5}, {6, 6}, {7, 5}}));
             return multi;
         },
         "SDO_GEOMETRY(2006, 8307, NULL, SDO_ELEM_INFO_ARRAY(1, 2, 1, 7, 2, 1), "
         "SDO_ORDINATE_ARRAY(0, 0, 1, 1, 2, 0, 5, 5, 6, 6, 7, 5))",
         "MULTILINESTRING((0 0,1 1,2 0),(5 5,6 6,7 5))"},
        {"multi-polygon",
         [&] {
             auto multi = std::make_unique<MultiPolygonImpl>(nullptr);
             multi->addPolygon(std::make_unique<PolygonImpl>(nullptr, clockwiseOpen));
             multi->addPolygon(std::make_unique<PolygonImpl>(nullptr, QPolygonF(QVector<QPointF>{{10, 10}, {12, 10}, {12, 12}})));
             return multi;
         },
         "SDO_GEOMETRY(2007, 8307, NULL, SDO_ELEM_INFO_ARRAY(1, 1003, 1, 11, 1003, 1), "
         "SDO_ORDINATE_ARRAY(0, 0, 4, 0, 4, 4, 0, 4, 0, 0, 10, 10, 12, 10, 12, 12, 10, 10))",
         "MULTIPOLYGON(((0 0,4 0,4 4,0 4,0 0)),((10 10,12 10,12 12,10 10)))"},
        {"collection",
         [] {
             auto multi = std::make_unique<MultiGeometryImpl>(nullptr);
             multi->addGeometry(std::make_unique<PointImpl>(nullptr, QPointF(5, 5)));
             multi->addGeometry(std::make_unique<PolygonImpl>(nullptr, QPolygonF(QVector<QPointF>{{0, 0}, {4, 0}, {4, 4}})));
             return multi;
         },
         "SDO_GEOMETRY(2004, 8307, NULL, SDO_ELEM_INFO_ARRAY(1, 1, 1, 3, 1003, 1), "
         "SDO_ORDINATE_ARRAY(5, 5, 0, 0, 4, 0, 4, 4, 0, 0))",
         "GEOMETRYCOLLECTION(POINT(5 5),POLYGON((0 0,4 0,4 4,0 0)))"},
        {"rectangle", [] { return std::make_unique<RectangleImpl>(nullptr, QRectF(0, 0, 2, 1)); },
         "SDO_GEOMETRY(2003, 8307, NULL, SDO_ELEM_INFO_ARRAY(1, 1003, 1), SDO_ORDINATE_ARRAY(0, 0, 2, 0, 2, 1, 0, 1, 0, 0))",
         "POLYGON((0 0,2 0,2 1,0 1,0 0))"},
    };
    QStringList notices;
    // The lambda refers to the local list, so it must be disconnected before that list goes away.
    const auto connectionToNotifications = QObject::connect(
        NotificationManager::instance(), &NotificationManager::pushed,
        [&](const Notification &n) { notices << n.text(); });
    const QString path = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("geometry.db"));
    auto sqlite = std::make_shared<SqliteOraBackend>(path);
    sqlite->runScript(QStringLiteral("create table shapes(ID NUMBER(10), GEOM SDO_GEOMETRY);"));
    // Replaces the fake from SetUp. A new connection is opened afterwards and the definition gets
    // type information from it, because the fixture's own came from the fake.
    ora::installBackend(sqlite);
    const ora::Connection stored{QString(), QString(), QString()};
    definition.setTypeInfo(std::make_shared<OracleTypeInfo>(stored));
    int id = 0;
    for (const Case &c : cases) {
        // One value serves both conversions, the direct one checked against the golden text and
        // the one made when binding.
        const QVariant value = valueOf(c.make());
        const ora::ObjectPtr object = definition.variantToObject(value);
        EXPECT_EQ(object->toText(), QLatin1String(c.golden)) << c.name;
        // The last digit of SDO_GTYPE is the kind, and 1 is a point: 2001 % 10 = 1. Its arrays are
        // NULL and ringsOf could not read them.
        if (int(ora::toDouble(object->attribute(QStringLiteral("SDO_GTYPE")))) % 10 != 1) {
            for (const auto &[type, ring] : ringsOf(*object, 2)) {
                EXPECT_EQ(ring.first(), ring.last()) << c.name;
                // Outer rings (1003) must run counter-clockwise and holes (2003) clockwise, so one
                // comparison covers both.
                EXPECT_EQ(isCounterClockwise(ring), type == 1003) << c.name;
            }
        }
        ora::Statement insert(stored);
        insert.prepare(QStringLiteral("insert into shapes(ID, GEOM) values(:1, :2)"));
        // The returned values are held until after execute(), so that anything the bindings refer
        // to still exists then. The id goes up before it is bound, so the first row is 1 and the
        // select below finds the same row.
        const QVariant keepId = OracleField::bindSimpleValue(insert, QStringLiteral(":1"), ++id);
        const QVariant keepGeometry = definition.bindValue(insert, QStringLiteral(":2"), value);
        insert.execute();
        ora::Statement select(stored);
        select.execute(QStringLiteral("select GEOM from shapes where ID = %1").arg(id));
        ora::Resultset rows = select.resultset();
        ASSERT_TRUE(rows.next());
        const QString back = wktOf(definition.readValue(rows));
        // GDAL's structural comparison makes this a check of vertex order after the round trip
        // too, not just of the shape.
        EXPECT_TRUE(sameGeometry(back, QLatin1String(c.wkt))) << c.name << ": " << back.toStdString();
    }
    // Only the family's rectangle went as an approximation, once per write (the object and its bind).
    EXPECT_EQ(notices.size(), 2) << notices.join(QLatin1Char('|')).toStdString();
    // Only the common beginning is compared, which leaves the rest of the message free to change.
    for (const QString &notice : notices)
        EXPECT_TRUE(notice.startsWith(QStringLiteral("Геометрия "))) << notice.toStdString();
    QObject::disconnect(connectionToNotifications);
}

TEST_F(SdoGeometry, CurvedKindsGoAsTheirApproximationWithOneNotificationEach)
{
    QStringList notices;
    const auto connectionToNotifications = QObject::connect(
        NotificationManager::instance(), &NotificationManager::pushed,
        [&](const Notification &n) { notices << n.text(); });
    // The originals live on the stack, so clones go into valueOf, which takes ownership.
    const geometry::EllipseImpl ellipse(nullptr, QRectF(0, 0, 10, 4));
    const geometry::ArcImpl arc(nullptr, QRectF(0, 0, 10, 10), 0, 90);
    const ora::ObjectPtr surface = definition.variantToObject(valueOf(ellipse.clone()));
    const ora::ObjectPtr curve = definition.variantToObject(valueOf(arc.clone()));
    // Disconnected straight after the conversions, so a fatal assertion below cannot leave the
    // lambda connected to a list that is gone.
    QObject::disconnect(connectionToNotifications);
    // A closed curve becomes a polygon and an open one a line.
    EXPECT_EQ(ora::toDouble(surface->attribute(QStringLiteral("SDO_GTYPE"))), 2003);
    EXPECT_EQ(ora::toDouble(curve->attribute(QStringLiteral("SDO_GTYPE"))), 2002);
    // Fatal, because the list is indexed next.
    ASSERT_EQ(notices.size(), 2);
    EXPECT_TRUE(notices[0].startsWith(QStringLiteral("Геометрия "))) << notices[0].toStdString();
    for (const auto &[type, ring] : ringsOf(*surface, 2)) {
        EXPECT_EQ(ring.first(), ring.last());
        // No element type is consulted: an ellipse has no hole, so each ring found must be an
        // outer one.
        EXPECT_TRUE(isCounterClockwise(ring));
    }
}

TEST_F(SdoGeometry, EmptyValuesDimensionsAndTheTextForm)
{
    // An empty value is an object of SDO_GTYPE 0, NULL elsewhere; its text form is NULL.
    EXPECT_EQ(definition.variantToObject(QVariant())->toText(), QStringLiteral("SDO_GEOMETRY(0, NULL, NULL, NULL, NULL)"));
    EXPECT_EQ(definition.variantToDBText(QVariant()), QStringLiteral("NULL"));
    const QVariant point = valueOf(std::make_unique<geometry::PointImpl>(nullptr, QPointF(1.5, -2)));
    // The text form writes 0 as the point's third coordinate, where the object form has NULL.
    EXPECT_EQ(definition.variantToDBText(point), QStringLiteral("SDO_GEOMETRY(2001, 8307, SDO_POINT_TYPE(1.5, -2, 0), NULL, NULL)"));
    const QVariant line = valueOf(std::make_unique<geometry::LineStringImpl>(nullptr, QPolygonF(QVector<QPointF>{{0.25, 0}, {1, 1}})));
    EXPECT_EQ(definition.variantToDBText(line),
              QStringLiteral("SDO_GEOMETRY(2002, 8307, NULL, SDO_ELEM_INFO_ARRAY(1, 2, 1), SDO_ORDINATE_ARRAY(0.25, 0, 1, 1))"));
    // Three dimensions: a third ordinate 0 per position, the counter by three.
    definition.setDimension(3);
    // Three vertices plus the closing one are four positions, hence 12 ordinates in the expected
    // text.
    const QVariant polygon = valueOf(std::make_unique<geometry::PolygonImpl>(nullptr, QPolygonF(QVector<QPointF>{{0, 0}, {1, 0}, {1, 1}})));
    EXPECT_EQ(definition.variantToObject(polygon)->toText(),
              QStringLiteral("SDO_GEOMETRY(3003, 8307, NULL, SDO_ELEM_INFO_ARRAY(1, 1003, 1), "
                             "SDO_ORDINATE_ARRAY(0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0))"));
    // Without type information nothing is written.
    OracleGeometryAttributeDefinition bare(QStringLiteral("GEOM"), 1);
    // The point converted without trouble above, so the exception comes from the bare definition
    // and not from the value.
    EXPECT_THROW(bare.variantToObject(point), std::logic_error);
}
