/*
 * Builds coordinate systems from clauses, PROJ strings, WKT, authority codes, Oracle SRIDs and
 * tagged strings, and compares the results with fixed values and with what GDAL and PROJ give for
 * the same input. The helpers at the top wrap the C calls of both libraries and return strings,
 * codes or owned handles, so the tests compare plain values. Most tests take a ready factory from
 * the shared fixture; the tests of the default factory and of the Oracle table construct their
 * own. Failure tests compare exact message texts, so rewording a message in the library means
 * changing it here too.
 */
#include <norvia/testing/QtPrinters.h>
#include "../support/ShippedFactory.h"

#include "../../src/GdalSpatialReference.h"
#include "norvia/cs/CoordSystemText.h"
#include "norvia/cs/TorvelCoordSystem.h"
#include "norvia/cs/CoordSystemUtils.h"
#include "norvia/cs/Exceptions.h"
#include "norvia/cs/OrvexRect.h"
#include "norvia/cs/ProjLibMetadata.h"
#include "norvia/cs/ProjectionParamsManager.h"

#include <norvia/handles/Handles.h>

#include <cpl_conv.h>
#include <ogr_srs_api.h>
#include <proj.h>

#include <QFile>

#include <cmath>
#include <memory>

using namespace norvia::cs;
using norvia::cs::testing::DefaultFactoryRestorer;
using norvia::cs::testing::ShippedFactoryTest;

namespace {

// Projection 8 on datum 104 in metres with central meridian 39. It carries no affine or bounds
// part, so the affine tests can append one directly to it.
const QString kUtm37 = QStringLiteral("Earth Projection 8, 104, \"m\", 39, 0, 0.9996, 500000, 0");
// Azimuthal equidistant around latitude 12, longitude 33 on the Krassovsky ellipsoid. The tests
// rely on the EPSG database having no match for it, which forces the description to fall back to
// the text itself.
const QString kNoCode = QStringLiteral("+proj=aeqd +lat_0=12 +lon_0=33 +ellps=krass +units=m +no_defs");

// The exception type has to be named by the caller; an exception of another type passes through
// and fails the test. The text is copied into a std::string before the exception object dies, and
// a call that does not throw gives a sentence that matches none of the expected messages.
template <typename Exception, typename F>
std::string messageOf(F &&f)
{
    try {
        f();
    } catch (const Exception &e) {
        return e.what();
    }
    return "no exception";
}

namespace handles = norvia::handles;

using Srs = handles::OgrSpatialReference;
// Reads a clause with GDAL alone, as the independent side of the comparison. A clause that GDAL
// refuses gives an empty handle, so callers test the result before using it.
Srs gdalClause(const QString &clause)
{
    Srs srs(OSRNewSpatialReference(nullptr));
    // The temporary byte array lives until the end of this full expression, so the pointer stays
    // valid during the call.
    if (OSRImportFromMICoordSys(srs.get(), clause.toLatin1().constData()) != OGRERR_NONE)
        srs.reset();
    return srs;
}

// Takes an untyped pointer so that both the factory's own OGR object and a raw GDAL handle can be
// passed in.
QString proj4Of(void *srs)
{
    char *text = nullptr;
    OSRExportToProj4(static_cast<OGRSpatialReferenceH>(srs), &text);
    // GDAL allocates the text and leaves it to the caller to free. The owner releases it on
    // return, after the QString has taken its copy.
    const handles::CplText owned(text);
    return QString::fromLatin1(owned.get());
}

// Lets GDAL write the system back as a clause; the datum number in that text shows whether GDAL
// recognised the one it was given.
QString gdalExport(void *srs)
{
    char *text = nullptr;
    OSRExportToMICoordSys(static_cast<OGRSpatialReferenceH>(srs), &text);
    const handles::CplText owned(text);
    return QString::fromLatin1(owned.get());
}

// Declared ahead because projIdentifies calls it before its definition.
int projFirstCandidate(const QString &projString);

// PROJ's own string of an EPSG system, after the fixes every PROJ string gets.
QString projStringOf(int code)
{
    // The context is declared before the objects made in it. Locals are destroyed in reverse
    // order, so the objects go first and the context last, as PROJ needs.
    const handles::ProjContext ctx(proj_context_create());
    const handles::ProjObject crs(proj_create(ctx.get(), QStringLiteral("EPSG:%1").arg(code).toLatin1().constData()));
    QString text = QString::fromUtf8(proj_as_proj_string(ctx.get(), crs.get(), PJ_PROJ_4, nullptr));
    // A projected system only loses the type marker. Any other kind, such as 4326, goes through
    // fixedProjString and is written by PROJ a second time.
    if (proj_get_type(crs.get()) == PJ_TYPE_PROJECTED_CRS) {
        text.remove(QLatin1String("+type=crs"));
    } else {
        const handles::ProjObject fixed(proj_create(ctx.get(), fixedProjString(text, true).toLatin1().constData()));
        text = QString::fromUtf8(proj_as_proj_string(ctx.get(), fixed.get(), PJ_PROJ_4, nullptr));
    }
    // Cutting a token out of the middle leaves two blanks in a row. The caller simplifies its own
    // string in the same way before comparing.
    return text.simplified();
}

// The first EPSG candidate with a code that PROJ finds for a PROJ string;
// systems with a datum shift are identified by their definition without it.
int projIdentifies(const QString &projString)
{
    bool removed = false;
    // The flag tells whether a shift was really dropped; without one, a second search would repeat
    // the first.
    const QString withoutShift = removeHelmertFromProjString(projString, removed);
    const int code = projFirstCandidate(projString);
    // The full definition is tried first and its code wins. The version without the shift is
    // searched only when the first search gave -2.
    return code == -2 && removed ? projFirstCandidate(withoutShift) : code;
}

int projFirstCandidate(const QString &projString)
{
    // Means that no candidate had a code; projIdentifies tests for this same value.
    int code = -2;
    const handles::ProjContext ctx(proj_context_create());
    // Without this marker PROJ reads the string as a coordinate operation, and an operation cannot
    // be identified as a system.
    const QString crsText = projString.contains(QLatin1String("+type=crs")) ? projString : projString + " +type=crs";
    const handles::ProjObject crs(proj_create(ctx.get(), crsText.toLatin1().constData()));
    // PROJ returns null when the search fails. The list is owned by the condition variable, so it
    // lives as long as the loop that reads it.
    if (const handles::ProjObjectList candidates{proj_identify(ctx.get(), crs.get(), "EPSG", nullptr, nullptr)}) {
        // The second condition ends the loop at the first candidate with a code, so PROJ's own
        // ranking decides between several.
        for (int i = 0; i < proj_list_get_count(candidates.get()) && code == -2; ++i) {
            const handles::ProjObject candidate(proj_list_get(ctx.get(), candidates.get(), i));
            // A candidate without an identifier gives null here and is passed over.
            if (const char *id = proj_get_id_code(candidate.get(), 0))
                code = std::atoi(id);
        }
    }
    return code;
}

// The text that PROJ returns belongs to the object, so it is copied into the QString while the
// object is still alive.
QString wkt2Of(const char *definition)
{
    const handles::ProjContext ctx(proj_context_create());
    const handles::ProjObject crs(proj_create(ctx.get(), definition));
    return QString::fromUtf8(proj_as_wkt(ctx.get(), crs.get(), PJ_WKT2_2015, nullptr));
}

// Adds a short way to build a system from a clause, which most tests below start from.
class Factory : public ShippedFactoryTest
{
protected:
    // Goes through createFromPrj, which also fills in the description, unlike
    // createWithoutDescription.
    CoordSystemPtr clause(const QString &text) const { return factory().createFromPrj(text); }
};

} // namespace

TEST(FactoryDefault, EmptyUntilSet)
{
    // The default factory is static state shared by the whole process, so the restorer is declared
    // before the first change to it.
    DefaultFactoryRestorer restore;
    OrvexFactory::setDefaultOrvexFactory(nullptr);
    EXPECT_FALSE(OrvexFactory::defaultOrvexFactory());
    auto own = std::make_shared<OrvexFactory>(QStringLiteral(":/CoordSystem"), QString(), QStringLiteral("ru"));
    OrvexFactory::setDefaultOrvexFactory(own);
    EXPECT_EQ(OrvexFactory::defaultOrvexFactory(), own);
    // Construction alone provides no systems: on a factory made this way both getters return an
    // empty pointer.
    EXPECT_FALSE(own->LatLongCoordSystem());
    EXPECT_FALSE(own->currentCoordSystem());
}

TEST_F(Factory, WellKnownSystems)
{
    const auto current = factory().currentCoordSystem();
    const auto wgs84 = factory().latLongWgs84CoordSystem();
    ASSERT_TRUE(current && wgs84);
    // The first check compares pointers, the second the systems: two separate objects with equal
    // content.
    EXPECT_NE(current, wgs84);
    EXPECT_TRUE(current->isEqual(wgs84));
    EXPECT_EQ(current->epsg(), 4326);
    EXPECT_TRUE(factory().LatLongCoordSystem()->isSpecialDatum());
    EXPECT_EQ(factory().coordSystemEpsg3857()->epsg(), 3857);
    // An unlisted code gives a unit with code -1 and no exception, whereas createNonEarth throws
    // for the same code 12.
    EXPECT_EQ(factory().unitById(LinearUnit::MIUnitCode(12)).unitCode(), -1);
    EXPECT_EQ(factory().unitById(LinearUnit::Meters).name(), QStringLiteral("m"));
}

TEST_F(Factory, ClausesWithAndWithoutKeyword)
{
    for (const char *text : {"Earth Projection 1, 104", "CoordSys Earth Projection 1, 104", "coordsys earth projection 1, 104",
                             "Orvex Earth Projection 1, 104"}) {
        const CoordSystemPtr cs = clause(QString::fromLatin1(text));
        EXPECT_EQ(cs->sourceData().type, CoordSystem::Prj);
        // The stored source text has lost its keyword and is spelled uniformly: "coordsys earth
        // projection 1, 104" is kept as "Earth Projection 1, 104".
        EXPECT_EQ(cs->sourceData().text, QStringLiteral("Earth Projection 1, 104")) << text;
        // The predefined catalogue names the system.
        EXPECT_EQ(cs->description(), QStringLiteral("Longitude / Latitude (WGS 84)"));
        EXPECT_TRUE(cs->isLatLong());
    }
    EXPECT_EQ(factory().createWithoutDescription(kUtm37)->description(), QString());
}

TEST_F(Factory, ClauseFailures)
{
    EXPECT_EQ(messageOf<std::invalid_argument>([&] { clause(QString()); }), "Строка КС пустая");
    EXPECT_EQ(messageOf<std::invalid_argument>([&] { clause("Earth Projection 21, 104, \"m\", 0, 0"); }),
              "Неподдерживаемая проекция");
    // The check also accepts classes derived from std::logic_error, among them
    // std::invalid_argument.
    EXPECT_THROW(clause("Earth Projection 99, 104"), std::logic_error);
    EXPECT_THROW(factory().createNonEarth(12, QRectF()), UnknownUnitException);
}

TEST_F(Factory, WebMercatorDatum)
{
    // The projection number and parameters are equal in both clauses, so the datum number alone,
    // 157 against 104, decides whether the PROJ string uses webmerc.
    const QString proj157 = clause("Earth Projection 10, 157, \"m\", 0")->projStr();
    const QString proj104 = clause("Earth Projection 10, 104, \"m\", 0")->projStr();
    EXPECT_TRUE(proj157.contains(QLatin1String("+proj=webmerc"))) << proj157.toStdString();
    EXPECT_FALSE(proj104.contains(QLatin1String("webmerc"))) << proj104.toStdString();
}

TEST_F(Factory, AffineUnitIsKeptOnlyWhereItMatters)
{
    // The affine unit equals the system's unit (code 7, metres), so the offsets 10 and 20 arrive
    // unchanged.
    const CoordSystemPtr own = clause(kUtm37 + " Affine Units \"m\", 1, 0, 10, 0, 1, 20");
    EXPECT_EQ(own->affineUnit().unitCode(), 7);
    EXPECT_EQ(own->affineTransform()->dx(), 10);
    EXPECT_EQ(own->affineTransform()->dy(), 20);

    const CoordSystemPtr km = clause(kUtm37 + " Affine Units \"km\", 2, 0.5, 10, 0.25, 3, 20");
    EXPECT_EQ(km->affineUnit().unitCode(), 1);
    // The six clause values A to F are 2, 0.5, 10, 0.25, 3, 20. A and B go to m11 and m21, D and E
    // to m12 and m22, so B and D sit crosswise to QTransform's naming. C and F are offsets and are
    // turned into metres: 10 km becomes 10000.
    const QTransform &t = *km->affineTransform();
    EXPECT_EQ(t.m11(), 2);
    EXPECT_EQ(t.m21(), 0.5);
    EXPECT_EQ(t.m12(), 0.25);
    EXPECT_EQ(t.m22(), 3);
    EXPECT_DOUBLE_EQ(t.dx(), 10000);
    EXPECT_DOUBLE_EQ(t.dy(), 20000);
    // For the point (1, 1): x = 2 + 0.5 + 10000 = 10002.5 and y = 0.25 + 3 + 20000 = 20003.25.
    // Swapping B and D would change both results.
    EXPECT_EQ(t.map(QPointF(1, 1)), QPointF(2 + 0.5 + 10000, 0.25 + 3 + 20000));

    const CoordSystemPtr latLong = clause("Earth Projection 1, 104 Affine Units \"degree\", 1, 0, 1, 0, 1, 2");
    EXPECT_EQ(latLong->affineUnit().unitCode(), 13);

    const CoordSystemPtr plain = clause(kUtm37);
    // The list holds the unit, quotes included, followed by the six values. The offset "x" is not
    // a number and reads as 0, while the valid 2 km still becomes 2000.
    OrvexFactory::setAffineParams(*plain, {QStringLiteral("\"km\""), "1", "0", "x", "0", "1", "2"});
    EXPECT_EQ(plain->affineTransform()->dx(), 0);
    EXPECT_DOUBLE_EQ(plain->affineTransform()->dy(), 2000);
}

TEST_F(Factory, NonEarthSystems)
{
    const CoordSystemPtr bounded = factory().createNonEarth(7, QRectF(0, 0, 100, 50));
    // QRectF takes origin and size while the clause names two corners; with the origin at (0, 0)
    // the second corner equals the size.
    EXPECT_EQ(bounded->prjStr(), QStringLiteral("NonEarth Units \"m\" Bounds (0, 0) (100, 50)"));
    EXPECT_EQ(bounded->rectNumericOrvex(), QRectF(0, 0, 100, 50));
    EXPECT_TRUE(bounded->isNonEarth());
    // A rectangle without width or without height counts as no bounds, so the clause ends after
    // the unit.
    for (const QRectF &empty : {QRectF(), QRectF(0, 0, 100, 0), QRectF(0, 0, 0, 50)})
        EXPECT_EQ(factory().createNonEarth(3, empty)->prjStr(), QStringLiteral("NonEarth Units \"ft\""));
}

TEST_F(Factory, ResetRectToDefaultGivesACopyWithCatalogueBounds)
{
    const CoordSystemPtr utm = clause(kUtm37);
    // Bounds unlike the catalogue's make it visible whether the reset touched the argument or a
    // copy.
    utm->setRectCoordSystem(QRectF(1, 2, 3, 4));
    const CoordSystemPtr reset = factory().resetRectCsToDefault(utm);
    EXPECT_NE(reset, utm);
    EXPECT_EQ(utm->rectNumericOrvex(), QRectF(1, 2, 3, 4));
    EXPECT_EQ(reset->rectNumericOrvex(), factory().orvexRect()->rect(utm));
}

TEST_F(Factory, ProjStrings)
{
    // Leading blanks are accepted. The string names no code, so the 32637 below has to come from
    // identification.
    const CoordSystemPtr cs = factory().createFromProj("  +proj=tmerc +lon_0=39 +k=0.9996 +x_0=500000 +datum=WGS84 +units=m +no_defs");
    EXPECT_EQ(cs->sourceData().type, CoordSystem::Proj);
    EXPECT_EQ(cs->epsg(), 32637);
    EXPECT_EQ(cs->description(), QStringLiteral("WGS 84 / UTM zone 37N"));
    // Nothing in the database fits: the PROJ text describes itself.
    EXPECT_EQ(factory().createFromProj(kNoCode)->description(), kNoCode);

    // Three different failures: an empty string raises std::invalid_argument, text without the
    // leading plus is a format error, and an unknown projection is reported together with the
    // offending string.
    EXPECT_EQ(messageOf<std::invalid_argument>([&] { factory().createFromProj(QString()); }), "Строка КС пустая");
    EXPECT_EQ(messageOf<CoordSystemException>([&] { factory().createFromProj("proj=longlat"); }),
              "Неверный формат строки proj");
    EXPECT_EQ(messageOf<CoordSystemException>([&] { factory().createFromProj("+proj=nothing"); }),
              "Неверная строка КС\n+proj=nothing");
}

TEST_F(Factory, AuthorityCodes)
{
    // Zero and negative codes are refused with a message of their own; a positive code that the
    // database lacks raises ProjException instead.
    EXPECT_EQ(messageOf<CoordSystemException>([&] { factory().createFromEpsg(0); }), "Неверное значение EPSG=0");
    EXPECT_EQ(messageOf<CoordSystemException>([&] { factory().createFromEsri(-1); }), "Неверное значение ESRI=-1");
    EXPECT_THROW(factory().createFromEpsg(999999), ProjException);

    const CoordSystemPtr gk = factory().createFromEpsg(28404);
    EXPECT_EQ(gk->sourceData().type, CoordSystem::Epsg);
    // The source keeps the code that was asked for, although the system itself is built from a
    // catalogue clause.
    EXPECT_EQ(gk->sourceData().text, QStringLiteral("28404"));
    // A code the predefined catalogue knows is built from the catalogue's clause.
    EXPECT_EQ(gk->description(), QStringLiteral("Gauss-Kruger zone 4 (Pulkovo 1942)"));
    EXPECT_TRUE(gk->prjStr().startsWith(QLatin1String("Earth Projection 8, 1001, \"m\", 21")))
        << gk->prjStr().toStdString();
    EXPECT_EQ(gk->epsg(), 28404);

    // Without a catalogue entry the system comes from PROJ; GDAL would write the
    // Krassovsky system as datum 104, the clause keeps its ellipsoid.
    const CoordSystemPtr gkCentral = factory().createFromEpsg(2493);
    EXPECT_EQ(gkCentral->description(), QStringLiteral("Pulkovo 1942 / Gauss-Kruger CM 15E"));
    EXPECT_TRUE(gkCentral->prjStr().startsWith(QLatin1String("Earth Projection 8, 999, 3, 0, 0, 0, \"m\", 15")))
        << gkCentral->prjStr().toStdString();

    const CoordSystemPtr esri = factory().createFromEsri(102100);
    EXPECT_EQ(esri->sourceData().type, CoordSystem::Esri);
    // The source stays with the ESRI code, while epsg() reports the EPSG system it corresponds to.
    EXPECT_EQ(esri->sourceData().text, QStringLiteral("102100"));
    EXPECT_EQ(esri->epsg(), 3857);
}

TEST_F(Factory, EpsgSystemsAgreeWithProj)
{
    for (int code : {4326, 4284, 3857, 32637, 32737, 28404, 28407, 2154, 27700, 3035, 2180}) {
        SCOPED_TRACE(code);
        const CoordSystemPtr cs = factory().createFromEpsg(code);
        // An empty result means the catalogue has no clause for the code, and PROJ's definition is
        // the reference. Otherwise the reference is the catalogue clause, whose PROJ string may
        // differ from PROJ's own.
        const QString predefined = factory().torvelCoordSystem()->seekByEPSG(code);
        if (predefined.isEmpty())
            EXPECT_EQ(cs->projStr().simplified(), projStringOf(code));
        else
            EXPECT_EQ(cs->projStr(), clause(predefined)->projStr());
        // Feeds the PROJ string back in. The expected code is what PROJ identifies for that
        // string, not the loop's code, since the string may no longer lead to it.
        const CoordSystemPtr fromProj = factory().createFromProj(cs->projStr());
        EXPECT_EQ(fromProj->epsg(), projIdentifies(cs->projStr()));
    }
}

TEST_F(Factory, WktForms)
{
    const CoordSystemPtr utm = factory().createFromEpsg(32637);
    const QString wkt = utm->exportToWkt();
    const CoordSystemPtr fromWkt = factory().createFromWkt(wkt);
    EXPECT_EQ(fromWkt->sourceData().type, CoordSystem::Wkt);
    // The source text is the WKT exactly as it was passed in.
    EXPECT_EQ(fromWkt->sourceData().text, wkt);
    EXPECT_TRUE(fromWkt->isEqual(utm));

    // The same projection centre and ellipsoid as kNoCode, so the database offers no name and the
    // description has to come from the PROJCS node.
    const QString named = QStringLiteral(
        "PROJCS[\"My zone\",GEOGCS[\"Pulkovo 1942\",DATUM[\"Pulkovo_1942\",SPHEROID[\"Krassowsky 1940\",6378245,298.3]],"
        "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]],PROJECTION[\"Azimuthal_Equidistant\"],"
        "PARAMETER[\"latitude_of_center\",12],PARAMETER[\"longitude_of_center\",33],PARAMETER[\"false_easting\",0],"
        "PARAMETER[\"false_northing\",0],UNIT[\"metre\",1]]");
    EXPECT_EQ(factory().createFromWkt(named)->description(), QStringLiteral("My zone"));

    // The keyword is accepted in lower case, and a local system turns into a non-earth one in
    // metres, unit code 7.
    const CoordSystemPtr local = factory().createFromWkt(QStringLiteral("local_cs[\"plan\",LOCAL_DATUM[\"x\",0],UNIT[\"Meter\",1]]"));
    EXPECT_TRUE(local->isNonEarth());
    EXPECT_EQ(local->sourceData().type, CoordSystem::Wkt);
    EXPECT_EQ(local->unit().unitCode(), 7);

    // 2154 has no predefined entry, so both sides come from PROJ's definition.
    const QString wkt2 = ProjLibMetadata::wktStringForCrs(2154, ProjLibMetadata::EPSG);
    // Makes sure the next check really runs on WKT2: PROJCRS is the WKT2 keyword, PROJCS the WKT1
    // one.
    ASSERT_TRUE(wkt2.startsWith(QLatin1String("PROJCRS")));
    EXPECT_TRUE(factory().createFromWkt(wkt2)->isEqual(factory().createFromEpsg(2154)));
    // A WKT2 text of a system without a code: the name pattern knows only WKT1 keywords.
    const QString unnamed = wkt2Of((kNoCode + " +type=crs").toLatin1().constData());
    EXPECT_EQ(factory().createFromWkt(unnamed)->description(), unnamed);

    const CoordSystemPtr webMercator = factory().createFromWkt(factory().createFromEpsg(3857)->exportToWkt());
    EXPECT_TRUE(webMercator->projStr().contains(QLatin1String("+proj=webmerc"))) << webMercator->projStr().toStdString();

    EXPECT_EQ(messageOf<CoordSystemException>([&] { factory().createFromWkt(QString()); }), "Строка КС пустая");
    // A search from position 0 that must return 0 is a test for the beginning of the message; the
    // detail after the parenthesis is not compared.
    EXPECT_EQ(messageOf<CoordSystemException>([&] { factory().createFromWkt("NOT A WKT"); })
                  .rfind("Ошибка импорта СК из строки WKT:\nNOT A WKT\n(", 0),
              0u);
}

TEST_F(Factory, TaggedStrings)
{
    // The tag is matched without regard to case.
    EXPECT_TRUE(factory().createFromTaggedString("epsg:4326")->isEqual(factory().createFromEpsg(4326)));
    EXPECT_EQ(factory().createFromTaggedString("EPSG:4326")->sourceData().type, CoordSystem::Epsg);
    EXPECT_EQ(factory().createFromTaggedString("proj4:+proj=longlat +ellps=krass +no_defs")->sourceData().type,
              CoordSystem::Proj);
    EXPECT_EQ(factory().createFromTaggedString("esri:102100")->sourceData().type, CoordSystem::Esri);
    EXPECT_EQ(factory().createFromTaggedString("prj:Earth Projection 1, 104")->sourceData().type, CoordSystem::Prj);
    // No tag: the whole text is a clause, all of its lines.
    EXPECT_EQ(factory().createFromTaggedString("Earth Projection 1, 104\nBounds (-10, -10) (10, 10)")->rectInternal(),
              QRectF(-10, -10, 20, 20));
    // A tag after blanks is no tag.
    EXPECT_EQ(factory().createFromTaggedString(" Earth Projection 1, 104")->sourceData().type, CoordSystem::Prj);
    // Here empty text gives an empty pointer, while the creators for a single format throw on it.
    EXPECT_FALSE(factory().createFromTaggedString(QString()));
    // "four" is not a number and converts to 0, so the error is the one for code 0.
    EXPECT_EQ(messageOf<CoordSystemException>([&] { factory().createFromTaggedString("EPSG:four"); }),
              "Неверное значение EPSG=0");
}

TEST_F(Factory, ClauseReaderMatchesGdalForTheDatumsBothKnow)
{
    int compared = 0;
    for (const auto &datum : factory().projectionParamsManager()->datums()) {
        // Projection and parameters stay fixed, so a difference can only come from the datum.
        const QString text = QStringLiteral("Earth Projection 8, %1, \"m\", 39, 0, 1, 7500000, 0").arg(datum->id);
        const Srs gdal = gdalClause(text);
        // GDAL knows the datum when it writes the same number back.
        if (!gdal || !gdalExport(gdal.get()).startsWith(QStringLiteral("Earth Projection 8, %1,").arg(datum->id)))
            continue;
        // Both know it when GDAL's values are the catalogue's (GDAL lacks the
        // sphere of datum 161, for one).
        const MIEllipsoidParam *ellipsoid = factory().projectionParamsManager()->ellipsoidByID(datum->ellipsoidId);
        // The limit is 5 cm, wide enough for small rounding of the axis, yet a different ellipsoid
        // is skipped rather than reported as a mismatch.
        if (std::fabs(OSRGetSemiMajor(gdal.get(), nullptr) - ellipsoid->semiMajor) > 0.05)
            continue;
        // Datum names may differ (datums with equal values share one number
        // once the clause is normalised); ellipsoid, shift, meridian and
        // projection may not.
        const CoordSystemPtr ours = factory().createWithoutDescription(text);
        EXPECT_EQ(proj4Of(ours->OGRSpatialReference()), proj4Of(gdal.get())) << text.toStdString();
        ++compared;
    }
    // Without this floor the test would pass even if the two conditions above skipped each datum.
    EXPECT_GT(compared, 150);
}

TEST_F(Factory, ClauseReaderTakesDatumsGdalLacksFromTheCatalogue)
{
    const CoordSystemPtr timbalai = clause("Earth Projection 1, 163");
    const MIDatumParam *row = factory().projectionParamsManager()->datumByID(163);
    const MIEllipsoidParam *ellipsoid = factory().projectionParamsManager()->ellipsoidByID(row->ellipsoidId);
    EXPECT_DOUBLE_EQ(timbalai->getSemiMajor(), ellipsoid->semiMajor);
    // The clause gives just the number 163; the three shifts are taken from the catalogue, and the
    // rotations and scale are zero.
    EXPECT_EQ(timbalai->getTOWGS84Params(), (QList<double>{-679, 669, -48, 0, 0, 0, 0}));
    EXPECT_TRUE(timbalai->projStr().contains(QLatin1String("+towgs84=-679,669,-48")));

    const CoordSystemPtr gk = clause("Earth Projection 8, 1026, \"m\", 39, 0, 1, 7500000, 0");
    EXPECT_EQ(gk->getTOWGS84Params(),
              (QList<double>{-162.619, -276.959, -161.764, 0.067753, -2.243648, -1.158828, -1.094246}));
    // Still written with its own number.
    EXPECT_TRUE(gk->prjStr().startsWith(QLatin1String("Earth Projection 8, 1026,")));

    // Each blank and parenthesis becomes an underscore, so " (" gives two and the closing
    // parenthesis a trailing one. With id 0 the stored name is ignored and the result is "MIF 0".
    MIDatumParam ain;
    ain.id = 5;
    ain.nameMitab = QStringLiteral("Ain el Abd (1970)");
    EXPECT_EQ(gdalDatumName(ain), QStringLiteral("Ain_el_Abd__1970_"));
    ain.id = 0;
    EXPECT_EQ(gdalDatumName(ain), QStringLiteral("MIF 0"));
}

TEST_F(Factory, OracleSrids)
{
    const CoordSystemPtr wgs84 = factory().createFromOracleSRID(8307);
    EXPECT_EQ(wgs84->sourceData().type, CoordSystem::Oracle);
    EXPECT_EQ(wgs84->sourceData().text, QStringLiteral("8307"));
    EXPECT_TRUE(wgs84->isEqual(factory().latLongWgs84CoordSystem()));
    // The tag written back is that of the source, so the system can be created again by the same
    // route.
    EXPECT_EQ(wgs84->taggedString(), QStringLiteral("oracle:8307"));
    EXPECT_TRUE(factory().createFromOracleSRID(28404)->prjStr().startsWith(QLatin1String("Earth Projection 8, 1001,")));
    // The number is looked up as an Oracle SRID, so a valid EPSG code such as 4326 fails when the
    // table has no row for it.
    EXPECT_EQ(messageOf<CoordSystemException>([&] { factory().createFromOracleSRID(4326); }),
              "Данные для SRID=4326 в файле OracleSRID.xml отсутствуют");
}

TEST_F(Factory, OracleTableFormsAndFailures)
{
    const QString dir = norvia::testing::newScratchDir();
    // Opening for writing truncates, so each call replaces the whole table. The file is closed
    // when the lambda returns, before the factory reads it.
    const auto write = [&dir](const QByteArray &content) {
        QFile file(dir + QStringLiteral("/OracleSRID.xml"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    const OrvexFactory local{QDir(dir), QDir(dir), QStringLiteral("en")};
    // Runs before the first write, while the directory has no table yet. The same factory finds
    // the rows once the file exists, so the failure is not remembered.
    EXPECT_EQ(messageOf<CoordSystemException>([&] { local.createFromOracleSRID(8307); }),
              "Не могу открыть файл 'OracleSRID.xml'");

    // The table starts with a UTF-8 byte order mark. Its first SRID is hexadecimal: 0x52000 = 5 *
    // 65536 + 8192 = 335872, the number asked for below. The second is decimal. The clauses leave
    // out "Earth Projection", and the first ends in a blank.
    write("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<orvex>\n"
          "  <cs descr=\"x\" mbproj=\"1, 104 \" srid=\"0x52000\"/>\n"
          "  <cs descr=\"y\" mbproj=\"8, 1001, &quot;m&quot;, 39, 0, 1, 7500000, 0\" srid=\"8192\"/>\n</orvex>\n");
    EXPECT_TRUE(local.createFromOracleSRID(335872)->isLatLong());
    EXPECT_EQ(local.createFromOracleSRID(8192)->sourceData().text, QStringLiteral("8192"));

    // The element is never closed, so its row is not used and the SRID is reported as absent
    // rather than as an XML error.
    write("<orvex><cs srid=\"8307\" mbproj=\"1, 104\"");
    EXPECT_EQ(messageOf<CoordSystemException>([&] { local.createFromOracleSRID(8307); }),
              "Данные для SRID=8307 в файле OracleSRID.xml отсутствуют");
}
