// Text and binary forms of every plain kind, through GEOS and back.

#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/geometry/WktWkb.h>
#include <norvia/serialization/BinaryArchive.h>
#include <norvia/serialization/Serialization.h>

#include <geos_c.h>

#include <QDataStream>

#include <thread>

#include <gtest/gtest.h>

#include <norvia/testing/QtPrinters.h>
#include "TestSystems.h"

using namespace norvia::geometry;

namespace {

// One row feeds both KindForms tests; wkt is the input and also the exact text expected back.
struct KindCase
{
    const char *wkt;
    const char *classId;
};

// The WKT is written as GEOS writes it, so the text round trip is exact.
const KindCase kindCases[] = {
    {"POINT (1 2)", "Point"},
    {"POINT (-0.1 123456789.123)", "Point"},
    {"LINESTRING (0 0, 1 1, 2 0.5)", "LineString"},
    {"LINESTRING EMPTY", "LineString"},
    {"POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))", "Polygon"},
    {"POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (1 1, 2 1, 2 2, 1 1), (5 5, 6 5, 6 6, 5 5))", "Polygon"},
    {"POLYGON EMPTY", "Polygon"},
    {"MULTIPOINT (1 2, 3 4)", "MultiPoint"},
    {"MULTIPOINT EMPTY", "MultiPoint"},
    {"MULTILINESTRING ((0 0, 1 1), (2 2, 3 3, 4 2))", "MultiLineString"},
    {"MULTILINESTRING (EMPTY, (2 2, 3 3))", "MultiLineString"},
    {"MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)), ((5 5, 9 5, 9 9, 5 5), (6 6, 7 6, 7 7, 6 6)))", "MultiPolygon"},
    {"MULTIPOLYGON (EMPTY, ((0 0, 1 0, 1 1, 0 0)))", "MultiPolygon"},
    {"GEOMETRYCOLLECTION (POINT (1 2), LINESTRING (0 0, 1 1), POLYGON ((0 0, 1 0, 1 1, 0 0)))", "GeometryCollection"},
    {"GEOMETRYCOLLECTION (MULTIPOINT (1 2), GEOMETRYCOLLECTION (POINT (3 4)))", "GeometryCollection"},
    {"GEOMETRYCOLLECTION EMPTY", "GeometryCollection"},
};

// Holds nothing itself: it ties the TEST_P bodies to the one list of parameters given at the
// instantiation below.
class KindForms : public ::testing::TestWithParam<KindCase>
{
};

// Crosses from Geometry to the interface with the export methods. The reference cast throws
// std::bad_cast for a kind without that interface, which fails the test. When the argument is a
// temporary, the result must be used within the same statement.
const WktWkb &forms(const Geometry &g)
{
    return dynamic_cast<const WktWkb &>(g);
}

TEST_P(KindForms, RoundTripsThroughWktWkbHexAndGeos)
{
    const KindCase c = GetParam();
    GeometryUPtr g = GeometryFactory::fromWkt(QString::fromLatin1(c.wkt));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->class_id(), QLatin1String(c.classId));
    EXPECT_EQ(forms(*g).exportToWkt(), QLatin1String(c.wkt));

    // Comparing bytes after a second export is stricter than comparing text: the order of members,
    // the ring structure and every bit of the doubles must survive.
    const QByteArray wkb = forms(*g).exportToWkb();
    GeometryUPtr fromWkb = GeometryFactory::fromWkb(wkb);
    EXPECT_EQ(fromWkb->class_id(), g->class_id());
    EXPECT_EQ(forms(*fromWkb).exportToWkb(), wkb);
    EXPECT_EQ(forms(*fromWkb).exportToWkt(), QLatin1String(c.wkt));

    const QString hex = forms(*g).exportToWkbHex();
    // QByteArray::toHex writes lower case while the export gives upper case, hence toUpper.
    EXPECT_EQ(hex, QString::fromLatin1(wkb.toHex().toUpper()));
    EXPECT_EQ(forms(*GeometryFactory::fromWkbHex(hex)).exportToWkb(), wkb);

    GeosGeometryPtr geos = toGeos(*g);
    ASSERT_TRUE(geos);
    GeometryUPtr fromGeos = GeometryFactory::fromGeos(geos.get(), nullptr);
    // Equality is a method of the left operand, so it is asked from both sides to show that it is
    // symmetric.
    EXPECT_TRUE(fromGeos->isGeometryEqual(*g));
    EXPECT_TRUE(g->isGeometryEqual(*fromGeos));
}

TEST_P(KindForms, RoundTripsThroughTheBinaryArchive)
{
    const KindCase c = GetParam();
    GeometryUPtr g = GeometryFactory::fromWkt(QString::fromLatin1(c.wkt));
    QByteArray bytes;
    {
        // The inner scope ends the archive and its stream before the same bytes are opened for
        // reading, and finish() comes after the last object saved.
        QDataStream out(&bytes, QIODevice::WriteOnly);
        norvia::serialization::BinaryOutputArchive archive(out);
        archive.saveSerializable(g.get());
        archive.finish();
    }
    QDataStream in(bytes);
    norvia::serialization::BinaryInputArchive archive(in);
    // The cast gives null if the archive yields something other than a Geometry, and the assertion
    // then stops before it is dereferenced.
    auto loaded = std::dynamic_pointer_cast<Geometry>(archive.loadSerializable());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->class_id(), g->class_id());
    EXPECT_EQ(forms(*loaded).exportToWkt(), QLatin1String(c.wkt));
}

// The 16 rows run through both TEST_P bodies, 32 tests in all. A new row is covered by both
// without further code.
INSTANTIATE_TEST_SUITE_P(EveryKind, KindForms, ::testing::ValuesIn(kindCases));

TEST(WktWkb, WkbIsIsoLittleEndian)
{
    // POINT (1 2): byte order 1, type 1, then the two doubles.
    const QByteArray wkb = forms(PointImpl(nullptr, 1, 2)).exportToWkb();
    // In little endian order 1.0 (0x3ff0000000000000) ends in f03f and 2.0 (0x4000000000000000)
    // ends in 0040. The whole is 1 + 4 + 16 = 21 bytes.
    EXPECT_EQ(wkb.toHex(), QByteArray("0101000000000000000000f03f0000000000000040"));
}

TEST(WktWkb, EwktCarriesTheSridWhenOneIsKnown)
{
    // A system's own code is tested with real systems in geometry_cs.
    EXPECT_EQ(PointImpl(nullptr, 1, 2).exportToEwkt(), QStringLiteral("POINT (1 2)"));

    // Starts at a value that the text does not contain, so 3857 can only have come from the
    // prefix.
    int srid = -1;
    GeometryUPtr g = GeometryFactory::fromEwkt(QStringLiteral("SRID=3857;POINT (5 6)"), nullptr, &srid);
    EXPECT_EQ(srid, 3857);
    EXPECT_EQ(GeometryFactory::toWkt(*g), QStringLiteral("POINT (5 6)"));
}

TEST(WktWkb, RingsKeepTheirKindInWktButNotInWkb)
{
    GeometryUPtr ring = GeometryFactory::fromWkt(QStringLiteral("LINEARRING (0 0, 1 0, 1 1, 0 0)"));
    EXPECT_EQ(ring->class_id(), QStringLiteral("LinearRing"));
    EXPECT_EQ(GeometryFactory::toWkt(*ring), QStringLiteral("LINEARRING (0 0, 1 0, 1 1, 0 0)"));
    // WKB has no ring type: it comes back as the line string of the same points.
    GeometryUPtr back = GeometryFactory::fromWkb(GeometryFactory::toWkb(*ring));
    EXPECT_EQ(back->class_id(), QStringLiteral("LineString"));
    EXPECT_EQ(GeometryFactory::toWkt(*back), QStringLiteral("LINESTRING (0 0, 1 0, 1 1, 0 0)"));
    // An open ring is closed.
    EXPECT_EQ(LinearRingImpl(nullptr, QPolygonF(QVector<QPointF>{{0, 0}, {1, 0}, {1, 1}})).pointCount(), 4);
}

TEST(WktWkb, LineImplWritesALineString)
{
    LineImpl line(nullptr, QLineF(0, 1, 2, 3));
    EXPECT_EQ(line.exportToWkt(), QStringLiteral("LINESTRING (0 1, 2 3)"));
    LineImpl back(nullptr, QLineF());
    back.initCoordsFromWkt(QStringLiteral("LINESTRING (4 5, 6 7)"));
    EXPECT_EQ(back.line(), QLineF(4, 5, 6, 7));
    // A QLineF has room for exactly two points, so a third is refused rather than dropped.
    EXPECT_THROW(back.initCoordsFromWkt(QStringLiteral("LINESTRING (0 0, 1 1, 2 2)")), std::invalid_argument);
}

TEST(WktWkb, InitFromAnotherKindIsRefused)
{
    PointImpl p(nullptr, 0, 0);
    // std::invalid_argument derives from std::logic_error, so either would satisfy this. The check
    // after it shows that the refusal leaves the old coordinates in place.
    EXPECT_THROW(p.initCoordsFromWkt(QStringLiteral("LINESTRING (0 0, 1 1)")), std::logic_error);
    EXPECT_EQ(p.point(), QPointF(0, 0));
}

TEST(WktWkb, BadInputFailsCleanly)
{
    // The texts fail in different ways: nothing at all, a missing or short coordinate, a ring with
    // too few points, an unclosed bracket and an unknown keyword.
    const char *badWkt[] = {"", "POINT", "POINT (1)", "POLYGON ((0 0, 1 1))", "LINESTRING (0 0, 1 1", "BANANA (1 2)"};
    for (const char *wkt : badWkt)
        EXPECT_THROW(GeometryFactory::fromWkt(QString::fromLatin1(wkt)), std::exception) << wkt;
    // These 17 bytes hold the byte order, the type, all of x and only half of y.
    const QByteArray truncated = QByteArray::fromHex("0101000000000000000000f03f00000000");
    EXPECT_THROW(GeometryFactory::fromWkb(truncated), std::exception);
    EXPECT_THROW(GeometryFactory::fromWkb(QByteArray()), std::exception);
}

TEST(WktWkb, CoordinatesBeyondWhatTheWriterHoldsAreRefused)
{
    // GEOS's writer overflows its stack on numbers of some 130 digits.
    const struct
    {
        const char *wkt;
        bool written;
    } cases[] = {
        {"POINT (1e100 -1e100)", true},
        {"POINT (1e200 0)", false},
        {"LINESTRING (0 0, 1 -1.7e308)", false},
        {"POLYGON EMPTY", true},
    };
    for (const auto &c : cases) {
        const GeometryUPtr g = GeometryFactory::fromWkt(QString::fromLatin1(c.wkt));
        ASSERT_TRUE(g) << c.wkt;
        if (c.written)
            EXPECT_FALSE(forms(*g).exportToWkt().isEmpty()) << c.wkt;
        else
            EXPECT_THROW(forms(*g).exportToWkt(), std::runtime_error) << c.wkt;
    }
}

TEST(WktWkb, EqualityNeedsTheSameShapeAndSystem)
{
    GeometryUPtr a = GeometryFactory::fromWkt(QStringLiteral("POLYGON ((0 0, 10 0, 10 10, 0 0))"));
    // The same ring started elsewhere and turned the other way.
    GeometryUPtr b = GeometryFactory::fromWkt(QStringLiteral("POLYGON ((10 10, 10 0, 0 0, 10 10))"));
    // One corner is off by 0.000001, so equality may not be looser than that.
    GeometryUPtr c = GeometryFactory::fromWkt(QStringLiteral("POLYGON ((0 0, 10 0, 10 10.000001, 0 0))"));
    // Has the very coordinates of a, so only the kind can tell them apart.
    GeometryUPtr line = GeometryFactory::fromWkt(QStringLiteral("LINESTRING (0 0, 10 0, 10 10, 0 0)"));
    EXPECT_TRUE(a->isGeometryEqual(*b));
    EXPECT_FALSE(a->isGeometryEqual(*c));
    EXPECT_FALSE(a->isGeometryEqual(*line));

    // b equalled a until now and its coordinates do not change, so the new system alone makes the
    // difference.
    auto other = fakeSystem(0x2);
    b->setCoordSystem(other);
    EXPECT_FALSE(a->isGeometryEqual(*b));
}

TEST(Geos, OneContextPerThread)
{
    // A GEOS context must not be used by two threads at once, so geosHandle() has to give each
    // thread its own and the same one on every call there.
    GEOSContextHandle_HS *mine = geosHandle();
    GEOSContextHandle_HS *theirs = nullptr;
    std::thread t([&theirs] {
        theirs = geosHandle();
        // Geometries made and destroyed on that thread use its own handle.
        GeometryUPtr g = GeometryFactory::fromWkt(QStringLiteral("POINT (1 1)"));
        EXPECT_TRUE(toGeos(*g));
    });
    // Joining first makes the thread's write to theirs visible here and keeps the captured
    // reference valid.
    t.join();
    EXPECT_EQ(mine, geosHandle());
    EXPECT_NE(mine, theirs);
}

} // namespace
