/*
 * Turns clause texts into TABProjInfo_t records and back, and checks the fields, the written text,
 * the comparison of records and the splitting of affine and bounds parts. Reading an Earth clause
 * fills in datum values from the catalogue of the default factory; writing goes the other way and
 * looks for a catalogue datum that has the record's values. The MapHeader suite therefore installs
 * a default factory once before its tests and clears it afterwards. The last two tests use GDAL as
 * a second reader of the same clauses. In the records 255 marks an unset ellipsoid or unit, and
 * NonEarth systems carry datum -1.
 */
#include "norvia/cs/ClauseParts.h"
#include "norvia/cs/Exceptions.h"
#include "norvia/cs/MapHeaderOrvexConverter.h"
#include "norvia/cs/OrvexFactory.h"
#include "norvia/cs/ProjectionParamsManager.h"

#include <norvia/handles/Handles.h>
#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <cpl_conv.h>
#include <ogr_srs_api.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cmath>
#include <functional>
#include <memory>

using namespace norvia::cs;

namespace {

// Pairs an owning handle with the raw one that the C functions take, so a test that leaves early
// through an ASSERT still frees the object.
struct SpatialReference
{
    SpatialReference() : owned(OSRNewSpatialReference(nullptr)), handle(owned.get()) {}
    // Has to stay before the raw handle: members are initialised in the order of declaration, and
    // the raw handle is read from this one.
    norvia::handles::OgrSpatialReference owned;
    OGRSpatialReferenceH handle;
};

// The factory is shared by the suite, while the converter is new for each test because gtest
// creates a fresh fixture object every time.
class MapHeader : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        auto factory = std::make_shared<OrvexFactory>(QDir(QStringLiteral(":/CoordSystem")),
                                                      QDir(norvia::testing::newScratchDir()), QStringLiteral("en"));
        // The catalogue is loaded before the factory becomes the default. If loading fails, the
        // assertion returns here and no default is set.
        ASSERT_TRUE(factory->projectionParamsManager()->initFromXML(factory->resourceDir(), factory->language()));
        OrvexFactory::setDefaultOrvexFactory(factory);
        // Makes GDAL attach TOWGS84 values to the datums it knows. Without it GDAL would give no
        // shifts for the datum comparison below. The option applies to the whole process.
        CPLSetConfigOption("MITAB_SET_TOWGS84_ON_KNOWN_DATUM", "YES");
    }
    static void TearDownTestSuite() { OrvexFactory::setDefaultOrvexFactory(nullptr); }

    // Reads through the default factory, so it works only between the set-up and the tear-down of
    // the suite.
    static const ProjectionParamsManager &catalogue()
    {
        return *OrvexFactory::defaultOrvexFactory()->projectionParamsManager();
    }

    MapHeaderOrvexConverter converter;
};

// A complete clause with keyword, unit, five projection values and bounds. Several tests start
// from it and depend on its exact numbers.
const char *const kTransverseMercator =
    "CoordSys Earth Projection 8, 104, \"m\", 39, 0, 0.9996, 500000, 0 Bounds (-7745844.29, -9997964.94) "
    "(8745844.29, 9997964.94)";

// Builds a record without parsing, for combinations that a clause would not give. The casts narrow
// to the field widths: 8 bits are enough for the marker 255, while the datum is signed 16 bits and
// so holds both -1 and 9999. The other fields keep the record's defaults.
TABProjInfo_t recordOf(int proj, int ellipsoid, int units, int datum)
{
    TABProjInfo_t info;
    info.nProjId = static_cast<std::uint8_t>(proj);
    info.nEllipsoidId = static_cast<std::uint8_t>(ellipsoid);
    info.nUnitsId = static_cast<std::uint8_t>(units);
    info.nDatumId = static_cast<std::int16_t>(datum);
    return info;
}

// GDAL reads a datum number it does not know as WGS 84.
bool gdalKnowsDatum(int datum)
{
    // The name test below cannot judge these: 104 is WGS 84 itself, 157 is treated like it, and
    // user datums bring their own values.
    if (datum == 104 || datum == 157 || MapHeaderOrvexConverter::isUserDatum(datum))
        return true;
    SpatialReference srs;
    const QByteArray clause = QStringLiteral("Earth Projection 1, %1").arg(datum).toLatin1();
    // Lat/long on the datum is enough to see what GDAL makes of the number. The fallback gives
    // itself away by the name WGS_1984.
    return OSRImportFromMICoordSys(srs.handle, clause.constData()) == OGRERR_NONE
        && qstrcmp(OSRGetAttrValue(srs.handle, "DATUM", 0), "WGS_1984") != 0;
}

// The same system whatever datum number carries the values.
bool sameValues(const TABProjInfo_t &a, const TABProjInfo_t &b)
{
    // An absolute tolerance, since the values may have passed through decimal text.
    const auto near = [](double x, double y) { return std::fabs(x - y) < 1e-6; };
    // The datum number is left out on purpose; ellipsoid, shifts and datum parameters together
    // stand for the datum.
    bool same = a.nProjId == b.nProjId && a.nUnitsId == b.nUnitsId && a.nEllipsoidId == b.nEllipsoidId
        && near(a.dDatumShiftX, b.dDatumShiftX) && near(a.dDatumShiftY, b.dDatumShiftY)
        && near(a.dDatumShiftZ, b.dDatumShiftZ);
    for (int i = 0; i < 6; ++i)
        same = same && near(a.adProjParams[i], b.adProjParams[i]);
    for (int i = 0; i < 5; ++i)
        same = same && near(a.adDatumParams[i], b.adDatumParams[i]);
    return same;
}

} // namespace

TEST_F(MapHeader, ReadsClauses)
{
    struct Case
    {
        const char *text;
        int proj, datum, ellipsoid, units;
        // Values expected from the first slot on; the slots after them must be 0.
        std::vector<double> params;
        std::vector<double> bounds; // empty: no bounds
    };
    // The four numbers are projection, datum, ellipsoid and unit. A projection number may carry
    // thousands as a marker for affine values or bounds; they are stripped, so 1008 reads as
    // projection 8. The corners of the bounds may come in either order: (10, 50) (0, 0) gives
    // minimum (0, 0) and maximum (10, 50).
    const Case cases[] = {
        // The keyword in either spelling, or none; "Earth" alone is latitude/longitude on datum 0.
        {"Orvex Earth", 1, 0, 29, 255, {}, {}},
        {"CoordSys Earth", 1, 0, 29, 255, {}, {}},
        {"orvex earth projection 1, 104", 1, 104, 28, 255, {}, {}},
        {"COORDSYS Earth Projection 1, 104", 1, 104, 28, 255, {}, {}},
        {"Earth Projection 1, 104", 1, 104, 28, 255, {}, {}},
        {kTransverseMercator, 8, 104, 28, 7, {39, 0, 0.9996, 500000, 0},
         {-7745844.29, -9997964.94, 8745844.29, 9997964.94}},
        {"Earth Projection 1008, 1001, \"m\", 39, 0, 1, 7500000, 0", 8, 1001, 3, 7, {39, 0, 1, 7500000, 0}, {}},
        {"Earth Projection 3, 33, \"ft\", 3, 46.5, 44, 49, 700000, 6600000", 3, 33, 0, 3,
         {3, 46.5, 44, 49, 700000, 6600000}, {}},
        // The crop systems: a bare code as the unit.
        {"Orvex Earth Projection,4,104,7,0,90,90", 4, 104, 28, 7, {0, 90, 90}, {}},
        // An unknown unit name reads as metres; the unit slot takes whatever stands there.
        {"Earth Projection 10, 104, \"parsec\", 5", 10, 104, 28, 7, {5}, {}},
        {"Earth Projection 10, 104, 12.5", 10, 104, 28, 0, {}, {}}, // a leading digit is a code: 0, miles
        {"Earth Projection 1, 999, 3, 24, -123, -94", 1, 999, 3, 255, {}, {}},
        {"Earth Projection 1, 9999, 3, 24, -123, -94, 1, 2, 3, 4, 5", 1, 9999, 3, 255, {}, {}},
        // Too few for the shifts: they stay unset, and the ellipsoid is taken as the unit (3, feet).
        {"Earth Projection 8, 999, 3, 24, 1", 8, 999, 255, 3, {24, 1}, {}},
        {"NonEarth Units \"m\" Bounds (0, 0) (100, 50)", 0, -1, 255, 7, {}, {0, 0, 100, 50}},
        {"CoordSys Nonearth Units \"M\" Bounds (406547, 153897) (407967, 155532)", 0, -1, 255, 7, {},
         {406547, 153897, 407967, 155532}},
        {"CoordSys NonEarth Units \"survey ft\" Bounds (10, 50) (0, 0)", 0, -1, 255, 8, {}, {0, 0, 10, 50}},
        {"NonEarth Units \"ft\" Bounds (0, 0) (0, 50)", 0, -1, 255, 3, {}, {}}, // an empty box is no bounds
        {"Orvex NonEarth 0, \"mi\"", 0, -1, 255, 0, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const TABProjInfo_t info = converter.prjStrToTABProjInfo(QString::fromUtf8(c.text));
        EXPECT_EQ(info.nProjId, c.proj);
        EXPECT_EQ(info.nDatumId, c.datum);
        EXPECT_EQ(info.nEllipsoidId, c.ellipsoid);
        EXPECT_EQ(info.nUnitsId, c.units);
        // Runs over all six slots, not just the given ones, so a value that ends up in the wrong
        // place is noticed.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(info.adProjParams[i], i < int(c.params.size()) ? c.params[i] : 0.0) << "parameter " << i;
        // The corner fields are compared only where bounds are expected; otherwise the flag alone
        // counts.
        EXPECT_EQ(info.nBoundsFlag, c.bounds.empty() ? 0 : 1);
        if (!c.bounds.empty()) {
            EXPECT_EQ(info.dBoundsMinX, c.bounds[0]);
            EXPECT_EQ(info.dBoundsMinY, c.bounds[1]);
            EXPECT_EQ(info.dBoundsMaxX, c.bounds[2]);
            EXPECT_EQ(info.dBoundsMaxY, c.bounds[3]);
        }
        EXPECT_EQ(info.nAffineFlag, 0);
    }
}

TEST_F(MapHeader, DatumValuesComeFromTheCatalogueOrTheClause)
{
    const TABProjInfo_t pulkovo = converter.prjStrToTABProjInfo(QStringLiteral("Earth Projection 1, 1001"));
    // The order is three shifts, three rotations, scale and prime meridian. The clause holds
    // nothing but the number 1001, so all eight come from the catalogue.
    const double expected[] = {24, -123, -94, -0.02, 0.25, 0.13, 1.1, 0};
    const double got[] = {pulkovo.dDatumShiftX, pulkovo.dDatumShiftY, pulkovo.dDatumShiftZ, pulkovo.adDatumParams[0],
                          pulkovo.adDatumParams[1], pulkovo.adDatumParams[2], pulkovo.adDatumParams[3],
                          pulkovo.adDatumParams[4]};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(got[i], expected[i]) << i;
    // The last datum parameter is the prime meridian in degrees; 1002 has one other than
    // Greenwich.
    EXPECT_EQ(converter.prjStrToTABProjInfo(QStringLiteral("Earth Projection 1, 1002")).adDatumParams[4], 2.337229166667);

    // Datum 9999 is followed by nine values before the unit: ellipsoid 3, shifts 24, -123, -94,
    // and then 1 to 5. Reading has to move past all nine, or "m" and 39 would land in the wrong
    // fields.
    const TABProjInfo_t given =
        converter.prjStrToTABProjInfo(QStringLiteral("Earth Projection 8, 9999, 3, 24, -123, -94, 1, 2, 3, 4, 5, \"m\", 39"));
    EXPECT_EQ(given.dDatumShiftZ, -94);
    EXPECT_EQ(given.adDatumParams[4], 5);
    EXPECT_EQ(given.nUnitsId, 7);
    EXPECT_EQ(given.adProjParams[0], 39);
}

TEST_F(MapHeader, ReadsAffineParts)
{
    // 3008 is projection 8 plus 3000, the marker for both an affine part and bounds.
    const TABProjInfo_t info = converter.prjStrToTABProjInfo(QStringLiteral(
        "Earth Projection 3008, 104, \"m\", 39, 0, 0.9996, 500000, 0 Affine Units \"km\", 1, 2, 3, 4, 5, 6 "
        "Bounds (0, 0) (10, 20)"));
    EXPECT_EQ(info.nProjId, 8);
    EXPECT_EQ(info.nAffineFlag, 1);
    EXPECT_EQ(info.nAffineUnits, 1);
    const double got[] = {info.dAffineParamA, info.dAffineParamB, info.dAffineParamC,
                          info.dAffineParamD, info.dAffineParamE, info.dAffineParamF};
    // The clause gives 1 to 6 in the order A to F, so two swapped fields would fail.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(got[i], i + 1.0);
    EXPECT_EQ(info.nBoundsFlag, 1);
    EXPECT_EQ(info.dBoundsMaxY, 20);
    EXPECT_EQ(info.adProjParams[4], 0);

    // A unit we do not know drops the affine part.
    const TABProjInfo_t unknown = converter.prjStrToTABProjInfo(
        QStringLiteral("NonEarth Units \"m\" Affine Units \"parsec\", 1, 0, 0, 0, 1, 0"));
    // Differs from the system's own unit, where an unknown name reads as metres: here the whole
    // affine part is dropped and its unit stays unset.
    EXPECT_EQ(unknown.nAffineFlag, 0);
    EXPECT_EQ(unknown.nAffineUnits, 255);
}

TEST_F(MapHeader, RejectsClausesItCannotRead)
{
    // The last field tells which of the two exception types must arrive; the message is compared
    // in either case.
    struct Case { const char *text; const char *message; bool notEnough; };
    // The messages quote the projection number as it was written: 2040 is refused under that
    // number, not as 40. Datum 500 is neither a user datum nor found in the catalogue, so there
    // are no values to fill in.
    const Case cases[] = {
        {"", "Пустая входная строка", false},
        {"Projection", "Недостаточно параметров в строке prj", true},
        {"CoordSys 104", "Недостаточно параметров в строке prj", true},
        {"Earth Projection 8, 104", "Недостаточно параметров в строке prj", true},
        {"Wherever Projection 1, 104", "Не могу определить тип КС (Wherever Projection 1, 104)", false},
        {"NonEarth 0 Units", "Не могу определить единицы измерения.", false},
        {"Earth Projection 36, 104, \"m\"", "Неверное значение проекции:36", false},
        {"Earth Projection 2040, 104, \"m\"", "Неверное значение проекции:2040", false},
        {"Earth Projection 1, 500", "Не могу определить дополнительные параметры датума", false},
    };
    for (const Case &c : cases) {
        // Handlers are tried in order, so the more specific type stands first. Reaching the line
        // after the call means that the clause was accepted.
        try {
            converter.prjStrToTABProjInfo(QString::fromUtf8(c.text));
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const NotEnoughtParamsException &e) {
            EXPECT_TRUE(c.notEnough) << c.text;
            EXPECT_STREQ(e.what(), c.message);
        } catch (const CoordSystemException &e) {
            EXPECT_FALSE(c.notEnough) << c.text;
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST_F(MapHeader, WritesClausesBack)
{
    struct Case { const char *text; const char *written; };
    // Writing normalises: the keyword goes, the thousands marker is taken off the projection
    // number, and explicit datum values are matched against the catalogue. For example ellipsoid 6
    // with shifts -162, -12, 206 comes back as datum 1.
    const Case cases[] = {
        {"Orvex Earth", "Earth Projection 1, 0"},
        {"CoordSys Earth Projection 1, 104", "Earth Projection 1, 104"},
        {kTransverseMercator,
         "Earth Projection 8, 104, \"m\", 39, 0, 0.9996, 500000, 0 Bounds (-7745844.29, -9997964.94) "
         "(8745844.29, 9997964.94)"},
        {"Earth Projection 1008, 1001, \"m\", 39, 0, 1, 7500000, 0", "Earth Projection 8, 1001, \"m\", 39, 0, 1, 7500000, 0"},
        {"NonEarth Units \"m\" Bounds (0, 0) (100, 50)", "NonEarth Units \"m\" Bounds (0, 0) (100, 50)"},
        {"NonEarth Units \"m\" Affine Units \"ft\", 1, 0.5, -10, 0, 1, 2.25",
         "NonEarth Units \"m\" Affine Units \"ft\", 1, 0.5, -10, 0, 1, 2.25"},
        // Explicit values that match no catalogue datum keep their groups; with zero parameters only the shifts.
        {"Earth Projection 1, 9999, 3, 25, -120, -90, 0.1, 0.2, 0.3, 0.4, 0",
         "Earth Projection 1, 9999, 3, 25, -120, -90, 0.1, 0.2, 0.3, 0.4, 0"},
        {"Earth Projection 1, 9999, 3, 25, -120, -90, 0, 0, 0, 0, 0", "Earth Projection 1, 999, 3, 25, -120, -90"},
        // Explicit values of a catalogue datum take its number.
        {"Earth Projection 1, 9999, 3, 24, -123, -94, -0.02, 0.25, 0.13, 1.1, 0", "Earth Projection 1, 1001"},
        {"Earth Projection 8, 999, 6, -162, -12, 206, \"km\", 39, 0, 1, 500, 0",
         "Earth Projection 8, 1, \"km\", 39, 0, 1, 500, 0"},
        {"Earth Projection 1, 999, 29, 0, 0, 0", "Earth Projection 1, 0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(converter.tabProjInfoToString(converter.prjStrToTABProjInfo(QString::fromUtf8(c.text))),
                  QString::fromUtf8(c.written))
            << c.text;

    // Unit 99 has no name, so its code is written without quotes. Projection 10 takes one
    // parameter, written as 0 from the record's default.
    TABProjInfo_t unknownUnit = recordOf(10, 28, 99, 104);
    EXPECT_EQ(converter.tabProjInfoToString(unknownUnit), QStringLiteral("Earth Projection 10, 104, 99, 0"));
    // The number says 104, but ellipsoid 29 with zero shifts are the values of datum 0. The values
    // win over the number.
    TABProjInfo_t datum0 = recordOf(1, 29, 255, 104);
    EXPECT_EQ(converter.tabProjInfoToString(datum0), QStringLiteral("Earth Projection 1, 0"));
}

TEST_F(MapHeader, EarthClausesNeedTheFactory)
{
    // Both records are made while the factory is still in place, because reading the Earth clause
    // needs it.
    const TABProjInfo_t earth = converter.prjStrToTABProjInfo(QStringLiteral("Earth Projection 1, 104"));
    const TABProjInfo_t nonEarth = converter.prjStrToTABProjInfo(QStringLiteral("NonEarth Units \"m\""));
    const auto factory = OrvexFactory::defaultOrvexFactory();
    OrvexFactory::setDefaultOrvexFactory(nullptr);
    // Puts the factory back from its destructor, so later tests of the suite find it even when
    // this one ends early. The shared pointer keeps the factory alive in the meantime.
    struct Restore { std::shared_ptr<OrvexFactory> f; ~Restore() { OrvexFactory::setDefaultOrvexFactory(f); } } restore{factory};

    // Both directions need the catalogue for an Earth clause: reading to fill in the datum values,
    // writing to find the datum number.
    for (const std::function<void()> &call : std::vector<std::function<void()>>{
             [&] { converter.tabProjInfoToString(earth); },
             [&] { converter.prjStrToTABProjInfo(QStringLiteral("Earth Projection 1, 104")); }}) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const CoordSystemException &e) {
            EXPECT_STREQ(e.what(), "Не проинициализированы КС");
        }
    }
    // A NonEarth record needs no datum, so it can still be written. The unit's name is not
    // available, and code 7 appears instead of "m".
    EXPECT_EQ(converter.tabProjInfoToString(nonEarth), QStringLiteral("NonEarth Units 7"));
}

TEST_F(MapHeader, ComparesRecords)
{
    const TABProjInfo_t tm = converter.prjStrToTABProjInfo(QString::fromUtf8(kTransverseMercator));
    const TABProjInfo_t affine = converter.prjStrToTABProjInfo(
        QStringLiteral("NonEarth Units \"m\" Affine Units \"m\", 1, 0, 5, 0, 1, 7 Bounds (0, 0) (1, 1)"));
    // A record equals itself under every combination of the two flags, the default record with its
    // unset fields included.
    for (const TABProjInfo_t &info : {tm, affine, TABProjInfo_t{}})
        for (bool withAffine : {false, true})
            for (bool withBounds : {false, true})
                EXPECT_TRUE(MapHeaderOrvexConverter::compareTabProjInfo(info, info, withAffine, withBounds));

    // Each case changes one thing in a copy of the transverse Mercator record; the last two flags
    // switch the comparison of the affine part and of the bounds.
    struct Case { const char *what; std::function<void(TABProjInfo_t &)> change; bool equal, withAffine, withBounds; };
    // The tolerance is 1e-6: adding 5e-7 to the scale still counts as equal, while 0.9997 against
    // 0.9996 does not. With equal positive datum numbers the shifts are not looked at, so a
    // changed shift passes there but not with datum 0.
    const Case cases[] = {
        {"projection", [](TABProjInfo_t &b) { b.nProjId = 9; }, false, false, false},
        {"units", [](TABProjInfo_t &b) { b.nUnitsId = 1; }, false, false, false},
        {"ellipsoid", [](TABProjInfo_t &b) { b.nEllipsoidId = 0; }, false, false, false},
        {"parameter", [](TABProjInfo_t &b) { b.adProjParams[2] = 0.9997; }, false, false, false},
        {"parameter below 1e-6", [](TABProjInfo_t &b) { b.adProjParams[2] += 5e-7; }, true, false, false},
        // Another positive datum number differs, whatever its values.
        {"datum number", [](TABProjInfo_t &b) { b.nDatumId = 33; }, false, false, false},
        // Datum 0 against a number: the values decide.
        {"datum 0, same values", [](TABProjInfo_t &b) { b.nDatumId = 0; }, true, false, false},
        {"datum 0, other shift", [](TABProjInfo_t &b) { b.nDatumId = 0; b.dDatumShiftX = 1; }, false, false, false},
        {"same number, other values", [](TABProjInfo_t &b) { b.dDatumShiftX = 1; }, true, false, false},
        {"bounds ignored", [](TABProjInfo_t &b) { b.dBoundsMaxX = 1; }, true, true, false},
        {"bounds compared", [](TABProjInfo_t &b) { b.dBoundsMaxX = 1; }, false, false, true},
        {"bounds flag", [](TABProjInfo_t &b) { b.nBoundsFlag = 0; }, false, false, true},
        {"affine flag", [](TABProjInfo_t &b) { b.nAffineFlag = 1; }, false, true, false},
    };
    for (const Case &c : cases) {
        // A fresh copy for each case, so the changes do not add up.
        TABProjInfo_t b = tm;
        c.change(b);
        EXPECT_EQ(MapHeaderOrvexConverter::compareTabProjInfo(tm, b, c.withAffine, c.withBounds), c.equal) << c.what;
    }

    // Unset fields of the pattern match anything; an unset ellipsoid skips the datum.
    TABProjInfo_t pattern = tm;
    // With the ellipsoid unset, the datum number 33 and the shift of 100 set below play no part in
    // the comparison.
    pattern.nEllipsoidId = 255;
    pattern.nUnitsId = 255;
    pattern.nDatumId = 33;
    pattern.dDatumShiftX = 100;
    TABProjInfo_t other = tm;
    // Feet against the pattern's unset unit: this has to match.
    other.nUnitsId = 3;
    EXPECT_TRUE(MapHeaderOrvexConverter::compareTabProjInfo(pattern, other, false, true));
    // The arguments are not interchangeable. Unset fields match anything in the first record only,
    // so with the records swapped ellipsoid 28 against 255 is a difference.
    EXPECT_FALSE(MapHeaderOrvexConverter::compareTabProjInfo(other, pattern, false, true));

    TABProjInfo_t anyAffineUnit = affine;
    // The same one-way rule holds for the unit of the affine part.
    anyAffineUnit.nAffineUnits = 255;
    TABProjInfo_t feet = affine;
    feet.nAffineUnits = 3;
    EXPECT_TRUE(MapHeaderOrvexConverter::compareTabProjInfo(anyAffineUnit, feet, true, true));
    EXPECT_FALSE(MapHeaderOrvexConverter::compareTabProjInfo(feet, anyAffineUnit, true, true));
}

TEST_F(MapHeader, UserDatumsAndBounds)
{
    // 999 stands for a datum with an ellipsoid and three shifts in the clause, 9999 for one with
    // five further values; their neighbours, such as 1000, are ordinary numbers.
    for (int datum : {999, 9999})
        EXPECT_TRUE(MapHeaderOrvexConverter::isUserDatum(datum)) << datum;
    for (int datum : {0, 104, -1, 1000})
        EXPECT_FALSE(MapHeaderOrvexConverter::isUserDatum(datum)) << datum;

    TABProjInfo_t info;
    info.dBoundsMinX = 10;
    info.dBoundsMinY = 50;
    info.dBoundsMaxX = -10;
    info.dBoundsMaxY = 20;
    // The corners are given the wrong way round and get sorted: x runs from -10 to 10, a width of
    // 20, and y from 20 to 50, a height of 30.
    EXPECT_EQ(MapHeaderOrvexConverter::boundForTabProj(info), QRectF(-10, 20, 20, 30));
}

TEST_F(MapHeader, InnerAndCatalogueTexts)
{
    const QString text = QString::fromUtf8(kTransverseMercator);
    const TABProjInfo_t info = converter.prjStrToTABProjInfo(text);
    // This text shows the corner fields as "rect" and repeats them as "bound" when the record has
    // bounds. The affine record below has none, so its "rect" is zeros and "bound" is missing.
    EXPECT_EQ(converter.tabProjInfoToInnerString(info),
              QStringLiteral("{prj=8, ellips=28, unit=\"m\", pars={39, 0, 0.9996, 500000, 0, 0}, datum=104 "
                             "shift=(0,0,0), datumpars={0, 0, 0, 0, 0}} rect={(-7745844.29, -9997964.94) "
                             "(8745844.29, 9997964.94)} bound={(-7745844.29, -9997964.94) (8745844.29, 9997964.94)}"));
    // The XML form gives the unit as its code 7, where the inner string has the name "m". All six
    // projection slots are written, including the unused last one.
    EXPECT_EQ(converter.prjStrToXml(text),
              QStringLiteral("<cs prj=\"8\" el=\"28\" u=\"7\" pp0=\"39\" pp1=\"0\" pp2=\"0.9996\" pp3=\"500000\" "
                             "pp4=\"0\" pp5=\"0\" datum=\"104\" sx=\"0\" sy=\"0\" sz=\"0\" dp0=\"0\" dp1=\"0\" "
                             "dp2=\"0\" dp3=\"0\" dp4=\"0\" xmin=\"-7745844.29\" ymin=\"-9997964.94\" "
                             "xmax=\"8745844.29\" ymax=\"9997964.94\"/>"));

    const TABProjInfo_t affine =
        converter.prjStrToTABProjInfo(QStringLiteral("NonEarth Units \"ft\" Affine Units \"m\", 1, 0, 5, 0, 1, 7"));
    EXPECT_EQ(converter.tabProjInfoToInnerString(affine),
              QStringLiteral("{prj=0, ellips=255, unit=\"ft\", pars={0, 0, 0, 0, 0, 0}, datum=-1 shift=(0,0,0), "
                             "datumpars={0, 0, 0, 0, 0}} rect={(0, 0) (0, 0)} affine={\"m\" {1, 0, 5, 0, 1, 7}}"));
    // Placeholders may have two digits: %10 is field ten, the datum, and not field one followed by
    // a zero. %3 is the unit with its quotes, %22 the upper y bound.
    EXPECT_EQ(converter.tabProjInfoToTemplateString(info, QStringLiteral("%10/%3/%22")),
              QStringLiteral("104/\"m\"/9997964.94"));
}

// Works on the text alone, so it runs without the fixture and its factory.
TEST(ClauseParts, MarkersAndValuesOfAffineAndBounds)
{
    // The two markers are 0 for absent, 1 when the projection number announces the part through
    // its thousands, and 2 when only the words do, as in NonEarth clauses. A complete affine part
    // has seven tokens: the unit and six numbers.
    struct Case { const char *text; int affine, bounds; int affineCount; const char *first; QRectF rect; };
    // In the 2008 clause the bounds are the last four numbers, 10, 20, 0, 0, and are sorted into
    // origin (0, 0) and size 10 by 20. The corners (-5, 1e3) (5.5, -2) give width 10.5 and height
    // 1002. In the 2001 clause the marker stays 1 although there are too few numbers, and the
    // rectangle is empty.
    const Case cases[] = {
        {"Earth Projection 1, 104", 0, 0, 0, "", QRectF()},
        {"Earth Projection 3008, 104, \"m\", 39, 0, 1, 0, 0 Affine Units \"m\", 1, 0, 0, 0, 1, 0 Bounds (0, 0) (10, 20)",
         1, 1, 7, "\"m\"", QRectF(0, 0, 10, 20)},
        {"Earth Projection 1008, 104, \"m\", 39, 0, 1, 0, 0, \"m\", 1, 0, 0, 0, 1, 0", 1, 0, 7, "\"m\"", QRectF()},
        {"Earth Projection 2008, 104, \"m\", 39, 0, 1, 0, 0, 10, 20, 0, 0", 0, 1, 0, "", QRectF(0, 0, 10, 20)},
        {"NonEarth Units \"m\" Affine Units \"m\", 1, 0, 0, 0, 1, 0", 2, 0, 7, "\"m\"", QRectF()},
        {"NonEarth Units \"m\" bounds (-5, 1e3) (5.5, -2)", 0, 2, 0, "", QRectF(-5, -2, 10.5, 1002)},
        // A blank inside the quotes makes no token: the seven tokens end at the last number.
        {"NonEarth Units \"m\" Affine Units \"survey ft\", 1, 0, 0, 0, 1, 0", 2, 0, 7, "\"m\"", QRectF()},
        // Too few tokens: what there is.
        {"NonEarth Affine Units 1, 2", 2, 0, 2, "1", QRectF()},
        {"Earth Projection 2001, 104, 5", 0, 1, 0, "", QRectF()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(hasAffineOrBoundsInString(text), std::make_pair(c.affine, c.bounds));
        const auto [affine, rect] = affineParamsAndBoundsFromPrj(text);
        EXPECT_EQ(affine.size(), c.affineCount);
        // value(0) gives an empty string for an empty list, so the cases without an affine part
        // need no branch.
        EXPECT_EQ(affine.value(0), QString::fromUtf8(c.first));
        EXPECT_EQ(rect, c.rect);
    }
    // Corners are written, not sizes: -10 + 30 = 20 and -20 + 40 = 20. The leading blank lets the
    // text be appended straight to a clause.
    EXPECT_EQ(boundsClause(QRectF(-10, -20, 30, 40)), QStringLiteral(" Bounds (-10, -20) (20, 20)"));
}

// GDAL reads the same datum numbers into the same ellipsoid, shifts,
// rotations (of opposite sign: GDAL keeps position-vector TOWGS84), scale and
// prime meridian.
TEST_F(MapHeader, DatumsAgreeWithGdal)
{
    // GDAL marks datums 0 and 157 by a semi-major axis off by 1 cm, and lacks
    // the ellipsoids of 161 and 1017 (it falls back to WGS 84).
    const QList<int> ownEllipsoid{0, 157, 161, 1017};
    // Counts the datums that were really compared; the check at the end relies on it.
    int compared = 0;
    for (const auto &datum : catalogue().datums()) {
        SpatialReference gdal;
        const QByteArray clause = QStringLiteral("Earth Projection 1, %1").arg(datum->id).toLatin1();
        ASSERT_EQ(OSRImportFromMICoordSys(gdal.handle, clause.constData()), OGRERR_NONE) << clause.constData();
        const char *name = OSRGetAttrValue(gdal.handle, "DATUM", 0);
        if (qstrcmp(name, "WGS_1984") == 0 && datum->id != 104 && datum->id != 157)
            continue; // GDAL does not know the number
        ++compared;
        SCOPED_TRACE(clause.constData());

        // Both readers get the same text, so a difference lies in how they read it and not in the
        // clause.
        const TABProjInfo_t info = converter.prjStrToTABProjInfo(QString::fromLatin1(clause));
        const MIEllipsoidParam *ellipsoid = catalogue().ellipsoidByID(info.nEllipsoidId);
        // An assertion rather than an expectation, since the pointer is used right after it.
        ASSERT_NE(ellipsoid, nullptr);
        if (!ownEllipsoid.contains(datum->id)) {
            EXPECT_NEAR(OSRGetSemiMajor(gdal.handle, nullptr), ellipsoid->semiMajor, 1e-6);
            EXPECT_NEAR(OSRGetInvFlattening(gdal.handle, nullptr), ellipsoid->invFlattening, 1e-9);
        }
        // Starts with zeros, which is what a datum without a shift must compare equal to.
        double towgs84[7] = {0, 0, 0, 0, 0, 0, 0};
        OSRGetTOWGS84(gdal.handle, towgs84, 7);
        // Only the rotations change sign. For datum 1001 the record's -0.02, 0.25, 0.13 become
        // 0.02, -0.25, -0.13, while the scale 1.1 stays as it is.
        const double ours[7] = {info.dDatumShiftX,      info.dDatumShiftY,      info.dDatumShiftZ,
                                -info.adDatumParams[0], -info.adDatumParams[1], -info.adDatumParams[2],
                                info.adDatumParams[3]};
        for (int i = 0; i < 7; ++i)
            EXPECT_NEAR(towgs84[i], ours[i], 1e-9) << "TOWGS84 value " << i;
        // The name points into GDAL's object and must not be freed.
        char *meridianName = nullptr;
        EXPECT_NEAR(OSRGetPrimeMeridian(gdal.handle, &meridianName), info.adDatumParams[4], 1e-9);
    }
    // Makes sure the skip for unknown numbers does not quietly leave most of the catalogue
    // untested.
    EXPECT_GT(compared, 180);
}

// What we write, GDAL reads as the system it reads from the original clause,
// for the real clauses of the shared MIF files and a few of our own.
TEST_F(MapHeader, WrittenClausesMeanTheSameToGdal)
{
    // Fixed clauses cover a datum with five extra values, one with shifts alone, a prime meridian
    // other than Greenwich, and a unit other than metres.
    QStringList clauses{
        QStringLiteral("CoordSys Earth Projection 1, 9999, 3, 25, -120, -90, 0.1, 0.2, 0.3, 0.4, 0"),
        QStringLiteral("CoordSys Earth Projection 1, 999, 4, -87, -98, -121"),
        QStringLiteral("CoordSys Earth Projection 3, 1002, \"m\", 0, 46.8, 45.9, 47.7, 600000, 2200000"),
        QStringLiteral("CoordSys Earth Projection 8, 1013, \"m\", 39, 0, 1, 7500000, 0"),
        QStringLiteral("CoordSys Earth Projection 9, 74, \"ft\", -96, 23, 29.5, 45.5, 0, 0"),
    };
    const QDir data(norvia::testing::testDataPath(QStringLiteral("tab")));
    // In multiline mode the anchors match at each line, so the clause may stand anywhere in the
    // header. A carriage return at the end of the line is captured as well and removed by
    // trimming.
    const QRegularExpression coordSys(QStringLiteral("^\\s*(CoordSys .*)$"),
                                      QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
    for (const QString &name : data.entryList({QStringLiteral("*.mif")})) {
        QFile file(data.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        // Only the first 4096 bytes are searched, so the clause has to stand within them; a file
        // without a match adds nothing.
        const QRegularExpressionMatch m = coordSys.match(QString::fromLatin1(file.read(4096)));
        if (m.hasMatch())
            clauses.append(m.captured(1).trimmed());
    }
    // Five clauses are built in, so at least five must come from the data files; an empty or
    // missing directory fails here.
    ASSERT_GE(clauses.size(), 10);

    for (const QString &clause : clauses) {
        SCOPED_TRACE(clause.toStdString());
        // The clause goes through the record and back; the result may be worded differently but
        // must mean the same to GDAL.
        const QString written = converter.tabProjInfoToString(converter.prjStrToTABProjInfo(clause));
        SpatialReference original;
        SpatialReference ours;
        ASSERT_EQ(OSRImportFromMICoordSys(original.handle, clause.toLatin1().constData()), OGRERR_NONE);
        ASSERT_EQ(OSRImportFromMICoordSys(ours.handle, written.toLatin1().constData()), OGRERR_NONE)
            << written.toStdString();
        // Compares the systems as GDAL understands them, so a different spelling or datum number
        // does no harm.
        EXPECT_TRUE(OSRIsSame(original.handle, ours.handle)) << written.toStdString();

        // GDAL's own clause for the system reads into the values ours reads.
        const TABProjInfo_t fromOurs = converter.prjStrToTABProjInfo(written);
        // Skipped where GDAL lacks the datum, or the projection (it reads 34 as latitude/longitude).
        if (!gdalKnowsDatum(fromOurs.nDatumId) || (fromOurs.nProjId > 1) != (OSRIsProjected(original.handle) != 0))
            continue;
        char *gdalText = nullptr;
        ASSERT_EQ(OSRExportToMICoordSys(original.handle, &gdalText), OGRERR_NONE);
        // Takes over the text that GDAL allocated, so it is also freed when a later check fails.
        const norvia::handles::CplText ownedText(gdalText);
        const QString gdalClause = QString::fromLatin1(ownedText.get());
        // GDAL may choose another datum number for the same values, so the records are compared by
        // values and not by number.
        EXPECT_TRUE(sameValues(converter.prjStrToTABProjInfo(gdalClause), fromOurs)) << gdalClause.toStdString();
    }
}
