/*
 * Exercises OgrGeometryAttributeDefinition in both directions: OGR geometries become framework
 * objects, framework objects become OGR geometries, and a layer supplies type, bounds and
 * coordinate system. Inputs are mostly written as WKT, and shape checks bring both sides to OGR
 * handles so that sameShape can walk them. Reads are judged against GDAL's own linearised 2D
 * result, writes against the geometry parsed from the same text or an equal one. The layer tests
 * inherit the geometry fixture, so type registration runs before them as well.
 */
#include "../support/OgrTestSupport.h"

#include <norvia/ogr/OgrGeometryAttributeDefinition.h>
#include <norvia/ogr/OgrRegistration.h>

#include <norvia/Logger.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/LineString.h>
#include <norvia/geometry/WktWkb.h>
#include <norvia/utils/Exceptions.h>
#include <norvia/utils/InitializationError.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace norvia;
using norvia::testing::geometryFromWkt;

namespace {

// SetUp runs before each test, LayerInitTest's included, so both calls in it have to bear
// repetition within one process.
class GeometryMappingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        norvia::testing::rawShapefileText();
        registerOgrTypes();
    }
};

// GDAL's own 2D linear form of a geometry, the reference of every read.
handles::OgrGeometry gdalLinear2D(OGRGeometryH geometry)
{
    // GDAL returns a new geometry here, so dropping Z and M below changes this copy and not the
    // argument. The angle step 0 asks for GDAL's default stroking of arcs, and a read must produce
    // the same vertices to match.
    handles::OgrGeometry linear(OGR_G_GetLinearGeometry(geometry, 0, nullptr));
    OGR_G_Set3D(linear.get(), FALSE);
    OGR_G_SetMeasured(linear.get(), FALSE);
    return linear;
}

// The kind a reading makes of an OGR type: triangles are polygons, surfaces of them multipolygons.
OGRwkbGeometryType kindOf(OGRGeometryH geometry)
{
    // Flattening strips the Z and M variants from the type code, so POINT ZM and POINT count as
    // the same kind.
    const OGRwkbGeometryType type = wkbFlatten(OGR_G_GetGeometryType(geometry));
    if (type == wkbTriangle)
        return wkbPolygon;
    return type == wkbPolyhedralSurface || type == wkbTIN ? wkbMultiPolygon : type;
}

// Same kind, parts and 2D vertices (within rounding of the text forms).
bool sameShape(OGRGeometryH a, OGRGeometryH b)
{
    // Kinds are compared rather than raw types, which lets a TRIANGLE match the POLYGON it is read
    // as, and a TIN match a MULTIPOLYGON.
    if (kindOf(a) != kindOf(b))
        return false;
    const OGRwkbGeometryType type = wkbFlatten(OGR_G_GetGeometryType(a));
    // Points and curves hold vertices themselves; other types are containers and are compared part
    // by part. A polygon with one hole has two parts, its rings, and each ring comes back here as
    // a line string. Order counts: the same ring started from another vertex is a different shape.
    // Two empty containers of one kind are equal, having no parts to differ.
    if (type != wkbPoint && !OGR_GT_IsCurve(type)) {
        const int parts = OGR_G_GetGeometryCount(a);
        if (parts != OGR_G_GetGeometryCount(b))
            return false;
        for (int i = 0; i < parts; ++i) {
            if (!sameShape(OGR_G_GetGeometryRef(a, i), OGR_G_GetGeometryRef(b, i)))
                return false;
        }
        return true;
    }
    if (OGR_G_GetPointCount(a) != OGR_G_GetPointCount(b))
        return false;
    for (int i = 0; i < OGR_G_GetPointCount(a); ++i) {
        // The limit applies to x and y separately and is absolute, in coordinate units. Z and M
        // are not looked at, so POINT Z (1 2 3) equals POINT (1 2); isoWkt is the check that sees
        // them.
        if (std::abs(OGR_G_GetX(a, i) - OGR_G_GetX(b, i)) > 1e-9 || std::abs(OGR_G_GetY(a, i) - OGR_G_GetY(b, i)) > 1e-9)
            return false;
    }
    return true;
}

// ISO WKT spells out Z and M, so comparing two of these strings reveals a lost dimension that
// sameShape would miss. If the export leaves the pointer null, the result is an empty string.
std::string isoWkt(OGRGeometryH geometry)
{
    char *raw = nullptr;
    OGR_G_ExportToIsoWkt(geometry, &raw);
    const handles::CplText text(raw);
    return text ? std::string(text.get()) : std::string();
}

// Goes through the framework's own WKT export, so a wrong export fails the shape checks too. The
// cast is to a reference: a geometry without the WktWkb interface throws std::bad_cast instead of
// passing on a null. The byte array is kept in a local because the parser reads from its buffer.
handles::OgrGeometry ogrOf(const geometry::Geometry &geometry)
{
    const QByteArray wkt = dynamic_cast<const geometry::WktWkb &>(geometry).exportToWkt().toUtf8();
    return geometryFromWkt(wkt.constData());
}

// One row of the read table: the source text, also used to label failures, and the class_id the
// read must give.
struct ReadCase
{
    const char *wkt;
    const char *expectedClass;
};

// For each row the class, the 2D shape and the unchanged source are checked. A failed ASSERT ends
// the whole test, so rows after it are not tried.
TEST_F(GeometryMappingTest, EveryOgrKindReadsAsGdalReadsIt)
{
    // Collections above the last three rows have at least two members, because a single member
    // would be unwrapped and give another class.
    const ReadCase cases[] = {
        {"POINT (1 2)", "Point"},
        {"POINT Z (1 2 3)", "Point"},
        {"POINT M (1 2 4)", "Point"},
        {"POINT ZM (1 2 3 4)", "Point"},
        {"LINESTRING (0 0,1 1,2 0)", "LineString"},
        {"LINESTRING Z (0 0 1,1 1 1)", "LineString"},
        {"LINESTRING ZM (0 0 1 2,1 1 1 2)", "LineString"},
        {"CIRCULARSTRING (0 0,1 1,2 0)", "LineString"},
        {"CIRCULARSTRING Z (0 0 1,1 1 1,2 0 1)", "LineString"},
        {"COMPOUNDCURVE ((0 0,1 0),CIRCULARSTRING (1 0,2 1,3 0))", "LineString"},
        {"COMPOUNDCURVE Z ((0 0 1,1 0 1),(1 0 1,2 2 1))", "LineString"},
        {"POLYGON ((0 0,4 0,4 4,0 4,0 0),(1 1,2 1,2 2,1 1))", "Polygon"},
        {"POLYGON Z ((0 0 1,4 0 1,4 4 1,0 0 1))", "Polygon"},
        {"CURVEPOLYGON (CIRCULARSTRING (0 0,2 0,0 0))", "Polygon"},
        {"CURVEPOLYGON Z (CIRCULARSTRING Z (0 0 1,2 0 1,0 0 1))", "Polygon"},
        {"TRIANGLE ((0 0,1 0,0 1,0 0))", "Polygon"},
        {"TRIANGLE Z ((0 0 1,1 0 1,0 1 1,0 0 1))", "Polygon"},
        {"MULTIPOINT ((1 2),(3 4))", "MultiPoint"},
        {"MULTIPOINT Z ((1 2 3),(3 4 5))", "MultiPoint"},
        {"MULTILINESTRING ((0 0,1 1),(2 2,3 3))", "MultiLineString"},
        {"MULTILINESTRING Z ((0 0 1,1 1 1),(2 2 1,3 3 1))", "MultiLineString"},
        {"MULTICURVE ((0 0,1 1),CIRCULARSTRING (2 0,3 1,4 0))", "MultiLineString"},
        {"MULTICURVE Z ((0 0 1,1 1 1),(2 2 1,3 3 1))", "MultiLineString"},
        {"MULTIPOLYGON (((0 0,1 0,1 1,0 0)),((5 5,6 5,6 6,5 5)))", "MultiPolygon"},
        {"MULTIPOLYGON Z (((0 0 1,1 0 1,1 1 1,0 0 1)),((5 5 1,6 5 1,6 6 1,5 5 1)))", "MultiPolygon"},
        {"MULTISURFACE (((0 0,1 0,1 1,0 0)),CURVEPOLYGON (CIRCULARSTRING (5 5,7 5,5 5)))", "MultiPolygon"},
        {"MULTISURFACE Z (((0 0 1,1 0 1,1 1 1,0 0 1)),((5 5 1,6 5 1,6 6 1,5 5 1)))", "MultiPolygon"},
        {"POLYHEDRALSURFACE (((0 0,1 0,1 1,0 0)),((5 5,6 5,6 6,5 5)))", "MultiPolygon"},
        {"POLYHEDRALSURFACE Z (((0 0 1,1 0 1,1 1 1,0 0 1)),((5 5 1,6 5 1,6 6 1,5 5 1)))", "MultiPolygon"},
        {"TIN (((0 0,1 0,0 1,0 0)),((5 5,6 5,5 6,5 5)))", "MultiPolygon"},
        {"TIN Z (((0 0 1,1 0 1,0 1 1,0 0 1)),((5 5 1,6 5 1,5 6 1,5 5 1)))", "MultiPolygon"},
        {"GEOMETRYCOLLECTION (POINT (1 2),LINESTRING (0 0,1 1))", "GeometryCollection"},
        {"GEOMETRYCOLLECTION Z (POINT Z (1 2 3),LINESTRING Z (0 0 1,1 1 1))", "GeometryCollection"},
        // A one-member collection reads as its member.
        {"MULTIPOINT ((1 2))", "Point"},
        {"MULTIPOLYGON (((0 0,1 0,1 1,0 0)))", "Polygon"},
        {"GEOMETRYCOLLECTION (LINESTRING (0 0,1 1))", "LineString"},
    };
    const OgrGeometryAttributeDefinition definition;
    for (const auto &c : cases) {
        const auto source = geometryFromWkt(c.wkt);
        // Cloned before the read. Z and M have to be dropped on a copy, and without this snapshot
        // a read that flattened its argument in place would go unnoticed.
        handles::OgrGeometry untouched(OGR_G_Clone(source.get()));
        const geometry::GeometryPtr read = definition.readGeometry(source.get());
        ASSERT_TRUE(read) << c.wkt;
        EXPECT_EQ(read->class_id(), c.expectedClass) << c.wkt;
        const auto expected = gdalLinear2D(source.get());
        const auto ours = ogrOf(*read);
        // Applies the unwrapping rule to the expected side: MULTIPOINT ((1 2)) has one member and
        // is a collection type, so member 0 is compared. A polygon with one ring also has a count
        // of 1 but is no collection type, so it is compared whole.
        const bool single = OGR_G_GetGeometryCount(expected.get()) == 1 && OGR_GT_IsSubClassOf(OGR_G_GetGeometryType(expected.get()), wkbGeometryCollection);
        EXPECT_TRUE(sameShape(ours.get(), single ? OGR_G_GetGeometryRef(expected.get(), 0) : expected.get()))
            << c.wkt << " read as " << dynamic_cast<const geometry::WktWkb &>(*read).exportToWkt().toStdString();
        EXPECT_EQ(isoWkt(source.get()), isoWkt(untouched.get())) << c.wkt << ": the source keeps its Z and M";
    }
}

// Covers the same no-side-effect rule through readValue, where the geometry still belongs to the
// feature and would be saved with it.
TEST_F(GeometryMappingTest, FeatureKeepsItsZAfterARead)
{
    const norvia::testing::MemoryLayer memory(wkbPoint25D);
    OGRLayerH layer = memory.layer;
    handles::OgrFeature feature(OGR_F_Create(OGR_L_GetLayerDefn(layer)));
    // The feature takes ownership of the geometry, hence release(); keeping it in the handle as
    // well would free it twice.
    OGR_F_SetGeometryDirectly(feature.get(), geometryFromWkt("POINT Z (1 2 3)").release());
    const OgrGeometryAttributeDefinition definition;
    const QVariant value = definition.readValue(feature.get(), {});
    const auto read = value.value<serialization::SerializablePtr>();
    ASSERT_TRUE(dynamic_cast<const geometry::Geometry *>(read.get()));
    EXPECT_TRUE(OGR_G_Is3D(OGR_F_GetGeometryRef(feature.get())));
    EXPECT_DOUBLE_EQ(OGR_G_GetZ(OGR_F_GetGeometryRef(feature.get()), 0), 3.0);

    handles::OgrFeature empty(OGR_F_Create(OGR_L_GetLayerDefn(layer)));
    const QVariant none = definition.readValue(empty.get(), {});
    // A feature without geometry gives a variant of the usual serializable type holding a null
    // pointer, not an invalid variant. Callers can therefore extract the pointer first and test it
    // afterwards.
    EXPECT_EQ(none.userType(), dp::serializableMetaType());
    EXPECT_FALSE(none.value<serialization::SerializablePtr>());
}

// The exception classes differ on purpose of use: an unsupported type code is a logic_error, a
// geometry that cannot be read is a runtime_error. Any other type escapes the catch and fails the
// test. Messages are matched in full, so rewording one means changing it here too.
TEST_F(GeometryMappingTest, UnreadableGeometriesAreReported)
{
    const OgrGeometryAttributeDefinition definition;
    try {
        (void)definition.createGeometry(wkbUnknown);
        FAIL() << "wkbUnknown has no kind";
    } catch (const std::logic_error &e) {
        // The number at the end of the message is the OGR type code, and wkbUnknown is 0.
        EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8("Неподдерживаемый тип геометрии OGR: 0"));
    }
    // None of the WKT rows reads as a bare ring, so this class is reached by asking for the type
    // code directly.
    EXPECT_EQ(definition.createGeometry(wkbLinearRing)->class_id(), "LinearRing");
    // GEOS refuses a line of one point.
    const auto broken = geometryFromWkt("LINESTRING (1 2)");
    try {
        (void)definition.readGeometry(broken.get());
        FAIL() << "a line of one point is read";
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8("Не удалось прочитать геометрию из OGR"));
    }
}

TEST_F(GeometryMappingTest, WkbIsBigEndian)
{
    const auto point = geometryFromWkt("POINT (1 2)");
    const QByteArray wkb = OgrGeometryAttributeDefinition::exportToWKB(point.get());
    // A 2D point takes 1 byte for the order mark, 4 for the type and 2 × 8 for the doubles, 21 in
    // all. It is an ASSERT because the bytes are indexed next.
    ASSERT_EQ(wkb.size(), 21);
    EXPECT_EQ(wkb.at(0), 0) << "byte order mark of wkbXDR";
    // Type code 1, high byte first; little-endian output would have 01 00 00 00. The length 4 is
    // passed explicitly because the literal starts with zero bytes, where a C string would end.
    EXPECT_EQ(wkb.mid(1, 4), QByteArray("\x00\x00\x00\x01", 4));
}

// One row of the write table; the class is checked on the intermediate framework object, before it
// is turned back into OGR.
struct WriteCase
{
    const char *wkt;
    const char *frameworkClass;
};

// Each row makes a round trip from OGR to the framework and back, and the end is compared with the
// start. The class check in the middle keeps a row from passing while testing another kind than it
// names.
TEST_F(GeometryMappingTest, EveryFrameworkKindBecomesTheOgrGeometryOfItsWkt)
{
    const WriteCase cases[] = {
        {"POINT (1 2)", "Point"},
        {"LINESTRING (0 0,1 1,2 0)", "LineString"},
        {"POLYGON ((0 0,4 0,4 4,0 4,0 0),(1 1,2 1,2 2,1 1))", "Polygon"},
        {"MULTIPOINT ((1 2),(3 4))", "MultiPoint"},
        {"MULTILINESTRING ((0 0,1 1),(2 2,3 3))", "MultiLineString"},
        {"MULTIPOLYGON (((0 0,1 0,1 1,0 0)),((5 5,6 5,6 6,5 5)))", "MultiPolygon"},
        {"GEOMETRYCOLLECTION (POINT (1 2),LINESTRING (0 0,1 1))", "GeometryCollection"},
    };
    const OgrGeometryAttributeDefinition definition;
    // One GEOS context serves all conversions in the test. It is passed as a raw pointer, so the
    // handle has to stay alive while they run.
    const auto context = ogr_geos::createContext();
    for (const auto &c : cases) {
        const auto reference = geometryFromWkt(c.wkt);
        const geometry::GeometryPtr framework = definition.readGeometry(reference.get());
        ASSERT_EQ(framework->class_id(), c.frameworkClass) << c.wkt;
        const auto made = OgrGeometryAttributeDefinition::ogrGeometry(*framework, context.get());
        ASSERT_TRUE(made) << c.wkt;
        EXPECT_TRUE(sameShape(static_cast<OGRGeometryH>(made.get()), reference.get())) << c.wkt;
    }
    // The kinds no OGR reading makes.
    const geometry::LineImpl line(nullptr, QLineF(0, 0, 3, 4));
    const auto lineMade = OgrGeometryAttributeDefinition::ogrGeometry(line, context.get());
    // The temporary reference lives until the end of this full expression, so its raw handle is
    // valid during the comparison.
    EXPECT_TRUE(sameShape(static_cast<OGRGeometryH>(lineMade.get()), geometryFromWkt("LINESTRING (0 0,3 4)").get()));
    const geometry::LinearRingImpl ring(nullptr, QPolygonF({{0, 0}, {1, 0}, {1, 1}, {0, 0}}));
    const auto ringMade = OgrGeometryAttributeDefinition::ogrGeometry(ring, context.get());
    ASSERT_TRUE(ringMade);
    // Three corners and the repeated first one that closes the ring make four points.
    EXPECT_EQ(OGR_G_GetPointCount(static_cast<OGRGeometryH>(ringMade.get())), 4);
}

// The framework object itself can be built from one point; the failure appears only on conversion,
// and as an exception, not as a null result.
TEST_F(GeometryMappingTest, GeometryWithoutGeosFormIsReported)
{
    const geometry::LineStringImpl onePoint(nullptr, QPolygonF({{1, 2}}));
    const auto context = ogr_geos::createContext();
    try {
        (void)OgrGeometryAttributeDefinition::ogrGeometry(onePoint, context.get());
        FAIL() << "a line of one point became an OGR geometry";
    } catch (const std::runtime_error &e) {
        // The name is taken from the object, so the test pins the wording and the class in
        // brackets but not the display name.
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QString::fromUtf8("Не удалось создать геометрию OGR для класса %1 (LineString)").arg(onePoint.name()));
    }
}

TEST_F(GeometryMappingTest, GeometriesWriteIntoFeatures)
{
    // An unknown layer type puts no restriction on the kind of geometry written.
    const norvia::testing::MemoryLayer memory(wkbUnknown);
    OGRLayerH layer = memory.layer;
    const auto context = ogr_geos::createContext();
    const OgrWriteContext write{layer, context.get()};
    const OgrGeometryAttributeDefinition definition;
    const auto reference = geometryFromWkt("POLYGON ((0 0,4 0,4 4,0 0))");
    handles::OgrFeature feature(OGR_F_Create(OGR_L_GetLayerDefn(layer)));
    // The template argument converts the geometry pointer to SerializablePtr, so the variant
    // carries the same type that readValue returns.
    definition.writeValue(write, feature.get(), nullptr,
                          QVariant::fromValue<serialization::SerializablePtr>(definition.readGeometry(reference.get())));
    EXPECT_TRUE(sameShape(OGR_F_GetGeometryRef(feature.get()), reference.get()));

    handles::OgrFeature untouched(OGR_F_Create(OGR_L_GetLayerDefn(layer)));
    // An invalid variant, a value of another type and a null pointer are all accepted without an
    // exception and leave the feature without geometry. The last is what readValue gives for an
    // empty feature, so such a value can be written back.
    for (const QVariant &nothing : {QVariant(), QVariant(5), QVariant::fromValue(serialization::SerializablePtr())})
        definition.writeValue(write, untouched.get(), nullptr, nothing);
    EXPECT_FALSE(OGR_F_GetGeometryRef(untouched.get()));
}

// Matches a fragment, so the variable parts of a message, such as a table name, need not be known.
bool logged(const log::LogCapture &capture, const QString &text)
{
    for (const auto &record : capture.records()) {
        if (record.message.contains(text))
            return true;
    }
    return false;
}

class LayerInitTest : public GeometryMappingTest
{
protected:
    // The points (30, 50) and (40, 60) fix the extent the tests expect. The options go on to the
    // conversion, which is how a test assigns a coordinate system.
    QString shapefile(const QStringList &options)
    {
        const QString path = QDir(norvia::testing::newScratchDir()).filePath("points.shp");
        return norvia::testing::makeFromCsv(path, "ESRI Shapefile", "id,wkt\n1,POINT (30 50)\n2,POINT (40 60)\n", {},
                                            options);
    }
};

TEST_F(LayerInitTest, LayerGivesTypeExtentAndSystem)
{
    const auto factory = norvia::testing::shippedOrvexFactory();
    const auto dataset = norvia::testing::openPeer(shapefile({"-a_srs", "EPSG:4326"}));
    OgrGeometryAttributeDefinition definition;
    definition.initForLayer(dataset->layer(), factory.get());
    EXPECT_EQ(definition.geometryType(), wkbPoint);
    // QRectF takes x, y, width and height: x from 30 to 40 and y from 50 to 60 give a size of 10
    // by 10, not the upper corner.
    EXPECT_EQ(definition.boundingRectF(), QRectF(30, 50, 10, 10));
    ASSERT_TRUE(definition.coordSystem());
    EXPECT_TRUE(definition.coordSystem()->isLatLong());
    EXPECT_TRUE(definition.coordSystem()->isRectSet());
}

TEST_F(LayerInitTest, ProjectedSystemGetsBoundsFromTheExtent)
{
    const auto factory = norvia::testing::shippedOrvexFactory();
    const QString path = QDir(norvia::testing::newScratchDir()).filePath("utm.gpkg");
    norvia::testing::makeFromCsv(path, "GPKG", "id,wkt\n1,POINT (500000 6000000)\n2,POINT (510000 6010000)\n", {},
                                 {"-a_srs", "EPSG:32637"});
    const auto dataset = norvia::testing::openPeer(path);
    OgrGeometryAttributeDefinition definition;
    definition.initForLayer(dataset->layer(), factory.get());
    ASSERT_TRUE(definition.coordSystem());
    EXPECT_FALSE(definition.coordSystem()->isLatLong());
    EXPECT_TRUE(definition.coordSystem()->isRectSet());
    // Containment, not equality, is required: the system's bounds may be wider than the layer's
    // 10000 by 10000 extent, but must cover it. Shared edges count as contained.
    EXPECT_TRUE(definition.coordSystem()->rectNumericOrvex().contains(definition.boundingRectF()));
}

TEST_F(LayerInitTest, MissingSystemAndExtentAreWarnings)
{
    const auto factory = norvia::testing::shippedOrvexFactory();
    const norvia::testing::MemoryLayer memory(wkbLineString);
    OGRLayerH layer = memory.layer;
    OgrGeometryAttributeDefinition definition;
    // A recognisable rectangle is set beforehand, so that keeping the old bounds can be told from
    // resetting them.
    definition.setBoundingRectF(QRectF(1, 2, 3, 4));
    // Has to exist before initForLayer runs, since the warnings are looked up in its records
    // afterwards.
    log::LogCapture capture;
    definition.initForLayer(layer, factory.get());
    EXPECT_EQ(definition.geometryType(), wkbLineString);
    EXPECT_EQ(definition.boundingRectF(), QRectF(1, 2, 3, 4)) << "no extent keeps the bounds";
    EXPECT_FALSE(definition.coordSystem());
    EXPECT_TRUE(logged(capture, QString::fromUtf8("Не могу определить ограничивающий прямоугольник для таблицы")));
    EXPECT_TRUE(logged(capture, QString::fromUtf8("Не могу определить КС таблицы")));
    // The factory is required even for this layer, which yields no coordinate system; a null one
    // throws instead of adding another warning.
    EXPECT_THROW(definition.initForLayer(layer, nullptr), err::NullArgument);
}

TEST_F(LayerInitTest, CopiesAndClonesKeepTheGeometryType)
{
    const auto factory = norvia::testing::shippedOrvexFactory();
    const auto dataset = norvia::testing::openPeer(shapefile({"-a_srs", "EPSG:4326"}));
    OgrGeometryAttributeDefinition definition;
    definition.initForLayer(dataset->layer(), factory.get());
    definition.setName("shape");
    OgrGeometryAttributeDefinition copy;
    copy.copyFrom(definition);
    EXPECT_EQ(copy.geometryType(), wkbPoint);
    EXPECT_EQ(copy.name(), "shape");
    // Pointers are compared, so the copy has to share the coordinate system object rather than
    // hold an equal one.
    EXPECT_EQ(copy.coordSystem(), definition.coordSystem());
    // The caller owns the result of clone(), so it goes straight into a unique_ptr.
    std::unique_ptr<OgrGeometryAttributeDefinition> clone(definition.clone());
    EXPECT_EQ(clone->geometryType(), wkbPoint);
    EXPECT_EQ(clone->boundingRectF(), definition.boundingRectF());
    const ShpGeometryAttributeDefinition shp;
    // A Shp definition's clone must still be mandatory when seen through the base pointer, whereas
    // the plain definition below is not mandatory.
    EXPECT_TRUE(std::unique_ptr<OgrGeometryAttributeDefinition>(shp.clone())->mandatory());
    EXPECT_FALSE(definition.mandatory());
}

} // namespace
