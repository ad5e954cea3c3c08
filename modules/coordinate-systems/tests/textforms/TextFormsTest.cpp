/*
 * Checks that the text forms of a coordinate system (CoordSys clauses, PROJ strings, WKT and
 * tagged strings such as epsg:3857) are written as expected and lead back to an equal system.
 * Systems are mostly built through the shipped factory, which the fixture also sets as the
 * process-wide default before each of its tests. csStringToInternal depends on that default, since
 * it is given only text. The round trip at the end runs over listed clauses and over those found
 * in the shared TAB and MIF files.
 */
#include "../support/ShippedFactory.h"

#include "norvia/cs/CoordSystemText.h"
#include "norvia/cs/Exceptions.h"

#include <norvia/handles/Handles.h>
#include <norvia/Logger.h>

#include <ogr_srs_api.h>

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

using namespace norvia::cs;
using norvia::cs::testing::ShippedFactoryTest;

namespace {

// Written without the CoordSys keyword, because the clause is given back without it; expected
// strings can then be made by appending to this one. The meridian is 39, the scale 0.9996 and the
// false easting 500000.
const QString kUtm37 = QStringLiteral("Earth Projection 8, 104, \"m\", 39, 0, 0.9996, 500000, 0");

class TextForms : public ShippedFactoryTest
{
protected:
    CoordSystemPtr clause(const QString &text) const { return factory().createFromPrj(text); }
};

// Every "CoordSys" line of the shared TAB and MIF files.
QStringList clausesOfTestData()
{
    QStringList clauses;
    for (const char *name : {"tab/small.mif", "tab/small_ntf.mif", "tab/all_geoms.mif", "tab/mitab_bounds.txt"}) {
        QFile file(norvia::testing::testDataPath(QString::fromLatin1(name)));
        // A file that does not open adds nothing and raises no failure here; the count check in
        // ClauseRoundTrips notices when too few clauses were gathered.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Not anchored at the start, so a clause that begins in the middle of a line is taken from
        // its keyword to the end of the line.
        static const QRegularExpression line(QStringLiteral("(CoordSys .*)$"), QRegularExpression::CaseInsensitiveOption);
        for (const QString &text : QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'))) {
            // Trimming also removes the carriage return that splitting at the line feed leaves in
            // files with CRLF line ends.
            const QRegularExpressionMatch m = line.match(text.trimmed());
            if (m.hasMatch())
                clauses << m.captured(1);
        }
    }
    return clauses;
}

} // namespace

TEST_F(TextForms, PrjStrAddsAffineAndBoundsOnlyWhenTheTextLacksThem)
{
    const CoordSystemPtr plain = clause(kUtm37);
    // QRectF takes x, y, width and height, while Bounds names two corners: -10 + 30 = 20 and -20 +
    // 40 = 20 give the second corner (20, 20).
    plain->setRectCoordSystem(QRectF(-10, -20, 30, 40));
    EXPECT_EQ(plain->prjStr(), kUtm37 + " Bounds (-10, -20) (20, 20)");

    // The text already has an Affine part, so prjStr() must keep that one and add only the Bounds.
    const CoordSystemPtr affine = clause(kUtm37 + " Affine Units \"m\", 2, 0.5, 100, 0.25, 3, 200");
    affine->setRectCoordSystem(QRectF(-10, -20, 30, 40));
    EXPECT_EQ(affine->prjStr(), kUtm37 + " Affine Units \"m\", 2, 0.5, 100, 0.25, 3, 200 Bounds (-10, -20) (20, 20)");

    // The Bounds numbers are replaced, also by longer ones.
    const CoordSystemPtr bounded = clause(kUtm37 + " Bounds (0, 0) (1, 1)");
    // The second corner is -10.125 + 30 = 19.875 and -20000000 + 40 = -19999960. Large numbers
    // must come out in full, without an exponent.
    bounded->setRectCoordSystem(QRectF(-10.125, -20000000, 30, 40));
    EXPECT_EQ(bounded->prjStr(), kUtm37 + " Bounds (-10.125, -20000000) (19.875, -19999960)");
}

TEST_F(TextForms, ProjectionNumberFlagsMarkThePartsAsPresent)
{
    // On top of projection 8, 1000 announces an Affine part, 2000 a Bounds part and 3000 both. The
    // texts carry the flag but not the part itself, so the flag alone has to keep prjStr() from
    // adding it.
    struct Case
    {
        const char *text;
        bool affine, bounds;
    } cases[] = {
        {"Earth Projection 1008, 104, \"m\", 39, 0, 0.9996, 500000, 0", true, false},
        {"Earth Projection 2008, 104, \"m\", 39, 0, 0.9996, 500000, 0", false, true},
        {"Earth Projection 3008, 104, \"m\", 39, 0, 0.9996, 500000, 0", true, true},
    };
    for (const Case &c : cases) {
        // Filled by hand and not by the factory, so the text reaches prjStr() exactly as written
        // in the table.
        CoordSystem cs;
        cs.setSourceParameters({CoordSystem::Prj, QString::fromLatin1(c.text)});
        // An identity transform still counts as one: the 2008 row expects an Affine part in the
        // result.
        cs.setAffineTransform(std::make_unique<QTransform>());
        cs.setRectCoordSystem(QRectF(1, 2, 3, 4));
        const QString text = cs.prjStr();
        EXPECT_EQ(text.contains(QLatin1String("Affine")), !c.affine) << c.text;
        EXPECT_EQ(text.contains(QLatin1String("Bounds")), !c.bounds) << c.text;
    }
}

TEST_F(TextForms, ProjStrOfNonEarthClauses)
{
    EXPECT_EQ(clause("NonEarth Units \"m\"")->projStr(), QStringLiteral("+proj=eqc +R=6370997 +units=m +no_defs"));
    EXPECT_EQ(clause("NonEarth Units \"ft\"")->projStr(), QStringLiteral("+proj=eqc +R=6370997 +units=ft +no_defs"));
    // The rod is written as a length in metres instead of a unit name: 16.5 US survey feet of
    // 1200/3937 m make 5.02921005842012.
    EXPECT_EQ(clause("NonEarth Units \"rd\"")->projStr(),
              QStringLiteral("+proj=eqc +R=6370997 +to_meter=5.02921005842012 +no_defs"));
}

TEST_F(TextForms, ToStringBySourceType)
{
    CoordSystem empty;
    empty.setSourceParameters({CoordSystem::Epsg, QString()});
    // An EPSG system without a code is written as 0, not as an empty string.
    EXPECT_EQ(empty.toString(), QStringLiteral("0"));
    EXPECT_EQ(factory().createFromEpsg(3857)->taggedString(), QStringLiteral("epsg:3857"));
    EXPECT_EQ(clause("CoordSys Earth Projection 1, 104")->taggedString(), QStringLiteral("prj:Earth Projection 1, 104"));
    const CoordSystemPtr nonEarth = factory().createNonEarth(7, QRectF());
    // Only the start is compared, so the numbers that stand in for the empty rectangle are left
    // open. Unit code 7 has to come out as "m".
    EXPECT_TRUE(nonEarth->taggedString().startsWith(QLatin1String("prj:NonEarth Units \"m\" Bounds (")))
        << nonEarth->taggedString().toStdString();
}

TEST_F(TextForms, EsriSystemsAreWrittenInAFormThatReadsBack)
{
    const CoordSystemPtr esri = factory().createFromEsri(102100);
    ASSERT_EQ(esri->sourceData().type, CoordSystem::Esri);
    const QString tagged = esri->taggedString();
    // Esri has no tag that can be read back, so the system is written as a PROJ string instead.
    // The source type changes on the way, but the system must stay equal.
    EXPECT_TRUE(tagged.startsWith(QLatin1String("proj:"))) << tagged.toStdString();
    const CoordSystemPtr back = csStringToInternal(tagged);
    EXPECT_TRUE(back->isEqual(esri));
    EXPECT_EQ(csInternalToString(esri), tagged);
}

TEST_F(TextForms, TaggedStringsReadBack)
{
    // A line break is put in by hand to get a multi-line text; the assertion below makes sure that
    // the replacement found its place.
    const QString wkt = clause(kUtm37)->exportToWkt().replace(QLatin1String(",GEOGCS"), QLatin1String(",\nGEOGCS"));
    ASSERT_TRUE(wkt.contains(QLatin1Char('\n')));
    // Tags are accepted in either letter case, and the "stored as prj:" row shows that words in
    // front of the tag are skipped.
    struct Case
    {
        QString text;
        CoordSystem::SourceType type;
    } cases[] = {
        {"EPSG:4326", CoordSystem::Epsg},
        {"epsg:3857", CoordSystem::Epsg},
        {"stored as prj:Earth Projection 1, 104", CoordSystem::Prj},
        {"proj:+proj=tmerc +lon_0=39 +ellps=krass +units=m +no_defs", CoordSystem::Proj},
        {"oracle:8307", CoordSystem::Oracle},
        // A multi-line WKT comes back whole.
        {"wkt:" + wkt, CoordSystem::Wkt},
    };
    for (const Case &c : cases) {
        const CoordSystemPtr cs = csStringToInternal(c.text);
        ASSERT_TRUE(cs) << c.text.toStdString();
        EXPECT_EQ(cs->sourceData().type, c.type) << c.text.toStdString();
    }
    // The source text holds what follows the tag, without the tag itself.
    EXPECT_EQ(csStringToInternal("wkt:" + wkt)->sourceData().text, wkt);
    EXPECT_EQ(csStringToInternal("oracle:8307")->sourceData().text, QStringLiteral("8307"));

    try {
        csStringToInternal(QString());
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Value is empty");
    }
    // A blank in place of the colon leaves no tag to find, so the call throws.
    try {
        csStringToInternal(QStringLiteral("epsg 4326"));
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "value does not match any format");
    }
    // Given a tag and a value separately, an unknown tag yields a null result and a logged error,
    // not an exception. The capture must exist before the call to receive the message.
    norvia::log::LogCapture capture;
    EXPECT_FALSE(csStringToInternal(QStringLiteral("esri"), QStringLiteral("102100")));
    EXPECT_TRUE(capture.contains(norvia::log::Level::Error, QStringLiteral("Неизвестный тип проекции esri")));
}

TEST_F(TextForms, TaggedStringsWithoutADefaultFactoryFailClearly)
{
    // Must come before the default is cleared, because it saves the current factory when it is
    // constructed.
    const norvia::cs::testing::DefaultFactoryRestorer restorer;
    OrvexFactory::setDefaultOrvexFactory(nullptr);
    // These values are all readable with a factory in place, so the missing default is the one
    // reason left for the failure.
    for (const char *text : {"epsg:4326", "prj:Earth Projection 1, 104", "proj:+proj=longlat +datum=WGS84", "oracle:8307"}) {
        try {
            csStringToInternal(QString::fromLatin1(text));
            ADD_FAILURE() << text << ": no exception";
        } catch (const CoordSystemException &e) {
            EXPECT_STREQ(e.what(), "No default coordinate system factory is set") << text;
        }
    }
    // A type outside the list needs no factory to be refused.
    EXPECT_FALSE(csStringToInternal(QStringLiteral("esri"), QStringLiteral("102100")));
}

TEST(TextFormTags, TagsAndTypeDetection)
{
    // Upper-casing the tag before it is read back shows that letter case does not matter. Esri is
    // left out of the loop because it is written as "unknown".
    for (CoordSystem::SourceType type : {CoordSystem::Prj, CoordSystem::Proj, CoordSystem::Epsg, CoordSystem::Wkt,
                                         CoordSystem::Oracle})
        EXPECT_EQ(stringToSourceType(sourceTypeToString(type).toUpper()), type);
    EXPECT_EQ(sourceTypeToString(CoordSystem::Esri), QStringLiteral("unknown"));
    EXPECT_EQ(stringToSourceType(QStringLiteral("unknown")), CoordSystem::Unknown);

    // Without a tag the type is guessed from the text alone: four digits pass as an EPSG code but
    // eight do not, blanks before +proj are ignored, and a bare parameter list such as "1, 104"
    // counts as a clause.
    struct Case
    {
        const char *text;
        CoordSystem::SourceType type;
    } cases[] = {
        {"4326", CoordSystem::Epsg},
        {"   +proj=longlat +datum=WGS84", CoordSystem::Proj},
        {"GEOGCS[\"WGS 84\"]", CoordSystem::Wkt},
        {"12345678", CoordSystem::Unknown},
        {"1, 104", CoordSystem::Prj},
        {"Earth Projection 1, 104", CoordSystem::Prj},
        {"CoordSys NonEarth Units \"m\"", CoordSystem::Prj},
        {"hello", CoordSystem::Unknown},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tryDetectTypeCoordSystem(QString::fromLatin1(c.text)), c.type) << c.text;
}

TEST_F(TextForms, WktIsAcceptedByGdal)
{
    for (const QString &text : {QStringLiteral("Earth Projection 1, 104"), kUtm37,
                                QStringLiteral("Earth Projection 8, 1001, \"m\", 39, 0, 1, 7500000, 0"),
                                QStringLiteral("NonEarth Units \"ft\"")}) {
        const CoordSystemPtr cs = clause(text);
        for (const QString &wkt : {cs->exportToWkt(), cs->exportToWkt2()}) {
            const norvia::handles::OgrSpatialReference srs(OSRNewSpatialReference(nullptr));
            // OSRImportFromWkt moves the pointer it is given past the text it has read, so it gets
            // a separate cursor into a copy that outlives the call.
            QByteArray bytes = wkt.toLatin1();
            char *cursor = bytes.data();
            EXPECT_EQ(OSRImportFromWkt(srs.get(), &cursor), OGRERR_NONE) << wkt.toStdString();
            // Compares the systems themselves and leaves out how data axes are mapped to them,
            // which can differ between an imported object and one built elsewhere.
            const char *options[] = {"IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES", nullptr};
            // For NonEarth systems only the import is checked, not equality with the system's own
            // OGR object.
            if (!cs->isNonEarth()) {
                EXPECT_TRUE(OSRIsSameEx(srs.get(), cs->OGRSpatialReference(), options)) << text.toStdString();
            }
        }
    }
    // Despite the 2 in the method's name the text uses the WKT 1 keyword PROJCS, here laid out
    // over several lines.
    const QString wkt2 = clause("NonEarth Units \"ft\"")->exportToWkt2();
    EXPECT_TRUE(wkt2.startsWith(QLatin1String("PROJCS[\"World_Equidistant_Cylindrical\",\nGEOGCS[\"Sphere\"")));
    EXPECT_TRUE(wkt2.contains(QLatin1String("UNIT[\"Foot")));
}

TEST_F(TextForms, ClauseRoundTrips)
{
    QStringList clauses{
        QStringLiteral("CoordSys Earth Projection 1, 104"),
        QStringLiteral("CoordSys Earth Projection 8, 1001, \"m\", 27, 0, 1, 5500000, 0"),
        QStringLiteral("CoordSys Earth Projection 8, 1001, \"m\", 39, 0, 1, 7500000, 0"),
        QStringLiteral("CoordSys Earth Projection 8, 104, \"m\", -3, 0, 0.9996, 500000, 0"),
        QStringLiteral("CoordSys Earth Projection 8, 104, \"m\", 147, 0, 0.9996, 500000, 10000000"),
        QStringLiteral("CoordSys NonEarth Units \"m\" Bounds (0, 0) (1000, 500)"),
        QStringLiteral("CoordSys NonEarth Units \"ft\" Bounds (-100, -100) (100, 100)"),
        QStringLiteral("CoordSys Earth Projection 8, 104, \"m\", 39, 0, 0.9996, 500000, 0 "
                       "Affine Units \"m\", 1, 0.5, 100, 0, 1, -200 Bounds (0, 0) (900000, 9000000)"),
    };
    clauses << clausesOfTestData();
    // Eight clauses are listed above, so at least four have to come from the data files.
    ASSERT_GE(clauses.size(), 12);
    for (const QString &text : clauses) {
        SCOPED_TRACE(text.toStdString());
        CoordSystemPtr cs;
        // Only std::invalid_argument passes for an unsupported projection; another exception
        // leaves the loop and fails the test.
        try {
            cs = clause(text);
        } catch (const std::invalid_argument &) {
            continue; // projections we do not support (35)
        }
        // The reference is the first written form, not the original text: writing may normalise a
        // clause once, but reading and writing it again must change nothing more.
        const CoordSystemPtr viaPrj = clause(cs->prjStr());
        EXPECT_EQ(viaPrj->prjStr(), cs->prjStr());
        EXPECT_TRUE(viaPrj->isEqual(cs, CoordSystem::CheckInternalRect));

        // The tagged form has to keep the bounds as well, hence the same CheckInternalRect
        // comparison as for the clause.
        const CoordSystemPtr viaTag = csStringToInternal(cs->taggedString());
        EXPECT_TRUE(viaTag->isEqual(cs, CoordSystem::CheckInternalRect));

        // This way is held to less: the bounds are not compared, and systems with an affine
        // transform only have to give the same PROJ string again.
        const CoordSystemPtr viaProj = factory().createFromProj(cs->projStr());
        EXPECT_EQ(viaProj->projStr(), cs->projStr());
        if (!cs->affineTransform()) {
            EXPECT_TRUE(viaProj->isEqual(cs));
        }
    }
}
