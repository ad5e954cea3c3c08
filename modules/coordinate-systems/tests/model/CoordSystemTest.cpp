/*
 * Coordinate systems made from clause texts, PROJ strings and EPSG codes are checked here for
 * equality, cloning, units, codes, bounds and shared use by threads. Most systems come from the
 * factory of the base fixture, with clause() as the shortcut for clause texts. The tests of a
 * fresh object, of source data and of a broken definition build their objects directly. Many cases
 * are tables of input and expected value, walked by one loop, so a new case is usually a new row.
 */
#include "../support/ShippedFactory.h"

#include "norvia/cs/CoordSystem.h"
#include "norvia/cs/Exceptions.h"
#include "norvia/cs/OrvexRect.h"

#include <norvia/Logger.h>
#include <norvia/concurrent/ProgressHandler.h>

#include <ogr_srs_api.h>

#include <thread>
#include <vector>

using namespace norvia::cs;
using norvia::cs::testing::ShippedFactoryTest;

namespace {

// Zone 7 has its central meridian at 6 * 7 - 3 = 39 and carries the zone number in front of the
// false easting, hence 7500000. The leading keyword is part of the text on purpose: EqualityRules
// compares it with a clause that has none.
const QString kGk7 = QStringLiteral("CoordSys Earth Projection 8, 1001, \"m\", 39, 0, 1, 7500000, 0");
// UTM zone 37 has the same meridian, 6 * 37 - 183 = 39, so it differs from kGk7 in datum, scale
// and false easting only.
const QString kUtm37 = QStringLiteral("Earth Projection 8, 104, \"m\", 39, 0, 0.9996, 500000, 0");

class CoordSystemModel : public ShippedFactoryTest
{
protected:
    CoordSystemPtr clause(const QString &text) const { return factory().createFromPrj(text); }
};

} // namespace

TEST(CoordSystemFresh, StartsEmpty)
{
    const CoordSystem cs;
    EXPECT_FALSE(cs.isRectSet());
    EXPECT_EQ(cs.PJ_Proj4(), pool::ObjectId::None);
    EXPECT_EQ(cs.PJ_Proj4_Internal(), pool::ObjectId::None);
    EXPECT_EQ(cs.affineTransform(), nullptr);
    // The unit can be asked for even when there is no affine transform; code -1 then says that
    // there is none. Zero would not do, because it is the code of a real unit, the mile.
    EXPECT_EQ(cs.affineUnit().unitCode(), -1);
    EXPECT_EQ(cs.sourceData().type, CoordSystem::Unknown);
    EXPECT_EQ(cs.OGRSpatialReference(), nullptr);
}

TEST(CoordSystemFresh, EmptyBoundsAreRefusedAndKeepTheOldOnes)
{
    CoordSystem cs;
    cs.setRectCoordSystem(QRectF(5, 5, 10, 10));
    // A rectangle is empty when either side is zero or negative. This one fails by its height, the
    // next by its width alone, and the throw must come before the stored bounds are touched.
    EXPECT_THROW(cs.setRectCoordSystem(QRectF(0, 0, 10, 0)), CoordSystemException);
    EXPECT_THROW(cs.setRectCoordSystem(QRectF(0, 0, -1, 4)), CoordSystemException);
    EXPECT_TRUE(cs.isRectSet());
    EXPECT_EQ(cs.rectNumericOrvex(), QRectF(5, 5, 10, 10));
}

TEST(SourceDataEquality, KeywordCaseAndWhiteSpace)
{
    using SD = CoordSystem::SourceData;
    // Runs of white space collapse and outer white space goes, so "  Earth   Projection 1,  104 "
    // reads as "Earth Projection 1, 104". A leading CoordSys or Orvex is dropped in any letter
    // case, but only for the Prj type. The rest is case sensitive, and different types never match
    // even with equal text.
    struct Case
    {
        SD a, b;
        bool equal;
    } cases[] = {
        {{CoordSystem::Prj, "Earth Projection 1, 104"}, {CoordSystem::Prj, "  Earth   Projection 1,  104 "}, true},
        {{CoordSystem::Prj, "CoordSys Earth Projection 1, 104"}, {CoordSystem::Prj, "coordsys  Earth Projection 1, 104"}, true},
        {{CoordSystem::Prj, "CoordSys Earth Projection 1, 104"}, {CoordSystem::Prj, "Earth Projection 1, 104"}, true},
        {{CoordSystem::Prj, "ORVEX Earth Projection 1, 104"}, {CoordSystem::Prj, "Earth Projection 1, 104"}, true},
        // The keyword comes off as a whole word: nothing of the next word goes with it.
        {{CoordSystem::Prj, "Orvex NonEarth Units \"m\""}, {CoordSystem::Prj, "NonEarth Units \"m\""}, true},
        {{CoordSystem::Prj, "Orvex NonEarth Units \"m\""}, {CoordSystem::Prj, "rth Units \"m\""}, false},
        {{CoordSystem::Prj, "Earth Projection 1, 104"}, {CoordSystem::Prj, "earth projection 1, 104"}, false},
        {{CoordSystem::Proj, "CoordSys +proj=longlat"}, {CoordSystem::Proj, "+proj=longlat"}, false},
        {{CoordSystem::Epsg, "4326"}, {CoordSystem::Proj, "4326"}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.text.toStdString() << " | " << c.b.text.toStdString();
}

TEST_F(CoordSystemModel, EqualityRules)
{
    const CoordSystemPtr gk = clause(kGk7);
    // The static form accepts null on either side and calls two nulls equal, while the member form
    // treats a null argument as unequal.
    EXPECT_TRUE(CoordSystem::testEqual(nullptr, nullptr));
    EXPECT_FALSE(CoordSystem::testEqual(gk, nullptr));
    EXPECT_FALSE(CoordSystem::testEqual(nullptr, gk));
    EXPECT_FALSE(gk->isEqual(CoordSystemPtr()));
    // The source texts differ in letter case beyond the keyword, which SourceData counts as
    // different. The systems still match, so equality does not stop at the text.
    EXPECT_TRUE(gk->isEqual(clause("earth projection 8, 1001, \"m\", 39, 0, 1, 7500000, 0")));
    EXPECT_FALSE(gk->isEqual(clause(kUtm37)));

    // Equal PROJ objects: the datum numbers decide when both are positive.
    const QString tail = QStringLiteral(", \"m\", 39, 0, 0.9996, 500000, 0");
    const CoordSystemPtr wgs84 = clause("Earth Projection 8, 104" + tail);
    const CoordSystemPtr sameShift = clause("Earth Projection 8, 160" + tail);
    // Without equal PROJ strings the inequality below could come from the projection, and would
    // prove nothing about datum numbers 104 and 160.
    ASSERT_EQ(wgs84->projStr(), sameShift->projStr());
    EXPECT_FALSE(wgs84->isEqual(sameShift));
    EXPECT_FALSE(wgs84->isEqual(clause("Earth Projection 8, 1000" + tail)));
    // A system built from the PROJ string has no clause to supply a datum number, so the number
    // rule does not apply and the equal PROJ definitions decide.
    EXPECT_TRUE(wgs84->isEqual(factory().createFromProj(wgs84->projStr())));
}

TEST_F(CoordSystemModel, DatumMif0NeverEqualsAnotherDatumName)
{
    const CoordSystemPtr mif0 = clause("Earth Projection 1, 0");
    const CoordSystemPtr wgs84 = clause("Earth Projection 1, 104");
    EXPECT_TRUE(mif0->isSpecialDatum());
    EXPECT_FALSE(wgs84->isSpecialDatum());
    // Asked in both directions, since the rule must hold whichever side has datum 0.
    EXPECT_FALSE(mif0->isEqual(wgs84));
    EXPECT_FALSE(wgs84->isEqual(mif0));
}

TEST_F(CoordSystemModel, AffineTransformTakesPartInEquality)
{
    const CoordSystemPtr plain = clause(kUtm37);
    // The six numbers are the rows of x' = 1x + 0y + 100 and y' = 0x + 1y + 200, a plain shift.
    // One changed coefficient, 201 for 200 below, is enough to make two systems differ.
    const CoordSystemPtr affine = clause(kUtm37 + " Affine Units \"m\", 1, 0, 100, 0, 1, 200");
    ASSERT_NE(affine->affineTransform(), nullptr);
    EXPECT_FALSE(plain->isEqual(affine));
    EXPECT_FALSE(affine->isEqual(plain));
    EXPECT_TRUE(affine->isEqual(clause(kUtm37 + " Affine Units \"m\", 1, 0, 100, 0, 1, 200")));
    EXPECT_FALSE(affine->isEqual(clause(kUtm37 + " Affine Units \"m\", 1, 0, 100, 0, 1, 201")));
    // clone() leaves the affine transform behind, so a caller that needs it cannot get it from the
    // copy.
    EXPECT_EQ(affine->clone()->affineTransform(), nullptr);
}

TEST_F(CoordSystemModel, CloneCopiesDefinitionDescriptionAndBounds)
{
    const CoordSystemPtr gk = clause(kGk7);
    gk->setRectCoordSystem(QRectF(7400000, 4000000, 200000, 100000));
    gk->setDescription(QStringLiteral("zone 7"));
    const CoordSystemPtr copy = gk->clone();
    // Different handles show that the copy has native objects of its own and does not share those
    // of the source.
    EXPECT_NE(copy->PJ_Proj4(), gk->PJ_Proj4());
    EXPECT_NE(copy->OGRSpatialReference(), gk->OGRSpatialReference());
    EXPECT_TRUE(copy->isEqual(gk, CoordSystem::CheckNumericRect));
    EXPECT_EQ(copy->description(), QStringLiteral("zone 7"));
    EXPECT_EQ(copy->rectNumericOrvex(), gk->rectNumericOrvex());
    EXPECT_EQ(copy->projStr(), gk->projStr());
    // The datum shift stays out of the internal object.
    EXPECT_NE(copy->PJ_Proj4_Internal(), copy->PJ_Proj4());

    // A non-earth system made from a unit and bounds has to survive cloning as well, not just one
    // made from a clause.
    const CoordSystemPtr nonEarth = factory().createNonEarth(7, QRectF(0, 0, 100, 50));
    const CoordSystemPtr nonEarthCopy = nonEarth->clone();
    EXPECT_TRUE(nonEarthCopy->isNonEarth());
    EXPECT_EQ(nonEarthCopy->projStr(), nonEarth->projStr());
}

TEST_F(CoordSystemModel, UnitsByNameFactorAndKind)
{
    // A longitude/latitude clause names no unit and still reports 13. The mile has code 0, so zero
    // must not be taken for a missing unit.
    struct Case
    {
        const char *clause;
        int unit;
    } cases[] = {
        {"Earth Projection 1, 104", 13},
        {"Earth Projection 8, 104, \"m\", 39, 0, 0.9996, 500000, 0", 7},
        {"Earth Projection 8, 104, \"km\", 39, 0, 0.9996, 500, 0", 1},
        {"Earth Projection 8, 104, \"ft\", 39, 0, 0.9996, 500000, 0", 3},
        {"Earth Projection 8, 104, \"survey ft\", 39, 0, 0.9996, 500000, 0", 8},
        {"Earth Projection 8, 104, \"yd\", 39, 0, 0.9996, 500000, 0", 4},
        {"NonEarth Units \"m\"", 7},
        {"NonEarth Units \"ft\"", 3},
        {"NonEarth Units \"mi\"", 0},
    };
    for (const Case &c : cases) {
        const CoordSystemPtr cs = clause(QString::fromLatin1(c.clause));
        EXPECT_EQ(cs->unit().unitCode(), c.unit) << c.clause;
        // The second call must repeat the answer of the first, now that the value has already been
        // worked out once.
        EXPECT_EQ(cs->unit().unitCode(), c.unit) << c.clause << " (cached)";
    }
}

TEST_F(CoordSystemModel, UnitFromGdalUnitNamesAndFactors)
{
    // PROJ and clause spellings lead to the same codes: us-ft gives 8, like "survey ft". The
    // factor 1000.0000000001 still counts as a kilometre, so factors are matched with a tolerance
    // and not exactly.
    struct Case
    {
        const char *proj;
        int unit;
    } cases[] = {
        {"+proj=tmerc +lon_0=39 +ellps=WGS84 +units=us-ft +no_defs", 8},
        {"+proj=tmerc +lon_0=39 +ellps=WGS84 +to_meter=1000.0000000001 +no_defs", 1},
        {"+proj=tmerc +lon_0=39 +ellps=WGS84 +units=mm +no_defs", 5},
        {"+proj=longlat +ellps=krass +no_defs", 13},
    };
    for (const Case &c : cases)
        EXPECT_EQ(factory().createFromProj(QString::fromLatin1(c.proj))->unit().unitCode(), c.unit) << c.proj;
}

TEST_F(CoordSystemModel, EpsgOfAnEpsgSourcedSystemIsItsText)
{
    const CoordSystemPtr cs = factory().createFromEpsg(3857);
    // A code set by hand does not override the source text "3857".
    cs->setEpsg(4326);
    EXPECT_EQ(cs->epsg(), 3857);

    // Cancelling before the call keeps the outcome independent of timing. Meridian 40 lies in no
    // UTM zone, as the neighbouring ones are 33, 39 and 45.
    auto cancelled = std::make_shared<norvia::concurrent::ProgressHandler>();
    cancelled->cancel();
    // A clause without a predefined entry needs identification, which the cancelled handler stops.
    const QString offZone = QStringLiteral("Earth Projection 8, 104, \"m\", 40, 0, 0.9996, 500000, 0");
    EXPECT_EQ(clause(offZone)->epsg(cancelled), CoordSystem::EPSG_UNDEFINDED);
    // The predefined catalogue carries the code of a clause it knows.
    EXPECT_EQ(clause(kUtm37)->epsg(cancelled), 32637);
    EXPECT_EQ(clause(kUtm37)->epsg(), 32637);
}

TEST_F(CoordSystemModel, GdalQueries)
{
    const CoordSystemPtr gk = clause(kGk7);
    EXPECT_DOUBLE_EQ(gk->getSemiMajor(), 6378245);
    EXPECT_NEAR(gk->getInvFlattening(), 298.3, 1e-9);
    // The minor axis follows from the two values above: 6378245 - 6378245 / 298.3 is about
    // 6356863.019.
    EXPECT_NEAR(gk->getSemiMinor(), 6356863.019, 1e-3);
    // The order is three shifts, three rotations and the scale difference. A definition that has
    // an ellipsoid but no such parameters throws instead of returning zeros or an empty list.
    EXPECT_EQ(gk->getTOWGS84Params(), (QList<double>{24, -123, -94, 0.02, -0.25, -0.13, 1.1}));
    EXPECT_THROW(factory().createFromProj("+proj=tmerc +lon_0=39 +ellps=krass +no_defs")->getTOWGS84Params(),
                 CoordSystemException);
}

TEST_F(CoordSystemModel, KindOfSystem)
{
    EXPECT_TRUE(clause("Earth Projection 1, 104")->isLatLong());
    EXPECT_TRUE(factory().createFromEpsg(4326)->isLatLong());
    EXPECT_EQ(factory().createFromEpsg(4326)->unit().unitCode(), 13);
    EXPECT_FALSE(factory().createFromEpsg(3857)->isLatLong());
    EXPECT_FALSE(clause(kUtm37)->isLatLong());
    EXPECT_TRUE(clause("NonEarth Units \"m\"")->isNonEarth());
    EXPECT_FALSE(clause("NonEarth Units \"m\"")->isLatLong());
    // The sphere radius alone decides here: 6370997 marks the system as non-earth, while 6370000
    // with the same projection does not.
    EXPECT_TRUE(factory().createFromProj("+proj=eqc +R=6370997 +units=m +no_defs")->isNonEarth());
    EXPECT_FALSE(factory().createFromProj("+proj=eqc +R=6370000 +units=m +no_defs")->isNonEarth());
}

TEST_F(CoordSystemModel, BoundsPreferTheClauseAndMapTheCatalogueThroughTheAffineTransform)
{
    const CoordSystemPtr withBounds = clause(kUtm37 + " Bounds (100, 200) (300, 400)");
    // The clause gives two corners and QRectF takes a corner and a size, so (100, 200) (300, 400)
    // becomes width 200 and height 200. Bounds from the clause do not count as set by the caller.
    EXPECT_EQ(withBounds->rectInternal(), QRectF(100, 200, 200, 200));
    EXPECT_FALSE(withBounds->isRectSet());

    const CoordSystemPtr plain = clause(kUtm37);
    const CoordSystemPtr shifted = clause(kUtm37 + " Affine Units \"m\", 1, 0, 1000, 0, 1, 2000");
    EXPECT_EQ(shifted->rectInternal(), plain->rectInternal().translated(1000, 2000));

    // Bounds set by the caller change the numeric rectangle only; the internal one keeps its own
    // value.
    plain->setRectCoordSystem(QRectF(5, 5, 10, 10));
    EXPECT_EQ(plain->rectNumericOrvex(), QRectF(5, 5, 10, 10));
    EXPECT_NE(plain->rectInternal(), QRectF(5, 5, 10, 10));
}

TEST_F(CoordSystemModel, BoundsThatCannotBeComputedLeaveTheSystemUsable)
{
    // No spatial reference: GDAL cannot write a clause, so the look-up fails
    // inside the bounds lock.
    CoordSystem cs;
    cs.setSourceParameters({CoordSystem::Wkt, QStringLiteral("LOCAL_CS[\"broken\"")});
    norvia::log::LogCapture capture;
    // The failure does not reach the caller: it gets an empty rectangle, and the log gets an error
    // that begins with the source text.
    EXPECT_EQ(cs.rectInternal(), QRectF());
    EXPECT_TRUE(capture.contains(norvia::log::Level::Error, QStringLiteral("LOCAL_CS[\"broken\" : ")));
    // Every later call that takes the lock still gets it.
    cs.setDescription(QStringLiteral("still usable"));
    EXPECT_EQ(cs.description(), QStringLiteral("still usable"));
    EXPECT_EQ(cs.rectNumericOrvex(), QRectF());
}

TEST_F(CoordSystemModel, CropSystemsAreRecognised)
{
    EXPECT_TRUE(clause("CoordSys Earth Projection, 4, 104, \"m\", 0, 90, 90")->needCropCoords());
    // Between this clause and the next only the first number after the unit changes, from 90 to
    // 45, and that alone turns the answer.
    EXPECT_TRUE(clause("Earth Projection 4, 104, \"m\", 90, 90, 90")->needCropCoords());
    EXPECT_FALSE(clause("Earth Projection 4, 104, \"m\", 45, 90, 90")->needCropCoords());
    EXPECT_FALSE(clause(kUtm37)->needCropCoords());
}

TEST_F(CoordSystemModel, LazyValuesAgreeAcrossThreads)
{
    // Nothing is asked of the system before the threads start, so they compete for the first
    // computation of its lazy values.
    const CoordSystemPtr cs = clause(kGk7);
    std::vector<std::thread> threads;
    // The vectors get their full size up front and each thread writes only its own element, so the
    // results need no lock.
    std::vector<QRectF> rects(8);
    std::vector<int> units(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            rects[i] = cs->rectNumericOrvex();
            units[i] = cs->unit().unitCode();
        });
    for (std::thread &t : threads)
        t.join();
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(rects[i], rects[0]);
        EXPECT_EQ(units[i], 7);
    }
    // Eight empty rectangles would also agree with each other, so one must have a real width.
    EXPECT_TRUE(rects[0].width() > 0);
}
