// WKB read straight into the kinds gives what GEOS's reading gave: the same
// kind and coordinates, or a refusal, for every form OGR writes.

#include <norvia/geometry/GeometryFactory.h>
#include <norvia/geometry/WktWkb.h>
#include <norvia/handles/Handles.h>

#include <geos_c.h>
#include <ogr_api.h>

#include <gtest/gtest.h>

#include <norvia/testing/QtPrinters.h>

using namespace norvia::geometry;

namespace {

// Iso and Extended are little endian and differ in how they mark dimensions: a Z point has type
// 1001 in ISO form and 0x80000001 in the extended one. IsoBigEndian has the ISO types with the
// byte order turned round.
enum Form { Iso, Extended, IsoBigEndian };

QByteArray wkbOf(const char *wkt, Form form)
{
    // OGR advances the pointer it is given past the text it has parsed, so it gets a local copy
    // and the caller's wkt still prints in the message.
    char *text = const_cast<char *>(wkt);
    OGRGeometryH geometry = nullptr;
    EXPECT_EQ(OGR_G_CreateFromWkt(&text, nullptr, &geometry), OGRERR_NONE) << wkt;
    const norvia::handles::OgrGeometry owned(geometry);
    // The export functions write into the caller's memory and take no length, so the buffer must
    // have its full size beforehand.
    QByteArray wkb(OGR_G_WkbSize(geometry), '\0');
    auto *out = reinterpret_cast<unsigned char *>(wkb.data());
    if (form == Extended)
        OGR_G_ExportToWkb(geometry, wkbNDR, out);
    else
        OGR_G_ExportToIsoWkb(geometry, form == Iso ? wkbNDR : wkbXDR, out);
    return wkb;
}

// GEOS's reading as the factory did it before: its WKB reader, then fromGeos.
QString throughGeos(const QByteArray &wkb)
{
    GEOSContextHandle_t h = geosHandle();
    GEOSWKBReader *reader = GEOSWKBReader_create_r(h);
    GEOSGeometry *g =
        GEOSWKBReader_read_r(h, reader, reinterpret_cast<const unsigned char *>(wkb.constData()), size_t(wkb.size()));
    // The geometry read belongs to the caller, not to the reader, so the reader can go first, on
    // the refused path too.
    GEOSWKBReader_destroy_r(h, reader);
    if (!g)
        return QStringLiteral("refused");
    QString result;
    // The exception is caught here so that control still reaches the destroy call below; g stays
    // owned by this function throughout.
    try {
        const GeometryUPtr made = GeometryFactory::fromGeos(g, nullptr);
        result = made->class_id() + QLatin1Char(' ') + GeometryFactory::toWkt(*made);
    } catch (const std::exception &) {
        result = QStringLiteral("refused");
    }
    GEOSGeom_destroy_r(h, g);
    return result;
}

// Gives the same text as throughGeos, such as "Point POINT (1 2)", so the two can be compared as
// strings. The class id is included because it is not the WKT keyword. A refusal becomes one fixed
// word and its message is dropped: the readers must agree that they refuse, not why.
QString direct(const QByteArray &wkb)
{
    try {
        const GeometryUPtr made = GeometryFactory::fromWkb(wkb);
        return made->class_id() + QLatin1Char(' ') + GeometryFactory::toWkt(*made);
    } catch (const std::exception &) {
        return QStringLiteral("refused");
    }
}

TEST(WkbReader, ReadsEveryFormAsGeosDid)
{
    // No expected results are listed, as GEOS's answer is the expectation. Hence odd shapes belong
    // here too: a line of one point, rings left open or too short, empty members, and a curve.
    const char *cases[] = {
        "POINT (1 2)",
        "POINT Z (1 2 3)",
        "POINT M (1 2 4)",
        "POINT ZM (1 2 3 4)",
        "POINT EMPTY",
        "LINESTRING (0 0, 1 1, 2 0.5)",
        "LINESTRING ZM (0 0 1 2, 1 1 3 4)",
        "LINESTRING EMPTY",
        "LINESTRING (0 0)",
        "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (1 1, 2 1, 2 2, 1 1))",
        "POLYGON Z ((0 0 1, 10 0 2, 10 10 3, 0 0 1))",
        "POLYGON ((0 0, 10 0, 10 10, 0 10))",
        "POLYGON ((0 0, 10 0, 0 0))",
        "POLYGON ((0 0, 0 0))",
        "POLYGON ((0 0))",
        "POLYGON ((0 0, 1 1, 1 0))",
        "POLYGON ((0 0, 10 0, 10 10, 0 0), (1 1, 2 1))",
        "POLYGON EMPTY",
        "MULTIPOINT (1 2, 3 4)",
        "MULTIPOINT M (1 2 5, 3 4 6)",
        "MULTILINESTRING ((0 0, 1 1), (2 2, 3 3, 4 2))",
        "MULTILINESTRING (EMPTY, (2 2, 3 3))",
        "MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)), ((5 5, 9 5, 9 9, 5 5), (6 6, 7 6, 7 7, 6 6)))",
        "MULTIPOLYGON Z (((0 0 1, 1 0 1, 1 1 1, 0 0 1)), EMPTY)",
        "GEOMETRYCOLLECTION (POINT (1 2), LINESTRING (0 0, 1 1), POLYGON ((0 0, 1 0, 1 1, 0 0)))",
        "GEOMETRYCOLLECTION Z (MULTIPOINT Z (1 2 3), GEOMETRYCOLLECTION Z (POINT Z (3 4 5)))",
        "GEOMETRYCOLLECTION (POINT EMPTY)",
        "GEOMETRYCOLLECTION EMPTY",
        "CIRCULARSTRING (0 0, 1 1, 2 0)",
    };
    for (const char *wkt : cases)
        for (const Form form : {Iso, Extended, IsoBigEndian}) {
            const QByteArray wkb = wkbOf(wkt, form);
            EXPECT_EQ(direct(wkb), throughGeos(wkb)) << wkt << " form " << int(form);
        }
}

TEST(WkbReader, HandMadeBytesReadAsGeosDid)
{
    // Numbers in these strings are little endian. In the first, 01000020 is type 0x20000001, a
    // point with the SRID flag, and e6100000 is 0x10e6 = 4326. In the line string, ffffff7f claims
    // 2147483647 points; at 16 bytes each, reserving room before checking the length would ask for
    // nearly 32 GiB.
    const char *cases[] = {
        // Extended WKB with an SRID: POINT (1 2), SRID 4326.
        "0101000020e6100000000000000000f03f0000000000000040",
        // MULTIPOINT (1 2, EMPTY).
        "0104000000020000000101000000000000000000f03f00000000000000400101000000000000000000f87f000000000000f87f",
        // A multi point whose member is a line string.
        "01040000000100000001020000000200000000000000000000000000000000000000000000000000f03f000000000000f03f",
        // A line string claiming more points than follow.
        "0102000000ffffff7f00000000000000000000000000000000",
        // A polygon with an empty shell and a hole.
        "010300000002000000000000000400000000000000000000000000000000000000000000000000f03f0000000000000000"
        "000000000000f03f000000000000f03f00000000000000000000000000000000",
        // An unknown type; a byte order byte other than 0 or 1.
        "0109000000",
        "0201000000000000000000f03f0000000000000040",
    };
    for (const char *hex : cases) {
        const QByteArray wkb = QByteArray::fromHex(hex);
        EXPECT_EQ(direct(wkb), throughGeos(wkb)) << hex;
    }
}

} // namespace
