/*
 * Checks the bridge between the kit's projection records and MapInfo CoordSys clauses in both
 * directions. Records built by hand are turned into clauses and compared as text, clauses are read
 * into records and compared field by field, and a list of clauses must be refused. The last test
 * takes GDAL as an outside judge: it imports the records through its Panorama reader and the
 * clause made from them through its MapInfo reader, then projects the same points with both.
 * Record angles are in radians and clause angles in degrees, which is why R appears throughout.
 */
#include <norvia/panorama/ClauseBridge.h>

#include <norvia/testing/KitFixtures.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>

#include <norvia/handles/Handles.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace norvia;

namespace {

constexpr double R = 0.017453292519943295; // radians per degree

// A clause draws on the projection, the datum and the ellipsoid at once, so the three records
// travel together. The braces value-initialise them, so a field that a test leaves alone still has
// a defined value.
struct Records
{
    MAPREGISTEREX reg{};
    DATUMPARAM datum{};
    ELLIPSOIDPARAM ellipsoid{};

    // With the default map of 0 there is no frame to correct the zone by, and the record's own
    // ZoneNumber is used.
    QString clause(HMAP map = 0) const { return clauseFromProjection(reg, datum, ellipsoid, map); }
    // Writes into the records in place and returns false for a clause it refuses. Fields such as
    // Kept, which a clause has no say in, keep what they held.
    bool fill(const QString &text) { return mapProjectionFromClause(text, &reg, &datum, &ellipsoid); }
};

// The baseline that the cases below alter. FalseEasting holds the offset inside the zone, and the
// clause gets the zone in front of it: 7 * 1000000 + 500000 = 7500000.
Records transverseMercator()
{
    Records r;
    r.reg.Length = 208;
    r.reg.MapType = 1;
    r.reg.EllipsoideKind = 1;
    r.reg.MapProjection = 1;
    r.reg.AxisMeridian = 39 * R;
    r.reg.ScaleFactor = 1;
    r.reg.ZoneNumber = 7;
    r.reg.FalseEasting = 500000;
    // The scale difference is a plain ratio in the record and parts per million in the clause:
    // -0.00000022 * 1000000 = -0.22.
    r.datum = {23.57, -140.95, -79.8, 0, 0.35, 0.79, -0.00000022, 7, 0};
    return r;
}

// The baseline's datum as a clause spells it: 9999 announces a datum with its own parameters, then
// come clause ellipsoid 3 for kit ellipsoid 1, three shifts, three rotations, the scale difference
// and the prime meridian.
const QString PulkovoDatum = QStringLiteral("9999, 3, 23.57, -140.95, -79.8, 0, 0.35, 0.79, -0.22, 0");

} // namespace

// A unit that has no clause name gives an empty clause. An ellipsoid without a clause counterpart
// still gives one: a plane clause in metres, or a bare Earth Projection 1, 0 when the unit is
// degrees.
TEST(KitClauseBridge, RecordsBecomeClauses)
{
    struct Case
    {
        const char *name;
        // A plain function pointer takes only lambdas without captures, so a case can change
        // nothing but the Records it is handed.
        void (*change)(Records &);
        QString clause;
    };
    // An origin latitude of 95 degrees is out of range and is written as 0. Under zone letter D
    // the record's false northing is added to the letter's own shift, 100 - 14743.504 =
    // -14643.504, and the easting ends in 250000 instead of 500000. Letter L keeps 500000 but
    // turns the scale 0.9996 into 1, and Z gives 250000 with no northing shift.
    const Case cases[] = {
        {"transverse Mercator", [](Records &) {},
         QStringLiteral("CoordSys Earth Projection 8, %1, \"m\", 39, 0, 1, 7500000, 0.000").arg(PulkovoDatum)},
        {"degrees whatever the projection", [](Records &r) { r.reg.MaterialProjection = 65; },
         QStringLiteral("CoordSys Earth Projection 1, %1").arg(PulkovoDatum)},
        {"not an earth map", [](Records &r) { r.reg.MapType = 5; }, QStringLiteral("CoordSys NonEarth Units \"m\"")},
        {"unit without a clause name", [](Records &r) { r.reg.MaterialProjection = 1; }, QString()},
        {"unit code outside the table", [](Records &r) { r.reg.MaterialProjection = 99; }, QString()},
        {"kilometres", [](Records &r) { r.reg.MapType = 5, r.reg.MaterialProjection = 5; },
         QStringLiteral("CoordSys NonEarth Units \"km\"")},
        {"origin latitude above 90", [](Records &r) { r.reg.MainPointParallel = 95 * R; },
         QStringLiteral("CoordSys Earth Projection 8, %1, \"m\", 39, 0, 1, 7500000, 0.000").arg(PulkovoDatum)},
        {"no clause ellipsoid, metres", [](Records &r) { r.reg.EllipsoideKind = 1000; },
         QStringLiteral("CoordSys NonEarth Units \"m\"")},
        {"no clause ellipsoid, degrees", [](Records &r) { r.reg.EllipsoideKind = 1000, r.reg.MaterialProjection = 65; },
         QStringLiteral("CoordSys Earth Projection 1, 0")},
        {"no clause projection", [](Records &r) { r.reg.MapProjection = 2; }, QStringLiteral("CoordSys NonEarth Units \"m\"")},
        {"zero scale writes 1", [](Records &r) { r.reg.ScaleFactor = 0; },
         QStringLiteral("CoordSys Earth Projection 8, %1, \"m\", 39, 0, 1, 7500000, 0.000").arg(PulkovoDatum)},
        {"zone letter D under map type 13",
         [](Records &r) { r.reg.MapType = 13, r.reg.ZoneIdent = 'D', r.reg.ScaleFactor = 0.9996, r.reg.FalseNorthing = 100; },
         QStringLiteral("CoordSys Earth Projection 8, %1, \"m\", 39, 0, 0.9996, 7250000, -14643.504").arg(PulkovoDatum)},
        {"zone letter L under map type 18 forces scale 1",
         [](Records &r) { r.reg.MapType = 18, r.reg.ZoneIdent = 'L', r.reg.ScaleFactor = 0.9996; },
         QStringLiteral("CoordSys Earth Projection 8, %1, \"m\", 39, 0, 1, 7500000, -16586.442").arg(PulkovoDatum)},
        {"other zone letters", [](Records &r) { r.reg.MapType = 18, r.reg.ZoneIdent = 'Z'; },
         QStringLiteral("CoordSys Earth Projection 8, %1, \"m\", 39, 0, 1, 7250000, 0.000").arg(PulkovoDatum)},
        {"Lambert conic with two parallels",
         [](Records &r) {
             // The conic clause lists the meridian, the origin latitude, both parallels and the
             // false offsets. The easting stays 500000 although ZoneNumber is 7, because the zone
             // is not put in front for this projection.
             r.reg.MapProjection = 22, r.reg.MainPointParallel = 10 * R, r.reg.FirstMainParallel = 45 * R;
             r.reg.SecondMainParallel = 60 * R, r.reg.FalseNorthing = 20;
         },
         QStringLiteral("CoordSys Earth Projection 3, %1, \"m\", 39, 10, 45, 60, 500000, 20").arg(PulkovoDatum)},
        {"azimuthal equidistant ends with 90", [](Records &r) { r.reg.MapProjection = 6, r.reg.MainPointParallel = 50 * R; },
         QStringLiteral("CoordSys Earth Projection 28, %1, \"m\", 39, 50, 90").arg(PulkovoDatum)},
        {"Mercator stops at the meridian", [](Records &r) { r.reg.MapProjection = 8; },
         QStringLiteral("CoordSys Earth Projection 10, %1, \"m\", 39").arg(PulkovoDatum)},
        {"equidistant cylindrical has no origin latitude",
         [](Records &r) { r.reg.MapProjection = 27, r.reg.MainPointParallel = 5 * R, r.reg.FirstMainParallel = 30 * R; },
         QStringLiteral("CoordSys Earth Projection 33, %1, \"m\", 39, 30, 500000, 0").arg(PulkovoDatum)},
    };
    for (const Case &c : cases) {
        // Starting from a new baseline keeps the changes of one case out of the next.
        Records r = transverseMercator();
        c.change(r);
        EXPECT_EQ(r.clause(), c.clause) << c.name;
    }
}

TEST(KitClauseBridge, TransverseMercatorZoneFollowsTheFrameOfZoneKinds)
{
    // A frame in zone 7 of a Gauss-Krueger map.
    norvia::testing::kit::Grid grid;
    grid.epsg = 0;
    grid.west = 7300000;
    const QString path = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("зона.rsw"));
    ASSERT_TRUE(norvia::testing::kit::writeRmf(path, grid, false));
    const HMAP map = mapOpenData(QFile::encodeName(path).constData(), KIT_ACCESS_READ);
    ASSERT_NE(map, 0);
    // The frame starts at easting 7300000, so it lies in zone 7. Kind 0 takes the record's zone as
    // it is, and 3 gives 3500000. Under kind 1 the neighbours of zone 7 stand, 6 giving 6500000
    // and 8 giving 8500000, while 3 and 9 are further off and give way to 7. Kind 9 replaces zone
    // 3 in the same way.
    const struct
    {
        int kind, zone;
        const char *easting;
    } cases[] = {
        {0, 3, "3500000"}, {1, 3, "7500000"}, {9, 3, "7500000"}, {1, 6, "6500000"},
        {1, 7, "7500000"}, {1, 8, "8500000"}, {1, 9, "7500000"},
    };
    for (const auto &c : cases) {
        Records r = transverseMercator();
        r.reg.FrameKind = c.kind;
        r.reg.ZoneNumber = c.zone;
        // The comma and space in front of the easting keep it from matching the tail of a longer
        // number.
        EXPECT_TRUE(r.clause(map).endsWith(QStringLiteral(", %1, 0.000").arg(QLatin1String(c.easting))))
            << c.kind << " " << c.zone << " " << r.clause(map).toStdString();
    }
    mapCloseMap(map);
    // The map's own records: no projection, so the clause is a plane one.
    const HMAP again = mapOpenData(QFile::encodeName(path).constData(), KIT_ACCESS_READ);
    EXPECT_EQ(clauseFromMapProjection(again), QStringLiteral("CoordSys NonEarth Units \"m\""));
    mapCloseMap(again);
    // No map gives an empty clause, which a caller can tell from the plane clause of a map without
    // a projection.
    EXPECT_EQ(clauseFromMapProjection(0), QString());
}

TEST(KitClauseBridge, ClausesFillTheRecords)
{
    norvia::testing::shippedFactory();
    {
        // The records start out filled, so the checks show both what a clause overwrites and what
        // it must leave alone.
        Records r = transverseMercator();
        std::memset(r.reg.Kept, 0x5A, sizeof r.reg.Kept);
        r.reg.Reserved88 = 77;
        ASSERT_TRUE(r.fill(QStringLiteral("CoordSys NonEarth Units \"m\" Bounds (0, 0) (100, 100)")));
        // A plane clause is stored as projection 27 on ellipsoid code 1000, a sphere of radius
        // 6370997. That code has no clause ellipsoid, so in metres the records are written as a
        // NonEarth clause again.
        EXPECT_EQ(r.reg.MapProjection, 27);
        EXPECT_EQ(r.reg.EllipsoideKind, 1000);
        EXPECT_EQ(r.ellipsoid.SemiMajorAxis, 6370997);
        EXPECT_EQ(r.ellipsoid.InverseFlattening, 0);
        EXPECT_EQ(r.reg.DeviceCapability, 3);
        EXPECT_EQ(r.reg.DataProjection, -1);
        EXPECT_EQ(r.reg.FlagRealPlace, 0);
        EXPECT_EQ(r.reg.Kept[0], 0x5A);
        EXPECT_EQ(r.reg.Kept[35], 0x5A);
        EXPECT_EQ(r.reg.Reserved88, 77);
    }
    {
        Records r;
        ASSERT_TRUE(r.fill(QStringLiteral("CoordSys Earth Projection 3, 1001, \"m\", 60, 0, 50, 70, 0, 0")));
        EXPECT_EQ(r.reg.MapProjection, 22);
        // The conversion from degrees may differ from 50 * R in the last bits, hence a tolerance
        // instead of equality.
        EXPECT_NEAR(r.reg.FirstMainParallel, 50 * R, 1e-15);
        EXPECT_NEAR(r.reg.SecondMainParallel, 70 * R, 1e-15);
        EXPECT_NEAR(r.reg.AxisMeridian, 60 * R, 1e-15);
        EXPECT_EQ(r.reg.EllipsoideKind, 1); // Pulkovo 1942 on Krassovsky
        EXPECT_EQ(r.reg.MaterialProjection, 0);
    }
    {
        // First matches: clause ellipsoid 57 is kit 10, type 8 kit 1; both keywords read.
        for (const QString &keyword : {QStringLiteral("CoordSys"), QStringLiteral("Orvex"), QStringLiteral("coordsys"),
                                       QString()}) {
            Records r;
            // Type 2008 is read as 8 with 2000 added, while 1008 is among the refused clauses
            // below. Datum 999 brings three shifts and no rotations, so Count becomes 3.
            ASSERT_TRUE(r.fill(keyword + QStringLiteral(" Earth Projection 2008, 999, 57, 0, 0, 0, \"m\", 39, 0, 1, 7500000, 0")))
                << keyword.toStdString();
            EXPECT_EQ(r.reg.EllipsoideKind, 10);
            EXPECT_EQ(r.reg.MapProjection, 1);
            // The easting is stored whole, with the zone's 7000000 still in it, unlike the 500000
            // of the baseline.
            EXPECT_EQ(r.reg.FalseEasting, 7500000);
            EXPECT_EQ(r.datum.Count, 3);
            EXPECT_EQ(r.reg.FlagRealPlace, 1);
        }
    }
    {
        Records r;
        ASSERT_TRUE(r.fill(QStringLiteral("CoordSys Earth Projection 1, 104")));
        EXPECT_EQ(r.reg.EllipsoideKind, 9); // WGS 84
        EXPECT_EQ(r.reg.DataProjection, -7);
    }
    // The prime meridian entry has a complete parameter list and differs from an accepted form in
    // its last datum number, 5 where PulkovoDatum has 0.
    const char *refused[] = {
        "CoordSys Earth Projection 1008, 104, \"m\", 39, 0, 1, 500000, 0",
        "CoordSys Earth Projection 8, 9999, 3, 0, 0, 0",                        // datum cut short
        "CoordSys Earth Projection 8, 104, \"m\", 39, 0",                         // projection cut short
        "CoordSys Earth Projection 8, 9999, 3, 0, 0, 0, 0, 0, 0, 0, 5, \"m\", 0, 0, 1, 0, 0", // prime meridian
        "CoordSys Earth Projection 8, 987654, \"m\", 39, 0, 1, 500000, 0",        // no such datum
        "CoordSys Earth Projection 8, 999, 987, 0, 0, 0, \"m\", 39, 0, 1, 500000, 0", // no such ellipsoid
        "CoordSys Earth Projection 2, 104, \"m\", 39, 0",                         // no kit projection
        "CoordSys Table Projection",
        "CoordSys Earth Projection 8",
        "",
    };
    for (const char *clause : refused) {
        Records r;
        EXPECT_FALSE(r.fill(QString::fromUtf8(clause))) << clause;
    }
}

namespace {

// Kit codes whose GDAL meaning matches the clause table.
const int SharedProjections[] = {1, 5, 6, 8, 10, 19, 20, 24, 27, 34};
// The two lists are crossed, giving 10 * 10 = 100 pairs. Code 4 stays in although GDAL's readers
// disagree on it, because the round trip is still checked.
const int SharedEllipsoids[] = {1, 2, 3, 4, 5, 8, 9, 11, 46, 47};

// The datum and ellipsoid records keep their initial values, so the ellipsoid code alone tells
// which figure of the Earth is meant.
Records sample(int projection, int ellipsoid)
{
    Records r;
    r.reg.Length = 208;
    r.reg.MapType = 2;
    r.reg.MapProjection = projection;
    r.reg.EllipsoideKind = ellipsoid;
    r.reg.AxisMeridian = 39 * R;
    r.reg.ScaleFactor = 1;
    switch (projection) {
    case 1:
        // GDAL reads kit code 1 as Gauss-Krueger: scale 1, false easting from the zone.
        r.reg.ZoneNumber = 7;
        r.reg.FalseEasting = 500000;
        break;
    case 5:
    case 10:
    case 20:
        r.reg.MainPointParallel = 50 * R;
        r.reg.FirstMainParallel = 45 * R;
        r.reg.SecondMainParallel = 60 * R;
        r.reg.FalseEasting = 100000;
        r.reg.FalseNorthing = 20000;
        break;
    // No origin latitude is set, because the clause of this projection has no place for one and
    // the value would be lost on the way.
    case 27:
        r.reg.FirstMainParallel = 30 * R;
        r.reg.FalseEasting = 100000;
        r.reg.FalseNorthing = 20000;
        break;
    // The clause for code 6 ends after the origin latitude and 90, so false offsets set here would
    // reach GDAL through the records but not through the clause.
    case 6:
    case 24:
        r.reg.MainPointParallel = 50 * R;
        break;
    default:
        break;
    }
    return r;
}

// The array follows the order OSRImportFromPanorama reads: parallels, centre latitude and
// longitude, scale, false offsets, zone, with angles left in radians. Datum code 0 names no datum,
// so the ellipsoid code decides. A failed import gives an empty handle, which the caller asserts
// on.
handles::OgrSpatialReference fromPanorama(const Records &r)
{
    handles::OgrSpatialReference srs(OSRNewSpatialReference(nullptr));
    double params[8] = {r.reg.FirstMainParallel, r.reg.SecondMainParallel, r.reg.MainPointParallel,
                        r.reg.AxisMeridian,      r.reg.ScaleFactor,        r.reg.FalseEasting,
                        r.reg.FalseNorthing,     double(r.reg.ZoneNumber)};
    if (OSRImportFromPanorama(srs.get(), r.reg.MapProjection, 0, r.reg.EllipsoideKind, params) != OGRERR_NONE)
        return nullptr;
    return srs;
}

handles::OgrSpatialReference fromClause(const QString &clause)
{
    handles::OgrSpatialReference srs(OSRNewSpatialReference(nullptr));
    if (OSRImportFromMICoordSys(srs.get(), clause.toUtf8().constData()) != OGRERR_NONE)
        return nullptr;
    return srs;
}

// Geodetic points of the system's own datum, projected.
std::vector<QPointF> projected(OGRSpatialReferenceH srs)
{
    // Without this GDAL may expect latitude first. Both ends get the traditional order, so x is
    // longitude and y latitude; the setting stays on the caller's system.
    OSRSetAxisMappingStrategy(srs, OAMS_TRADITIONAL_GIS_ORDER);
    // Taking the geographic part from srs itself keeps datum shifts out, so the points depend on
    // the projection and the ellipsoid alone.
    handles::OgrSpatialReference geog(OSRCloneGeogCS(srs));
    OSRSetAxisMappingStrategy(geog.get(), OAMS_TRADITIONAL_GIS_ORDER);
    handles::OgrTransformation ct(OCTNewCoordinateTransformation(geog.get(), srs));
    std::vector<QPointF> points;
    for (double lon : {36.5, 39.0, 41.25})
        for (double lat : {42.0, 55.75, 61.5}) {
            double x = lon, y = lat;
            // One failed point discards the whole list, and the caller's checks on size and
            // emptiness then catch it.
            if (!ct || !OCTTransform(ct.get(), 1, &x, &y, nullptr))
                return {};
            points.emplace_back(x, y);
        }
    return points;
}

} // namespace

TEST(KitClauseBridge, ClausesProjectAsGdalReadsTheRecords)
{
    norvia::testing::shippedFactory();
    for (int projection : SharedProjections)
        for (int ellipsoid : SharedEllipsoids) {
            const Records r = sample(projection, ellipsoid);
            const QString clause = r.clause();
            SCOPED_TRACE(QStringLiteral("%1/%2: %3").arg(projection).arg(ellipsoid).arg(clause).toStdString());
            auto gdal = fromPanorama(r);
            auto ours = fromClause(clause);
            ASSERT_TRUE(gdal && ours);
            // GDAL's two readers part on the azimuthal kinds (6, 24) and on
            // 34, and on the Clarke 1880 that each takes for 4.
            const bool readersAgree = projection != 6 && projection != 24 && projection != 34 && ellipsoid != 4;
            const auto expected = projected(gdal.get());
            const auto got = projected(ours.get());
            ASSERT_EQ(got.size(), expected.size());
            ASSERT_FALSE(got.empty());
            // Where the readers part, the coordinates are not compared, but both systems must
            // still project the nine points and the clause must still survive the round trip
            // below.
            for (std::size_t i = 0; readersAgree && i < got.size(); ++i) {
                EXPECT_NEAR(got[i].x(), expected[i].x(), 0.001) << i;
                EXPECT_NEAR(got[i].y(), expected[i].y(), 0.001) << i;
            }
            // Back to records and again to a clause: the same clause.
            Records back;
            ASSERT_TRUE(back.fill(clause));
            // Texts are compared instead of records, since reading takes the first kit code that
            // matches a clause number and need not return the code that wrote it.
            EXPECT_EQ(back.clause(), clause);
        }
}
